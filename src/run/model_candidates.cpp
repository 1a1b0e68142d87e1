#include "run/model_candidates.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/options.h"
#include "data/patterns.h"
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

// GTR among the nucleotide candidates. Off while the six GTR rates cannot be estimated: a GTR
// candidate with the rates as entered would be no fit of GTR.
constexpr bool gtrcandidates = false;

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

// The estimation cycles on Ctree: the substitution parameters and the rate parameters in turn
// until neither moves, as the estimation of the run does on a user tree.
void estimateonctree() {
    const bool subst = estimatesubstgroup(), rate = estimaterategroup();
    const int groups = (subst ? 1 : 0) + (rate ? 1 : 0);
    const auto moved = [](double from, double to) { return unsettled(estimationtolerance(), from, to); };
    startestimationtree();
    for (int cycle = 1; cycle <= 10; cycle++) {
        bool changed = false;
        if (subst) {
            const double oldts = TSparam, oldyr = YRparam;
            optimseqevolparamstree();
            changed = changed || moved(oldts, TSparam) || moved(oldyr, YRparam);
        }
        if (rate) {
            const double oldfi = fracinv, oldgeta = Geta;
            optimrateparams();
            changed = changed || moved(oldfi, fracinv) || moved(oldgeta, Geta);
        }
        if (groups != 2 || !changed) break;
    }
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
            if (m == nucleotidemodel::gtr && !gtrcandidates) continue;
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
    if (estimatesubstgroup() || estimaterategroup()) estimateonctree();
    else leastsquareslengths();
    // The lengths at the estimates, optimised once more from where the estimation left them.
    Ctree->lklhd = optlkl(*Ctree);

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
