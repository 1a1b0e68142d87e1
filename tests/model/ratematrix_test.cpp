/*
 * Tests how the program-wide model settings become rate matrices, how F84 ratios convert into the
 * two transition parameters, how doublets are symmetrised, and how an amino-acid model is chosen.
 * Most tests load the settings through a fixture helper, call one model routine, and then read the
 * outcome from a matrix, from the same globals or from captured output. The helper has to run
 * first because it sets tpmradix, which sizes everything ratematrix() allocates. Expected numbers
 * are worked out from formulas or read from fixture tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/aminoacid_tables.h"
#include "model/model_setup.h"

namespace zandel::testing_model {
namespace {

// State order of the nucleotide matrix. A doublet index is 4 * first + second in the same order,
// so CT is 4 * 1 + 3 = 7.
constexpr int A = 0, C = 1, G = 2, T = 3;

using RateMatrix = ModelTest;

// Runs rtfdata on the current settings and returns a tpmradix by tpmradix matrix. The frequencies
// start at -1, which no model can hold, so an entry that rtfdata left unwritten would fail the
// checks made on modelfreqs.
dmatrix ratematrix(std::vector<double>* modelfreqs = nullptr) {
    dmatrix r = new_dmatrix(tpmradix, tpmradix);
    std::vector<double> f(tpmradix, -1.0);
    rtfdata(r, f.data());
    if (modelfreqs) *modelfreqs = f;
    return r;
}

// The comparison is exact, with no tolerance, so both triangles must hold the very same double;
// computing the two halves separately with different rounding would fail here.
void expectsymmetricwithzerodiagonal(const dmatrix& r, int n) {
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(r[i][i], 0.0) << i;
        for (int j = 0; j < n; j++) EXPECT_EQ(r[i][j], r[j][i]) << i << "," << j;
    }
}

TEST_F(RateMatrix, NucleotideModelsFollowTheTransitionParametrisation) {
    // Purine transitions A-G = 4 ts / (yr + 1), pyrimidine transitions C-T = yr * A-G,
    // transversions 1; with yr = 1 (HKY) both transitions are 2 ts.
    struct Case { double ts, yr, ag, ct; };
    // Row two traced: 4 * 3 / (2 + 1) = 4 for A-G, then 2 * 4 = 8 for C-T. A yr below 1, as in 5.0
    // and 0.25, makes A-G the faster one: 20 / 1.25 = 16 against 4.
    const Case cases[] = {{2.0, 1.0, 4.0, 4.0}, {3.0, 2.0, 4.0, 8.0}, {0.7, 1.0, 1.4, 1.4},
                          {5.0, 0.25, 16.0, 4.0}, {1.5, 6.0, 6.0 / 7.0, 36.0 / 7.0}};
    for (const Case& c : cases) {
        // The helper selects HKY when yr is exactly 1 and TN otherwise, so this loop covers both
        // models with one formula.
        nucleotides(c.ts, c.yr, {0.1, 0.2, 0.3, 0.4});
        std::vector<double> f;
        const dmatrix r = ratematrix(&f);
        EXPECT_NEAR(r[A][G], c.ag, 1e-12) << c.ts << " " << c.yr;
        EXPECT_NEAR(r[C][T], c.ct, 1e-12) << c.ts << " " << c.yr;
        EXPECT_EQ(r[A][C], 1.0);
        EXPECT_EQ(r[A][T], 1.0);
        EXPECT_EQ(r[C][G], 1.0);
        EXPECT_EQ(r[G][T], 1.0);
        expectsymmetricwithzerodiagonal(r, 4);
        // These are the frequencies rtfdata reports for the model, not the ones in Freqtpm: they
        // stay uniform although the data frequencies passed above are uneven.
        for (double v : f) EXPECT_EQ(v, 0.25);
        // The rates actually used are reported through the GTR variables.
        EXPECT_EQ(GTR_AGrate, r[A][G]);
        EXPECT_EQ(GTR_CTrate, r[C][T]);
        EXPECT_EQ(GTR_ACrate, 1.0);
        EXPECT_EQ(GTR_GTrate, 1.0);
    }
}

TEST_F(RateMatrix, GtrRatesAreTakenAsEntered) {
    // With ts = 2 and yr = 1 the HKY formula would give A-G = 4.0, so the entered 4.25 shows that
    // the transition parameters are ignored under GTR.
    nucleotides(2.0, 1.0, {0.1, 0.2, 0.3, 0.4}, /*gtr=*/true);
    GTR_ACrate = 1.5; GTR_AGrate = 4.25; GTR_ATrate = 0.5;
    // A rate of zero is kept as it is, not raised to some minimum.
    GTR_CGrate = 0.75; GTR_CTrate = 6.0; GTR_GTrate = 0.0;
    const dmatrix r = ratematrix();
    EXPECT_EQ(r[A][C], 1.5);
    EXPECT_EQ(r[A][G], 4.25);
    EXPECT_EQ(r[A][T], 0.5);
    EXPECT_EQ(r[C][G], 0.75);
    EXPECT_EQ(r[C][T], 6.0);
    EXPECT_EQ(r[G][T], 0.0);
    expectsymmetricwithzerodiagonal(r, 4);
    EXPECT_EQ(GTR_AGrate, 4.25);  // not overwritten under GTR
}

