#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/engine_support.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "run/settings.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_print.h"
#include "usertrees/tree_helpers.h"
#include "util/errors.h"

namespace zandel {
namespace {

using namespace treetest;

class Bipartitions : public ::testing::Test {
protected:
    void TearDown() override {
        releasetreestate();
        outgroup = 0;
    }

    // Reads the tree and returns its bipartition rows as strings.
    std::vector<std::string> rows(const std::string& tree) {
        FILE* f = textfile(tree);
        readusertree(f, 0);
        std::fclose(f);
        cmatrix bip = new_cmatrix(std::max(Maxspc - 3, 1), Maxspc);
        int numsp = -1;
        tree2bipart(bip, numsp);
        std::vector<std::string> out;
        for (int r = 0; r < numsp; r++) out.emplace_back(bip[r], Maxspc);
        return out;
    }
};

TEST_F(Bipartitions, StarTreeGivesNoRows) {
    setnames({"a", "b", "c", "d", "e", "f"});
    EXPECT_TRUE(rows("(a,b,c,d,e,f);").empty());
    setnames({"a", "b", "c"});
    EXPECT_TRUE(rows("((a,b),c);").empty());
}

// One row per internal branch, marking with '.' the side away from the outgroup: compared with
// the splits of an independent parse of the fixture trees, for several outgroups.
TEST_F(Bipartitions, ResolvedTreesGiveOneRowPerInternalBranch) {
    struct Case { const char* tree; const char* alignment; } cases[] = {
        {"woodmouse.tre", "woodmouse.phy"},
        {"laurasiatherian.tre", "laurasiatherian.phy"},
        {"sim12_true.tre", "sim12.phy"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = alignmentnames(fixture(std::string("alignments/") + c.alignment));
        const std::string text = readfile(fixture(std::string("trees/") + c.tree));
        const int n = static_cast<int>(names.size());
        for (int og : {0, n / 2, n - 1}) {
            setnames(names);
            outgroup = og;
            const std::vector<std::string> got = rows(text);
            ASSERT_EQ(static_cast<int>(got.size()), n - 3) << c.tree;

            // The expected rows: every split with at least two sequences on each side, written
            // from the side without the outgroup.
            std::set<std::string> expected;
            for (const auto& [split, edge] : treesplits(parsenewick(text), names)) {
                int ones = 0;
                for (char s : split) ones += s == '1';
                if (ones < 2 || ones > n - 2) continue;
                std::string row;
                const bool flip = split[og] == '1';
                for (char s : split) row.push_back((s == '1') != flip ? '.' : '*');
                expected.insert(row);
            }
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected) << c.tree << " outgroup " << og;
        }
    }
}

TEST_F(Bipartitions, MultifurcatingTreeGivesItsInternalBranches) {
    setnames({"a", "b", "c", "d", "e", "f", "g"});
    outgroup = 3;  // d
    const std::vector<std::string> got = rows("(a,b,(c,d,(e,f,g)));");
    // Branches {c,d,e,f,g}|{a,b} and {e,f,g}|rest; the side away from d.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
              (std::set<std::string>{"..*****", "****..."}));
    EXPECT_EQ(got.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Evaluation of trees against the reference log-likelihoods of independent programs.

using testing_engine::ReferenceRow;

class TreeEvaluation : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_ = {usebranch_optn, compclock, outgroup};
    }
    void TearDown() override {
        mlfinish();
        usebranch_optn = saved_.usebranch;
        compclock = saved_.compclock;
        outgroup = saved_.outgroup;
        ulkl = dvector();
        allsites = dmatrix();
        for (FILE* f : files_) std::fclose(f);
        EngineTest::TearDown();
    }

