#include "likelihood/distances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "data/reader_helpers.h"
#include "likelihood/engine_start.h"
#include "likelihood/minimise.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/rates.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"

namespace zandel {
namespace {

// Saves the settings and data sizes these tests change and puts them back afterwards; every test
// ends with the engine stopped.
class Distances : public ::testing::Test {
protected:
    void TearDown() override {
        mlfinish();
        Freqtpm = dvector();
        Basecomp = imatrix();
        Seqchar = cmatrix();
    }

private:
    testsupport::SettingsSnapshot snapshot_;  // restores the settings after TearDown
};

// Patterns given by hand: each column is one pattern of the sequences (one string per sequence,
// character k its state at pattern k: digits for states, '-' for a gap), with its weight.
void setpatterns(int radix, const std::vector<std::string>& rows, const std::vector<int>& weights) {
    tpmradix = radix;
    Maxspc = static_cast<int>(rows.size());
    Numptrn = static_cast<int>(weights.size());
    Seqpat = new_cmatrix(Maxspc, Numptrn);
    Weight = new_ivector(Numptrn);
    Maxsite = 0;
    for (int k = 0; k < Numptrn; k++) {
        Weight[k] = weights[k];
        Maxsite += weights[k];
        for (int i = 0; i < Maxspc; i++)
            Seqpat[i][k] = static_cast<char>(rows[i][k] == '-' ? radix : rows[i][k] - '0');
    }
}

// The Jukes-Cantor model: HKY with equal transition and transversion rates and equal
// frequencies, with the given rate heterogeneity; eigen system, rates and matrices ready.
void jukescantor(int hetmode = 0, int cats = 1, double eta = 0.05, double fi = 0.0) {
    data_optn = 0; nuc_optn = 1; SH_optn = 0;
    HKY_optn = 1; TN_optn = 0; GTR_optn = 0;
    TSparam = 0.5; YRparam = 1.0;
    rhetmode = hetmode; numcats = cats; Geta = eta; fracinv = fi;
    tpmradix = 4;
    Freqtpm = new_dvector(4);
    for (double& f : Freqtpm) f = 0.25;
    alloceigensystem();
    tranprobmat();
    updaterates();
    allocltprobr();
}

// The Jukes-Cantor ML distance (per 100 sites) of p differences per compared site, with a
// fraction fi of invariable sites: d = -3/4 ln(1 - 4/3 p / (1 - fi)).
double jcdistance(double p, double fi = 0.0) { return -75.0 * std::log(1.0 - 4.0 / 3.0 * p / (1.0 - fi)); }

TEST_F(Distances, QuickDistancesCorrectForStatesAndClampToTheRange) {
    struct Case {
        const char* what;
        int radix, data, sh;
        int same, differ, gapdiffer;  // sites: equal, different, different only by a gap
        double expected;              // per 100 sites
    };
    // p counts the gapped sites in its divisor: 10 / (80 + 10 + 10) = 0.1; with 4 states
    // -75 ln(1 - 0.4/3) = 10.732563; with 2 states -50 ln(1 - 0.2) = 11.157178.
    const Case cases[] = {
        {"four states", 4, 0, 0, 80, 10, 10, 10.732563},
        {"two states", 2, 2, 0, 80, 10, 10, 11.157178},
        {"doublets use 100 p", 16, 0, 1, 80, 10, 10, 10.0},
        {"saturated: b <= 0 gives 100 p", 4, 0, 0, 20, 80, 0, 80.0},
        {"differences only at gaps", 4, 0, 0, 90, 0, 10, 0.0},
        {"below the range", 4, 0, 0, 9999999, 1, 0, 0.001},
        // p = 0.4999999995 with 2 states: b = 1e-9, -50 ln b = 1036 clamped
        {"above the range", 2, 2, 0, 1000000001, 999999999, 0, 900.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_optn = c.data;
        SH_optn = c.sh;
        nuc_optn = c.sh ? 0 : 1;
        // sequence 2 is equal to sequence 0
        setpatterns(c.radix, {"001", "01-", "001"}, {c.same, c.differ, c.gapdiffer});
        initdistan();
        EXPECT_NEAR(Distanmat[0][1], c.expected, 1e-6 * std::max(1.0, c.expected));
        EXPECT_EQ(Distanmat[1][0], Distanmat[0][1]);
        EXPECT_EQ(Distanmat[0][2], 0.0);
        for (int i = 0; i < 3; i++) EXPECT_EQ(Distanmat[i][i], 0.0);
    }
}

TEST_F(Distances, JukesCantorDistanceIgnoresGappedSites) {
    jukescantor();
    // Compared sites: 200 + 30 equal, 45 + 20 different; the 60 + 40 + 25 + 80 sites with a gap
    // in one or both sequences carry no information on the distance.
    setpatterns(4, {"0012-3--", "01-2312-"}, {200, 45, 60, 30, 40, 20, 25, 80});
    const double p = 65.0 / 295.0;
    const double d = mldistance(0, 1, 10.0);
    EXPECT_NEAR(d, jcdistance(p), 2e-4 * jcdistance(p));
    // a start far from the optimum finds the same maximum
    EXPECT_NEAR(mldistance(0, 1, 600.0), d, 2e-4 * d);
}

TEST_F(Distances, InvariableSitesGiveTheClassicalCorrectedDistance) {
    // Two-rate model: the variable sites keep rate 1, a fraction fi never changes. The expected
    // fraction of differences is (1 - fi) times that of a variable site, so the ML distance is
    // -3/4 ln(1 - 4/3 p / (1 - fi)). (Adding fi pi(a) to an unweighted conditional probability
    // would give another value.)
    for (double fi : {0.2, 0.4}) {
        SCOPED_TRACE(fi);
        jukescantor(2, 1, 0.05, fi);
        setpatterns(4, {"0123", "0120"}, {300, 200, 200, 100});
        const double p = 100.0 / 800.0;
        const double d = mldistance(0, 1, 5.0);
        EXPECT_NEAR(d, jcdistance(p, fi), 2e-4 * jcdistance(p, fi));
    }
}

TEST_F(Distances, PairLikelihoodIsTheLikelihoodOfThePair) {
    jukescantor();
    setpatterns(4, {"012-", "013-"}, {70, 20, 6, 4});
    PairLikelihood pair;
    pair.setpair(0, 1);
    EXPECT_EQ(pair.seqchi, Seqpat[0]);
    EXPECT_EQ(pair.seqchj, Seqpat[1]);
    for (double t : {0.5, 12.0, 150.0}) {
        const double e = std::exp(-4.0 / 3.0 * t / 100.0);
        const double same = 0.25 * (0.25 + 0.75 * e);
        const double differ = 0.25 * (0.25 - 0.25 * e);
        // 90 equal sites, 6 different, 4 with a gap in both sequences (likelihood 1)
        const double expected = -(90.0 * std::log(same) + 6.0 * std::log(differ));
        EXPECT_NEAR(pair.pairlkl(t), expected, 1e-9 * std::fabs(expected));
    }
}

// Each pair is an object of its own: two pairs evaluated in turn give what each gives alone,
// and a minimiser can work on one while the other is set.
TEST_F(Distances, TwoPairsAtOnceKeepTheirOwnState) {
    jukescantor();
    setpatterns(4, {"0012-3--", "01-2312-", "0312-3-1"}, {200, 45, 60, 30, 40, 20, 25, 80});
    PairLikelihood alone;
    std::vector<double> first, second;
    for (double t : {0.5, 12.0, 150.0}) {
        alone.setpair(0, 1);
        first.push_back(alone(t));
        alone.setpair(1, 2);
        second.push_back(alone(t));
    }
    ASSERT_NE(first[1], second[1]);
    PairLikelihood one, other;
    one.setpair(0, 1);
    other.setpair(1, 2);
    int k = 0;
    for (double t : {0.5, 12.0, 150.0}) {
        EXPECT_EQ(other(t), second[k]);
        EXPECT_EQ(one(t), first[k]);
        k++;
    }
    double f = 0.0, f2 = 0.0;
    const double x = onedimenmin(0.001, 10.0, 900.0, one, 1e-4, f, f2);
    EXPECT_EQ(x, mldistance(0, 1, 10.0));
    EXPECT_EQ(other(12.0), second[1]);
}

// The pair likelihood from whole transition matrices, site pattern by site pattern:
// sum of w ln(pi(a) ((1 - fi) mean_c P_c(a, b) + fi [a = b])), gaps entering with pi.
double directpairlkl(int i, int j, double t) {
    const int r = tpmradix;
    allocltprobr();
    for (int c = 0; c < numcats; c++) tprobmtrx(t * Rates[c], ltprobr[c].data());
    double lnl = 0.0;
    for (int k = 0; k < Numptrn; k++) {
        const int a = Seqpat[i][k], b = Seqpat[j][k];
        double l = 1.0;
        if (a < r && b < r) {
            double p = 0.0;
            for (int c = 0; c < numcats; c++) p += ltprobr[c][a][b];
            l = Freqtpm[a] * ((1.0 - fracinv) * p / numcats + (a == b ? fracinv : 0.0));
        } else if (a < r || b < r) {
            l = Freqtpm[a < r ? a : b];
        }
        lnl += Weight[k] * std::log(l);
    }
    return -lnl;
}

TEST_F(Distances, PairLikelihoodOfManyStatePairsIsThatOfTheWholeMatrices) {
    // Amino acids under JTT with unequal frequencies: more occurring state pairs than one group
    // of the vector kernel holds, and a number that fills no whole group; or every one of the
    // 400 state pairs, the tables of the pair at their largest.
    struct Case {
        const char* what;
        int hetmode, cats;
        double fi;
        bool everypair;
    };
    const Case cases[] = {{"uniform rate", 0, 1, 0.0, false}, {"Gamma, 4 categories", 1, 4, 0.0, false},
                          {"Gamma and invariable sites", 3, 4, 0.3, false},
                          {"every state pair, Gamma and invariable sites", 3, 4, 0.3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_optn = 1; SH_optn = 0; codon_optn = 0;
        Dayhf_optn = mtrev_optn = cprev_optn = blosum62_optn = vtmv_optn = wag_optn = 0;
        Jtt_optn = 1;
        rhetmode = c.hetmode; numcats = c.cats; Geta = 0.4; fracinv = c.fi;
        tpmradix = 20;
        Freqtpm = new_dvector(20);
        for (int s = 0; s < 20; s++) Freqtpm[s] = (s + 1) / 210.0;
        alloceigensystem();
        tranprobmat();
        updaterates();
        // 57 patterns: 35 distinct state pairs (20 of equal states), gaps in either sequence; or
        // 400 patterns of all state pairs, one or more sites each, and 7 with gaps.
        std::vector<std::string> rows(2);
        std::vector<int> weights;
        if (c.everypair) {
            for (int k = 0; k < 407; k++) {
                rows[0] += static_cast<char>(k < 400 ? 'A' + k / 20 : (k % 2 ? '-' : 'A' + k % 20));
                rows[1] += static_cast<char>(k < 400 ? 'A' + k % 20 : (k % 3 ? '-' : 'A' + k % 20));
                weights.push_back(k % 3 == 0 ? 1 + k % 5 : 1);
            }
        } else {
            for (int k = 0; k < 57; k++) {
                const int a = k % 20, b = k < 20 ? a : (k < 37 ? (7 * k) % 20 : -1);
                rows[0] += static_cast<char>(k >= 50 ? '-' : 'A' + a);
                rows[1] += static_cast<char>(b < 0 ? (k % 2 ? '-' : 'A' + a) : 'A' + b);
                weights.push_back(1 + k % 3);
            }
        }
        tpmradix = 20;
        Maxspc = 2;
        Numptrn = static_cast<int>(weights.size());
        Seqpat = new_cmatrix(2, Numptrn);
        Weight = new_ivector(Numptrn);
        for (int k = 0; k < Numptrn; k++) {
            Weight[k] = weights[k];
            for (int i = 0; i < 2; i++) Seqpat[i][k] = static_cast<char>(rows[i][k] == '-' ? 20 : rows[i][k] - 'A');
        }
        PairLikelihood pair;
        pair.setpair(0, 1);
        for (double t : {0.01, 3.0, 40.0, 400.0}) {
            const double expected = directpairlkl(0, 1, t);
            // The whole matrices take exp(t lambda) - 1 and add the identity, the pairs exp(t lambda):
            // rounding apart, the same sum.
            EXPECT_NEAR(pair(t), expected, 1e-11 * std::fabs(expected)) << t;
        }
    }
}

TEST_F(Distances, BoundsOfTheRangeAreReachedWithinTheTolerance) {
    jukescantor();
    // 1: every site differs (beyond saturation); 2: one difference in ten million sites, whose ML
    // distance 1.3e-5 per 100 sites lies below the range.
    setpatterns(4, {"01", "12", "11"}, {1, 9999999});
    EXPECT_NEAR(mldistance(0, 1, 50.0), 900.0, 2e-4 * 900.0);
    EXPECT_NEAR(mldistance(0, 2, 0.001), 0.001, 2e-4 * 0.001 + 2e-10);
}

TEST_F(Distances, PairsWithoutDifferencesStayZero) {
    jukescantor();
    setpatterns(4, {"012-3", "11223", "--2-3"}, {10, 10, 10, 10, 10});
    initdistan();
    // sequence 2 differs from the others only where it has a gap
    EXPECT_EQ(Distanmat[0][2], 0.0);
    EXPECT_EQ(Distanmat[1][2], 0.0);
    EXPECT_GT(Distanmat[0][1], 0.0);
    computedistan();
    EXPECT_EQ(Distanmat[0][2], 0.0);
    EXPECT_EQ(Distanmat[2][1], 0.0);
    EXPECT_NEAR(Distanmat[0][1], jcdistance(10.0 / 40.0), 2e-4 * jcdistance(0.25));
    EXPECT_EQ(Distanmat[1][0], Distanmat[0][1]);
    EXPECT_EQ(mldistance(1, 1, 5.0), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Reference distances of real alignments under the models of tests/fixtures/reference.

struct ReferenceCase {
    std::map<std::string, std::string> field;  // column name -> value of the row
    std::string name() const { return field.at("id"); }
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name(); }

std::vector<std::string> splittabs(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) out.push_back(cell);
    if (!line.empty() && line.back() == '\t') out.push_back("");
    return out;
}

std::vector<ReferenceCase> referencecases() {
    std::vector<ReferenceCase> cases;
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/reference/likelihoods.tsv");
    std::string line;
    if (!std::getline(in, line)) return cases;
    auto trim = [](std::string& l) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
    };
    trim(line);
    const std::vector<std::string> header = splittabs(line);
    while (std::getline(in, line)) {
        trim(line);
        const std::vector<std::string> cells = splittabs(line);
        ReferenceCase c;
        for (std::size_t i = 0; i < header.size(); i++) c.field[header[i]] = i < cells.size() ? cells[i] : "";
        if (!c.field["distances"].empty()) cases.push_back(c);
    }
    return cases;
}

std::vector<double> numbers(const std::string& text, char sep) {
    std::vector<double> v;
    std::string cell;
    std::istringstream in(text);
    while (std::getline(in, cell, sep)) v.push_back(std::stod(cell));
    return v;
}

// The square matrix of a .dist file: names and values per site.
struct ReferenceMatrix {
    std::vector<std::string> names;
    std::vector<std::vector<double>> d;
};

ReferenceMatrix readdistances(const std::string& file) {
    ReferenceMatrix m;
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/reference/" + file);
    int n = 0;
    in >> n;
    for (int i = 0; i < n; i++) {
        std::string name;
        in >> name;
        m.names.push_back(name);
        std::vector<double> row(n);
        for (double& x : row) in >> x;
        m.d.push_back(row);
    }
    EXPECT_TRUE(in.good()) << file;
    return m;
}

// Sets the data type and the model of a reference row (parameters as the fixture README gives
// them: HKY A-G = C-T = 2 ts, TN A-G = 4 ts / (yr + 1), C-T = yr A-G).
void setreferencemodel(const ReferenceCase& c) {
    const auto& f = c.field;
    const std::string kind = f.at("kind");
    data_optn = kind == "aa" ? 1 : (kind == "bin" ? 2 : 0);
    nuc_optn = 1;
    SH_optn = 0;
    codon_optn = 0;
    HKY_optn = TN_optn = GTR_optn = 0;
    Dayhf_optn = Jtt_optn = mtrev_optn = cprev_optn = blosum62_optn = vtmv_optn = wag_optn = 0;
    const std::string model = f.at("model");
    if (model == "HKY") {
        HKY_optn = 1;
        TSparam = std::stod(f.at("ts"));
        YRparam = 1.0;
    } else if (model == "TN") {
        TN_optn = 1;
        TSparam = std::stod(f.at("ts"));
        YRparam = std::stod(f.at("yr"));
    } else if (model == "GTR") {
        GTR_optn = 1;
        const std::vector<double> r = numbers(f.at("rates"), ',');
        GTR_ACrate = r[0]; GTR_AGrate = r[1]; GTR_ATrate = r[2];
        GTR_CGrate = r[3]; GTR_CTrate = r[4]; GTR_GTrate = r[5];
    } else if (model == "JTT") Jtt_optn = 1;
    else if (model == "WAG") wag_optn = 1;
    else if (model == "Dayhoff") Dayhf_optn = 1;
    else if (model == "mtREV24") mtrev_optn = 1;
    else if (model == "cpREV45") cprev_optn = 1;
    else if (model == "BLOSUM62") blosum62_optn = 1;
    else if (model == "VT") vtmv_optn = 1;
    else if (model != "two-state") ADD_FAILURE() << "unknown model " << model;

    const bool gamma = !f.at("alpha").empty();
    const bool inv = !f.at("pinv").empty();
    rhetmode = gamma ? (inv ? 3 : 1) : (inv ? 2 : 0);
    numcats = gamma ? std::stoi(f.at("cats")) : 1;
    Geta = gamma ? 1.0 / (1.0 + std::stod(f.at("alpha"))) : 0.05;
    fracinv = inv ? std::stod(f.at("pinv")) : 0.0;
}

class ReferenceDistances : public Distances, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceDistances, MatchTheIndependentDistances) {
    const ReferenceCase& c = GetParam();
    const auto r = testing_data::readtext(testing_data::fixturefile("alignments/" + c.field.at("data") + ".phy"));
    ASSERT_FALSE(r.stopped) << r.output;
    setreferencemodel(c);
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    tpmradix = gettpmradix();
    estimatebasefreqs();
    const std::vector<double> freqs = numbers(c.field.at("frequencies"), ',');
    ASSERT_EQ(freqs.size(), Freqtpm.size());
    for (std::size_t s = 0; s < freqs.size(); s++) ASSERT_NEAR(Freqtpm[s], freqs[s], 1e-12) << s;

    mlstart();
    computedistan();

    const ReferenceMatrix ref = readdistances(c.field.at("distances"));
    ASSERT_EQ(static_cast<int>(ref.names.size()), Maxspc);
    double worst = 0.0;
    for (int i = 0; i < Maxspc; i++) {
        EXPECT_EQ(ref.names[i], std::string(Namestr[i])) << i;
        for (int j = 0; j < Maxspc; j++) {
            const double ours = Distanmat[i][j] / 100.0;
            const double theirs = ref.d[i][j];
            if (theirs == 0.0) {
                EXPECT_EQ(ours, 0.0) << i << " " << j;
                continue;
            }
            const double rel = std::fabs(ours - theirs) / theirs;
            worst = std::max(worst, rel);
            EXPECT_LE(rel, 1e-4) << i << " " << j << " ours " << ours << " reference " << theirs;
        }
    }
    RecordProperty("max_relative_error", std::to_string(worst));
    std::printf("%s: largest relative difference %.2e\n", c.name().c_str(), worst);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceDistances, ::testing::ValuesIn(referencecases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name(); });

TEST_F(Distances, EngineStartBuildsPatternsQuickDistancesAndTheQuartetTree) {
    const auto r = testing_data::readtext(testing_data::fixturefile("alignments/primates.phy"));
    ASSERT_FALSE(r.stopped) << r.output;
    data_optn = 0; nuc_optn = 1; SH_optn = 0; codon_optn = 0;
    HKY_optn = 1; TN_optn = 0; GTR_optn = 0; TSparam = 2.0; YRparam = 1.0;
    rhetmode = 1; numcats = 4; Geta = 0.5; fracinv = 0.0;
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    estimatebasefreqs();
    mlstart();
    EXPECT_EQ(tpmradix, 4);
    ASSERT_GT(Numptrn, 0);
    long total = 0;
    for (int k = 0; k < Numptrn; k++) total += Weight[k];
    EXPECT_EQ(total, Maxsite);
    EXPECT_EQ(bestrate.size(), static_cast<std::size_t>(Numptrn));
    EXPECT_EQ(Rates.size(), 4u);
    EXPECT_EQ(ltprobr.planes(), 4u);
    ASSERT_EQ(Distanmat.rows(), static_cast<std::size_t>(Maxspc));
    // the quick distance of the first pair from its own count of differences
    int ndiff = 0;
    for (int s = 0; s < Maxsite; s++)
        if (Seqchar[0][s] != Seqchar[1][s] && Seqchar[0][s] < 4 && Seqchar[1][s] < 4) ndiff++;
    const double p = static_cast<double>(ndiff) / Maxsite;
    EXPECT_NEAR(Distanmat[0][1], -75.0 * std::log(1.0 - 4.0 * p / 3.0), 1e-9);
    ASSERT_NE(Ctree, nullptr);
    EXPECT_EQ(mlmode, 1);
    EXPECT_EQ(Numspc, 4);
    EXPECT_EQ(Numbrnch, 5);
    EXPECT_EQ(Numibrnch, 1);
    mlfinish();
    EXPECT_EQ(Ctree, nullptr);
    EXPECT_TRUE(Distanmat.empty());
    EXPECT_TRUE(Seqpat.empty());
    EXPECT_TRUE(Weight.empty());
    EXPECT_TRUE(ltprobr.empty());
}

}  // namespace
}  // namespace zandel