TEST_F(RateMatrix, DoubletsChangeOnePositionAtATime) {
    std::vector<double> uniform(16, 1.0 / 16.0);
    // Transitions are 2 * ts, here 2 * 3.5 = 7, and transversions are 1. The factor makes the two
    // kinds easy to tell apart by value in the count below.
    doublets(3.5, uniform);
    std::vector<double> f;
    const dmatrix r = ratematrix(&f);
    const int AA = 0, AC = 1, AG = 2, CA = 4, CC = 5, GA = 8, TT = 15, CT = 7, TC = 13;
    EXPECT_EQ(r[AA][AG], 7.0);
    EXPECT_EQ(r[AA][GA], 7.0);
    EXPECT_EQ(r[AA][AC], 1.0);
    // AA to CC changes both positions at once, so the rate is zero even though each single change
    // would be allowed.
    EXPECT_EQ(r[AA][CC], 0.0);
    EXPECT_EQ(r[AC][CA], 0.0);
    EXPECT_EQ(r[CC][CT], 7.0);
    EXPECT_EQ(r[TT][TC], 7.0);
    expectsymmetricwithzerodiagonal(r, 16);
    // Every doublet has two transition neighbours and four transversion neighbours.
    for (int i = 0; i < 16; i++) {
        int transitions = 0, transversions = 0, others = 0;
        for (int j = 0; j < 16; j++) {
            if (r[i][j] == 7.0) transitions++;
            else if (r[i][j] == 1.0) transversions++;
            else if (r[i][j] != 0.0) others++;
        }
        EXPECT_EQ(transitions, 2) << i;
        EXPECT_EQ(transversions, 4) << i;
        EXPECT_EQ(others, 0) << i;
        EXPECT_EQ(f[i], 1.0 / 16.0);
    }
}

TEST_F(RateMatrix, BinaryModelHasOneRate) {
    // The uneven 0.3 and 0.7 go into Freqtpm only; the model frequencies checked below must still
    // be 0.5 each.
    binary(0.3);
    std::vector<double> f;
    const dmatrix r = ratematrix(&f);
    EXPECT_EQ(r[0][1], 1.0);
    EXPECT_EQ(r[1][0], 1.0);
    EXPECT_EQ(r[0][0], 0.0);
    EXPECT_EQ(r[1][1], 0.0);
    EXPECT_EQ(f[0], 0.5);
    EXPECT_EQ(f[1], 0.5);
}

// Ties a fixture file to the function that fills the matching table. The flag is held by address
// because the selection flags are separate global variables.
struct AminoAcidModel {
    const char* file;
    void (*data)(dmatrix&, double*);
    int* flag;
};

