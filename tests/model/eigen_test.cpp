/*
 * Tests the substitution models from rate matrix to transition probabilities, along with the
 * matrix inversion and the printed output and warnings on the way. A test sets a model through
 * global parameters, builds the eigen system from them, and then asks for P(t) at chosen branch
 * lengths. This order matters, because the eigen system is global too and describes the model that
 * was last built. Results are held against closed forms, a power series, general laws of Markov
 * chains and a fixture file. Failures that would end the program are turned into exceptions so
 * that their status and message can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_setup.h"

namespace zandel::testing_model {
namespace {

// A named model whose setup is deferred, since it writes global parameters and just one model can
// be active at a time. The name is also the key in the fixture file, where it is read up to the
// next blank, so it must contain no spaces.
struct ModelCase {
    const char* name;
    std::function<void()> setup;
};

// Fixture for tests that depend on the global model parameters; it adds the list of models that
// the semigroup and the fixture comparisons both run through.
class Eigen : public ModelTest {
protected:
    // Every model of the program under uneven frequencies (JC under even ones), and some with
    // states the data lack (frequency 0), which the general solver decomposes.
    static std::vector<ModelCase> everymodel() {
        std::vector<double> doublet(16), aa = unevenaminoacidfrequencies(), aagaps(20);
        double sum = 0.0;
        // The weights vary between 1 and 7 and are divided by their sum afterwards: i = 1 gives 1
        // + 5 % 7 = 6, i = 2 gives 1 + 10 % 7 = 4.
        for (int i = 0; i < 16; i++) sum += doublet[i] = 1.0 + (i * 5) % 7;
        for (double& f : doublet) f /= sum;
        sum = 0.0;
        // States 3, 11 and 17 are made absent; the other 17 frequencies are then scaled up to sum
        // to 1 again.
        for (int i = 0; i < 20; i++) sum += aagaps[i] = (i == 3 || i == 11 || i == 17) ? 0.0 : aa[i];
        for (double& f : aagaps) f /= sum;
        // The lambdas capture the frequency vectors by value, because they run after this function
        // has returned. For amino acids the pointer names the option to switch on, and WAG is
        // reached with none.
        return {
            {"HKY", [] { nucleotides(2.0, 1.0, {0.3, 0.2, 0.15, 0.35}); }},
            {"TN", [] { nucleotides(4.0, 0.3, {0.3, 0.2, 0.15, 0.35}); }},
            {"GTR", [] {
                 nucleotides(2.0, 1.0, {0.26, 0.24, 0.27, 0.23}, true);
                 GTR_ACrate = 1.2; GTR_AGrate = 5.1; GTR_ATrate = 0.4;
                 GTR_CGrate = 0.9; GTR_CTrate = 7.3; GTR_GTrate = 1.0;
             }},
            {"JC", [] { nucleotides(0.5, 1.0, {0.25, 0.25, 0.25, 0.25}); }},
            {"HKY-no-C", [] { nucleotides(3.0, 1.0, {0.4, 0.0, 0.35, 0.25}); }},
            {"SH", [doublet] { doublets(2.5, doublet); }},
            {"binary", [] { binary(0.37); }},
            {"Dayhoff", [aa] { aminoacids(&Dayhf_optn, aa); }},
            {"JTT", [aa] { aminoacids(&Jtt_optn, aa); }},
            {"mtREV24", [aa] { aminoacids(&mtrev_optn, aa); }},
            {"cpREV45", [aa] { aminoacids(&cprev_optn, aa); }},
            {"BLOSUM62", [aa] { aminoacids(&blosum62_optn, aa); }},
            {"VT", [aa] { aminoacids(&vtmv_optn, aa); }},
            {"WAG", [aa] { aminoacids(nullptr, aa); }},
            {"JTT-three-absent", [aagaps] { aminoacids(&Jtt_optn, aagaps); }},
            {"WAG-three-absent", [aagaps] { aminoacids(nullptr, aagaps); }},
        };
    }
};

using Square = std::vector<std::vector<double>>;

// Returns P(t) of the model last built, as rows of from-states and columns of to-states. The block
// starts at -1, which no probability can be, so an entry that tprobmtrx left unwritten would show
// up in the comparisons.
Square ptrans(double t) {
    const int n = tpmradix;
    std::vector<double> block(n * n, -1.0);
    tprobmtrx(t, block.data());
    Square p(n, std::vector<double>(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) p[i][j] = block[i * n + j];
    return p;
}

// Builds the eigen system quietly; fails the test on any warning.
void buildmodel() {
    ::testing::internal::CaptureStdout();
    tranprobmat();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The rate matrix Q as the model defines it: R scaled by the frequencies of the target states.
dmatrix normalisedq() {
    // The matrix is filled from the current global parameters and normalised in place, so the
    // result belongs to the model set at the time of the call, whether or not its eigen system has
    // been built.
    dmatrix q = new_dmatrix(tpmradix, tpmradix);
    std::vector<double> f(tpmradix);
    rtfdata(q, f.data());
    onepamratematrix(q);
    return q;
}

// P(h) - I as the series sum over k >= 1 of (h q)^k / k!, to rounding for a short branch.
Square exponentialseries(const dmatrix& q, double h) {
    const int n = tpmradix;
    Square term(n, std::vector<double>(n)), sum(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) term[i][j] = h * q[i][j];
    for (int k = 1; k <= 30; k++) {
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) sum[i][j] += term[i][j];
        // The product needs a matrix of its own, since each entry reads a whole row of the old
        // term.
        Square next(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; i++)
            for (int l = 0; l < n; l++)
                for (int j = 0; j < n; j++) next[i][j] += term[i][l] * h * q[l][j] / (k + 1);
        term = next;
    }
    return sum;
}

TEST_F(Eigen, JukesCantorRateMatrixAndEigenvalues) {
    nucleotides(0.5, 1.0, {0.25, 0.25, 0.25, 0.25});  // ts 0.5: all six rates are 1
    const dmatrix q = normalisedq();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(q[i][j], i == j ? -0.01 : 0.01 / 3.0, 1e-16);

    buildmodel();
    // A copy is sorted, because the order of the eigenvalues is not part of the test and Eval must
    // stay aligned with the columns of Evec.
    std::vector<double> ev(Eval.begin(), Eval.end());
    std::sort(ev.begin(), ev.end());
    // Q is 0.01/3 times (all ones minus 4 I), which has the eigenvalue 0 once and -0.04/3 three
    // times.
    EXPECT_NEAR(ev[0], -0.04 / 3.0, 1e-15);
    EXPECT_NEAR(ev[1], -0.04 / 3.0, 1e-15);
    EXPECT_NEAR(ev[2], -0.04 / 3.0, 1e-15);
    EXPECT_NEAR(ev[3], 0.0, 1e-15);

    // P(t) = 1/4 + 3/4 exp(-4/3 * 0.01 t) on the diagonal, 1/4 - 1/4 exp(...) elsewhere.
    for (double t : {0.0, 1.0, 37.5, 100.0, 800.0}) {
        const Square p = ptrans(t);
        // At t = 100, e is 0.2636, so the diagonal is 0.4477 and the other entries are 0.1841,
        // which makes a row sum of 1.
        const double e = std::exp(-0.04 / 3.0 * t);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_NEAR(p[i][j], i == j ? 0.25 + 0.75 * e : 0.25 - 0.25 * e, 1e-13) << t;
    }
    // The exponent is about -1333 here, so the exponential underflows to 0 and just the equal
    // frequencies remain.
    const Square far = ptrans(1e5);
    for (const auto& row : far)
        for (double v : row) EXPECT_NEAR(v, 0.25, 1e-13);
}

TEST_F(Eigen, OnePamNormalisation) {
    nucleotides(3.0, 2.0, {0.1, 0.2, 0.3, 0.4});
    const dmatrix q = normalisedq();
    double meanrate = 0.0;
    for (int i = 0; i < 4; i++) {
        double rowsum = 0.0;
        for (int j = 0; j < 4; j++) rowsum += q[i][j];
        EXPECT_NEAR(rowsum, 0.0, 1e-17);
        // The diagonal holds minus the rate of leaving a state, so this sum is the expected number
        // of substitutions per site in unit time, 0.01 for 1 PAM. The line below it checks
        // detailed balance.
        meanrate -= Freqtpm[i] * q[i][i];
        for (int j = 0; j < 4; j++) EXPECT_NEAR(Freqtpm[i] * q[i][j], Freqtpm[j] * q[j][i], 1e-17);
    }
    EXPECT_NEAR(meanrate, 0.01, 1e-16);
    // TN with ts 3, yr 2: A-G 4, C-T 8, transversions 1, scaled by the target frequency.
    EXPECT_NEAR(q[0][2] / q[0][1], 4.0 * 0.3 / 0.2, 1e-12);
    // In a ratio within one row the normalising factor cancels, leaving rate times target
    // frequency: 8 * 0.4 against 1 * 0.1, that is 32.
    EXPECT_NEAR(q[1][3] / q[1][0], 8.0 * 0.4 / 0.1, 1e-12);
}

TEST_F(Eigen, ModelWithoutSubstitutionsStaysStill) {
    nucleotides(2.0, 1.0, {0.1, 0.2, 0.3, 0.4}, /*gtr=*/true);
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 0.0;
    const dmatrix q = normalisedq();
    // The mean rate is 0, so scaling by 0.01 / mean would give NaN, which compares unequal to 0
    // and would fail here.
    for (std::size_t k = 0; k < q.size(); k++) EXPECT_EQ(q.data()[k], 0.0);
}

