#include "likelihood/parameters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/options.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/minimise.h"
#include "likelihood/options.h"
#include "likelihood/partials.h"
#include "likelihood/quartet_likelihood.h"
#include "likelihood/tree.h"
#include "model/distributions.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"
#include "util/random.h"

namespace zandel {

namespace {

Node* branchlower(int b) { return b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc]; }

// Minus the log-likelihood of Ctree at its current branch lengths under the current model.
double fixedlengthsnegloglkl() {
    clockmode = 0;
    Ctree->lklhd = treelkl(*Ctree, 0);
    return -Ctree->lklhd;
}

// A tree parameter set to x clamped to its bounds, and the model rebuilt from it.
void setts(double x) {
    TSparam = std::clamp(x, mintsparam, maxtsparam);
    tranprobmat();
}
void setyr(double x) {
    YRparam = std::clamp(x, minyrparam, maxyrparam);
    tranprobmat();
}
// With Gamma rates the category rates are divided by 1 - fracinv, so they change with it.
void setfi(double x) {
    fracinv = std::clamp(x, 0.0, maxfracinv);
    updaterates();
}
void setge(double x) {
    Geta = std::clamp(x, mingeta, maxgeta);
    updaterates();
}

// The GTR rates in the order of gtrerr, then G-T.
double* const gtrrates[6] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate, &GTR_CGrate, &GTR_CTrate, &GTR_GTrate};
template <int k>
void setgtr(double x) {
    *gtrrates[k] = std::clamp(x, mingtrrate, maxgtrrate);
    tranprobmat();
}
void (*const gtrsetters[5])(double) = {setgtr<0>, setgtr<1>, setgtr<2>, setgtr<3>, setgtr<4>};

// The rates relative to G-T = 1 within their bounds, all 1 when G-T is 0.
void normalisegtrrates() {
    const double gt = GTR_GTrate;
    for (int k = 0; k < 5; k++) *gtrrates[k] = gt > 0.0 ? std::clamp(*gtrrates[k] / gt, mingtrrate, maxgtrrate) : 1.0;
    GTR_GTrate = 1.0;
    tranprobmat();
}

// One parameter estimated on a tree: its variable, bounds and standard error, what sets it to a
// trial value clamped to its bounds (and rebuilds the model), and what rebuilds the model from
// the variable.
struct Treeparameter {
    bool active;
    double lo;
    double& x;
    double hi;
    double& err;
    void (*set)(double);
    void (*rebuild)();
};

Treeparameter tsparameter() { return {estimatets(), mintsparam, TSparam, maxtsparam, tserr, setts, tranprobmat}; }
Treeparameter yrparameter() { return {estimateyr(), minyrparam, YRparam, maxyrparam, yrerr, setyr, tranprobmat}; }
// The fraction of invariable sites stays below maxfracinv even when nearly every site is
// constant: at 1 no variable site could have any likelihood.
Treeparameter fiparameter() {
    return {fracinv_optim != 0, 0.0, fracinv, std::min(fracconst, maxfracinv), fierr, setfi, updaterates};
}
Treeparameter geparameter() { return {grate_optim != 0, mingeta, Geta, maxgeta, geerr, setge, updaterates}; }
Treeparameter gtrparameter(int k) {
    return {true, mingtrrate, *gtrrates[k], maxgtrrate, gtrerr[k], gtrsetters[k], tranprobmat};
}

// The parameters of one group, estimated together.
using Group = std::vector<Treeparameter>;

// Substitution parameters: the five GTR rates, or TSparam and YRparam.
Group substitutiongroup() {
    if (!estimategtr()) return {tsparameter(), yrparameter()};
    Group rates;
    for (int k = 0; k < 5; k++) rates.push_back(gtrparameter(k));
    return rates;
}
Group rategroup() { return {fiparameter(), geparameter()}; }

// The objective of p: p set to the trial value, then minus the log-likelihood with the branch
// lengths fixed or optimised by the trials.
auto objective(Treetrials& trials, const Treeparameter& p, bool fixedlengths) {
    return [&trials, &p, fixedlengths](double x) {
        p.set(x);
        return fixedlengths ? fixedlengthsnegloglkl() : trials.negloglkl();
    };
}

// At most this many rounds of parameters and branch lengths in turn within one group, and the
// least gain in log-likelihood for which a round is followed by another.
constexpr int maxlengthrounds = 100;
constexpr double roundgain = 1e-3;

