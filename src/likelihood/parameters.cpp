#include "likelihood/parameters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/alignment.h"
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

// The branch lengths of the best exact evaluation so far on Ctree (external branches by taxon,
// then internal ones), and its log-likelihood; empty before the first one.
thread_local std::vector<double> bestlengths;
thread_local double bestloglkl = 0.0;
// False while bestloglkl belongs to another model than the one being minimised over: the lengths
// are still a good start, but the first evaluation under the new model replaces them.
thread_local bool bestloglklcurrent = false;

Node* branchlower(int b) { return b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc]; }

// Minus the log-likelihood of Ctree under the current model, its branch lengths optimised unless
// the estimation is approximate. Least-squares lengths from the distances under the current model
// start a new tree (and every approximate evaluation); the trial values of a minimisation close in
// on one point, so an exact evaluation on the same tree starts from the lengths of the best
// evaluation so far: the same optimum in a fraction of the passes over the tree. The distances are
// recomputed only where least-squares lengths need them.
double ctreenegloglkl() {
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

// The objective of a tree parameter: set by set, then minus the log-likelihood that objective
// computes.
template <void (*set)(double), double (*objective)()>
double trial(double x) {
    set(x);
    return objective();
}

// One parameter estimated on a tree: its variable, bounds and standard error, its objective with
// the branch lengths fixed, its objective with the lengths optimised, and what rebuilds the model
// from the variable.
struct Treeparameter {
    bool active;
    double lo;
    double& x;
    double hi;
    double& err;
    minfunc fixedlengths;
    minfunc optimisedlengths;
    void (*rebuild)();
};

Treeparameter tsparameter() {
    return {estimatets(), mintsparam, TSparam, maxtsparam, tserr, trial<setts, fixedlengthsnegloglkl>, opttst,
            tranprobmat};
}
Treeparameter yrparameter() {
    return {estimateyr(), minyrparam, YRparam, maxyrparam, yrerr, trial<setyr, fixedlengthsnegloglkl>, optyrt,
            tranprobmat};
}
// The fraction of invariable sites stays below maxfracinv even when nearly every site is
// constant: at 1 no variable site could have any likelihood.
Treeparameter fiparameter() {
    return {fracinv_optim != 0, 0.0, fracinv, std::min(fracconst, maxfracinv), fierr,
            trial<setfi, fixedlengthsnegloglkl>, optfi, updaterates};
}
Treeparameter geparameter() {
    return {grate_optim != 0, mingeta, Geta, maxgeta, geerr, trial<setge, fixedlengthsnegloglkl>, optge, updaterates};
}

// At most this many rounds of parameters and branch lengths in turn within one group, and the
// least gain in log-likelihood for which a round is followed by another.
constexpr int maxlengthrounds = 100;
constexpr double roundgain = 1e-3;

// Exact estimation of the parameters p1 and p2 of one group on Ctree. A minimisation over a
// parameter with the branch lengths optimised at every trial value costs a full optimisation of
// the lengths per trial; instead the parameters are minimised with the lengths fixed and the
// lengths optimised between such rounds. Both end at the joint maximum of parameters and lengths.
// Correlated parameters and lengths (alpha, the invariable sites and the tree length) approach
// it in ever smaller steps, so the rounds go on until no parameter moves by more than a tenth of
// the tolerance, or a round gains less than roundgain. Ctree is left with the lengths optimised
// under the estimates.
// Minimises over the active ones of p1 and p2 with the branch lengths fixed or optimised at every
// trial value.
void minimisegroup(const Treeparameter& p1, const Treeparameter& p2, bool fixedlengths) {
    const minfunc f1 = fixedlengths ? p1.fixedlengths : p1.optimisedlengths;
    const minfunc f2 = fixedlengths ? p2.fixedlengths : p2.optimisedlengths;
    twodimenmin(estimationtolerance(), p1.active, p1.lo, p1.x, p1.hi, f1, p1.err, p2.active, p2.lo, p2.x, p2.hi, f2,
                p2.err);
}

void exactgroup(const Treeparameter& p1, const Treeparameter& p2) {
    const double tol = estimationtolerance();
    startestimationgroup();
    double f = ctreenegloglkl();
    for (int round = 0; round < maxlengthrounds; round++) {
        const double old1 = p1.x, old2 = p2.x, oldf = f;
        minimisegroup(p1, p2, true);
        p1.rebuild();
        p2.rebuild();
        startestimationgroup();
        f = ctreenegloglkl();
        if (std::fabs(p1.x - old1) <= 0.1 * tol && std::fabs(p2.x - old2) <= 0.1 * tol) break;
        // Steps below the resolution of the minimisations gain nothing.
        if (oldf - f < roundgain) break;
    }
}

// The standard error of the estimate p.x from the curvature of minus the log-likelihood with the
// branch lengths optimised at every point (what a minimisation over the parameter with the
// lengths optimised at each trial measures): the parabola through three points one standard
// error apart, that error taken from the curvature at fixed lengths (in p.err), all inside the
// bounds. fatx is the value at p.x. A flat curvature gives the upper bound, as in twodimenmin.
void profileerror(const Treeparameter& p, double fatx) {
    if (!p.active || !(p.err < p.hi)) return;
    const double x = p.x;
    const double h = std::min(p.err, 0.5 * (p.hi - p.lo));
    if (!(h > 0.0)) return;
    const double centre = std::clamp(x, p.lo + h, p.hi - h);
    const double fc = centre == x ? fatx : p.optimisedlengths(centre);
    const double flo = p.optimisedlengths(centre - h);
    const double fhi = p.optimisedlengths(centre + h);
    const double c = std::fabs((fhi - 2.0 * fc + flo) / (h * h));
    p.err = (c * p.hi * p.hi > 1.0) ? std::sqrt(1.0 / c) : p.hi;
    p.x = x;
    p.rebuild();
}

double quartetnegloglkl() {
    tranprobmat();
    distupdate(qca, qcb, qcc, qcd);
    return -quartetml(qca, qcb, qcc, qcd);
}

double rounded2(double x) { return std::floor(100.0 * x + 0.5) / 100.0; }

}  // namespace

