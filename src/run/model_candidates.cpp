#include "run/model_candidates.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <sstream>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/options.h"
#include "data/patterns.h"
#include "likelihood/branch_bounds.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/minimise.h"
#include "likelihood/options.h"
#include "likelihood/parameters.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"
#include "usertrees/newick.h"
#include "util/errors.h"

namespace zandel {

namespace {

constexpr ratechoice ratechoices[] = {ratechoice::uniform, ratechoice::invariable, ratechoice::gamma,
                                      ratechoice::invariablegamma};

bool invariable(ratechoice r) { return r == ratechoice::invariable || r == ratechoice::invariablegamma; }
bool gamma(ratechoice r) { return r == ratechoice::gamma || r == ratechoice::invariablegamma; }

const char* aminoacidname(aminoacidmodel m) {
    static const char* const names[] = {"Dayhoff", "JTT", "mtREV24", "cpREV45", "BLOSUM62", "VT", "WAG"};
    return names[static_cast<int>(m)];
}

// The lengths of Ctree fitted by least squares to the distances under the current model.
void leastsquareslengths() {
    computedistan();
    changedistan(Distanmat, Distanvec, Numspc);
    lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
}

void readtree(const std::string& tree) {
    FILE* in = fmemopen(const_cast<char*>(tree.data()), tree.size(), "r");
    if (in == nullptr) maerror("the tree of the model test in fitcandidate");
    readusertree(in, 0);
    std::fclose(in);
}

// One free parameter of a candidate: its variable, its bounds (those of the estimation of the run;
// the GTR rates relative to G-T = 1) and what rebuilds the model from it. A common factor of
// several values also has fold, which makes the present values its base and the factor 1.
struct coordinate {
    double* x;
    double lo, hi;
    std::function<void()> rebuild;
    std::function<void()> fold = {};
};

std::vector<coordinate> modelcoordinates(const modelcandidate& c) {
    std::vector<coordinate> list;
    if (c.datatype == 0 && c.nucleotide == nucleotidemodel::gtr) {
        for (double* rate : {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate, &GTR_CGrate, &GTR_CTrate})
            list.push_back({rate, mingtrrate, maxgtrrate, tranprobmat});
    } else if (c.datatype == 0) {
        list.push_back({&TSparam, mintsparam, maxtsparam, tranprobmat});
        if (c.nucleotide == nucleotidemodel::tn) list.push_back({&YRparam, minyrparam, maxyrparam, tranprobmat});
    }
    // At most maxfracinv even when nearly every site is constant: at 1 no variable site could have
    // any likelihood.
    if (invariable(c.rates)) list.push_back({&fracinv, 0.0, std::min(fracconst, maxfracinv), updaterates});
    if (gamma(c.rates)) list.push_back({&Geta, mingeta, maxgeta, updaterates});
    return list;
}

Node* branchlower(int b) { return b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc]; }

// The factor of all branch lengths of Ctree, from the lengths at the start of a cycle: the
// parameters of rate heterogeneity and the tree length go together, and the factor follows them
// at the cost of one evaluation per trial instead of a new optimisation of every length.
struct treescale {
    double factor = 1.0;
    std::vector<double> base;
    void start() {
        factor = 1.0;
        base.resize(static_cast<std::size_t>(Numspc + Numibrnch));
        for (int b = 0; b < Numspc + Numibrnch; b++) base[static_cast<std::size_t>(b)] = branchlower(b)->length;
    }
    void apply() const {
        for (int b = 0; b < Numspc + Numibrnch; b++) {
            const double length =
                std::clamp(factor * base[static_cast<std::size_t>(b)], minbranchlength, maxbranchlength);
            branchlower(b)->length = branchlower(b)->kinp->length = length;
        }
    }
};

// The common factor of the five GTR rates against G-T = 1: the likelihood changes little when they
// move together, and one rate at a time creeps along that direction.
struct gtrscale {
    double factor = 1.0;
    double base[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    static double& rate(int k) {
        double* const rates[] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate, &GTR_CGrate, &GTR_CTrate};
        return *rates[k];
    }
    void start() {
        factor = 1.0;
        for (int k = 0; k < 5; k++) base[k] = rate(k);
    }
    void apply() const {
        for (int k = 0; k < 5; k++) rate(k) = std::clamp(factor * base[k], mingtrrate, maxgtrrate);
        tranprobmat();
    }
};

double fixedlengthsnegloglkl() {
    Ctree->lklhd = treelkl(*Ctree, 0);
    return -Ctree->lklhd;
}

// Minimises minus the log-likelihood at the present branch lengths over p from its present value.
void minimisecoordinate(const coordinate& p, double tol) {
    if (p.fold) p.fold();  // the base of a factor are the values as the other parameters left them
    if (!(p.hi > p.lo)) {
        *p.x = p.lo;
        p.rebuild();
        return;
    }
    const auto trial = [&p](double v) {
        *p.x = std::clamp(v, p.lo, p.hi);
        p.rebuild();
        return fixedlengthsnegloglkl();
    };
    // A start on a bound gives no bracket: it moves inside, as in twodimenmin.
    double start = std::clamp(*p.x, p.lo, p.hi);
    if (start <= p.lo) start = p.lo + 0.2 * (p.hi - p.lo);
    if (start >= p.hi) start = p.hi - 0.2 * (p.hi - p.lo);
    double fx = 0.0, f2x = 0.0;
    *p.x = std::clamp(onedimenmin(p.lo, start, p.hi, trial, tol, fx, f2x), p.lo, p.hi);
    p.rebuild();
    if (p.fold) p.fold();
}

std::vector<double> values(const std::vector<coordinate>& parameters) {
    std::vector<double> x;
    for (const coordinate& p : parameters) x.push_back(*p.x);
    return x;
}

void setvalues(const std::vector<coordinate>& parameters, const std::vector<double>& x) {
    for (std::size_t i = 0; i < parameters.size(); i++) {
        *parameters[i].x = std::clamp(x[i], parameters[i].lo, parameters[i].hi);
        parameters[i].rebuild();
    }
}

// One cycle over the parameters in turn climbs a ridge of correlated parameters in a zigzag; the
// line along the whole step of the cycle, from before to now, follows the ridge. The best point
// on it (within the bounds, at least the present one) is taken.
void extrapolate(const std::vector<coordinate>& parameters, const std::vector<double>& before, double tol) {
    const std::vector<double> now = values(parameters);
    double reach = 4.0;  // how far along the step, in steps
    bool moved = false;
    for (std::size_t i = 0; i < now.size(); i++) {
        const double step = now[i] - before[i];
        if (step == 0.0) continue;
        moved = true;
        const double room = step > 0.0 ? parameters[i].hi - now[i] : parameters[i].lo - now[i];
        reach = std::min(reach, room / step);
    }
    if (!moved || !(reach > 1e-3)) return;
    const auto along = [&](double t) {
        std::vector<double> x(now.size());
        for (std::size_t i = 0; i < now.size(); i++) x[i] = now[i] + t * (now[i] - before[i]);
        return x;
    };
    const auto trial = [&](double t) {
        setvalues(parameters, along(t));
        return fixedlengthsnegloglkl();
    };
    const double atnow = trial(0.0);
    double fx = 0.0, f2x = 0.0;
    const double t = onedimenmin(0.0, std::min(1.0, 0.5 * reach), reach, trial, tol, fx, f2x);
    setvalues(parameters, along(fx < atnow ? t : 0.0));
}

// At most this many rounds, and the least gain in log-likelihood for which a round is followed by
// another; within a round at most this many cycles over the parameters at fixed relative lengths,
// until a cycle gains less than cyclegain.
constexpr int maxrounds = 100;
constexpr double roundgain = 1e-3;
constexpr int maxcycles = 50;
constexpr double cyclegain = 1e-4;

// The rounds of the estimation from the present values and lengths: every round minimises over
// the parameters and the factor of the tree length in cycles with the relative branch lengths
// fixed, each parameter in turn, until they settle (correlated parameters such as alpha and the
// invariable sites approach their joint optimum in many small steps, each of them cheap here);
// then all lengths are optimised under the new values. The rounds end when one gains less than
// roundgain. Returns the log-likelihood with the lengths optimised at the estimates.
double climb(std::vector<coordinate> parameters, double tol) {
    treescale scale;
    gtrscale rates;
    rates.start();
    if (GTR_optn) parameters.push_back({&rates.factor, 0.05, 20.0, [&rates] { rates.apply(); }, [&rates] { rates.start(); }});
    parameters.push_back({&scale.factor, 0.1, 10.0, [&scale] { scale.apply(); }, [&scale] { scale.start(); }});
    double loglkl = -fixedlengthsnegloglkl();
    double lastgain = 10.0;
    for (int round = 0; round < maxrounds; round++) {
        scale.start();
        double fixed = -fixedlengthsnegloglkl();
        const double enough = std::max(cyclegain, 0.01 * lastgain);
        for (int cycle = 0; cycle < maxcycles; cycle++) {
            const std::vector<double> before = values(parameters);
            for (const coordinate& p : parameters) minimisecoordinate(p, tol);
            if (cycle > 0) extrapolate(parameters, before, tol);
            const double next = -fixedlengthsnegloglkl();
            const bool settled = next - fixed < enough;
            fixed = next;
            if (settled) break;
        }
        const double next = optlkl(*Ctree);
        const bool settled = next - loglkl < roundgain;
        lastgain = next - loglkl;
        loglkl = next;
        if (settled) break;
    }
    return loglkl;
}

std::vector<double> branchlengths() {
    std::vector<double> lengths;
    for (int b = 0; b < Numspc + Numibrnch; b++) lengths.push_back(branchlower(b)->length);
    return lengths;
}

void setbranchlengths(const std::vector<double>& lengths) {
    for (int b = 0; b < Numspc + Numibrnch; b++)
        branchlower(b)->length = branchlower(b)->kinp->length = lengths[static_cast<std::size_t>(b)];
}

// How far below the estimate the other optimum of +I+G4 may lie at the present lengths and still be
// followed: the lengths, optimised for the estimate, favour it by about that much.
constexpr double otheroptimummargin = 2.0;

// Exact estimation of all free parameters of the candidate on Ctree from least-squares lengths.
// With +I+G4 the likelihood often has a second optimum without invariable sites and a smaller
// alpha; it is followed when it comes close at the lengths of the first, and the better one is
// kept. Ctree keeps the lengths optimised at the estimates, and lklhd the log-likelihood there.
void estimateonctree(const modelcandidate& c) {
    const std::vector<coordinate> parameters = modelcoordinates(c);
    leastsquareslengths();
    if (parameters.empty()) {
        Ctree->lklhd = optlkl(*Ctree);
        return;
    }
    const double tol = estimationtolerance();
    double loglkl = climb(parameters, tol);
    if (invariable(c.rates) && gamma(c.rates)) {
        const std::vector<double> estimates = values(parameters), lengths = branchlengths();
        std::vector<coordinate> others;
        for (const coordinate& p : parameters)
            if (p.x != &fracinv) others.push_back(p);
        fracinv = 0.0;
        updaterates();
        for (int cycle = 0; cycle < 3; cycle++)
            for (const coordinate& p : others) minimisecoordinate(p, tol);
        const double other = -fixedlengthsnegloglkl() > loglkl - otheroptimummargin ? climb(others, tol) : loglkl;
        if (other > loglkl) {
            loglkl = other;
        } else {
            setvalues(parameters, estimates);
            setbranchlengths(lengths);
        }
    }
    Ctree->lklhd = loglkl;
}

}  // namespace

