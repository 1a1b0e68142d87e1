// Maximum-likelihood estimation of the model parameters the user has not fixed: the
// transition/transversion parameter TSparam and the Y/R parameter YRparam (from sampled quartets
// or on a tree), the five GTR rates relative to G-T = 1 (on a tree), the fraction of invariable sites fracinv and the Gamma parameter Geta (on a
// tree), one parameter at a time by Brent's method. The cycles that alternate the two groups of
// parameters on a neighbor-joining tree or the first user tree are in usertrees/estimation_cycles.
#pragma once

#include <vector>

namespace zandel {

inline double tserr = 0.0;   // standard error of the estimate of TSparam
inline double yrerr = 0.0;   // standard error of the estimate of YRparam
// Standard errors of the estimated GTR rates A-C, A-G, A-T, C-G, C-T (G-T is 1 by definition).
inline double gtrerr[5] = {0.0, 0.0, 0.0, 0.0, 0.0};

// Bounds of the parameters during estimation (fracinv: 0 to fracconst, trial values within
// 0 .. maxfracinv).
inline constexpr double mintsparam = 0.2, maxtsparam = 30.0;
inline constexpr double minyrparam = 0.1, maxyrparam = 6.0;
inline constexpr double mingeta = 0.01, maxgeta = 0.99;
inline constexpr double maxfracinv = 0.99;
// GTR rates relative to G-T: above zero, so that every nucleotide stays reachable from every
// other, and at most a hundred times the G-T rate.
inline constexpr double mingtrrate = 0.001, maxgtrrate = 100.0;

// Fractional tolerance of every parameter minimisation. The exact estimation works ten times
// finer than the approximate one: correlated parameters (alpha and the fraction of invariable
// sites above all) are optimised in alternation, and at the coarse tolerance the alternation
// stops several log-likelihood units short of the maximum. Exact estimation of the GTR rates works
// ten times finer again: the likelihood changes little when the five rates move together against
// G-T, and one coordinate at a time creeps along that direction; at 0.001 the rates stop about
// 1.5 % short of the maximum.
double estimationtolerance();

// Which parameters are estimated: TSparam for nucleotides (single or doublets), YRparam under TN,
// the GTR rates under GTR of single nucleotides with gtrrate_optim.
bool estimatets();
bool estimateyr();
bool estimategtr();

// Switches the estimation of the GTR rates on or off for the next estimation (a fit of GTR with
// its rates estimated: the GTR model chosen, then estimategtrrates(true), then the estimation of
// usertrees/estimation_cycles). The rates start from the values set, divided by the G-T rate
// (all 1 when it is 0).
void estimategtrrates(bool on);

// Whether the data give the GTR rates nothing to be estimated from: no variable site. The rates
// then stay where they were and the report says so.
bool gtrratesunidentifiable();
// The two groups of the estimation cycles: substitution parameters, rate heterogeneity.
bool estimatesubstgroup();
bool estimaterategroup();

// The trial values of one estimation on Ctree, and what they carry from one to the next: the
// branch lengths of the best exact evaluation so far. Each objective sets its parameter clamped to
// its bounds, rebuilds the eigen system or the category rates and returns minus the
// log-likelihood of Ctree (a complete tree) with its lengths optimised (approxp_optn: at
// least-squares lengths from all ML distances recomputed under the new model). The optimisation
// starts from least-squares lengths on a new tree (see starttree) and from the best lengths so far
// on the same one. One object serves one estimation on the thread's Ctree.
class Treetrials {
public:
    // The next exact evaluation starts from least-squares lengths (Ctree holds another tree);
    // later ones on the same tree start from the lengths of the best evaluation so far.
    void starttree() { bestlengths.clear(); }
    // Starts the minimisation over another group of parameters on the same tree: its first exact
    // evaluation starts from the best lengths of the last one (the same tree under a model nearby)
    // and its lengths become those of the best evaluation under the new model.
    void startgroup() { bestloglklcurrent = false; }

    // Minus the log-likelihood of Ctree under the current model, lengths as described above.
    double negloglkl();

    double opttst(double x);
    double optyrt(double x);
    double optfi(double x);
    double optge(double x);
    // GTR rate k in the order of gtrerr.
    double optgtr(int k, double x);

private:
    // set(x), then negloglkl().
    double trial(void (*set)(double), double x);

    // External branches by taxon, then internal ones; empty before the first exact evaluation.
    std::vector<double> bestlengths;
    double bestloglkl = 0.0;
    // False while bestloglkl belongs to another model than the one being minimised over: the
    // lengths are still a good start, but the first evaluation under the new model replaces them.
    bool bestloglklcurrent = false;
};

// The trial values of one sampled quartet: each objective sets TSparam (YRparam) clamped to its
// bounds, rebuilds the eigen system, refreshes the six distances of the quartet and returns minus
// the best of its three topology log-likelihoods (approximate with approxp_optn).
struct Quartettrials {
    int a, b, c, d;
    double opttsq(double x);
    double optyrq(double x);
};

// TSparam / YRparam as the mean over sampled quartets (rounded to two decimals when more than
// one quartet was sampled); tserr and yrerr their standard errors.
void optimseqevolparamsquart();

// TSparam / YRparam on Ctree, trials carrying the lengths from one evaluation to the next (call
// its starttree first whenever Ctree holds another tree).
// Exact estimation minimises over the parameters with the branch lengths fixed and optimises the
// lengths between such rounds until the parameters settle; Ctree keeps the lengths optimised at
// the estimates. The standard errors are then those at fixed lengths (see profileerrors).
void optimseqevolparamstree(Treetrials& trials);

// fracinv / Geta on Ctree, in the same way.
void optimrateparams(Treetrials& trials);

// After an exact estimation on Ctree: the standard errors of the substitution parameters and of
// the rate parameters estimated on it, from the curvature of the log-likelihood with the branch
// lengths optimised at each point (as a minimisation with the lengths optimised at every trial
// value would give them). Ctree keeps the lengths optimised at the estimates. Does nothing for an
// approximate estimation, whose errors are already those.
void profileerrors(Treetrials& trials, bool substitution, bool rate);

}  // namespace zandel