// Closed-form transition probabilities of HKY (Hasegawa, Kishino and Yano 1985): rates
// beta pi_j for transversions and beta kappa pi_j for transitions.
double hkyprobability(int i, int j, double t, double kappa, const double* pi, double beta) {
    const bool purine = j == 0 || j == 2;
    // The total frequency of the class, purines or pyrimidines, that the target state j belongs
    // to; states are ordered A, C, G, T.
    const double big = purine ? pi[0] + pi[2] : pi[1] + pi[3];
    const bool sameclass = ((i == 0 || i == 2) == purine);
    const double e1 = std::exp(-beta * t);
    const double e2 = std::exp(-beta * (1.0 + big * (kappa - 1.0)) * t);
    // At t = 0 both exponentials are 1 and the three cases reduce to 1, 0 and 0. For long branches
    // both vanish and pi[j] is left.
    if (i == j) return pi[j] + pi[j] * (1.0 / big - 1.0) * e1 + (big - pi[j]) / big * e2;
    if (sameclass) return pi[j] + pi[j] * (1.0 / big - 1.0) * e1 - pi[j] / big * e2;
    return pi[j] * (1.0 - e1);
}

TEST_F(Eigen, HkyMatchesTheClosedForm) {
    const double pi[4] = {0.32, 0.18, 0.21, 0.29};
    const double ts = 3.5, kappa = 2.0 * ts;  // A-G = C-T = 2 ts
    nucleotides(ts, 1.0, {pi[0], pi[1], pi[2], pi[3]});
    buildmodel();
    const double pr = pi[0] + pi[2], py = pi[1] + pi[3];
    // Solves the mean rate for beta: the transition and transversion parts add up to 2.1698 beta,
    // which must equal 0.01, so beta is about 0.0046.
    const double beta = 0.01 / (2.0 * kappa * (pi[0] * pi[2] + pi[1] * pi[3]) + 2.0 * pr * py);
    for (double t : {0.5, 10.0, 73.0, 250.0}) {
        const Square p = ptrans(t);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_NEAR(p[i][j], hkyprobability(i, j, t, kappa, pi, beta), 1e-13) << t << " " << i << j;
    }
}