std::vector<modelcandidate> modelcandidates(int datatype) {
    std::vector<modelcandidate> list;
    const auto addrates = [&](modelcandidate c) {
        for (const ratechoice r : ratechoices) {
            c.rates = r;
            list.push_back(c);
        }
    };
    modelcandidate c;
    c.datatype = datatype;
    if (datatype == 0) {
        for (const nucleotidemodel m : {nucleotidemodel::hky, nucleotidemodel::tn, nucleotidemodel::gtr}) {
            c.nucleotide = m;
            addrates(c);
        }
    } else if (datatype == 1) {
        for (const aminoacidmodel m : {aminoacidmodel::dayhoff, aminoacidmodel::jtt, aminoacidmodel::mtrev24,
                                       aminoacidmodel::cprev45, aminoacidmodel::blosum62, aminoacidmodel::vt,
                                       aminoacidmodel::wag}) {
            c.aminoacid = m;
            for (const bool withdata : {false, true}) {
                c.datafrequencies = withdata;
                addrates(c);
            }
        }
    } else {
        addrates(c);
    }
    return list;
}

std::string candidatename(const modelcandidate& c) {
    std::string name;
    if (c.datatype == 0) name = c.nucleotide == nucleotidemodel::hky ? "HKY" : (c.nucleotide == nucleotidemodel::tn ? "TN" : "GTR");
    else if (c.datatype == 1) name = std::string(aminoacidname(c.aminoacid)) + (c.datafrequencies ? "+F" : "");
    else name = "GTR2";
    if (invariable(c.rates)) name += "+I";
    if (gamma(c.rates)) name += "+G" + std::to_string(modeltestcategories);
    return name;
}

