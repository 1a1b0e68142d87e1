#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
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

// One row of the reference table: function name, its arguments and the reference value(s).
struct ReferenceRow {
    std::string function;
    std::vector<double> arguments;
    std::vector<double> values;
    std::string text;
};

std::vector<double> commaseparated(const std::string& field) {
    std::vector<double> numbers;
    std::stringstream in(field);
    std::string item;
    while (std::getline(in, item, ',')) numbers.push_back(std::stod(item));
    return numbers;
}

std::vector<ReferenceRow> readreferencetable() {
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/reference/distributions.tsv");
    std::vector<ReferenceRow> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream fields(line);
        std::string function, arguments, values;
        std::getline(fields, function, '\t');
        std::getline(fields, arguments, '\t');
        std::getline(fields, values, '\t');
        rows.push_back({function, commaseparated(arguments), commaseparated(values), line});
    }
    return rows;
}

// Evaluates the named function on the row's arguments; empty for an unknown name.
std::vector<double> evaluate(const ReferenceRow& row) {
    const auto& a = row.arguments;
    const std::string& f = row.function;
    if (f == "LnGamma" && a.size() == 1) return {LnGamma(a[0])};
    if (f == "IncompleteGamma" && a.size() == 2) return {IncompleteGamma(a[0], a[1], LnGamma(a[1]))};
    if (f == "PointNormal" && a.size() == 1) return {PointNormal(a[0])};
    if (f == "PointChi2" && a.size() == 2) return {PointChi2(a[0], a[1])};
    if (f == "chi2prob" && a.size() == 2) return {chi2prob(static_cast<int>(a[0]), a[1])};
    if (f == "IncompleteGammaQ" && a.size() == 2) return {IncompleteGammaQ(a[0], a[1])};
    if (f == "YangDiscreteGamma" && a.size() == 2) {
        std::vector<double> rates(static_cast<std::size_t>(a[1]));
        YangDiscreteGamma(a[0], static_cast<int>(a[1]), rates.data());
        return rates;
    }
    return {};
}

// The published algorithms are accurate to about 1e-6 relative, the chi-square quantile to
// 0.5e-6; the absolute part covers reference values of 0 (AS 70 is accurate to about 1.5e-8).
TEST(Distributions, EveryReferenceValue) {
    const auto rows = readreferencetable();
    std::set<std::string> covered;
    for (const auto& row : rows) {
        covered.insert(row.function);
        SCOPED_TRACE(row.text);
        const std::vector<double> got = evaluate(row);
        ASSERT_EQ(got.size(), row.values.size()) << "unknown function or malformed row";
        const double relative = row.function == "PointChi2" ? 0.5e-6 : 1e-6;
        for (std::size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], row.values[i], relative * std::fabs(row.values[i]) + 1e-7) << "value " << i;
    }
    EXPECT_EQ(covered, (std::set<std::string>{"LnGamma", "IncompleteGamma", "PointNormal", "PointChi2", "chi2prob",
                                              "IncompleteGammaQ", "YangDiscreteGamma"}))
        << "reference table missing or incomplete";
}

TEST(IncompleteGamma, BothBranchesMatchTheClosedFormForShapeTwo) {
    // P(2, x) = 1 - exp(-x)(1 + x); x <= 1 or x < 2 takes the series, the rest the continued fraction.
    for (double x : {1e-6, 0.01, 0.5, 1.0, 1.5, 1.999, 2.0, 3.0, 10.0, 40.0}) {
        const double exact = 1 - std::exp(-x) * (1 + x);
        EXPECT_NEAR(IncompleteGamma(x, 2.0, 0.0), exact, 1e-8 * std::max(1.0, exact)) << x;
    }
}

TEST(IncompleteGamma, ErrorValues) {
    EXPECT_EQ(IncompleteGamma(0.0, 1.5, LnGamma(1.5)), 0.0);
    EXPECT_EQ(IncompleteGamma(-0.1, 1.5, LnGamma(1.5)), -1.0);
    EXPECT_EQ(IncompleteGamma(1.0, 0.0, 0.0), -1.0);
    EXPECT_EQ(IncompleteGamma(1.0, -2.0, 0.0), -1.0);
    EXPECT_EQ(IncompleteGamma(std::nan(""), 1.0, 0.0), -1.0);
}

TEST(IncompleteGammaQ, SmallUpperTailsKeepTheirRelativeAccuracy) {
    // Q(1, x) = exp(-x) and Q(1/2, x) = erfc(sqrt(x)), far into the tail.
    for (double x : {2.0, 10.0, 30.0, 100.0}) {
        EXPECT_NEAR(IncompleteGammaQ(1.0, x) / std::exp(-x), 1.0, 1e-7) << x;
        EXPECT_NEAR(IncompleteGammaQ(0.5, x) / std::erfc(std::sqrt(x)), 1.0, 1e-7) << x;
    }
}