TEST_F(Eigen, F84MatchesTheClosedForm) {
    // F84 (Felsenstein 1984): rates b pi_j + a pi_j / Pi_j within a class, b pi_j between classes;
    // P_ij(t) = e^-(a+b)t [i=j] + e^-bt (1 - e^-at) pi_j / Pi_j [same class] + (1 - e^-bt) pi_j.
    const double pi[4] = {0.1, 0.2, 0.3, 0.4};
    nucleotides(2.0, 1.0, {pi[0], pi[1], pi[2], pi[3]});
    tstvf84 = 3.0;
    ::testing::internal::CaptureStdout();
    // Converts the F84 parameter into the TSparam and YRparam that are read below, and must
    // therefore run before the eigen system is built.
    makeF84model();
    ASSERT_EQ(::testing::internal::GetCapturedStdout(), "");
    // F84 needs two transition rates as soon as the classes differ in frequency: with K = 1 they
    // would be 1 + 1 / 0.4 = 3.5 for A-G and 1 + 1 / 0.6 = 2.67 for C-T. HKY has a single one.
    TN_optn = 1;
    HKY_optn = 0;
    buildmodel();

    const double pr = pi[0] + pi[2], py = pi[1] + pi[3];
    const double kag = 4.0 * TSparam / (YRparam + 1.0);  // = 1 + K / Pi_R
    // K is recovered from the A-G rate alone. The C-T rate then has to be 1 + K / Pi_Y, so the
    // comparison also fails if YRparam does not fit TSparam.
    const double kk = (kag - 1.0) * pr;
    double total = 0.0;  // mean rate in units of b
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            if (i == j) continue;
            const bool same = ((i == 0 || i == 2) == (j == 0 || j == 2));
            const double big = (j == 0 || j == 2) ? pr : py;
            total += pi[i] * pi[j] * (1.0 + (same ? kk / big : 0.0));
        }
    const double b = 0.01 / total, a = kk * b;
    for (double t : {1.0, 42.0, 300.0}) {
        const Square p = ptrans(t);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                const bool same = ((i == 0 || i == 2) == (j == 0 || j == 2));
                const double big = (j == 0 || j == 2) ? pr : py;
                // The terms stand for no event at all, for a change within the class after no
                // general event, and for at least one general event. At t = 0 they leave the
                // identity matrix.
                const double expected = (i == j ? std::exp(-(a + b) * t) : 0.0) +
                                        (same ? std::exp(-b * t) * (1.0 - std::exp(-a * t)) * pi[j] / big : 0.0) +
                                        (1.0 - std::exp(-b * t)) * pi[j];
                EXPECT_NEAR(p[i][j], expected, 1e-13) << t << " " << i << j;
            }
    }
}