int freeparameters(const modelcandidate& c, int sequences) {
    int k = 2 * sequences - 3;
    if (c.datatype == 0) k += 3 + (c.nucleotide == nucleotidemodel::hky ? 1 : (c.nucleotide == nucleotidemodel::tn ? 2 : 5));
    else if (c.datatype == 1) k += c.datafrequencies ? 19 : 0;
    else k += 1;
    if (invariable(c.rates)) k++;
    if (gamma(c.rates)) k++;
    return k;
}

void applycandidate(const modelcandidate& c, const std::vector<double>& datafrequencies) {
    if (c.datatype == 0) setnucleotidemodel(c.nucleotide);
    if (c.datatype == 1) setaminoacidmodel(c.aminoacid);
    const int mode = invariable(c.rates) ? (gamma(c.rates) ? 3 : 2) : (gamma(c.rates) ? 1 : 0);
    setratemodel(mode);
    if (gamma(c.rates)) setcategories(modeltestcategories);
    approxp_optn = 0;
    qcalg_optn = 0;
    for (std::size_t i = 0; i < datafrequencies.size(); i++) Freqtpm[i] = datafrequencies[i];
    Frequ_optn = 1;
    if (c.datatype == 1 && !c.datafrequencies) {
        dmatrix exchange = new_dmatrix(tpmradix, tpmradix);
        std::vector<double> own(static_cast<std::size_t>(tpmradix));
        rtfdata(exchange, own.data());
        for (int i = 0; i < tpmradix; i++) Freqtpm[i] = own[static_cast<std::size_t>(i)];
        Frequ_optn = 0;
    }
    tranprobmat();
    updaterates();
}