TEST(IncompleteGammaQ, OutsideTheDomain) {
    EXPECT_EQ(IncompleteGammaQ(2.0, 0.0), 1.0);
    EXPECT_EQ(IncompleteGammaQ(2.0, -1e-9), 1.0);  // a slightly negative statistic has p-value 1
    EXPECT_EQ(IncompleteGammaQ(0.0, 1.0), -1.0);
    EXPECT_EQ(IncompleteGammaQ(-1.0, 1.0), -1.0);
    EXPECT_EQ(chi2prob(0, 1.0), -1.0);  // no degrees of freedom
}

TEST(Chi2Prob, TwoDegreesOfFreedomIsAnExponentialTail) {
    for (double x : {0.001, 1.0, 5.99, 20.0, 80.0})
        EXPECT_NEAR(chi2prob(2, x) / std::exp(-x / 2), 1.0, 1e-7) << x;
}

TEST(PointNormal, TinyTailsGiveTheErrorValue) {
    EXPECT_EQ(PointNormal(1e-21), -9999);
    EXPECT_EQ(PointNormal(1 - 1e-21), -9999);  // rounds to 1: the upper tail is 0
    EXPECT_EQ(PointNormal(0.0), -9999);
    EXPECT_NE(PointNormal(1e-19), -9999);
}

TEST(PointChi2, TwoDegreesOfFreedomHasAClosedForm) {
    // The chi-square quantile with 2 degrees of freedom is -2 ln(1 - p).
    for (double p : {0.000002, 0.001, 0.2, 0.5, 0.95, 0.999998}) {
        const double exact = -2 * std::log(1 - p);
        EXPECT_NEAR(PointChi2(p, 2.0), exact, 1e-6 * exact) << p;
    }
}

TEST(PointChi2, ErrorValues) {
    for (double p : {0.0, 0.0000019, 0.9999981, 1.0, -1.0, std::nan("")}) EXPECT_EQ(PointChi2(p, 3.0), -1.0) << p;
    EXPECT_EQ(PointChi2(0.5, 0.0), -1.0);
    EXPECT_EQ(PointChi2(0.5, -2.0), -1.0);
    EXPECT_EQ(PointChi2(0.5, std::nan("")), -1.0);
}

TEST(IcdfGamma, ShapeOneIsTheExponentialDistribution) {
    for (double y : {0.01, 0.125, 0.5, 0.875, 0.99}) {
        const double exact = -std::log(1 - y);
        EXPECT_NEAR(icdfGamma(y, 1.0), exact, 1e-6 * exact) << y;
    }
}

TEST(IcdfGamma, ErrorsBecomeRateZero) {
    EXPECT_EQ(icdfGamma(1e-7, 1.0), 0.0);
    EXPECT_EQ(icdfGamma(0.5, 0.0), 0.0);
    EXPECT_EQ(icdfGamma(0.5, -0.5), 0.0);  // the error value -1 must not turn positive
}

TEST(YangDiscreteGamma, RatesIncreaseAndAverageOne) {
    for (double shape : {0.0101, 0.05, 0.5, 1.0, 7.0, 99.0}) {
        for (int c : {4, 8, 16}) {
            std::vector<double> x(c);
            YangDiscreteGamma(shape, c, x.data());
            double sum = 0;
            for (int i = 0; i < c; i++) {
                sum += x[i];
                if (i > 0) {
                    EXPECT_LE(x[i - 1], x[i]) << shape << " " << c << " " << i;
                }
            }
            EXPECT_NEAR(sum / c, 1.0, 1e-12) << shape << " " << c;
        }
    }
}

TEST(ComputeStat, MeanAndStandardError) {
    struct Case {
        std::vector<double> data;
        double mean, err;
    };
    const Case cases[] = {
        {{0.37}, 0.37, 0.0},
        {{1, 2, 3, 4}, 2.5, std::sqrt(5.0 / 12.0)},  // sum of squares 5, (n - 1) n = 12
        {{2, 2, 2}, 2.0, 0.0},
        {{-1, 1}, 0.0, 1.0},                         // sqrt(2) / sqrt(2)
    };
    for (const auto& c : cases) {
        double mean = -1, err = -1;
        computestat(c.data.data(), static_cast<int>(c.data.size()), mean, err);
        EXPECT_NEAR(mean, c.mean, 1e-14) << c.data.size();
        EXPECT_NEAR(err, c.err, 1e-14) << c.data.size();
    }
    double mean = -1, err = -1;
    computestat(nullptr, 0, mean, err);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(err, 0.0);
}

TEST(LnGamma, RecurrenceAcrossTheShiftPoint) {
    // ln Gamma(x + 1) = ln Gamma(x) + ln x around the point where the series takes over.
    for (double x : {0.01, 3.3, 5.999, 6.0, 6.5, 7.0, 12.25})
        EXPECT_NEAR(LnGamma(x + 1), LnGamma(x) + std::log(x), 1e-9) << x;
    EXPECT_NEAR(LnGamma(1e-5), -std::log(1e-5) - 0.5772156649 * 1e-5, 1e-9);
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