double estimationtolerance() { return approxp_optn ? 0.01 : 0.001; }

void startestimationtree() { bestlengths.clear(); }

void startestimationgroup() { bestloglklcurrent = false; }

bool estimatets() { return (SH_optn || nuc_optn) && optim_optn && data_optn == 0; }
bool estimateyr() { return nuc_optn && TN_optn && optim_optn && data_optn == 0; }
bool estimatesubstgroup() { return data_optn == 0 && optim_optn; }
bool estimaterategroup() { return fracinv_optim || grate_optim; }

double opttsq(double x) {
    TSparam = std::clamp(x, mintsparam, maxtsparam);
    return quartetnegloglkl();
}

double optyrq(double x) {
    YRparam = std::clamp(x, minyrparam, maxyrparam);
    return quartetnegloglkl();
}

double opttst(double x) { return trial<setts, ctreenegloglkl>(x); }
double optyrt(double x) { return trial<setyr, ctreenegloglkl>(x); }
double optfi(double x) { return trial<setfi, ctreenegloglkl>(x); }
double optge(double x) { return trial<setge, ctreenegloglkl>(x); }

void optimseqevolparamsquart() {
    const int n = Maxspc;
    const int minsamples = (n == 4) ? 1 : n / 2 + 1;
    const int maxsamples = (n == 4) ? 1 : (3 * n) / 2 + 1;
    const bool ts = estimatets(), yr = estimateyr();
    tsmean = TSparam;
    yrmean = YRparam;
    std::vector<double> tsvalues, yrvalues;
    int quartet[4];
    for (int i = 1;; i++) {
        chooser(n, 4, quartet);
        qca = quartet[0];
        qcb = quartet[1];
        qcc = quartet[2];
        qcd = quartet[3];
        startquartetseries();
        if (ts) TSparam = tsmean;
        if (yr) YRparam = yrmean;
        twodimenmin(estimationtolerance(), ts, mintsparam, TSparam, maxtsparam, opttsq, tserr, yr, minyrparam, YRparam,
                    maxyrparam, optyrq, yrerr);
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
void estimategroup(const Treeparameter& p1, const Treeparameter& p2) {
    if (!approxp_optn) return exactgroup(p1, p2);
    startestimationgroup();
    minimisegroup(p1, p2, false);
    p1.rebuild();
    p2.rebuild();
}

}  // namespace

void optimseqevolparamstree() { estimategroup(tsparameter(), yrparameter()); }

void optimrateparams() { estimategroup(fiparameter(), geparameter()); }

void profileerrors(bool substitution, bool rate) {
    // Without an exact estimation of either group Ctree may hold no tree to evaluate.
    if (approxp_optn || !(substitution || rate)) return;
    startestimationgroup();
    const double f = ctreenegloglkl();
    const std::vector<double> lengths = bestlengths;
    const Treeparameter parameters[] = {tsparameter(), yrparameter(), fiparameter(), geparameter()};
    for (int i = 0; i < 4; i++)
        if (i < 2 ? substitution : rate) profileerror(parameters[i], f);
    // Back to the lengths and the likelihood at the estimates.
    bestlengths = lengths;
    startestimationgroup();
    ctreenegloglkl();
}

}  // namespace zandel