modelfit fitcandidate(const modelcandidate& c, const std::vector<double>& datafrequencies, const std::string& tree) {
    applycandidate(c, datafrequencies);
    readtree(tree);
    clockmode = 0;
    estimateonctree(c);

    modelfit fit;
    fit.name = candidatename(c);
    fit.loglikelihood = Ctree->lklhd;
    fit.freeparameters = freeparameters(c, Maxspc);
    if (c.datatype == 0 && c.nucleotide != nucleotidemodel::gtr) fit.estimates.push_back({"ts", TSparam});
    if (c.datatype == 0 && c.nucleotide == nucleotidemodel::tn) fit.estimates.push_back({"yr", YRparam});
    if (c.datatype == 0 && c.nucleotide == nucleotidemodel::gtr) {
        const double gt = GTR_GTrate;
        fit.estimates.insert(fit.estimates.end(), {{"AC", GTR_ACrate / gt}, {"AG", GTR_AGrate / gt},
                                                   {"AT", GTR_ATrate / gt}, {"CG", GTR_CGrate / gt},
                                                   {"CT", GTR_CTrate / gt}});
    }
    if (invariable(c.rates)) fit.estimates.push_back({"pinv", fracinv});
    if (gamma(c.rates)) fit.estimates.push_back({"alpha", (1.0 - Geta) / Geta});
    return fit;
}

void startfromestimates(const modelfit& fit) {
    for (const auto& [name, value] : fit.estimates) {
        if (name == "ts") TSparam = value;
        if (name == "yr") YRparam = value;
        if (name == "AC") GTR_ACrate = value;
        if (name == "AG") GTR_AGrate = value;
        if (name == "AT") GTR_ATrate = value;
        if (name == "CG") GTR_CGrate = value;
        if (name == "CT") GTR_CTrate = value;
        if (name == "pinv") fracinv = value;
        if (name == "alpha") Geta = 1.0 / (value + 1.0);
    }
    if (GTR_optn) GTR_GTrate = 1.0;
    tranprobmat();
    updaterates();
}

// One line per number, in hexadecimal floating point so that it comes back exactly.
std::string encodefit(const modelfit& fit) {
    std::string text = fit.name + "\n";
    char number[64];
    std::snprintf(number, sizeof number, "%a %d %zu\n", fit.loglikelihood, fit.freeparameters, fit.estimates.size());
    text += number;
    for (const auto& [name, value] : fit.estimates) {
        std::snprintf(number, sizeof number, " %a\n", value);
        text += name + number;
    }
    return text;
}

modelfit decodefit(const std::string& text) {
    std::istringstream in(text);
    modelfit fit;
    std::string number;
    std::size_t count = 0;
    std::getline(in, fit.name);
    in >> number >> fit.freeparameters >> count;
    fit.loglikelihood = std::strtod(number.c_str(), nullptr);
    for (std::size_t i = 0; i < count && in; i++) {
        std::string name;
        in >> name >> number;
        fit.estimates.push_back({name, std::strtod(number.c_str(), nullptr)});
    }
    return fit;
}

}  // namespace zandel
