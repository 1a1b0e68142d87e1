// Parameter estimation on a fixed tree against the maximum-likelihood estimates of an independent
// program on the same data, tree and model (tests/fixtures/reference/estimates.tsv and its
// README), and the estimates of data that push the parameters to their bounds.
#include "usertrees/estimation_cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/engine_support.h"
#include "likelihood/parameters.h"
#include "likelihood/tree.h"
#include "model/rates.h"
#include "support/sanitizer_build.h"
#include "util/random.h"
#include "run/settings.h"
#include "report/report_head.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_print.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using testing_engine::ReferenceRow;
using namespace treetest;

class Estimation : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_ = {optim_optn, grate_optim, fracinv_optim, approxp_optn, qcalg_optn, rhetmode, numcats};
    }
    void TearDown() override {
        mlfinish();
        optim_optn = saved_[0];
        grate_optim = saved_[1];
        fracinv_optim = saved_[2];
        approxp_optn = saved_[3];
        qcalg_optn = saved_[4];
        rhetmode = saved_[5];
        numcats = saved_[6];
        EngineTest::TearDown();
    }

    // Nucleotide data under HKY (yr = 1) or TN, the rate model of the row, the engine started and
    // the distances refined as the run does before the estimation.
    void start(const std::string& alignment, const std::string& model, double alpha, int cats, double pinv) {
        readalignment(alignment, 0);
        startnucleotidemodel(model, alpha, cats, pinv);
    }
    // The estimation on the given tree; returns its console output.
    static std::string estimateontree(const std::string& tree) {
        readtreefile(tree);
        testing::internal::CaptureStdout();
        estimateparameterstree();
        return testing::internal::GetCapturedStdout();
    }
    // What is estimated: ts (and yr), alpha, the fraction of invariable sites; exact or approximate.
    static void estimating(int substitution, int gamma, int invariable, bool exact) {
        optim_optn = substitution;
        grate_optim = gamma;
        fracinv_optim = invariable;
        approxp_optn = exact ? 0 : 1;
    }
    // The log-likelihood of Ctree at the estimates, lengths optimised.
    static double optimisedlikelihood() {
        computedistan();
        return usertree_lklhd(0);
    }

private:
    std::vector<int> saved_;
};

struct EstimateCase {
    const char* id;
    const char* alignment;
    const char* model;  // HKY or TN
    bool gamma;         // alpha estimated (4 categories)
    bool invariable;    // fraction of invariable sites estimated
};

class ReferenceEstimates : public Estimation, public ::testing::WithParamInterface<EstimateCase> {};

