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

// Minus the log-likelihood of Ctree under the current model, all ML distances recomputed first:
// least-squares lengths from the new distances, optimised unless the estimation is approximate. The trial values of a
// minimisation close in on one point, so an exact evaluation starts from the lengths of the best
// evaluation so far on the same tree: the same optimum in a fraction of the passes over the tree.
double ctreenegloglkl() {
    computedistan();
    clockmode = 0;
    const int numbranches = Numspc + Numibrnch;
    if (approxp_optn || bestlengths.empty()) {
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

double opttst(double x) {
    TSparam = std::clamp(x, mintsparam, maxtsparam);
    tranprobmat();
    return ctreenegloglkl();
}

double optyrt(double x) {
    YRparam = std::clamp(x, minyrparam, maxyrparam);
    tranprobmat();
    return ctreenegloglkl();
}

// With Gamma rates the category rates are divided by 1 - fracinv, so they change with it.
double optfi(double x) {
    fracinv = std::clamp(x, 0.0, maxfracinv);
    updaterates();
    return ctreenegloglkl();
}

double optge(double x) {
    Geta = std::clamp(x, mingeta, maxgeta);
    updaterates();
    return ctreenegloglkl();
}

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

// The minimisers leave the model at their last trial value; it is rebuilt at the estimate, so
// that everything computed afterwards uses the values reported.
void optimseqevolparamstree() {
    startestimationgroup();
    twodimenmin(estimationtolerance(), estimatets(), mintsparam, TSparam, maxtsparam, opttst, tserr, estimateyr(), minyrparam,
                YRparam, maxyrparam, optyrt, yrerr);
    tranprobmat();
}

// The fraction of invariable sites stays below maxfracinv even when nearly every site is
// constant: at 1 no variable site could have any likelihood.
void optimrateparams() {
    startestimationgroup();
    const double fimax = std::min(fracconst, maxfracinv);
    twodimenmin(estimationtolerance(), fracinv_optim, 0.0, fracinv, fimax, optfi, fierr, grate_optim, mingeta, Geta, maxgeta,
                optge, geerr);
    updaterates();
}

}  // namespace zandel