const std::vector<AminoAcidModel>& aminoacidmodels() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<AminoAcidModel> models = {
        {"dayhoff.dat", dyhfdata, &Dayhf_optn},    {"jtt.dat", jttdata, &Jtt_optn},
        {"mtrev24.dat", mtrevdata, &mtrev_optn},   {"cprev45.dat", cprev45data, &cprev_optn},
        {"blosum62.dat", blosum62data, &blosum62_optn}, {"vt.dat", vtmvdata, &vtmv_optn},
        {"wag.dat", wagdata, &wag_optn}};
    return models;
}

TEST_F(RateMatrix, AminoAcidTablesHoldThePublishedValues) {
    for (const AminoAcidModel& m : aminoacidmodels()) {
        const AminoAcidFile file = readaminoacidfile(m.file);
        // A failed read returns empty vectors, so the test has to stop here before it indexes
        // them.
        ASSERT_EQ(file.frequencies.size(), 20u) << m.file;
        dmatrix r = new_dmatrix(20, 20);
        double f[20];
        // Called directly, not through rtfdata, so nothing has mirrored the matrix yet. That is
        // why the fixture's lower[i][j] is compared with r[j][i], whereas the matrix from
        // ratematrix() is symmetric.
        m.data(r, f);
        for (int i = 1; i < 20; i++)
            for (int j = 0; j < i; j++) {
                EXPECT_DOUBLE_EQ(r[j][i], file.lower[i][j]) << m.file << " " << i << "," << j;
                EXPECT_EQ(r[i][j], 0.0) << "only the upper triangle is written";
            }
        double sum = 0.0;
        for (int i = 0; i < 20; i++) {
            EXPECT_DOUBLE_EQ(f[i], file.frequencies[i]) << m.file << " " << i;
            EXPECT_GT(f[i], 0.0);
            sum += f[i];
        }
        // The tolerance allows for the rounding of twenty added decimals.
        EXPECT_NEAR(sum, 1.0, 1e-9) << m.file;
    }
}

TEST_F(RateMatrix, AminoAcidFlagsChooseTheTable) {
    const AminoAcidFile jtt = readaminoacidfile("jtt.dat");
    const AminoAcidFile wag = readaminoacidfile("wag.dat");
    const AminoAcidFile dayhoff = readaminoacidfile("dayhoff.dat");
    const AminoAcidFile blosum = readaminoacidfile("blosum62.dat");
    // The uneven data frequencies differ from the table's, so a match on f[0] below shows that the
    // frequencies came from the chosen table and not from Freqtpm.
    aminoacids(&Jtt_optn, unevenaminoacidfrequencies());
    std::vector<double> f;
    dmatrix r = ratematrix(&f);
    expectsymmetricwithzerodiagonal(r, 20);
    EXPECT_DOUBLE_EQ(r[1][0], jtt.lower[1][0]);    // R-A
    EXPECT_DOUBLE_EQ(r[18][19], jtt.lower[19][18]);  // Y-V
    EXPECT_DOUBLE_EQ(f[0], jtt.frequencies[0]);

    // No flag set: WAG.
    aminoacids(nullptr, unevenaminoacidfrequencies());
    r = ratematrix(&f);
    EXPECT_DOUBLE_EQ(r[3][2], wag.lower[3][2]);
    EXPECT_DOUBLE_EQ(f[19], wag.frequencies[19]);

    // Several flags: the first of Dayhoff, JTT, BLOSUM62, mtREV24, cpREV45, VT wins.
    aminoacids(&Jtt_optn, unevenaminoacidfrequencies());
    // Has to follow aminoacids(), which clears all seven flags before it sets the requested one.
    Dayhf_optn = 1;
    r = ratematrix(&f);
    EXPECT_DOUBLE_EQ(r[3][2], dayhoff.lower[3][2]);
    // Three flags end up set: mtREV24, BLOSUM62 and VT. BLOSUM62 comes first of these in the order
    // of precedence, so its table is used.
    aminoacids(&mtrev_optn, unevenaminoacidfrequencies());
    blosum62_optn = 1;
    vtmv_optn = 1;
    r = ratematrix(&f);
    EXPECT_DOUBLE_EQ(r[3][2], blosum.lower[3][2]);
}

