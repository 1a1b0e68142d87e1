/*
 * Ranks the candidate models of a model test and presents the result. scoremodels computes the
 * criteria for each fit, sorts the rows by BIC and then fills in the weights and the best rows;
 * these are stored as positions in the sorted vector, so rows must not be reordered afterwards.
 * The two printing functions take such a result as argument, while jsonmodeltest reads the one
 * kept in lastmodeltest. An infinite AICc stays in its row and gets its own treatment in the
 * weights, the table and the JSON.
 */
#include "report/model_test_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zandel {

using json = nlohmann::ordered_json;

namespace {

// exp(-d/2) / sum exp(-d/2) over the finite values; an infinite value has weight 0.
template <class Get, class Set>
void setweights(std::vector<modelscore>& rows, Get value, Set weight) {
    // Subtracting the smallest value first keeps the exponentials in range: a BIC of 20000 alone
    // would give exp(-10000), which is 0 in a double. Values 100 and 102 give 1 and 0.368, hence
    // weights 0.731 and 0.269.
    double best = std::numeric_limits<double>::infinity();
    for (const modelscore& r : rows) best = std::min(best, value(r));
    double sum = 0.0;
    for (const modelscore& r : rows)
        if (std::isfinite(value(r))) sum += std::exp(-0.5 * (value(r) - best));
    // The best finite row adds exp(0) = 1, so sum is at least 1 wherever it is used as divisor;
    // with no finite value each row takes the 0 branch.
    for (modelscore& r : rows) weight(r, std::isfinite(value(r)) ? std::exp(-0.5 * (value(r) - best)) / sum : 0.0);
}

// The first row with the smallest value: among equal values the one placed first (by BIC, then
// by the order of the candidates).
template <class Get>
std::size_t bestrow(const std::vector<modelscore>& rows, Get value) {
    // An empty vector gives 0 too, so callers must check for rows before they use the result as an
    // index.
    std::size_t best = 0;
    for (std::size_t i = 1; i < rows.size(); i++)
        if (value(rows[i]) < value(rows[best])) best = i;
    return best;
}

json finiteornull(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }

}  // namespace

bool aiccdefined(const modeltestresult& result) {
    // bestaicc marks the smallest AICc, so if that one is infinite, all are.
    return !result.rows.empty() && std::isfinite(result.rows[result.bestaicc].aicc);
}

modeltestresult scoremodels(const std::vector<modelfit>& fits, int sites) {
    modeltestresult result;
    result.sites = sites;
    const double n = sites;
    for (std::size_t i = 0; i < fits.size(); i++) {
        modelscore s;
        s.fit = fits[i];
        s.candidate = i;
        const double k = fits[i].freeparameters;
        s.aic = 2.0 * k - 2.0 * fits[i].loglikelihood;
        // The correction needs n - k - 1 above 0: n 100 and k 9 add 2*9*10/90 = 2, while n 10 and
        // k 9 leave a divisor of 0 and yield infinity.
        s.aicc = n - k - 1.0 > 0.0 ? s.aic + 2.0 * k * (k + 1.0) / (n - k - 1.0)
                                   : std::numeric_limits<double>::infinity();
        s.bic = k * std::log(n) - 2.0 * fits[i].loglikelihood;
        result.rows.push_back(s);
    }
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const modelscore& a, const modelscore& b) { return a.bic < b.bic; });
    setweights(result.rows, [](const modelscore& r) { return r.aic; }, [](modelscore& r, double w) { r.aicweight = w; });
    setweights(result.rows, [](const modelscore& r) { return r.aicc; }, [](modelscore& r, double w) { r.aiccweight = w; });
    setweights(result.rows, [](const modelscore& r) { return r.bic; }, [](modelscore& r, double w) { r.bicweight = w; });
    // The row searches must follow the sort because they return positions; the BIC winner is row 0
    // by the sort itself.
    result.bestaic = bestrow(result.rows, [](const modelscore& r) { return r.aic; });
    result.bestaicc = bestrow(result.rows, [](const modelscore& r) { return r.aicc; });
    result.bestbic = 0;
    return result;
}

void fprintfmodeltest(FILE* fp, const modeltestresult& result) {
    std::fprintf(fp, "%-16s %14s %5s %14s %8s %14s %8s %14s %8s\n", "Model", "lnL", "k", "AIC", "w-AIC", "AICc",
                 "w-AICc", "BIC", "w-BIC");
    for (const modelscore& r : result.rows) {
        std::fprintf(fp, "%-16s %14.3f %5d %14.3f %8.4f ", r.fit.name.c_str(), r.fit.loglikelihood,
                     r.fit.freeparameters, r.aic, r.aicweight);
        // Written out because the C library may print an infinite value as inf or infinity.
        if (std::isfinite(r.aicc)) std::fprintf(fp, "%14.3f", r.aicc);
        else std::fprintf(fp, "%14s", "inf");
        std::fprintf(fp, " %8.4f %14.3f %8.4f\n", r.aiccweight, r.bic, r.bicweight);
    }
    std::fprintf(fp, "\n");
    // The best rows are 0 in an empty result, so they must not be looked up.
    if (result.rows.empty()) return;
    std::fprintf(fp, "Best model by AIC:  %s\n", result.rows[result.bestaic].fit.name.c_str());
    std::fprintf(fp, "Best model by AICc: %s\n", aiccdefined(result) ? result.rows[result.bestaicc].fit.name.c_str()
                                                                    : "none (too few sites for every candidate)");
    std::fprintf(fp, "Best model by BIC:  %s\n", result.rows[result.bestbic].fit.name.c_str());
}

void fprintfmodelestimates(FILE* fp, const modeltestresult& result) {
    for (const modelscore& r : result.rows) {
        std::fprintf(fp, "%-16s", r.fit.name.c_str());
        if (r.fit.estimates.empty()) std::fprintf(fp, " (no parameters besides the branch lengths)");
        for (const auto& [name, value] : r.fit.estimates) std::fprintf(fp, " %s %.5f", name.c_str(), value);
        std::fprintf(fp, "\n");
    }
}

json jsonmodeltest() {
    if (!lastmodeltest) return nullptr;
    const modeltestresult& result = *lastmodeltest;
    json candidates = json::array();
    for (const modelscore& r : result.rows) {
        json estimates = json::object();
        for (const auto& [name, value] : r.fit.estimates) estimates[name] = value;
        candidates.push_back({{"model", r.fit.name},
                              {"log_likelihood", r.fit.loglikelihood},
                              {"free_parameters", r.fit.freeparameters},
                              {"aic", r.aic},
                              {"aicc", finiteornull(r.aicc)},
                              {"bic", r.bic},
                              {"aic_weight", r.aicweight},
                              {"aicc_weight", r.aiccweight},
                              {"bic_weight", r.bicweight},
                              {"estimates", estimates}});
    }
    json section;
    section["sites"] = result.sites;
    section["tree_from_distances_under"] = result.basis;
    section["tree"] = result.tree;
    section["candidates"] = candidates;
    // Without candidates there is no row to name, so best is null as a whole; otherwise just its
    // aicc entry can be null.
    if (!result.rows.empty()) {
        section["best"] = {{"aic", result.rows[result.bestaic].fit.name},
                           {"aicc", aiccdefined(result) ? json(result.rows[result.bestaicc].fit.name) : json(nullptr)},
                           {"bic", result.rows[result.bestbic].fit.name}};
    } else {
        section["best"] = nullptr;
    }
    section["continued_with"] = result.continuedwith.empty() ? json(nullptr) : json(result.continuedwith);
    return section;
}

}  // namespace zandel