// ML estimates on the fixed tree, every parameter within 1 % of the reference estimate and the
// log-likelihood within 0.05; the rates of the TN model in the six-rate form of the report.
TEST_P(ReferenceEstimates, ExactEstimatesOnTheTreeMatchTheReference) {
    const EstimateCase& c = GetParam();
    ReferenceRow ref;
    for (const ReferenceRow& r : testing_engine::tablerows("reference/estimates.tsv"))
        if (r["id"] == c.id) ref = r;
    ASSERT_FALSE(ref.field.empty()) << c.id;

    start(c.alignment, c.model, c.gamma ? 1.0 : 0.0, 4, c.invariable ? 0.1 : 0.0);
    const std::string tree = std::string(c.alignment) == "sim12" ? "sim12_true.tre" : std::string(c.alignment) + ".tre";
    optim_optn = 1;
    grate_optim = c.gamma;
    fracinv_optim = c.invariable;
    approxp_optn = 0;
    const std::string console = estimateontree(tree);
    const bool bothgroups = c.gamma || c.invariable;
    EXPECT_EQ(console.rfind(bothgroups ? "Optimizing missing substitution process parameters\n"
                                         "Optimizing missing rate heterogeneity parameters\n"
                                       : "Optimizing missing substitution process parameters\n",
                            0),
              0u)
        << console;

    // The reference's rates relative to the transversions: A-G = 4 ts / (yr + 1), C-T = yr A-G.
    const double ag = ref.number("rate_ag"), ct = ref.number("rate_ct");
    EXPECT_NEAR(GTR_AGrate, ag, 0.01 * ag);
    EXPECT_NEAR(GTR_CTrate, ct, 0.01 * ct);
    const double yr = ct / ag, ts = ag * (yr + 1.0) / 4.0;
    EXPECT_NEAR(TSparam, ts, 0.01 * ts);
    EXPECT_NEAR(YRparam, yr, 0.01 * yr);
    if (c.gamma) {
        const double alpha = (1.0 - Geta) / Geta;
        EXPECT_NEAR(alpha, ref.number("alpha"), 0.01 * ref.number("alpha"));
    }
    if (c.invariable) {
        EXPECT_NEAR(fracinv, ref.number("pinv"), 0.01 * ref.number("pinv"));
    }
    EXPECT_NEAR(optimisedlikelihood(), ref.number("lnl"), 0.05);
    EXPECT_GT(tserr, 0.0);
    EXPECT_LT(tserr, 0.1 * TSparam);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceEstimates,
                         ::testing::Values(EstimateCase{"lungfish_tn_g4", "lungfish", "TN", true, false},
                                           EstimateCase{"sim12_hky_g4", "sim12", "HKY", true, false},
                                           EstimateCase{"sim12_hky_i", "sim12", "HKY", false, true}),
                         [](const ::testing::TestParamInfo<EstimateCase>& info) { return info.param.id; });

// GTR with its five rates (relative to G-T) and alpha estimated on the fixed tree against the
// reference (tests/fixtures/reference/gtr_estimates.tsv and its README): each rate given there
// within 1 %, alpha within 1 %, the log-likelihood within 0.01 of the reference's, or (where the
// reference stopped short of the maximum) not below it by more than 0.01. A row with a fixed
// alpha estimates the rates alone.
class GtrReferenceEstimates : public Estimation, public ::testing::WithParamInterface<const char*> {};