TEST_F(RateMatrix, F84ConversionFollowsThePublishedRelations) {
    // F84: transversions b, transitions b (1 + K / pi_R) between purines and b (1 + K / pi_Y)
    // between pyrimidines; the expected ratio of transitions to transversions is
    // (piA piG (1 + K/piR) + piC piT (1 + K/piY)) / (piR piY).
    struct Case { double a, c, g, t, ratio; };
    const Case cases[] = {{0.25, 0.25, 0.25, 0.25, 2.0}, {0.1, 0.2, 0.3, 0.4, 3.0},
                          {0.35, 0.15, 0.2, 0.3, 0.9}, {0.45, 0.05, 0.45, 0.05, 5.0}};
    for (const Case& c : cases) {
        nucleotides(2.0, 1.0, {c.a, c.c, c.g, c.t});
        // Starts at 1 so that the reset to 0 on success is visible; a refused conversion leaves it
        // at 1.
        optim_optn = 1;
        tstvf84 = c.ratio;
        ::testing::internal::CaptureStdout();
        makeF84model();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(optim_optn, 0);
        EXPECT_EQ(tstvf84, c.ratio);

        const double pr = c.a + c.g, py = c.c + c.t;
        // Recovers the rates from the converted parameters. For frequencies 0.1, 0.2, 0.3, 0.4 and
        // ratio 3, K = (0.72 - 0.11) / 0.20833 = 2.928, so kag = 1 + K / 0.4 = 8.32 and kct = 1 +
        // K / 0.6 = 5.88.
        const double k = 4.0 * TSparam / (YRparam + 1.0);  // A-G rate, transversions 1
        const double kag = k, kct = YRparam * k;
        // Both transition rates exceed 1 by K / pi of their class, for one common K.
        EXPECT_NEAR((kag - 1.0) * pr, (kct - 1.0) * py, 1e-12);
        const double ratio = (c.a * c.g * kag + c.c * c.t * kct) / (pr * py);
        EXPECT_NEAR(ratio, c.ratio, 1e-12);
        // Cross-check through the program's own route: computeexpectations() must find the
        // requested ratio again from the new TSparam and YRparam.
        computeexpectations();
        EXPECT_NEAR(tstvratio, c.ratio, 1e-12);
    }
    // Equal frequencies and ratio 2: K = 1.5, so both transitions are 4.
    nucleotides(5.0, 3.0, {0.25, 0.25, 0.25, 0.25});
    tstvf84 = 2.0;
    ::testing::internal::CaptureStdout();
    makeF84model();
    ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(TSparam, 2.0, 1e-14);
    EXPECT_NEAR(YRparam, 1.0, 1e-14);
}

TEST_F(RateMatrix, F84ConversionRefusesImpossibleRequests) {
    struct Case { std::vector<double> f; double ratio; const char* reason; };
    // Without pyrimidines piY is zero and K / piY has no value. In the last row K = (0.63 - 0.205)
    // / 0.25 = 1.7, so A-G is 2.89, C-T is 18 and their quotient, about 6.2, is refused as yr.
    const Case cases[] = {
        {{0.5, 0.0, 0.5, 0.0}, 2.0, "(bad combination of base frequencies)\n"},  // no pyrimidines
        {{0.25, 0.25, 0.25, 0.25}, 100.0, "(bad Ts/Tv parameter)\n"},           // ts = 50
        {{0.25, 0.25, 0.25, 0.25}, 0.1, "(bad Ts/Tv parameter)\n"},             // ts = 0.1
        {{0.45, 0.05, 0.45, 0.05}, 7.0, "(bad Y/R transition parameter)\n"},    // ts 5.2, yr 6.2
    };
    for (const Case& c : cases) {
        // Unusual starting values make it visible that a refusal leaves both parameters untouched.
        nucleotides(2.5, 1.5, c.f);
        optim_optn = 1;
        tstvf84 = c.ratio;
        ::testing::internal::CaptureStdout();
        makeF84model();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  std::string("\n\n\nF84 model not possible ") + c.reason);
        // A refusal clears the requested ratio, while success keeps it.
        EXPECT_EQ(tstvf84, 0.0);
        EXPECT_EQ(TSparam, 2.5);
        EXPECT_EQ(YRparam, 1.5);
        EXPECT_EQ(optim_optn, 1);
    }
}

