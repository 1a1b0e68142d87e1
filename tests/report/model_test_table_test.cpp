// The criteria of the model test against IQ-TREE's ModelFinder on the same log-likelihoods and
// parameter counts (tests/fixtures/modeltest/sim12.modelfinder.txt, n = 1200 sites), the order by
// BIC, the weights and the infinite AICc of a model with too many parameters.
#include "report/model_test_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zandel {
namespace {

TEST(ModelTestTable, CriteriaAsModelFinderComputesThem) {
    struct row {
        const char* name;
        double loglikelihood;
        int k;
        double aic, aicc, bic;  // ModelFinder's, to three decimals
    };
    const row rows[] = {
        {"HKY", -7878.959, 25, 15807.917, 15809.024, 15935.169},
        {"HKY+G4", -7594.933, 26, 15241.866, 15243.063, 15374.208},
        {"TN+I", -7646.022, 27, 15346.044, 15347.334, 15483.476},
        {"GTR+I", -7645.789, 30, 15351.577, 15353.168, 15504.280},
    };
    std::vector<modelfit> fits;
    for (const row& r : rows) fits.push_back({r.name, r.loglikelihood, r.k, {}});
    const modeltestresult result = scoremodels(fits, 1200);
    ASSERT_EQ(result.rows.size(), 4u);
    for (const modelscore& s : result.rows) {
        const row& r = rows[s.candidate];
        EXPECT_EQ(s.fit.name, r.name);
        EXPECT_NEAR(s.aic, r.aic, 0.002) << r.name;
        EXPECT_NEAR(s.aicc, r.aicc, 0.002) << r.name;
        EXPECT_NEAR(s.bic, r.bic, 0.002) << r.name;
    }
    const char* const bybic[] = {"HKY+G4", "TN+I", "GTR+I", "HKY"};
    for (std::size_t i = 0; i < 4; i++) EXPECT_EQ(result.rows[i].fit.name, bybic[i]);
    EXPECT_EQ(result.rows[result.bestbic].fit.name, "HKY+G4");
    EXPECT_EQ(result.rows[result.bestaic].fit.name, "HKY+G4");
    double sum = 0.0;
    for (const modelscore& s : result.rows) sum += s.bicweight;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // TN+I lies 109.268 below HKY+G4 by BIC: weight exp(-54.634) relative to the best.
    EXPECT_NEAR(result.rows[1].bicweight / result.rows[0].bicweight, std::exp(-0.5 * (15483.476 - 15374.208)), 1e-25);
}

TEST(ModelTestTable, EqualScoresKeepTheOrderOfTheCandidatesAndShareTheWeight) {
    const modeltestresult result = scoremodels({{"A", -100.0, 3, {}}, {"B", -100.0, 3, {}}}, 50);
    EXPECT_EQ(result.rows[0].fit.name, "A");
    EXPECT_EQ(result.rows[result.bestaic].fit.name, "A");
    EXPECT_DOUBLE_EQ(result.rows[0].aicweight, 0.5);
    EXPECT_DOUBLE_EQ(result.rows[1].bicweight, 0.5);
}

TEST(ModelTestTable, TooFewSitesMakeAiccInfinite) {
    // n - k - 1 = 0: AICc is infinite and its weight 0; the other candidate takes all of it.
    const modeltestresult result = scoremodels({{"big", -10.0, 9, {}}, {"small", -20.0, 2, {}}}, 10);
    for (const modelscore& s : result.rows) {
        if (s.fit.name == "big") {
            EXPECT_TRUE(std::isinf(s.aicc));
            EXPECT_EQ(s.aiccweight, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(s.aiccweight, 1.0);
        }
    }
    EXPECT_EQ(result.rows[result.bestaicc].fit.name, "small");
    EXPECT_TRUE(aiccdefined(result));
    // With no finite AICc there is no best model by it.
    EXPECT_FALSE(aiccdefined(scoremodels({{"big", -10.0, 9, {}}}, 10)));
}

}  // namespace
}  // namespace zandel