    // Data, model and rates of a reference row, the engine started as the run does it, and the
    // pairwise distances the least-squares starting lengths come from.
    void setup(const ReferenceRow& row) {
        setupreference(row);
        mlstart();
        computedistan();
    }
    // Everything that is needed for one reference row, found by its id.
    static ReferenceRow row(const std::string& id) {
        for (const ReferenceRow& r : testing_engine::referencerows())
            if (r["id"] == id) return r;
        ADD_FAILURE() << id;
        return {};
    }
    FILE* file(const std::string& text) {
        files_.push_back(textfile(text));
        return files_.back();
    }
    FILE* emptyfile() {
        files_.push_back(std::tmpfile());
        return files_.back();
    }
    // One call of evaluatetree with its console output.
    std::string evaluate(FILE* in, FILE* out, int pmode, int utreenum, int maxutree) {
        int oldlocroot = 0;
        testing::internal::CaptureStdout();
        evaluatetree(in, out, pmode, utreenum, maxutree, oldlocroot);
        return testing::internal::GetCapturedStdout();
    }
    // The sum over the patterns of weight times the site log-likelihood of row r of allsites.
    static double sitesum(int r) {
        double sum = 0.0;
        for (int s = 0; s < Numptrn; s++) sum += Weight[s] * allsites[r][s];
        return sum;
    }
    // The tree file entry "[ lh=%.6f ]tree;\n": the likelihood and the tree text.
    static double entrylikelihood(const std::string& entry, std::string* tree) {
        EXPECT_EQ(entry.substr(0, 6), "[ lh=-") << entry;
        const std::size_t close = entry.find(" ]");
        EXPECT_NE(close, std::string::npos) << entry;
        // exactly six decimals
        EXPECT_EQ(entry.find('.'), close - 7) << entry;
        if (tree) *tree = entry.substr(close + 2);
        return std::strtod(entry.c_str() + 5, nullptr);
    }

private:
    struct Saved { int usebranch, compclock, outgroup; };
    Saved saved_{};
    std::vector<FILE*> files_;
};

class ReferenceTreeEvaluation : public TreeEvaluation, public ::testing::WithParamInterface<ReferenceRow> {};

// A user tree evaluated with its own branch lengths gives the reference likelihood of those
// lengths, and with optimised lengths the reference optimum; the tree file holds the likelihood
// and the tree with the lengths used; the site log-likelihoods add up to the total.
TEST_P(ReferenceTreeEvaluation, UserTreeWithItsOwnAndWithOptimisedLengths) {
    const ReferenceRow& ref = GetParam();
    setup(ref);
    const std::string treetext = readfile(fixture("trees/" + ref["tree"]));
    allsites = new_dmatrix(1, Numptrn);

    usebranch_optn = 1;
    FILE* out = emptyfile();
    const std::string console = evaluate(file(treetext), out, 1, 0, 1);
    EXPECT_EQ(console, "Computing maximum likelihood branch lengths (without clock) for tree # 1\n");
    EXPECT_NEAR(Ctree->lklhd, ref.number("lnl_fixed"), 1e-3);
    EXPECT_NEAR(sitesum(0), Ctree->lklhd, 1e-8 * std::fabs(Ctree->lklhd));
    for (const Node& node : Ctree->nodestore) EXPECT_EQ(node.varlen, 0.0);

    std::string writtentree;
    EXPECT_NEAR(entrylikelihood(filetext(out), &writtentree), Ctree->lklhd, 5e-7);
    std::vector<std::string> names;
    for (int i = 0; i < Maxspc; i++) names.emplace_back(Namestr[i]);
    const auto given = treesplits(parsenewick(treetext), names);
    const auto got = treesplits(parsenewick(writtentree), names);
    ASSERT_EQ(got.size(), given.size());
    for (const auto& [split, edge] : given) {
        ASSERT_TRUE(got.count(split)) << split;
        if (edge.count == 1) {
            EXPECT_NEAR(got.at(split).length, edge.length, 5.1e-6) << split;
        }
    }

    if (!ref.has("lnl_optimised")) return;
    usebranch_optn = 0;
    FILE* out2 = emptyfile();
    evaluate(file(treetext), out2, 1, 0, 1);
    const double expected = ref.number("lnl_optimised");
    const double lnl = Ctree->lklhd;
    EXPECT_LE(lnl, expected + 0.001);
    EXPECT_EQ(Converg, 1);
    EXPECT_NEAR(sitesum(0), lnl, 1e-8 * std::fabs(lnl));
    EXPECT_NEAR(entrylikelihood(filetext(out2), nullptr), lnl, 5e-7);
    // Lengths stop at 0.001 per 100 sites, while the reference lets branches without any change
    // shrink further: what such branches would still gain is bounded by the likelihood with them
    // collapsed to 0. Up to that the optimum lies within 0.01 of the reference.
    bool atbound = false;
    for (int b = 0; b < Numbrnch; b++) {
        Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
        if (lower->length < 0.0011) {
            atbound = true;
            lower->length = lower->kinp->length = 0.0;
        }
    }
    const double gain = atbound ? treelkl(*Ctree, 0) - lnl : 0.0;
    EXPECT_GE(gain, 0.0);
    EXPECT_LT(gain, 0.05);
    EXPECT_GE(lnl, expected - 0.01 - gain);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceTreeEvaluation, ::testing::ValuesIn(testing_engine::referencerows()),
                         [](const ::testing::TestParamInfo<ReferenceRow>& info) { return info.param["id"]; });

// Two user trees in one file: each evaluated in turn, its likelihood in ulkl and its site
// log-likelihoods in its own row of allsites; the tree file holds both entries and reads back
// through the tree reader as the same trees.
TEST_F(TreeEvaluation, SeveralUserTreesFillTheirOwnRows) {
    setup(row("primates_hky"));
    const std::string first = readfile(fixture("trees/primates.tre"));
    const std::string second = "((Human:0.1,Gorilla:0.2):0.05,Chimpanzee:0.3,(Orangutan:0.4,Gibbon:0.5):0.1);";
    ulkl = new_dvector(2);
    allsites = new_dmatrix(2, Numptrn);
    usebranch_optn = 1;
    FILE* in = file(first + "\n" + second + "\n");
    FILE* out = emptyfile();
    EXPECT_EQ(evaluate(in, out, 1, 0, 2), "Computing maximum likelihood branch lengths (without clock) for tree # 1\n");
    EXPECT_EQ(evaluate(in, out, 1, 1, 2), "Computing maximum likelihood branch lengths (without clock) for tree # 2\n");
    EXPECT_NEAR(ulkl[0], row("primates_hky").number("lnl_fixed"), 1e-3);
    EXPECT_NEAR(sitesum(0), ulkl[0], 1e-8 * std::fabs(ulkl[0]));
    EXPECT_NEAR(sitesum(1), ulkl[1], 1e-8 * std::fabs(ulkl[1]));
    EXPECT_EQ(ulkl[1], Ctree->lklhd);
    EXPECT_NE(ulkl[0], ulkl[1]);

    // The second tree alone, as the only user tree, goes to row 0 with the same value.
    const double secondlnl = ulkl[1];
    usebranch_optn = 1;
    allsites = new_dmatrix(1, Numptrn);
    evaluate(file(second), emptyfile(), 1, 0, 1);
    EXPECT_NEAR(Ctree->lklhd, secondlnl, 1e-9);
    EXPECT_NEAR(sitesum(0), secondlnl, 1e-8 * std::fabs(secondlnl));

    // The tree file: two entries, each read back by the tree reader with the same topology.
    const std::string text = filetext(out);
    const std::size_t split = text.find(";\n") + 2;
    ASSERT_LT(split, text.size());
    std::vector<std::string> names;
    for (int i = 0; i < Maxspc; i++) names.emplace_back(Namestr[i]);
    const std::string entries[2] = {text.substr(0, split), text.substr(split)};
    const std::string inputs[2] = {first, second};
    const double likelihoods[2] = {ulkl[0], ulkl[1]};
    FILE* back = file(text);
    for (int t = 0; t < 2; t++) {
        std::string tree;
        EXPECT_NEAR(entrylikelihood(entries[t], &tree), likelihoods[t], 5e-7);
        EXPECT_EQ(tree.substr(tree.size() - 2), ";\n");
        readusertree(back, 1);
        std::set<std::string> fromreader;
        for (int b = 0; b < Numibrnch; b++) {
            std::vector<char> side(Maxspc);
            for (int i = 0; i < Maxspc; i++) side[i] = Ctree->ibrnchp[b]->paths[i] ? 1 : 0;
            fromreader.insert(canonicalsplit(side));
        }
        std::set<std::string> expected;
        for (const auto& [s, edge] : treesplits(parsenewick(inputs[t]), names)) {
            const int ones = static_cast<int>(std::count(s.begin(), s.end(), '1'));
            if (ones >= 2 && ones <= Maxspc - 2) expected.insert(s);
        }
        EXPECT_EQ(fromreader, expected) << t;
    }
}

// The consensus tree always gets optimised lengths, even where user lengths are asked for.
TEST_F(TreeEvaluation, ConsensusTreeIsAlwaysOptimised) {
    const ReferenceRow ref = row("primates_hky");
    setup(ref);
    allsites = new_dmatrix(1, Numptrn);
    usebranch_optn = 1;
    FILE* out = emptyfile();
    EXPECT_EQ(evaluate(file(readfile(fixture("trees/primates.tre"))), out, 0, 0, 1),
              "Computing maximum likelihood branch lengths (without clock)\n");
    EXPECT_NEAR(Ctree->lklhd, ref.number("lnl_optimised"), 0.01);
    EXPECT_LE(Ctree->lklhd, ref.number("lnl_optimised") + 0.001);
    EXPECT_NEAR(sitesum(0), Ctree->lklhd, 1e-8 * std::fabs(Ctree->lklhd));
    EXPECT_NEAR(entrylikelihood(filetext(out), nullptr), Ctree->lklhd, 5e-7);
}

// The standard errors of the branch length table (the third and sixth field of its rows).
std::vector<double> branchtableerrors(const std::string& table) {
    std::vector<double> errors;
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);  // blank
    std::getline(in, line);  // column names
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream fields(line.substr(10));  // after the 10-character name
        double number, length, error;
        while (fields >> number >> length >> error) errors.push_back(error);
    }
    return errors;
}

