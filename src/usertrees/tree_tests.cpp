/*
 * Judges which user trees the data reject, by resampling log-likelihoods that are already
 * computed. printtreestats passes each kind of likelihood to comparetrees, which finds the best
 * tree, runs the pairwise KH, ELW and SH tests, then prints one table row per tree and stores the
 * same values in treetestsnoclock or treetestsclock. The tests share resample, which redraws sites
 * and adds up stored pattern values, so no tree is optimised again. Tree indices stay the same
 * throughout; only the printed number starts from 1.
 */
#include "usertrees/tree_tests.h"

#include <cmath>
#include <vector>

#include "util/random.h"

namespace zandel {

namespace {

int patternofsite(const int* alias, int s) { return alias != nullptr ? alias[s] : s; }

// The first tree with the largest value.
int besttree(const double* lkl, int numtrees) {
    int b = 0;
    for (int t = 1; t < numtrees; t++)
        if (lkl[t] > lkl[b]) b = t;
    return b;
}

// One resample: numsites sites drawn with replacement, each tree's values summed into sums.
void resample(const int* alias, const double* const* rows, int numtrees, int numsites, double* sums) {
    for (int t = 0; t < numtrees; t++) sums[t] = 0.0;
    for (int k = 0; k < numsites; k++) {
        // One draw serves all trees. The sums of a replicate therefore differ only through the
        // trees, and the correlation between trees at a site is kept; separate draws per tree
        // would inflate the differences.
        const int p = patternofsite(alias, randominteger(numsites));
        for (int t = 0; t < numtrees; t++) sums[t] += rows[t][p];
    }
}

}  // namespace

void sh_test(const int* alias, const double* const* rows, int numtrees, int numsites, double siglevel, int numboots,
             ivector& passed, dvector& pval) {
    std::vector<double> lkl(numtrees, 0.0);
    for (int t = 0; t < numtrees; t++)
        for (int s = 0; s < numsites; s++) lkl[t] += rows[t][patternofsite(alias, s)];
    const int b = besttree(lkl.data(), numtrees);

    dmatrix r = new_dmatrix(numboots, numtrees);  // replicate by tree
    for (int rep = 0; rep < numboots; rep++) resample(alias, rows, numtrees, numsites, r[rep]);
    // Centres each tree's column on its own mean over the replicates. This imposes the null
    // hypothesis that all trees are equally good, leaving only the sampling noise around it.
    for (int t = 0; t < numtrees; t++) {
        double mean = 0.0;
        for (int rep = 0; rep < numboots; rep++) mean += r[rep][t];
        mean /= numboots;
        for (int rep = 0; rep < numboots; rep++) r[rep][t] -= mean;
    }
    // Turns each replicate into distances from its own best centred tree, so entries are zero or
    // positive. Centred values 3, 1, -2 become 0, 2, 5.
    for (int rep = 0; rep < numboots; rep++) {
        double m = r[rep][0];
        for (int t = 1; t < numtrees; t++) m = std::max(m, r[rep][t]);
        for (int t = 0; t < numtrees; t++) r[rep][t] = m - r[rep][t];
    }

    passed = new_ivector(numtrees);
    pval = new_dvector(numtrees);
    for (int t = 0; t < numtrees; t++) {
        // For the best tree delta is 0, which no distance falls below, so its p-value is 1.
        const double delta = lkl[b] - lkl[t];
        int count = 0;
        for (int rep = 0; rep < numboots; rep++)
            if (delta <= r[rep][t]) count++;
        // The p-value is the share of replicates whose distance reaches the observed one. With
        // 1000 replicates and level 0.05, a count of 50 gives 0.05 and still passes, while 49
        // gives 0.049 and fails.
        pval[t] = static_cast<double>(count) / numboots;
        passed[t] = pval[t] >= siglevel ? 1 : 0;
    }
}

void elw_test(const int* alias, const double* const* rows, int numtrees, int numsites, double siglevel, int numboots,
              ivector& passed, dvector& support) {
    support = new_dvector(numtrees);
    std::vector<double> sums(numtrees);
    for (int rep = 0; rep < numboots; rep++) {
        resample(alias, rows, numtrees, numsites, sums.data());
        // The largest sum is subtracted before exponentiating, because exp of a large negative
        // log-likelihood underflows to 0 and the total would be 0 too. Sums -5000 and -5002 become
        // 1 and 0.135, giving weights 0.881 and 0.119; the shift cancels in the ratio.
        double m = sums[0];
        for (int t = 1; t < numtrees; t++) m = std::max(m, sums[t]);
        double total = 0.0;
        for (int t = 0; t < numtrees; t++) {
            sums[t] = std::exp(sums[t] - m);
            total += sums[t];
        }
        for (int t = 0; t < numtrees; t++) support[t] += sums[t] / total;
    }
    // Each replicate added weights that sum to 1, so dividing by the number of replicates gives
    // mean weights that again sum to 1.
    for (int t = 0; t < numtrees; t++) support[t] /= numboots;

    // Selection sort of the trees by decreasing weight, the first in the current order on ties.
    std::vector<int> order(numtrees);
    for (int t = 0; t < numtrees; t++) order[t] = t;
    for (int i = 0; i < numtrees; i++) {
        int best = i;
        for (int j = i + 1; j < numtrees; j++)
            if (support[order[j]] > support[order[best]]) best = j;
        // Only the index list is sorted; support stays indexed by tree, as the caller expects.
        std::swap(order[i], order[best]);
    }
    passed = new_ivector(numtrees);
    double sum = 0.0;
    for (int i = 0; i < numtrees; i++) {
        const int t = order[i];
        // The sum is tested before this tree's weight is added, so the tree that crosses the limit
        // is still included. With level 0.05 and weights 0.7, 0.2, 0.08, 0.02, the sums tested are
        // 0, 0.7, 0.9 and 0.98, so the first three pass.
        if (sum <= 1.0 - siglevel) passed[t] = 1;
        sum += support[t];
    }
}

namespace {

void printfield(FILE* ofp, double value, int inset) { std::fprintf(ofp, "   %6.4f %c", value, inset ? '+' : '-'); }

// The tests and the table for one kind of likelihood (without or with clock).
void comparetrees(FILE* ofp, const double* lkl, const dmatrix& sites, int numutrees, const int* alias, int maxsite,
                  int numptrn, const int* weight, bool clock) {
    std::vector<const double*> rows(numutrees);
    // These are pointers into the blocks of sites, not copies, so the matrix must stay alive and
    // unresized while rows is in use.
    for (int t = 0; t < numutrees; t++) rows[t] = sites[t];
    const int b = besttree(lkl, numutrees);

    std::printf(clock ? "Performing single sided KH test (clock).\n" : "Performing single sided KH test.\n");
    std::fflush(stdout);
    std::vector<double> khpval(numutrees, 1.0);
    std::vector<int> khpassed(numutrees, 1);
    for (int t = 0; t < numutrees; t++) {
        // The best tree, and trees closer to it than treetestmindiff, keep the preset p-value 1
        // and count as passed without resampling.
        if (t == b || lkl[b] - lkl[t] < treetestmindiff) continue;
        // The best tree goes first, so index 1 of the results belongs to tree t.
        const double* pair[2] = {rows[b], rows[t]};
        ivector passed;
        dvector pval;
        sh_test(alias, pair, 2, maxsite, treetestlevel, treetestboots, passed, pval);
        khpval[t] = pval[1];
        khpassed[t] = passed[1];
    }

    std::printf(clock ? "Performing ELW test (clock).\n" : "Performing ELW test.\n");
    std::fflush(stdout);
    ivector elwpassed, shpassed;
    dvector elwsupport, shpval;
    elw_test(alias, rows.data(), numutrees, maxsite, treetestlevel, treetestboots, elwpassed, elwsupport);
    std::printf(clock ? "Performing SH test (clock).\n" : "Performing SH test.\n");
    std::fflush(stdout);
    sh_test(alias, rows.data(), numutrees, maxsite, treetestlevel, treetestboots, shpassed, shpval);

    std::fprintf(ofp, clock ? "\n\nCOMPARISON OF USER TREES (WITH CLOCK)\n\n" : "\n\nCOMPARISON OF USER TREES (NO CLOCK)\n\n");
    std::fprintf(ofp, "Tree   log L   difference    S.E.      p-1sKH     p-SH       c-ELW      2sKH\n");
    for (int i = 0; i < 79; i++) std::fputc('-', ofp);
    std::fprintf(ofp, "\n");
    const double n = maxsite;
    std::vector<treetestrow>& results = clock ? treetestsclock : treetestsnoclock;
    // Replaces the rows of any earlier comparison of the same kind.
    results.assign(numutrees, treetestrow{});
    for (int t = 0; t < numutrees; t++) {
        double d = lkl[b] - lkl[t];
        // The zeroed difference also enters the standard error, the two-sided test and the stored
        // row, so such a tree always gets a plus in the last column.
        if (d < treetestmindiff) d = 0.0;
        std::fprintf(ofp, "%2d %10.2f %8.2f ", t + 1, lkl[t], d);
        double se = 0.0;
        if (t == b) {
            std::fprintf(ofp, " <---- best ");
        } else {
            double sum = 0.0;
            for (int p = 0; p < numptrn; p++) {
                // d / n is the mean difference per site, so x is the deviation of one pattern from
                // it, counted once for each site showing that pattern through weight.
                const double x = rows[b][p] - rows[t][p] - d / n;
                sum += weight[p] * x * x;
            }
            // The variance of a sum over n sites is n times the sample variance, hence n / (n -
            // 1). Two patterns of weight 2 with differences 1 and 0 give n = 4, d = 2, sum = 1 and
            // an error of 1.155; 1.96 times that is 2.26, so the tree stays in the set.
            se = std::sqrt(n / (n - 1.0) * sum);
            std::fprintf(ofp, clock ? "%11.2f " : "%11.4f ", se);
        }
        printfield(ofp, khpval[t], khpassed[t]);
        printfield(ofp, shpval[t], shpassed[t]);
        printfield(ofp, elwsupport[t], elwpassed[t]);
        if (t == b) std::fprintf(ofp, "    best\n");
        else std::fprintf(ofp, d <= 1.96 * se ? "       +\n" : "       -\n");
        // The values are matched to the fields of treetestrow by position, so a change of field
        // order there must be repeated here.
        results[t] = {lkl[t], d, se, t == b, khpval[t], khpassed[t] != 0, shpval[t], shpassed[t] != 0,
                      elwsupport[t], elwpassed[t] != 0, t == b || d <= 1.96 * se};
    }
    std::fprintf(ofp, "\nThe columns show the results and p-values of the following tests:\n");
    std::fprintf(ofp, "1sKH - one sided KH test based on pairwise SH tests (Shimodaira-Hasegawa\n");
    std::fprintf(ofp, "       2000, Goldman et al., 2001, Kishino-Hasegawa 1989)\n");
    std::fprintf(ofp, "SH   - Shimodaira-Hasegawa test (2000)\n");
    std::fprintf(ofp, "ELW  - Expected Likelihood Weight (Strimmer-Rambaut 2002)\n");
    std::fprintf(ofp, "2sKH - two sided Kishino-Hasegawa test (1989)\n");
    std::fprintf(ofp, "\n");
    std::fprintf(ofp, "Plus signs denote the confidence sets. Minus signs denote significant\n");
    std::fprintf(ofp, "exclusion. All tests used 5%% significance level. 1sKH, SH, and ELW\n");
    std::fprintf(ofp, "performed 1000 resamplings using the RELL method.\n");
    std::fprintf(ofp, "1sKH and 2sKH are correct to the 2nd position after the the decimal\n");
    std::fprintf(ofp, "point of the log-likelihoods.\n");
}

}  // namespace

void printtreestats(FILE* ofp, const dvector& ulkl, const dvector& ulklc, int numutrees, const dmatrix& allsites,
                    const dmatrix& allsitesc, const ivector& alias, int maxsite, int numptrn, const ivector& weight,
                    int compclock) {
    comparetrees(ofp, ulkl.data(), allsites, numutrees, alias.data(), maxsite, numptrn, weight.data(), false);
    // Without compclock, treetestsclock is left as it was and may hold rows of an earlier call.
    if (compclock)
        comparetrees(ofp, ulklc.data(), allsitesc, numutrees, alias.data(), maxsite, numptrn, weight.data(), true);
}

}  // namespace zandel