TEST_F(RateMatrix, DoubletSymmetrisationAveragesReversePairs) {
    std::vector<double> f(16);
    // The weights 1 to 16 add up to 136, so the frequencies sum to 1 and no two are equal; an
    // unaveraged pair would therefore be noticed.
    for (int i = 0; i < 16; i++) f[i] = (i + 1) / 136.0;
    doublets(2.0, f);
    Maxspc = 2;
    Basecomp = new_imatrix(2, 16);
    for (int i = 0; i < 16; i++) {
        Basecomp[0][i] = i;
        Basecomp[1][i] = 2 * i + 1;
    }
    // Row 0 gets an odd total for this pair to show truncation. In row 1 two odd counts always add
    // up to an even number, for example (3 + 9) / 2 = 6, so nothing is lost there.
    Basecomp[0][1] = 3;  // AC
    Basecomp[0][4] = 4;  // CA

    // The switched-off case has to run first, because averaging overwrites the values in place.
    sym_optn = 0;
    symdoublets();
    EXPECT_EQ(Freqtpm[1], 2.0 / 136.0);
    EXPECT_EQ(Basecomp[0][1], 3);

    sym_optn = 1;
    symdoublets();
    // Each pair swaps the two positions, 4x + y with 4y + x, such as AC with CA or CG (6) with GC
    // (9). This is plain reversal, not the reverse complement.
    const int pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (const auto& p : pairs) {
        // For AC and CA: (2 + 5) / 272, the mean of 2/136 and 5/136.
        EXPECT_DOUBLE_EQ(Freqtpm[p[0]], (p[0] + p[1] + 2) / 272.0);
        EXPECT_EQ(Freqtpm[p[0]], Freqtpm[p[1]]);
        EXPECT_EQ(Basecomp[1][p[0]], (2 * p[0] + 1 + 2 * p[1] + 1) / 2);
        EXPECT_EQ(Basecomp[1][p[1]], Basecomp[1][p[0]]);
    }
    EXPECT_EQ(Basecomp[0][1], 3);  // (3 + 4) / 2 truncates
    EXPECT_EQ(Basecomp[0][4], 3);
    // Doublets with two equal letters sit at multiples of 5 and are their own reverse, so they
    // keep their value.
    for (int palindrome : {0, 5, 10, 15}) EXPECT_EQ(Freqtpm[palindrome], (palindrome + 1) / 136.0);
}

TEST_F(RateMatrix, ExpectedRatiosOfNucleotideModels) {
    // k = 4 * 2 / 2.5 = 3.2: ts/tv = (3.2 * 0.03 + 4.8 * 0.08) / (0.4 * 0.6) = 2, Y/R = 4.
    nucleotides(2.0, 1.5, {0.1, 0.2, 0.3, 0.4});
    computeexpectations();
    EXPECT_NEAR(tstvratio, 2.0, 1e-12);
    // The ratio weighs yr with the frequencies: 1.5 * 0.08 / 0.03 = 4, not simply 1.5.
    EXPECT_NEAR(yrtsratio, 4.0, 1e-12);
}