// Minimises over the active parameters of a group with the branch lengths fixed or optimised at
// every trial value: two by twodimenmin, more (the GTR rates) one after the other in the same
// way, in up to as many cycles, until none of them moves.
void minimisegroup(Treetrials& trials, const Group& group, bool fixedlengths) {
    const double tol = estimationtolerance();
    if (group.size() == 2) {
        const Treeparameter &p1 = group[0], &p2 = group[1];
        twodimenmin(tol, p1.active, p1.lo, p1.x, p1.hi, objective(trials, p1, fixedlengths), p1.err, p2.active, p2.lo,
                    p2.x, p2.hi, objective(trials, p2, fixedlengths), p2.err);
        return;
    }
    constexpr int maxcycles = 10;
    for (int cycle = 0; cycle < maxcycles; cycle++) {
        bool changed = false;
        for (const Treeparameter& p : group)
            if (p.active &&
                minimise_detail::minimiseparameter(tol, p.lo, p.x, p.hi, objective(trials, p, fixedlengths), p.err))
                changed = true;
        if (!changed) break;
    }
}

void rebuild(const Group& group) {
    for (const Treeparameter& p : group) p.rebuild();
}

// Exact estimation of the parameters of one group on Ctree. A minimisation over a parameter with
// the branch lengths optimised at every trial value costs a full optimisation of the lengths per
// trial; instead the parameters are minimised with the lengths fixed and the lengths optimised
// between such rounds. Both end at the joint maximum of parameters and lengths. Correlated
// parameters and lengths (alpha, the invariable sites and the tree length) approach it in ever
// smaller steps, so the rounds go on until no parameter moves by more than a tenth of the
// tolerance, or a round gains less than roundgain. Ctree is left with the lengths optimised under
// the estimates.
void exactgroup(Treetrials& trials, const Group& group) {
    const double tol = estimationtolerance();
    trials.startgroup();
    double f = trials.negloglkl();
    for (int round = 0; round < maxlengthrounds; round++) {
        std::vector<double> old;
        for (const Treeparameter& p : group) old.push_back(p.x);
        const double oldf = f;
        minimisegroup(trials, group, true);
        rebuild(group);
        trials.startgroup();
        f = trials.negloglkl();
        bool settled = true;
        for (std::size_t i = 0; i < group.size(); i++)
            if (std::fabs(group[i].x - old[i]) > 0.1 * tol) settled = false;
        if (settled) break;
        // Steps below the resolution of the minimisations gain nothing.
        if (oldf - f < roundgain) break;
    }
}

// The standard error of the estimate p.x from the curvature of minus the log-likelihood with the
// branch lengths optimised at every point (what a minimisation over the parameter with the
// lengths optimised at each trial measures): the parabola through three points one standard
// error apart, that error taken from the curvature at fixed lengths (in p.err), all inside the
// bounds. fatx is the value at p.x. A flat curvature gives the upper bound, as in twodimenmin.
void profileerror(Treetrials& trials, const Treeparameter& p, double fatx) {
    if (!p.active || !(p.err < p.hi)) return;
    const double x = p.x;
    const double h = std::min(p.err, 0.5 * (p.hi - p.lo));
    if (!(h > 0.0)) return;
    const auto f = objective(trials, p, false);
    const double centre = std::clamp(x, p.lo + h, p.hi - h);
    const double fc = centre == x ? fatx : f(centre);
    const double flo = f(centre - h);
    const double fhi = f(centre + h);
    const double c = std::fabs((fhi - 2.0 * fc + flo) / (h * h));
    p.err = (c * p.hi * p.hi > 1.0) ? std::sqrt(1.0 / c) : p.hi;
    p.x = x;
    p.rebuild();
}

double quartetnegloglkl(const Quartettrials& q) {
    tranprobmat();
    distupdate(q.a, q.b, q.c, q.d);
    return -quartetml(q.a, q.b, q.c, q.d);
}

double rounded2(double x) { return std::floor(100.0 * x + 0.5) / 100.0; }

}  // namespace

double estimationtolerance() { return approxp_optn ? 0.01 : (estimategtr() ? 0.0001 : 0.001); }

bool estimatets() { return (SH_optn || nuc_optn) && optim_optn && data_optn == 0; }
bool estimateyr() { return nuc_optn && TN_optn && optim_optn && data_optn == 0; }
bool estimategtr() {
    return data_optn == 0 && nuc_optn && GTR_optn && gtrrate_optim && !gtrratesunidentifiable();
}
bool estimatesubstgroup() { return data_optn == 0 && (optim_optn || estimategtr()); }

void estimategtrrates(bool on) { gtrrate_optim = on ? 1 : 0; }

bool gtrratesunidentifiable() { return Numconst == Maxsite; }
bool estimaterategroup() { return fracinv_optim || grate_optim; }