TEST_F(Eigen, TransitionProbabilitiesOfEveryModelAreAMarkovSemigroup) {
    const std::vector<ModelCase> cases = everymodel();
    for (const ModelCase& m : cases) {
        SCOPED_TRACE(m.name);
        m.setup();
        buildmodel();
        const int n = tpmradix;
        const Square p0 = ptrans(0.0);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) EXPECT_NEAR(p0[i][j], i == j ? 1.0 : 0.0, 1e-12);

        // Two steps must act like one: P(13) P(41) = P(54), checked entry by entry below.
        const double s = 13.0, t = 41.0;
        const Square ps = ptrans(s), pt = ptrans(t), pst = ptrans(s + t);
        for (int i = 0; i < n; i++) {
            double rowsum = 0.0;
            for (int j = 0; j < n; j++) {
                rowsum += pt[i][j];
                // No tolerance is given here: even a rounding error below zero counts as a
                // failure.
                EXPECT_GE(pt[i][j], 0.0);
                double chained = 0.0;
                for (int k = 0; k < n; k++) chained += ps[i][k] * pt[k][j];
                EXPECT_NEAR(chained, pst[i][j], 1e-12);
                // Reversibility: pi_i P_ij = pi_j P_ji.
                EXPECT_NEAR(Freqtpm[i] * pt[i][j], Freqtpm[j] * pt[j][i], 1e-13);
            }
            EXPECT_NEAR(rowsum, 1.0, 1e-12);
        }
        // The frequencies are stationary, and every row tends to them.
        for (int j = 0; j < n; j++) {
            // One step applied to the frequencies must return them; an absent state must therefore
            // receive no flow.
            double flow = 0.0;
            for (int i = 0; i < n; i++) flow += Freqtpm[i] * pt[i][j];
            EXPECT_NEAR(flow, Freqtpm[j], 1e-12);
        }
        // The branch is long enough for the decaying modes to vanish, so the starting state no
        // longer matters.
        const Square far = ptrans(1e5);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) EXPECT_NEAR(far[i][j], Freqtpm[j], 1e-10);
        // Short branches: the small probabilities of a change keep their relative accuracy, as
        // the series P(h) - I = sum over k >= 1 of (h Q)^k / k! gives them, Q as the model
        // defines it (a difference of exponentials near 1 would leave them only an absolute one).
        const dmatrix q = normalisedq();
        for (double h : {1e-3, 1e-2, 0.5}) {
            const Square ph = ptrans(h), series = exponentialseries(q, h);
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) {
                    // The series lacks I, so the diagonal is left out, and entries without a
                    // direct rate are skipped because the tolerance is relative to the expected
                    // value.
                    if (i == j || !(q[i][j] > 0.0)) continue;
                    // A Jukes-Cantor entry at h = 1e-3 is about 3.3e-6, which allows an error of
                    // 3.3e-17, finer than the rounding of numbers near 1.
                    EXPECT_NEAR(ph[i][j], series[i][j], 1e-11 * series[i][j]) << h << " " << i << " " << j;
                }
        }
    }
}

