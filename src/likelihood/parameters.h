// Maximum-likelihood estimation of the model parameters the user has not fixed: the
// transition/transversion parameter TSparam and the Y/R parameter YRparam (from sampled quartets
// or on a tree), the fraction of invariable sites fracinv and the Gamma parameter Geta (on a
// tree), one parameter at a time by Brent's method. The cycles that alternate the two groups of
// parameters on a neighbor-joining tree or the first user tree are in usertrees/estimation_cycles.
#pragma once

namespace zandel {

inline double tserr = 0.0;   // standard error of the estimate of TSparam
inline double yrerr = 0.0;   // standard error of the estimate of YRparam
inline double tsmean = 0.0;  // running mean of TSparam over the sampled quartets
inline double yrmean = 0.0;  // running mean of YRparam over the sampled quartets
inline int qca = 0, qcb = 0, qcc = 0, qcd = 0;  // the quartet currently sampled

// Bounds of the parameters during estimation (fracinv: 0 to fracconst, trial values within
// 0 .. maxfracinv).
inline constexpr double mintsparam = 0.2, maxtsparam = 30.0;
inline constexpr double minyrparam = 0.1, maxyrparam = 6.0;
inline constexpr double mingeta = 0.01, maxgeta = 0.99;
inline constexpr double maxfracinv = 0.99;

// Fractional tolerance of every parameter minimisation. The exact estimation works ten times
// finer than the approximate one: correlated parameters (alpha and the fraction of invariable
// sites above all) are optimised in alternation, and at the coarse tolerance the alternation
// stops several log-likelihood units short of the maximum.
double estimationtolerance();

// Which parameters are estimated: TSparam for nucleotides (single or doublets), YRparam under TN.
bool estimatets();
bool estimateyr();
// The two groups of the estimation cycles: substitution parameters, rate heterogeneity.
bool estimatesubstgroup();
bool estimaterategroup();

// The next exact tree evaluation starts from least-squares lengths (Ctree holds another tree);
// later ones on the same tree start from the lengths of the best evaluation so far.
void startestimationtree();

// Starts the minimisation over another group of parameters on the same tree: its first exact
// evaluation starts from the best lengths of the last one (the same tree under a model nearby)
// and its lengths become those of the best evaluation under the new model.
void startestimationgroup();

// Quartet objectives: set TSparam (YRparam) clamped to its bounds, rebuild the eigen system,
// refresh the six distances of the sampled quartet and return minus the best of its three
// topology log-likelihoods (approximate with approxp_optn).
double opttsq(double x);
double optyrq(double x);

// Tree objectives: set TSparam, YRparam, fracinv or Geta clamped to its bounds, rebuild the
// eigen system or the category rates and return minus the log-likelihood of Ctree (a complete
// tree) with its lengths optimised (approxp_optn: at least-squares lengths from all ML distances
// recomputed under the new model). The optimisation starts from least-squares lengths on a new
// tree (see startestimationtree) and from the best lengths so far on the same one.
double opttst(double x);
double optyrt(double x);
double optfi(double x);
double optge(double x);

// TSparam / YRparam as the mean over sampled quartets (rounded to two decimals when more than
// one quartet was sampled); tserr and yrerr their standard errors.
void optimseqevolparamsquart();

// TSparam / YRparam on Ctree. Call startestimationtree first whenever Ctree holds another tree.
// Exact estimation minimises over the parameters with the branch lengths fixed and optimises the
// lengths between such rounds until the parameters settle; Ctree keeps the lengths optimised at
// the estimates. The standard errors are then those at fixed lengths (see profileerrors).
void optimseqevolparamstree();

// fracinv / Geta on Ctree, in the same way.
void optimrateparams();

// After an exact estimation on Ctree: the standard errors of the substitution parameters and of
// the rate parameters estimated on it, from the curvature of the log-likelihood with the branch
// lengths optimised at each point (as a minimisation with the lengths optimised at every trial
// value would give them). Ctree keeps the lengths optimised at the estimates. Does nothing for an
// approximate estimation, whose errors are already those.
void profileerrors(bool substitution, bool rate);

}  // namespace zandel
