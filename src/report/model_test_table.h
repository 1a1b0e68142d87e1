// The table of the model test: every candidate model with its log-likelihood and free parameters,
// its AIC, AICc and BIC and the weight of each criterion, sorted by BIC, and the best model by
// each criterion; printed on the console and into its own file, and a section of the run record.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zandel {

// One candidate as fitted: its name in the usual notation (HKY+G4, WAG+F+I+G4), the
// log-likelihood with its parameters estimated and the branch lengths optimised, the number of
// free parameters with the branch lengths, and the estimates by name (ts, yr, the GTR rates
// A-C ... C-T relative to G-T, pinv, alpha).
struct modelfit {
    std::string name;
    double loglikelihood = 0.0;
    int freeparameters = 0;
    std::vector<std::pair<std::string, double>> estimates;
};

// A candidate with its scores. AICc is infinite when there are no more sites than free
// parameters plus one; such a candidate gets the AICc weight 0.
struct modelscore {
    modelfit fit;
    std::size_t candidate = 0;  // its place in the list of candidates
    double aic = 0.0, aicc = 0.0, bic = 0.0;
    double aicweight = 0.0, aiccweight = 0.0, bicweight = 0.0;
};

struct modeltestresult {
    int sites = 0;
    std::string basis;            // the model of the distances from which the tree was built
    std::string tree;             // the tree every candidate was fitted on (Newick)
    std::vector<modelscore> rows; // sorted by BIC, equal values in the order of the candidates
    std::size_t bestaic = 0, bestaicc = 0, bestbic = 0;  // rows of the best model by each criterion
    std::string continuedwith;    // the model the run went on with; empty when it stopped
};

inline std::optional<modeltestresult> lastmodeltest;  // the model test of this run, for the run record

// Scores the fits (in the order of the candidates) on an alignment of the given number of sites:
// AIC = 2k - 2 lnL, AICc = AIC + 2k(k+1)/(n-k-1), BIC = k ln n - 2 lnL, and the weights
// exp(-d/2) / sum exp(-d/2) of the differences d to the smallest value of each criterion.
modeltestresult scoremodels(const std::vector<modelfit>& fits, int sites);

// Whether some candidate has a finite AICc (more sites than free parameters plus one).
bool aiccdefined(const modeltestresult& result);

// The table and the best model by each criterion.
void fprintfmodeltest(FILE* fp, const modeltestresult& result);

// The estimates of every candidate, in the order of the table.
void fprintfmodelestimates(FILE* fp, const modeltestresult& result);

// The model test of this run as a section of the run record; null when there was none.
nlohmann::ordered_json jsonmodeltest();

}  // namespace zandel