TEST_F(RateMatrix, ExpectedRatiosOfDoublets) {
    // With independent positions (f(xy) = p(x) p(y)) the sums factor: the C-T pairs give
    // 2 pC pT S, the A-G pairs 2 pA pG S and the transversions 2 pR pY S, S = sum of p(x)^2.
    const double p[4] = {0.1, 0.2, 0.3, 0.4};
    std::vector<double> f(16);
    // Division gives the first position and the remainder the second, matching the doublet index.
    for (int i = 0; i < 16; i++) f[i] = p[i / 4] * p[i % 4];
    doublets(3.0, f);
    computeexpectations();
    // The common factor S cancels, leaving 0.08 / 0.03, about 2.67. Doublets have one transition
    // rate, so yr plays no part.
    EXPECT_NEAR(yrtsratio, (0.2 * 0.4) / (0.1 * 0.3), 1e-12);
    // Worked out: 6 * 0.11 / 0.24 = 2.75.
    EXPECT_NEAR(tstvratio, 2.0 * 3.0 * (0.08 + 0.03) / (0.4 * 0.6), 1e-12);

    // The same ratio from the rate matrix itself: flux pi_i R_ij pi_j through transitions over
    // the flux through transversions.
    const dmatrix r = ratematrix();
    double ts = 0.0, tv = 0.0;
    for (int i = 0; i < 16; i++)
        for (int j = i + 1; j < 16; j++) {
            // Exact comparison works because 2 * 3 and 1 are exact doubles. Double changes have
            // rate zero and enter neither sum. The matrix holds rates without frequencies, so both
            // frequencies are multiplied in here.
            if (r[i][j] == 6.0) ts += f[i] * r[i][j] * f[j];
            if (r[i][j] == 1.0) tv += f[i] * r[i][j] * f[j];
        }
    EXPECT_NEAR(tstvratio, ts / tv, 1e-12);

    doublets(3.0, std::vector<double>(16, 1.0 / 16.0));
    computeexpectations();
    EXPECT_NEAR(yrtsratio, 1.0, 1e-12);
    // With uniform frequencies the ratio equals ts itself: 6 * 0.125 / 0.25 = 3.
    EXPECT_NEAR(tstvratio, 3.0, 1e-12);
}

TEST_F(RateMatrix, GuessSetsDefaultsAndNamesTheDataType) {
    struct Case { int data; const char* message; };
    const Case cases[] = {{0, "(consists very likely of nucleotides)\n"},
                          {2, "(consists very likely of binary state data)\n"}};
    for (const Case& c : cases) {
        data_optn = c.data;
        // These settings start away from their defaults in each round, so the checks below prove
        // that guessmodel() assigns them.
        TSparam = 7.0; YRparam = 3.0; HKY_optn = 0; TN_optn = 1; GTR_optn = 1;
        optim_optn = 0; print_GTR_optn = 0; wag_optn = 1;
        ::testing::internal::CaptureStdout();
        guessmodel();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(TSparam, 2.0);
        EXPECT_EQ(YRparam, 1.0);
        EXPECT_EQ(HKY_optn, 1);
        EXPECT_EQ(TN_optn, 0);
        EXPECT_EQ(GTR_optn, 0);
        EXPECT_EQ(optim_optn, 1);
        EXPECT_EQ(print_GTR_optn, 1);
        // The amino-acid choice falls back to JTT even though the data are not amino acids.
        EXPECT_EQ(Jtt_optn, 1);
        EXPECT_EQ(wag_optn, 0);
    }
}