TEST_F(Eigen, EigensystemSatisfiesItsEquations) {
    aminoacids(&Jtt_optn, unevenaminoacidfrequencies());
    buildmodel();
    const dmatrix q = normalisedq();
    for (int k = 0; k < 20; k++)
        for (int j = 0; j < 20; j++) {
            double qv = 0.0;
            // Column k of Evec is the right eigenvector belonging to Eval[k], hence Q v = lambda v
            // is tested one component at a time.
            for (int l = 0; l < 20; l++) qv += q[j][l] * Evec[l][k];
            EXPECT_NEAR(qv, Eval[k] * Evec[j][k], 1e-15);
        }
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++) {
            double m = 0.0;
            // Ievc has to be the inverse of Evec, so their product is the identity.
            for (int k = 0; k < 20; k++) m += Ievc[i][k] * Evec[k][j];
            EXPECT_NEAR(m, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST_F(Eigen, NonReversibleFrequenciesTriggerTheEigenvalueWarning) {
    // A negative frequency makes Q non-reversible with a complex pair of eigenvalues; only the
    // real parts are kept, so the eigenvalue equation fails and the run is warned.
    nucleotides(2.0, 1.0, {0.4, -0.4, -0.4, 1.4}, true);
    GTR_ACrate = 1.0; GTR_AGrate = 3.0; GTR_ATrate = 1.0;
    GTR_CGrate = 2.0; GTR_CTrate = 1.0; GTR_GTrate = 1.0;
    // The eigen solver is called directly, without tranprobmat, so its storage must be allocated
    // first. buildmodel would not do, as it fails the test on a warning.
    alloceigensystem();
    ::testing::internal::CaptureStdout();
    eigensystem(Eval, Evec);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nWARNING: Eigensystem doesn't satisfy eigenvalue equation!\n");
}

TEST_F(Eigen, PrintsRateMatricesWhenAsked) {
    nucleotides(0.5, 1.0, {0.25, 0.25, 0.25, 0.25});
    printrmatr_optn = 1;
    ::testing::internal::CaptureStdout();
    tranprobmat();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The row and total sums leave out the diagonal. Each matrix appears twice, first as it is and
    // then weighted by frequency: R sums to 12 and, with frequencies of 1/4, to 3.
    const std::string r =
        "A             0.00000   1.00000   1.00000   1.00000 row=   3.00000\n"
        "C             1.00000   0.00000   1.00000   1.00000 row=   3.00000\n"
        "G             1.00000   1.00000   0.00000   1.00000 row=   3.00000\n"
        "T             1.00000   1.00000   1.00000   0.00000 row=   3.00000\n"
        "off-diagonal sum =   12.00000\n";
    const std::string rpi =
        "A             0.00000   0.25000   0.25000   0.25000 row=   0.75000\n"
        "C             0.25000   0.00000   0.25000   0.25000 row=   0.75000\n"
        "G             0.25000   0.25000   0.00000   0.25000 row=   0.75000\n"
        "T             0.25000   0.25000   0.25000   0.00000 row=   0.75000\n"
        "off-diagonal sum =    3.00000\n";
    const std::string q =
        "A            -0.01000   0.00333   0.00333   0.00333 row=   0.01000\n"
        "C             0.00333  -0.01000   0.00333   0.00333 row=   0.01000\n"
        "G             0.00333   0.00333  -0.01000   0.00333 row=   0.01000\n"
        "T             0.00333   0.00333   0.00333  -0.01000 row=   0.01000\n"
        "off-diagonal sum =    0.04000\n";
    // Weighting Q by the frequencies turns its diagonal into -0.01 * 0.25 = -0.0025, and the total
    // of 0.01 is the 1 PAM normalisation itself.
    const std::string qpi =
        "A            -0.00250   0.00083   0.00083   0.00083 row=   0.00250\n"
        "C             0.00083  -0.00250   0.00083   0.00083 row=   0.00250\n"
        "G             0.00083   0.00083  -0.00250   0.00083 row=   0.00250\n"
        "T             0.00083   0.00083   0.00083  -0.00250 row=   0.00250\n"
        "off-diagonal sum =    0.01000\n";
    EXPECT_EQ(out, "Current rate matrix R :\n" + r + rpi + "\n" +
                       "Current transition matrix Q (1 PAM normalized):\n" + q + qpi);
}

TEST_F(Eigen, PrintedStateNamesFollowTheDataType) {
    doublets(2.0, std::vector<double>(16, 1.0 / 16.0));
    const dmatrix q = normalisedq();
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    printratematrix(fp, q, 1);
    std::rewind(fp);
    // The buffer has to hold a whole row of 16 columns, since fgets would split a longer line and
    // upset the count of names.
    char line[512];
    std::vector<std::string> names;
    while (std::fgets(line, sizeof line, fp)) names.push_back(std::string(line).substr(0, 11));
    std::fclose(fp);
    // Sixteen doublet rows and the closing sum line. A doublet's index is 4 * first + second, so 7
    // = 4 * 1 + 3 is CT.
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names[0], "AA         ");
    EXPECT_EQ(names[7], "CT         ");
    EXPECT_EQ(names[15], "TT         ");
    EXPECT_EQ(names[16], "off-diagona");
}

TEST_F(Eigen, TransitionMatricesPerRateCategory) {
    nucleotides(2.0, 1.0, {0.3, 0.2, 0.15, 0.35});
    // Must be set before allocltprobr, which makes one plane for each rate category.
    numcats = 3;
    buildmodel();
    allocltprobr();
    ASSERT_EQ(ltprobr.planes(), 3u);
    ASSERT_EQ(ltprobr.rows(), 4u);
    const double rates[3] = {0.2, 1.0, 2.8};
    // A category's rate multiplies the branch length, giving 5, 25 and 70 here. The data of one
    // plane serve as the row-major block that tprobmtrx fills.
    for (int c = 0; c < 3; c++) tprobmtrx(25.0 * rates[c], ltprobr[c].data());
    for (int c = 0; c < 3; c++) {
        const Square p = ptrans(25.0 * rates[c]);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) EXPECT_EQ(ltprobr[c][i][j], p[i][j]);
    }
    // The faster the category, the longer its effective branch and the smaller the chance of still
    // being in state A.
    EXPECT_GT(ltprobr[0][0][0], ltprobr[1][0][0]);
    EXPECT_GT(ltprobr[1][0][0], ltprobr[2][0][0]);
}

