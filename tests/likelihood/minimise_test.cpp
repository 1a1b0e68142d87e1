#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "likelihood/minimise.h"

namespace zandel {
namespace {

// Every evaluation of the objectives below is recorded, so tests can check where they looked.
std::vector<double> evaluated;

double quadratic(double x) {  // minimum 1 at x = 7, curvature 100
    evaluated.push_back(x);
    return 50.0 * (x - 7.0) * (x - 7.0) + 1.0;
}
double expminus2x(double x) {  // minimum at ln 2, curvature exp(ln 2) = 2
    evaluated.push_back(x);
    return std::exp(x) - 2.0 * x;
}
double increasing(double x) {  // minimum at the lower bound
    evaluated.push_back(x);
    return x;
}
double decreasing(double x) {  // minimum at the upper bound
    evaluated.push_back(x);
    return -x;
}
double twowells(double x) {  // minima at 1 and 3, local maximum at 2
    evaluated.push_back(x);
    return (x - 1.0) * (x - 1.0) * (x - 3.0) * (x - 3.0);
}
double parabola3(double x) {  // minimum at 3, curvature 2
    evaluated.push_back(x);
    return (x - 3.0) * (x - 3.0);
}

class Minimise : public ::testing::Test {
protected:
    void SetUp() override { evaluated.clear(); }
};

TEST_F(Minimise, BrentFindsMinimumValueAndCurvature) {
    struct Case { minfunc f; double a, b, c, xmin, fmin, curvature, curvtol; };
    const Case cases[] = {
        {quadratic, 0.5, 5.0, 30.0, 7.0, 1.0, 100.0, 1e-6},
        {expminus2x, 0.0, 0.5, 3.0, std::log(2.0), 2.0 - 2.0 * std::log(2.0), 2.0, 1e-2},
    };
    for (const auto& c : cases) {
        double fopt, f2, fa = c.f(c.a), fb = c.f(c.b), fc = c.f(c.c);
        int converged = -1;
        const double tol = 1e-6;
        const double x = brent(c.a, c.b, c.c, c.f, tol, fopt, f2, fa, fb, fc, converged);
        EXPECT_EQ(converged, 1);
        EXPECT_NEAR(x, c.xmin, 4 * (tol * c.xmin + 1e-10) + 1e-7);
        EXPECT_NEAR(fopt, c.fmin, 1e-9);
        EXPECT_DOUBLE_EQ(fopt, c.f(x));
        EXPECT_NEAR(f2, c.curvature, c.curvtol * c.curvature);
    }
}

double constant(double x) {
    evaluated.push_back(x);
    return 1.0;
}

TEST_F(Minimise, BrentReportsNonConvergenceAfterHundredIterations) {
    // A flat function allows only golden-section steps; shrinking a bracket of 1e12 to the
    // absolute tolerance of 1e-10 takes more than 100 of them.
    double fopt, f2;
    int converged = -1;
    brent(0.0, 0.5e12, 1e12, constant, 0.0, fopt, f2, 1.0, 1.0, 1.0, converged);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(evaluated.size(), 100u);
    EXPECT_EQ(fopt, 1.0);
    EXPECT_EQ(f2, 0.0);

    // The same flat function over a small bracket converges.
    evaluated.clear();
    brent(0.0, 0.5, 1.0, constant, 0.0, fopt, f2, 1.0, 1.0, 1.0, converged);
    EXPECT_EQ(converged, 1);
    EXPECT_LT(evaluated.size(), 100u);
}

TEST_F(Minimise, OneDimenMinKnownMinimumAndCurvature) {
    double fx, f2x;
    const double x = onedimenmin(0.001, 5.0, 900.0, quadratic, 1e-4, fx, f2x);
    EXPECT_NEAR(x, 7.0, 4 * 1e-4 * 7.0);
    EXPECT_NEAR(fx, 1.0, 1e-4);
    EXPECT_NEAR(f2x, 100.0, 1e-4);
}

TEST_F(Minimise, OneDimenMinMinimaAtTheBounds) {
    struct Case { minfunc f; double guess, expected; };
    const Case cases[] = {{increasing, 1.001, 0.001}, {decreasing, 899.0, 900.0}, {decreasing, 100.0, 900.0}};
    for (const auto& c : cases) {
        double fx, f2x;
        const double x = onedimenmin(0.001, c.guess, 900.0, c.f, 1e-4, fx, f2x);
        // Brent's final bracket is at most four times the absolute tolerance wide.
        EXPECT_NEAR(x, c.expected, 4 * (1e-4 * c.expected + 1e-10)) << c.guess;
        EXPECT_GE(x, 0.001);
        EXPECT_LE(x, 900.0);
    }
}

TEST_F(Minimise, OneDimenMinWidensBracketAtALocalMaximum) {
    double fx, f2x;
    const double x = onedimenmin(0.1, 2.0, 5.0, twowells, 1e-4, fx, f2x);
    ASSERT_GE(evaluated.size(), 5u);
    const double eps = 2.0 * 1e-4 * 50;
    EXPECT_DOUBLE_EQ(evaluated[0], 2.0 - eps);
    EXPECT_DOUBLE_EQ(evaluated[1], 2.0);
    EXPECT_DOUBLE_EQ(evaluated[2], 2.0 + eps);
    // The whole range is evaluated before Brent's method takes its first step.
    EXPECT_DOUBLE_EQ(evaluated[3], 0.1);
    EXPECT_DOUBLE_EQ(evaluated[4], 5.0);
    EXPECT_TRUE(std::fabs(x - 1.0) < 1e-3 || std::fabs(x - 3.0) < 1e-3) << x;
    EXPECT_NEAR(fx, 0.0, 1e-5);
    EXPECT_NEAR(f2x, 8.0, 0.05);  // f'' = 8 at both minima
}

TEST_F(Minimise, OneDimenMinNoWideningWhenGuessBrackets) {
    double fx, f2x;
    onedimenmin(0.001, 7.0, 900.0, quadratic, 1e-4, fx, f2x);
    for (double x : evaluated) {
        EXPECT_NE(x, 0.001);
        EXPECT_NE(x, 900.0);
    }
}

TEST_F(Minimise, OneDimenMinEmptyRangeEvaluatesNeighbours) {
    double fx, f2x;
    const double x = onedimenmin(3.0, 3.0, 3.0, parabola3, 1e-4, fx, f2x);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(fx, 0.0);
    ASSERT_EQ(evaluated.size(), 5u);  // a, guess, c, then the two neighbours
    EXPECT_EQ(evaluated[3], 3.0 - 1e-10);
    EXPECT_EQ(evaluated[4], 3.0 + 1e-10);
    EXPECT_NEAR(f2x, 2.0, 1e-4);
}

TEST_F(Minimise, OneDimenMinGuessOnBoundGivesFiniteCurvature) {
    // The guess equals the lower bound, so the bracket's first point coincides with it.
    double fx, f2x;
    const double x = onedimenmin(7.0, 7.0, 20.0, quadratic, 1e-4, fx, f2x);
    EXPECT_NEAR(x, 7.0, 4 * 1e-4 * 7.0);
    EXPECT_TRUE(std::isfinite(f2x));
    EXPECT_NEAR(f2x, 100.0, 1.0);
}

// A coupled two-parameter objective: F = (p-3)^2 + (q-2)^2 + (p-3)(q-2), minimum at (3, 2).
double param1 = 0.0, param2 = 0.0;
int calls1 = 0, calls2 = 0;
double coupled() {
    const double u = param1 - 3.0, v = param2 - 2.0;
    return u * u + v * v + u * v;
}
double setparam1(double x) { calls1++; param1 = x; return coupled(); }
double setparam2(double x) { calls2++; param2 = x; return coupled(); }
double flat(double x) { calls1++; param1 = x; return 1e-4 * (x - 5.0) * (x - 5.0); }

TEST_F(Minimise, TwoDimenMinAlternatesToTheJointMinimum) {
    param1 = 10.0;
    param2 = 5.0;
    double err1 = -1, err2 = -1;
    twodimenmin(0.0001, 1, 0.2, param1, 30.0, setparam1, err1, 1, 0.1, param2, 6.0, setparam2, err2);
    // One alternation from (10, 5) lands on p = 1.5, q = 2.75: only repeated cycles reach (3, 2).
    EXPECT_NEAR(param1, 3.0, 2e-3);
    EXPECT_NEAR(param2, 2.0, 2e-3);
    // The curvature along each axis is 2: standard error sqrt(1/2).
    EXPECT_NEAR(err1, std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(err2, std::sqrt(0.5), 1e-3);
}

TEST_F(Minimise, TwoDimenMinFlatCurvatureGivesUpperBoundAsError) {
    param1 = 5.0;
    double err1 = -1, err2 = -7;
    double x2 = 1.0;
    calls2 = 0;
    twodimenmin(0.01, 1, 0.2, param1, 30.0, flat, err1, 0, 0.1, x2, 6.0, setparam2, err2);
    EXPECT_EQ(err1, 30.0);  // curvature 2e-4 <= 1/30^2
    EXPECT_EQ(calls2, 0);   // the inactive parameter is left alone
    EXPECT_EQ(x2, 1.0);
    EXPECT_EQ(err2, -7.0);
}

TEST_F(Minimise, TwoDimenMinOneActiveParameterMinimisesOnce) {
    // A lone minimisation from the start value 10 (the second parameter held at 5)...
    param1 = 10.0;
    param2 = 5.0;
    calls1 = 0;
    double fx, f2x;
    const double alone = onedimenmin(0.2, 10.0, 30.0, setparam1, 0.01, fx, f2x);
    const int lonecalls = calls1;
    // ... is exactly what twodimenmin does with one active parameter, although the value moved.
    param1 = 10.0;
    calls1 = 0;
    double err1 = -1, err2 = -1, unused = 5.0;
    twodimenmin(0.01, 1, 0.2, param1, 30.0, setparam1, err1, 0, 0.1, unused, 6.0, setparam2, err2);
    EXPECT_EQ(calls1, lonecalls);
    EXPECT_EQ(param1, alone);
    EXPECT_NEAR(param1, 1.5, 0.01);
}

TEST_F(Minimise, TwoDimenMinMovesStartOffTheBounds) {
    struct Case { double start, expectedstart; };
    const Case cases[] = {{0.2, 0.2 + 0.2 * 29.8}, {-4.0, 0.2 + 0.2 * 29.8}, {30.0, 30.0 - 0.2 * 29.8}};
    for (const auto& c : cases) {
        param1 = c.start;
        param2 = 2.0;
        double err1, err2, unused = 0;
        evaluated.clear();
        twodimenmin(0.01, 1, 0.2, param1, 30.0, [](double x) { evaluated.push_back(x); return setparam1(x); },
                    err1, 0, 0, unused, 1, setparam2, err2);
        ASSERT_GE(evaluated.size(), 2u);
        EXPECT_DOUBLE_EQ(evaluated[1], c.expectedstart) << c.start;  // the guess is the second point
    }
}

TEST_F(Minimise, UnsettledMeansAMoveBeyondThreeTimesTheRelativeResolution) {
    struct Case { double from, to; bool unsettled; };
    const Case cases[] = {
        {20.0, 20.06, false}, {20.0, 19.94, false}, {20.0, 20.07, true},  // 3.3 * 0.001 * 20 = 0.066
        {0.5, 0.503, false},  {0.5, 0.504, true},                         // below 1: 0.0033 absolute
        {0.0, 0.003, false},  {-3.0, -3.01, true},
    };
    for (const auto& c : cases) EXPECT_EQ(unsettled(0.001, c.from, c.to), c.unsettled) << c.from << " " << c.to;
}

TEST_F(Minimise, TwoDimenMinNothingActiveDoesNothing) {
    double x1 = 4.0, x2 = 4.0, err1 = -1, err2 = -1;
    calls1 = calls2 = 0;
    twodimenmin(0.01, 0, 0.2, x1, 30.0, setparam1, err1, 0, 0.1, x2, 6.0, setparam2, err2);
    EXPECT_EQ(calls1 + calls2, 0);
    EXPECT_EQ(err1, -1.0);
    EXPECT_EQ(x1, 4.0);
}

// An objective that carries its own state: two of them with different centres minimised side by
// side, each the same steps and result as the plain function of its centre.
TEST_F(Minimise, CallablesWithTheirOwnStateFollowThePlainFunctionsSteps) {
    struct Well {
        double centre;
        std::vector<double> seen;
        double operator()(double x) {
            seen.push_back(x);
            return 50.0 * (x - centre) * (x - centre) + 1.0;
        }
    };
    Well seven{7.0, {}}, twelve{12.0, {}};
    double fx7, f2x7, fx12, f2x12;
    const double x7 = onedimenmin(0.001, 5.0, 900.0, seven, 1e-4, fx7, f2x7);
    const double x12 = onedimenmin(0.001, 5.0, 900.0, twelve, 1e-4, fx12, f2x12);
    EXPECT_NEAR(x12, 12.0, 4 * 1e-4 * 12.0);
    EXPECT_NEAR(f2x12, 100.0, 1e-4);

    double fx, f2x;
    const double x = onedimenmin(0.001, 5.0, 900.0, quadratic, 1e-4, fx, f2x);
    EXPECT_EQ(x7, x);
    EXPECT_EQ(fx7, fx);
    EXPECT_EQ(f2x7, f2x);
    EXPECT_EQ(seven.seen, evaluated);
    EXPECT_NE(twelve.seen, seven.seen);

    // twodimenmin with lambdas that each hold one parameter's objective.
    double a = 1.0, b = 1.0, erra = 0.0, errb = 0.0;
    twodimenmin(1e-6, 1, 0.0, a, 10.0, [](double v) { return (v - 2.0) * (v - 2.0); }, erra, 1, 0.0, b, 10.0,
                [&seven](double v) { return seven(v); }, errb);
    EXPECT_NEAR(a, 2.0, 1e-4);
    EXPECT_NEAR(b, 7.0, 1e-4);
    EXPECT_NEAR(erra, std::sqrt(1.0 / 2.0), 1e-3);
    EXPECT_NEAR(errb, std::sqrt(1.0 / 100.0), 1e-4);
}

}  // namespace
}  // namespace zandel