TEST_P(GtrReferenceEstimates, RatesAndAlphaOnTheTreeMatchTheReference) {
    ReferenceRow ref;
    for (const ReferenceRow& r : testing_engine::tablerows("reference/gtr_estimates.tsv"))
        if (r["id"] == GetParam()) ref = r;
    ASSERT_FALSE(ref.field.empty()) << GetParam();
    // The lungfish rows take minutes under the sanitizers; sim12 runs the same code in every build.
    if (testing_support::sanitizerbuild && ref["alignment"] == "lungfish") GTEST_SKIP() << "too slow in a sanitizer build";
    const bool alphaestimated = !ref.has("fixed_alpha");
    start(ref["alignment"], "GTR", alphaestimated ? 1.0 : ref.number("fixed_alpha"), 4, 0.0);
    estimating(0, alphaestimated, 0, true);
    estimategtrrates(true);
    const std::string console = estimateontree(ref["tree"]);
    EXPECT_EQ(console.rfind("Optimizing missing substitution process parameters\n", 0), 0u) << console;

    const double rates[5] = {GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate};
    const char* const columns[5] = {"rate_ac", "rate_ag", "rate_at", "rate_cg", "rate_ct"};
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(columns[k]);
        EXPECT_TRUE(std::isfinite(gtrerr[k]) && gtrerr[k] > 0.0 && gtrerr[k] < 0.5 * rates[k]) << gtrerr[k];
        if (ref.has(columns[k])) {
            EXPECT_NEAR(rates[k], ref.number(columns[k]), 0.01 * ref.number(columns[k]));
        }
    }
    EXPECT_EQ(GTR_GTrate, 1.0);
    if (ref.has("alpha")) {
        EXPECT_NEAR((1.0 - Geta) / Geta, ref.number("alpha"), 0.01 * ref.number("alpha"));
    }
    const double lnl = optimisedlikelihood();
    if (ref["lnl_rule"] == "same") {
        EXPECT_NEAR(lnl, ref.number("lnl"), 0.01);
    } else {
        EXPECT_GT(lnl, ref.number("lnl") - 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GtrReferenceEstimates,
                         ::testing::Values("sim12_gtr_g4", "lungfish_gtr_g4", "lungfish_gtr_fixed_alpha"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The estimation rounds of one group (parameters at fixed lengths, then the lengths) go on until
// a round gains less than 0.001 or no parameter moves by more than a tenth of the tolerance: on
// lungfish under HKY with 8 Gamma categories, where ts, alpha and the tree length approach their
// maximum slowly, the log-likelihood at the estimates is that maximum (the reference's, printed to
// four decimals) to 1.5e-4; rounds that stopped at a gain of 0.01 end 3e-4 below it.
TEST_F(Estimation, RoundsEndAtTheMaximumOfSlowlyConvergingParameters) {
    ReferenceRow ref;
    for (const ReferenceRow& r : testing_engine::tablerows("reference/estimates.tsv"))
        if (r["id"] == "lungfish_hky_g8") ref = r;
    ASSERT_FALSE(ref.field.empty());
    // From the program's starting values: ts 2, alpha 19.
    start("lungfish", "HKY", 19.0, 8, 0.0);
    estimating(1, 1, 0, true);
    estimateontree("lungfish.tre");
    EXPECT_NEAR(TSparam, ref.number("rate_ag") / 2.0, 0.001 * ref.number("rate_ag") / 2.0);
    EXPECT_NEAR((1.0 - Geta) / Geta, ref.number("alpha"), 0.001 * ref.number("alpha"));
    const double lnl = optimisedlikelihood();
    EXPECT_GT(lnl, ref.number("lnl") - 1.5e-4) << std::setprecision(12) << lnl;
    EXPECT_LT(lnl, ref.number("lnl") + 1.5e-4);
}

// A standard error is that of the log-likelihood with the branch lengths optimised at every
// value of the parameter (the estimation itself works at fixed lengths): one standard error away
// from the estimate the maximised log-likelihood is half a unit lower, as for a parabola of that
// curvature. The curvature at fixed lengths gives smaller errors (here a drop of 0.42 for ts).
// The same on the user tree and on the neighbor-joining tree of the estimation without one. The
// parabola is taken through points one such smaller error apart, close to the final one: the
// drop is 0.5 to 1e-4 here, while points twice as far apart miss it by 0.0015 to 0.004.
TEST_F(Estimation, StandardErrorsAreThoseWithTheLengthsOptimised) {
    for (bool usertree : {true, false}) {
        SCOPED_TRACE(usertree ? "user tree" : "neighbor-joining tree");
        start("lungfish", "TN", 1.0, 4, 0.0);
        optim_optn = 1;
        grate_optim = 1;
        fracinv_optim = 0;
        approxp_optn = 0;
        qcalg_optn = 0;
        if (usertree) {
            estimateontree("lungfish.tre");
        } else {
            testing::internal::CaptureStdout();
            estimateparametersnotree(0);
            testing::internal::GetCapturedStdout();
        }
        struct Estimate {
            const char* name;
            double& value;
            double error;
            double (Treetrials::*objective)(double);
        };
        const Estimate estimates[] = {{"ts", TSparam, tserr, &Treetrials::opttst},
                                      {"yr", YRparam, yrerr, &Treetrials::optyrt},
                                      {"eta", Geta, geerr, &Treetrials::optge}};
        Treetrials trials;
        for (const Estimate& e : estimates) {
            SCOPED_TRACE(e.name);
            const auto f = [&](double x) { return (trials.*e.objective)(x); };
            const double x = e.value;
            const double atestimate = f(x);
            const double drop = 0.5 * (f(x - e.error) + f(x + e.error)) - atestimate;
            EXPECT_NEAR(drop, 0.5, 0.001) << "estimate " << x << " S.E. " << e.error;
            f(x);
        }
        mlfinish();
    }
}

// What a writer writes to a stream, as text.
template <typename Writer>
std::string written(Writer write) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    write(out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

// The splits of a tree in Newick text.
std::set<std::string> splitsof(const std::string& tree, const std::vector<std::string>& names) {
    std::set<std::string> splits;
    for (const auto& [split, value] : treesplits(parsenewick(tree), names)) splits.insert(split);
    return splits;
}

// The rate group of each cycle works on the NJ tree of the distances recomputed under the
// substitution parameters just estimated. Quartet sampling leaves the distances of the sampled
// quartets at the trial values of their last minimisation; the tree of the last rate estimation is
// the NJ tree of all distances under the final estimates, for every seed of the sampling.
TEST_F(Estimation, RateGroupWorksOnTheNJTreeOfTheNewDistances) {
    const std::vector<std::string> names = alignmentnames(fixture("alignments/primates.phy"));
    for (int seed = 1; seed <= 16; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        readalignment("primates", 0);
        startnucleotidemodel("HKY", 1.0, 4, 0.0);
        estimating(1, 1, 0, false);
        qcalg_optn = 1;
        initrandom(seed);
        testing::internal::CaptureStdout();
        estimateparametersnotree(0);
        testing::internal::GetCapturedStdout();
        const std::set<std::string> used = splitsof(written([](FILE* out) { fputphylogeny(out, 0); }), names);
        computedistan();
        const std::string fresh = written([](FILE* out) { njtree(out, 0); });
        EXPECT_EQ(used, splitsof(fresh, names)) << fresh;
        mlfinish();
    }
}

// Alignments of six sequences that push the parameters to their bounds.
std::string alignmenttext(const std::vector<std::string>& seqs) {
    char line[64];
    std::snprintf(line, sizeof line, " %zu %zu\n", seqs.size(), seqs[0].size());
    std::string text = line;
    for (std::size_t i = 0; i < seqs.size(); i++) {
        std::snprintf(line, sizeof line, "s%-9zu", i + 1);
        text += line;
        text += seqs[i];
        text += '\n';
    }
    return text;
}

std::string randomsequence(unsigned& state, int length) {
    std::string s;
    for (int k = 0; k < length; k++) {
        state = state * 1103515245u + 12345u;
        s.push_back("ACGT"[(state >> 16) % 4]);
    }
    return s;
}

struct BoundsCase {
    const char* name;
    std::vector<std::string> sequences;
};

std::vector<BoundsCase> boundscases() {
    unsigned state = 12345;
    const std::string base = randomsequence(state, 120);
    std::vector<BoundsCase> cases;
    cases.push_back({"identical", std::vector<std::string>(6, base)});
    std::vector<std::string> saturated;
    for (int i = 0; i < 6; i++) saturated.push_back(randomsequence(state, 120));
    cases.push_back({"saturated", saturated});
    std::vector<std::string> oneoff(6, base);
    oneoff[3][57] = oneoff[3][57] == 'A' ? 'G' : 'A';
    cases.push_back({"allconstantbutone", oneoff});
    return cases;
}

// Every estimate stays within its bounds and is a number, on the NJ tree and on a user tree, with
// approximate and exact likelihoods.
TEST_F(Estimation, EstimatesStayWithinTheirBounds) {
    for (const BoundsCase& c : boundscases()) {
        for (int exact = 0; exact <= 1; exact++) {
            SCOPED_TRACE(std::string(c.name) + (exact ? " exact" : " approximate"));
            const auto r = testing_data::readtext(alignmenttext(c.sequences));
            ASSERT_FALSE(r.stopped) << r.output;
            codeandcompress(0);
            startnucleotidemodel("HKY", 1.0, 4, 0.1);
            optim_optn = grate_optim = fracinv_optim = 1;
            approxp_optn = !exact;
            testing::internal::CaptureStdout();
            estimateparametersnotree(0);
            testing::internal::GetCapturedStdout();
            for (double v : {TSparam, Geta, fracinv, tserr, geerr, fierr}) EXPECT_TRUE(std::isfinite(v)) << v;
            EXPECT_GE(TSparam, mintsparam);
            EXPECT_LE(TSparam, maxtsparam);
            EXPECT_GE(Geta, mingeta);
            EXPECT_LE(Geta, maxgeta);
            EXPECT_GE(fracinv, 0.0);
            EXPECT_LE(fracinv, std::min(fracconst, maxfracinv));
            EXPECT_TRUE(std::isfinite(optimisedlikelihood()));
            mlfinish();
        }
    }
}

// The sequences of a bounds case with every A-C difference of a column removed: where a column
// holds both A and C, its Cs become Ts, so no tree can explain the data by an A-C change.
std::vector<std::string> withoutacchanges(std::vector<std::string> seqs) {
    for (std::size_t site = 0; site < seqs[0].size(); site++) {
        bool a = false, c = false;
        for (const std::string& s : seqs) {
            a = a || s[site] == 'A';
            c = c || s[site] == 'C';
        }
        if (a && c)
            for (std::string& s : seqs)
                if (s[site] == 'C') s[site] = 'T';
    }
    return seqs;
}

// The SUBSTITUTION PROCESS section of the report as it is now.
std::string substitutionsection() { return written(fprintfsubstitution); }

// GTR rates of data without variable sites, and of data without any A-C change, on the NJ tree
// and on a user tree, exact and approximate: every rate within its bounds and a number, the A-C
// rate at its lower bound, and the report says what happened.
TEST_F(Estimation, GtrRatesStayWithinTheirBoundsAndTheReportSaysWhy) {
    const std::vector<BoundsCase> cases = boundscases();
    const std::vector<std::string> noac = withoutacchanges(cases[1].sequences);
    struct GtrCase {
        const char* name;
        std::vector<std::string> sequences;
        const char* note;
    };
    const GtrCase gtrcases[] = {
        {"no variable sites", cases[0].sequences, "NOTE: The data have no variable sites: the GTR rates could not be estimated"},
        {"no A-C changes", noac, "NOTE: A rate at its lower bound means that the data show (almost) no"}};
    for (const GtrCase& c : gtrcases) {
        for (int exact = 0; exact <= 1; exact++) {
            for (bool usertree : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (exact ? " exact" : " approximate") + (usertree ? " user tree" : " NJ"));
                const auto r = testing_data::readtext(alignmenttext(c.sequences));
                ASSERT_FALSE(r.stopped) << r.output;
                codeandcompress(0);
                startnucleotidemodel("GTR", 1.0, 4, 0.0);
                estimating(0, 1, 0, exact);
                estimategtrrates(true);
                testing::internal::CaptureStdout();
                if (usertree) {
                    readtreetext("((s1,s2),(s3,s4),(s5,s6));");
                    estimateparameterstree();
                } else {
                    estimateparametersnotree(0);
                }
                testing::internal::GetCapturedStdout();
                const double rates[5] = {GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate};
                for (int k = 0; k < 5; k++) {
                    EXPECT_TRUE(std::isfinite(rates[k]) && std::isfinite(gtrerr[k])) << k << " " << rates[k];
                    EXPECT_GE(rates[k], mingtrrate) << k;
                    EXPECT_LE(rates[k], maxgtrrate) << k;
                }
                if (c.sequences == noac) {
                    EXPECT_LT(GTR_ACrate, 2.0 * mingtrrate);
                }
                EXPECT_TRUE(std::isfinite(optimisedlikelihood()));
                EXPECT_NE(substitutionsection().find(c.note), std::string::npos) << substitutionsection();
                mlfinish();
            }
        }
    }
}

// What is estimated decides the messages: with nothing to estimate none, with only the rate
// group (GTR rates are never estimated) a single cycle with one message and one NJ tree.
TEST_F(Estimation, MessagesFollowWhatIsEstimated) {
    readalignment("primates", 0);
    startnucleotidemodel("HKY", 0.0, 1, 0.0);
    optim_optn = 0;
    grate_optim = fracinv_optim = 0;
    testing::internal::CaptureStdout();
    estimateparametersnotree(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    mlfinish();

    readalignment("primates", 0);
    startnucleotidemodel("HKY", 0.0, 1, 0.2);
    HKY_optn = 0;
    GTR_optn = 1;
    optim_optn = 0;
    fracinv_optim = 1;
    approxp_optn = 0;
    testing::internal::CaptureStdout();
    estimateparametersnotree(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Optimizing missing rate heterogeneity parameters\n");
    EXPECT_EQ(mlmode, treekind::user);  // the NJ tree, read back as a user tree
    EXPECT_GT(fracinv, 0.0);
    EXPECT_LE(fracinv, fracconst);
}

// Quartet sampling: with four sequences the single quartet is sampled once, its estimate has no
// standard error and keeps all its decimals; with five the mean of several samples is rounded to
// two decimals and has a standard error.
TEST_F(Estimation, QuartetSamplingOfFourAndFiveSequences) {
    const std::string primates = readfile(fixture("alignments/primates.phy"));
    std::istringstream in(primates);
    std::string header, line, four = " 4 895\n";
    std::getline(in, header);
    for (int i = 0; i < 4 && std::getline(in, line); i++) four += line + "\n";
    for (const std::string& text : {four, primates}) {
        const bool five = text == primates;
        SCOPED_TRACE(five ? "five" : "four");
        const auto r = testing_data::readtext(text);
        ASSERT_FALSE(r.stopped) << r.output;
        codeandcompress(0);
        startnucleotidemodel("HKY", 0.0, 1, 0.0);
        optim_optn = 1;
        qcalg_optn = 1;
        approxp_optn = 0;
        initrandom(99);
        testing::internal::CaptureStdout();
        estimateparametersnotree(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Optimizing missing substitution process parameters\n");
        EXPECT_GE(TSparam, mintsparam);
        EXPECT_LE(TSparam, maxtsparam);
        const double hundredths = TSparam * 100.0;
        if (five) {
            EXPECT_GT(tserr, 0.0);
            EXPECT_NEAR(hundredths, std::round(hundredths), 1e-6);
        } else {
            EXPECT_EQ(tserr, 0.0);
            EXPECT_GT(std::fabs(hundredths - std::round(hundredths)), 1e-6);
        }
        mlfinish();
    }
}

// The number of quartets sampled, from the draws they took (chooser draws four per quartet, and
// nothing else in the sampling draws): at least floor(n/2) + 1, at most floor(1.5 n) + 1.
TEST_F(Estimation, QuartetSamplingTakesAtLeastHalfTheSequencesPlusOneQuartets) {
    bool minimumreached = false;
    for (const char* alignment : {"primates", "woodmouse"}) {
        for (int seed : {1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(alignment) + " seed " + std::to_string(seed));
            readalignment(alignment, 0);
            startnucleotidemodel("HKY", 0.0, 1, 0.0);
            optim_optn = 1;
            approxp_optn = 0;
            const int n = Maxspc, most = 3 * n / 2 + 1;
            testing::internal::CaptureStderr();
            initrandom(seed);
            std::vector<double> stream(4 * most + 1);
            for (double& u : stream) u = randomunitintervall();
            initrandom(seed);
            testing::internal::GetCapturedStderr();
            optimseqevolparamsquart();
            const double next = randomunitintervall();
            const auto at = std::find(stream.begin(), stream.end(), next);
            ASSERT_NE(at, stream.end());
            const int draws = static_cast<int>(at - stream.begin());
            ASSERT_EQ(draws % 4, 0);
            const int samples = draws / 4;
            EXPECT_GE(samples, n / 2 + 1);
            EXPECT_LE(samples, most);
            if (samples == n / 2 + 1) minimumreached = true;
            mlfinish();
        }
    }
    // Some of these samplings settle as soon as they may: a smaller minimum would end them sooner.
    EXPECT_TRUE(minimumreached);
}

}  // namespace
}  // namespace zandel
