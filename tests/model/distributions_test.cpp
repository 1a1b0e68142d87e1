#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/distributions.h"

namespace zandel {
namespace {

// Upper tail of the chi-square distribution with 3 degrees of freedom, in closed form.
double chi2tail3(double x) {
    return std::erfc(std::sqrt(x / 2)) + std::sqrt(2 * x / std::numbers::pi) * std::exp(-x / 2);
}

TEST(Chi2Test, PValueOfAHandComputedStatistic) {
    // Expected counts 25 each; statistic (25 + 25 + 0 + 0) / 25 = 2 with 3 degrees of freedom.
    const double ef[] = {0.25, 0.25, 0.25, 0.25};
    const int of[] = {30, 20, 25, 25};
    int fail = 1;
    const double p = chi2test(ef, of, 4, fail);
    EXPECT_NEAR(p, chi2tail3(2.0), 1e-7);
    EXPECT_EQ(fail, 0);  // reset although it was set before
}

TEST(Chi2Test, ValidityFlag) {
    struct Case {
        std::vector<double> ef;
        std::vector<int> of;
        int fail;
    };
    std::vector<double> twenty(20, 0.9995 / 19);
    twenty[7] = 0.0005;
    std::vector<int> thousand(20, 50);
    const Case cases[] = {
        {twenty, thousand, 1},                        // N = 1000, one expected count 0.5 < 1
        {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {4, 4, 4}, 1},  // three expected counts 4 < 5, more than 12 / 5
        {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {5, 5, 5}, 0},  // expected counts 5 are not below 5
        {{0.1, 0.9}, {3, 27}, 0},                     // one count 3 < 5, allowed up to 30 / 5
        {{0.5, 0.5}, {1, 0}, 1},                      // N = 1: expected counts 0.5
    };
    for (const auto& c : cases) {
        int fail = -1;
        chi2test(c.ef.data(), c.of.data(), static_cast<int>(c.ef.size()), fail);
        EXPECT_EQ(fail, c.fail) << c.ef.size() << " categories, first count " << c.of[0];
    }
}

TEST(Chi2Test, ZeroExpectedCountIsReportedAndKeepsTheDegreesOfFreedom) {
    // Statistic (1 + 1) / 5 = 0.4; still 2 degrees of freedom, so p = exp(-0.2).
    const double ef[] = {0.5, 0.5, 0.0};
    const int of[] = {6, 4, 0};
    int fail = 0;
    testing::internal::CaptureStdout();
    const double p = chi2test(ef, of, 3, fail);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "FPE error: samples=10, ef[2]=0.000000e+00, of[2]=0, efn=0.000000e+00, nc=3, rc=2\n"
              "PLEASE REPORT THIS ERROR TO DEVELOPERS !!!\n");
    EXPECT_NEAR(p, std::exp(-0.2), 1e-8);
    EXPECT_EQ(fail, 1);
}

TEST(Chi2Test, RemainingCategoriesCountDownWithEachZero) {
    const double ef[] = {0.0, 1.0, 0.0};
    const int of[] = {0, 7, 0};
    int fail = 0;
    testing::internal::CaptureStdout();
    chi2test(ef, of, 3, fail);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ef[0]=0.000000e+00, of[0]=0, efn=0.000000e+00, nc=3, rc=2\n"), std::string::npos);
    EXPECT_NE(out.find("ef[2]=0.000000e+00, of[2]=0, efn=0.000000e+00, nc=3, rc=1\n"), std::string::npos);
}

}  // namespace
}  // namespace zandel