TEST(Inverse, InvertsWithRowInterchanges) {
    // A zero leading element forces a row interchange.
    const double m[3][3] = {{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 1.0}};
    // Inverse by the adjugate: det = -5.
    const double inv[3][3] = {{-0.2, 0.4, 0.2}, {0.2, 0.6, -0.2}, {0.6, -1.2, 0.4}};
    dmatrix a = new_dmatrix(3, 3), b = new_dmatrix(3, 3);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) a[i][j] = m[i][j];
    // Elimination cannot divide by a[0][0] = 0, so a correct result requires that another row is
    // brought to the top first.
    luinverse(a, b, 3);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(b[i][j], inv[i][j], 1e-15) << i << j;
    EXPECT_EQ(a[0][0], 0.0);  // the input is left alone
    ::testing::internal::CaptureStdout();
    checkevector(a, b, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Inverse, ZeroRowHaltsWithErrorC) {
    dmatrix a = new_dmatrix(3, 3), b = new_dmatrix(3, 3);
    a[0][0] = 1.0;
    a[0][2] = 2.0;
    a[2][1] = 4.0;  // row 1 stays zero
    // Makes the program's exit throw ProgramExit with its status, so the test process survives the
    // halt and can inspect it.
    throw_on_exit = true;
    ::testing::internal::CaptureStdout();
    // Stays at -1 if luinverse returns normally, which the check for status 1 then reports.
    int status = -1;
    try {
        luinverse(a, b, 3);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    // This test has no fixture, so the global switch is put back by hand.
    throw_on_exit = false;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "\n\n\nHALT: PLEASE REPORT ERROR C TO DEVELOPERS\n\n\n");
}