// Minus the log-likelihood of Ctree under the current model, its branch lengths optimised unless
// the estimation is approximate. Least-squares lengths from the distances under the current model
// start a new tree (and every approximate evaluation); the trial values of a minimisation close in
// on one point, so an exact evaluation on the same tree starts from the lengths of the best
// evaluation so far: the same optimum in a fraction of the passes over the tree. The distances are
// recomputed only where least-squares lengths need them.
double Treetrials::negloglkl() {
    clockmode = 0;
    const int numbranches = Numspc + Numibrnch;
    if (approxp_optn || bestlengths.empty()) {
        computedistan();
        changedistan(Distanmat, Distanvec, Numspc);
        lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
    } else {
        for (int b = 0; b < numbranches; b++) branchlower(b)->length = branchlower(b)->kinp->length = bestlengths[b];
    }
    if (approxp_optn) {
        Ctree->lklhd = treelkl(*Ctree, 0);
        return -Ctree->lklhd;
    }
    Ctree->lklhd = optlkl(*Ctree);
    if (bestlengths.empty() || !bestloglklcurrent || Ctree->lklhd > bestloglkl) {
        bestlengths.resize(numbranches);
        for (int b = 0; b < numbranches; b++) bestlengths[b] = branchlower(b)->length;
        bestloglkl = Ctree->lklhd;
        bestloglklcurrent = true;
    }
    return -Ctree->lklhd;
}

double Treetrials::trial(void (*set)(double), double x) {
    set(x);
    return negloglkl();
}

double Treetrials::opttst(double x) { return trial(setts, x); }
double Treetrials::optyrt(double x) { return trial(setyr, x); }
double Treetrials::optfi(double x) { return trial(setfi, x); }
double Treetrials::optge(double x) { return trial(setge, x); }
double Treetrials::optgtr(int k, double x) { return trial(gtrsetters[k], x); }

double Quartettrials::opttsq(double x) {
    TSparam = std::clamp(x, mintsparam, maxtsparam);
    return quartetnegloglkl(*this);
}

double Quartettrials::optyrq(double x) {
    YRparam = std::clamp(x, minyrparam, maxyrparam);
    return quartetnegloglkl(*this);
}

void optimseqevolparamsquart() {
    const int n = Maxspc;
    const int minsamples = (n == 4) ? 1 : n / 2 + 1;
    const int maxsamples = (n == 4) ? 1 : (3 * n) / 2 + 1;
    const bool ts = estimatets(), yr = estimateyr();
    // The running means over the samples so far.
    double tsmean = TSparam, yrmean = YRparam;
    std::vector<double> tsvalues, yrvalues;
    int quartet[4];
    for (int i = 1;; i++) {
        chooser(n, 4, quartet);
        Quartettrials q{quartet[0], quartet[1], quartet[2], quartet[3]};
        startquartetseries();
        if (ts) TSparam = tsmean;
        if (yr) YRparam = yrmean;
        twodimenmin(estimationtolerance(), ts, mintsparam, TSparam, maxtsparam, [&q](double x) { return q.opttsq(x); },
                    tserr, yr, minyrparam, YRparam, maxyrparam, [&q](double x) { return q.optyrq(x); }, yrerr);
        tsvalues.push_back(TSparam);
        yrvalues.push_back(YRparam);
        const double oldts = tsmean, oldyr = yrmean;
        computestat(tsvalues.data(), i, tsmean, tserr);
        computestat(yrvalues.data(), i, yrmean, yrerr);
        const bool converged = i >= minsamples && std::fabs(tsmean - oldts) < 0.2 && std::fabs(yrmean - oldyr) < 0.1;
        if (!(i < maxsamples && (i < minsamples || !converged))) break;
    }
    if (tserr != 0.0) tsmean = rounded2(tsmean);
    if (yrerr != 0.0) yrmean = rounded2(yrmean);
    TSparam = tsmean;
    YRparam = yrmean;
    tranprobmat();
}

namespace {

// One group on Ctree, exact or approximate. The minimisers leave the model at their last trial
// value; it is rebuilt at the estimate, so that everything computed afterwards uses the values
// reported.
void estimategroup(Treetrials& trials, const Group& group) {
    if (!approxp_optn) return exactgroup(trials, group);
    trials.startgroup();
    minimisegroup(trials, group, false);
    rebuild(group);
}

}  // namespace

void optimseqevolparamstree(Treetrials& trials) {
    if (estimategtr()) normalisegtrrates();
    estimategroup(trials, substitutiongroup());
}

void optimrateparams(Treetrials& trials) { estimategroup(trials, rategroup()); }

void profileerrors(Treetrials& trials, bool substitution, bool rate) {
    // Without an exact estimation of either group Ctree may hold no tree to evaluate.
    if (approxp_optn || !(substitution || rate)) return;
    trials.startgroup();
    const double f = trials.negloglkl();
    const Treetrials atestimates = trials;
    if (substitution)
        for (const Treeparameter& p : substitutiongroup()) profileerror(trials, p, f);
    if (rate)
        for (const Treeparameter& p : rategroup()) profileerror(trials, p, f);
    // Back to the lengths and the likelihood at the estimates.
    trials = atestimates;
    trials.startgroup();
    trials.negloglkl();
}

}  // namespace zandel