// A tree with its own branch lengths has no estimated variances: its table shows standard errors
// of 0, also when the same tree was optimised before and its nodes still hold their variances.
TEST_F(TreeEvaluation, OwnBranchLengthsShowNoStandardErrors) {
    setup(row("primates_hky"));
    const std::string tree = readfile(fixture("trees/primates.tre"));
    std::vector<double> errors;
    for (int usebranch : {0, 1}) {
        readusertree(file(tree), usebranch);
        usertree_lklhd(usebranch);
        errors = branchtableerrors(written([&](FILE* f) { resulttree(f, usebranch, 0); }));
        ASSERT_EQ(errors.size(), static_cast<std::size_t>(Numspc + Numibrnch));
        if (usebranch == 0) {
            for (double e : errors) EXPECT_GT(e, 0.0);
        }
    }
    for (double e : errors) EXPECT_EQ(e, 0.0);
}

// GTR rates that leave the purines and the pyrimidines apart make every site that shows both kinds
// impossible: the log-likelihood is not finite and the run stops instead of writing it.
TEST_F(TreeEvaluation, TreeWithoutPositiveLikelihoodStopsTheRun) {
    setup(row("primates_hky"));
    allsites = new_dmatrix(1, Numptrn);
    HKY_optn = 0;
    GTR_optn = 1;
    GTR_ACrate = GTR_ATrate = GTR_CGrate = GTR_GTrate = 0.0;
    GTR_AGrate = GTR_CTrate = 1.0;
    mlstart();
    usebranch_optn = 1;
    throw_on_exit = true;
    FILE* out = emptyfile();
    int status = -1;
    testing::internal::CaptureStdout();
    try {
        int oldlocroot = 0;
        evaluatetree(file(readfile(fixture("trees/primates.tre"))), out, 1, 0, 1, oldlocroot);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    const std::string console = testing::internal::GetCapturedStdout();
    throw_on_exit = false;
    EXPECT_EQ(status, 1);
    EXPECT_NE(console.find("Unable to proceed (the log-likelihood of the tree is not a finite number"), std::string::npos)
        << console;
    EXPECT_EQ(filetext(out), "");  // nothing of the tree was written
    HKY_optn = 1;
    GTR_optn = 0;
    GTR_ACrate = GTR_ATrate = GTR_CGrate = GTR_GTrate = 1.0;
}

// The quick evaluation: the user lengths evaluated once (the reference value), or the
// least-squares lengths, which cannot beat the optimum; both leave the value in Ctree->lklhd.
TEST_F(TreeEvaluation, QuickLikelihoodWithoutOptimisation) {
    const ReferenceRow ref = row("lungfish_tn");
    setup(ref);
    FILE* in = file(readfile(fixture("trees/lungfish.tre")));
    readusertree(in, 1);
    EXPECT_NEAR(usertree_alklhd(1, 0), ref.number("lnl_fixed"), 1e-3);
    EXPECT_EQ(Ctree->lklhd, usertree_alklhd(1, 0));
    const double leastsquares = usertree_alklhd(0, 0);
    EXPECT_EQ(Ctree->lklhd, leastsquares);
    EXPECT_LT(leastsquares, ref.number("lnl_optimised"));
    const double optimised = usertree_lklhd(0);
    EXPECT_GT(optimised, leastsquares);
    EXPECT_NEAR(optimised, ref.number("lnl_optimised"), 0.01);
    EXPECT_EQ(clockmode, 0);
}

// A multifurcating user tree: fewer internal branches, evaluated and written like any other. Its
// likelihood is nearly that of the resolved tree whose extra branch has the least length.
TEST_F(TreeEvaluation, MultifurcatingUserTree) {
    setup(row("primates_hky"));
    allsites = new_dmatrix(1, Numptrn);
    usebranch_optn = 1;
    FILE* out = emptyfile();
    evaluate(file("(Human:0.1,Chimpanzee:0.2,Gorilla:0.3,(Orangutan:0.4,Gibbon:0.5):0.7);"), out, 1, 0, 1);
    EXPECT_EQ(Numibrnch, 1);
    const double multifurcating = Ctree->lklhd;
    evaluate(file("((Human:0.1,Chimpanzee:0.2):0.00001,Gorilla:0.3,(Orangutan:0.4,Gibbon:0.5):0.7);"), out, 1, 0, 1);
    EXPECT_EQ(Numibrnch, 2);
    // 0.00001 per site is the lower bound: the two trees differ by that branch only.
    EXPECT_NEAR(Ctree->lklhd, multifurcating, 0.05);
    EXPECT_NE(Ctree->lklhd, multifurcating);
    const std::string text = filetext(out);
    EXPECT_EQ(text.substr(0, text.find(";\n") + 2).substr(text.find(']') + 1),
              "(Human:0.10000,Chimpanzee:0.20000,Gorilla:0.30000,(Orangutan:0.40000,\nGibbon:0.50000):0.70000);\n");
}

}  // namespace
}  // namespace zandel