TEST(Inverse, ImperfectInverseIsReportedOnce) {
    dmatrix a = new_dmatrix(2, 2), b = new_dmatrix(2, 2);
    a[0][0] = a[1][1] = 1.0;
    // With a as the identity the product is b itself. Three entries are off, by 2e-5 or 3e-5, yet
    // one warning is expected.
    b[0][0] = b[1][1] = 1.0 + 2e-5;
    b[0][1] = 3e-5;
    ::testing::internal::CaptureStdout();
    checkevector(a, b, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nWARNING: Inversion of eigenvector matrix not perfect!\n");
    // A deviation of 5e-6 passes silently, so the tolerance lies between 5e-6 and 2e-5.
    b[0][0] = b[1][1] = 1.0 + 5e-6;
    b[0][1] = 0.0;
    ::testing::internal::CaptureStdout();
    checkevector(a, b, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// P(t) of every model against the probabilities of the former eigen system, a QR iteration on
// the non-symmetric Q (fixture transition/transition_probabilities.txt, written by
// make_fixture.cc beside it): the symmetric solver moves nothing beyond 1e-12.
TEST_F(Eigen, TransitionProbabilitiesEqualThoseOfTheQrIteration) {
    const std::vector<ModelCase> cases = everymodel();
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/transition/transition_probabilities.txt");
    ASSERT_TRUE(in) << "fixture missing";
    int lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        double t = 0.0;
        fields >> name >> t;
        const auto match = std::find_if(cases.begin(), cases.end(), [&](const ModelCase& m) { return name == m.name; });
        // Stops the test before match is dereferenced for a name that is not in the list.
        ASSERT_NE(match, cases.end()) << name;
        SCOPED_TRACE(name + " t=" + std::to_string(t));
        match->setup();
        buildmodel();
        const Square p = ptrans(t);
        int values = 0;
        // The rest of the line is P(t) in row-major order; for 4 states, value 6 belongs to row 1,
        // column 2. Reading ends when the line is used up.
        for (double expected; fields >> expected; values++)
            EXPECT_NEAR(p[values / tpmradix][values % tpmradix], expected, 1e-12);
        // A line with too few values would pass the comparisons above, so the count is checked as
        // well.
        EXPECT_EQ(values, tpmradix * tpmradix);
        lines++;
    }
    // Four branch lengths for each of the 16 models make 64 lines; a truncated fixture fails here.
    EXPECT_EQ(lines, 4 * static_cast<int>(cases.size()));
}

TEST_F(Eigen, SolverThatDoesNotConvergeHaltsWithErrorB) {
    // NaN in the frequencies leaves the symmetric matrix without a decomposition.
    nucleotides(2.0, 1.0, {0.25, std::nan(""), 0.25, 0.25});
    alloceigensystem();
    throw_on_exit = true;
    ::testing::internal::CaptureStdout();
    int status = -1;
    try {
        // Called directly, since the halt is expected from the solver itself and the storage is
        // already allocated above.
        eigensystem(Eval, Evec);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "\n\n\nHALT: PLEASE REPORT ERROR B TO DEVELOPERS\n\n\n");
}

}  // namespace
}  // namespace zandel::testing_model