TEST_F(RateMatrix, GuessPicksTheAminoAcidModelWithTheClosestFrequencies) {
    struct Case { const char* file; int* flag; const char* message; };
    const char* nuclear = "(consists very likely of amino acids encoded on nuclear DNA)\n";
    const Case cases[] = {{"dayhoff.dat", &Dayhf_optn, nuclear},
                          {"jtt.dat", &Jtt_optn, nuclear},
                          {"mtrev24.dat", &mtrev_optn, "(consists very likely of amino acids encoded on mtDNA)\n"},
                          {"vt.dat", &vtmv_optn, nuclear},
                          {"wag.dat", &wag_optn, nuclear}};
    for (const Case& c : cases) {
        // Starts with the cpREV45 flag, which guessmodel() never picks. If the old choice were not
        // cleared, the sum of flags below would be 2.
        aminoacids(&cprev_optn, readaminoacidfile(c.file).frequencies);
        ::testing::internal::CaptureStdout();
        guessmodel();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.file;
        EXPECT_EQ(*c.flag, 1) << c.file;
        EXPECT_EQ(Dayhf_optn + Jtt_optn + mtrev_optn + cprev_optn + blosum62_optn + vtmv_optn + wag_optn, 1)
            << c.file;
    }
    // BLOSUM62 and cpREV45 are never chosen, even for their own frequencies.
    for (const char* file : {"blosum62.dat", "cprev45.dat"}) {
        aminoacids(nullptr, readaminoacidfile(file).frequencies);
        ::testing::internal::CaptureStdout();
        guessmodel();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(blosum62_optn + cprev_optn, 0) << file;
        EXPECT_EQ(Dayhf_optn + Jtt_optn + mtrev_optn + vtmv_optn + wag_optn, 1) << file;
    }
}

// The array holds one distance per candidate, in the order Dayhoff, JTT, mtREV24, VT, WAG, and the
// result is the index of the smallest. Among equal minima the highest index wins, even when they
// are not neighbours, as in the last row.
TEST(AminoAcidChoice, TiesGoToTheLaterModel) {
    struct Case { double d[5]; int chosen; };
    const Case cases[] = {
        {{0.1, 0.2, 0.3, 0.4, 0.5}, 0}, {{0.2, 0.1, 0.3, 0.4, 0.5}, 1}, {{0.5, 0.4, 0.1, 0.3, 0.2}, 2},
        {{0.5, 0.4, 0.3, 0.1, 0.2}, 3}, {{0.5, 0.4, 0.3, 0.2, 0.1}, 4},
        {{0.1, 0.1, 0.3, 0.4, 0.5}, 1},  // Dayhoff = JTT
        {{0.0, 0.0, 0.0, 0.0, 0.0}, 4},  // all equal
        {{0.3, 0.2, 0.2, 0.4, 0.5}, 2},  // JTT = mtREV24
        {{0.3, 0.2, 0.4, 0.1, 0.1}, 4},  // VT = WAG
        {{0.1, 0.2, 0.3, 0.4, 0.1}, 4},  // Dayhoff = WAG
    };
    for (const Case& c : cases) EXPECT_EQ(closestaamodel(c.d), c.chosen) << c.d[0] << " " << c.d[1];
}

// Selecting a model by name sets its own flag and clears every other one, whatever was set before.
TEST_F(RateMatrix, SelectingAnAminoAcidModelSetsExactlyItsFlag) {
    struct Case { aminoacidmodel model; int* flag; };
    const Case cases[] = {
        {aminoacidmodel::dayhoff, &Dayhf_optn}, {aminoacidmodel::jtt, &Jtt_optn},
        {aminoacidmodel::mtrev24, &mtrev_optn}, {aminoacidmodel::cprev45, &cprev_optn},
        {aminoacidmodel::blosum62, &blosum62_optn}, {aminoacidmodel::vt, &vtmv_optn},
        {aminoacidmodel::wag, &wag_optn},
    };
    for (const Case& c : cases) {
        // Switching on all seven flags first is the hardest starting state: any flag the call
        // forgets to clear stays at 1.
        for (const Case& other : cases) *other.flag = 1;
        selectaminoacidmodel(c.model);
        // Comparing addresses tells which global is meant, so exactly one flag is expected to be
        // 1.
        for (const Case& other : cases) EXPECT_EQ(*other.flag, other.flag == c.flag ? 1 : 0);
    }
}

}  // namespace
}  // namespace zandel::testing_model
