// The split store, the majority-rule consensus with its extension and support values, the
// quartet support of a split, and the consensus tree string and drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "puzzling/consensus.h"
#include "puzzling/consensus_output.h"
#include "puzzling/puzzling_helpers.h"
#include "report/options.h"
#include "report/report_results.h"
#include "usertrees/newick.h"
#include "usertrees/tree_helpers.h"
#include "util/errors.h"

namespace zandel {
namespace {

using namespace psteptest;
using treetest::written;

// Adds count trees that hold the split whose side without the outgroup is given as a string of
// the taxa's letters positions ('.' side), e.g. "..***" for {0,1}.
void addsplit(const std::string& row, int count) {
    cmatrix bip = new_cmatrix(1, row.size());
    for (std::size_t t = 0; t < row.size(); t++) bip[0][t] = row[t];
    for (int k = 0; k < count; k++) makenewsplitentries(bip, 1);
}

TEST(Consensus, MajorityNeedsMoreThanHalfOfTheTrees) {
    struct Case {
        uli freq;
        int included;
        int support;
    };
    for (const Case c : {Case{501, 1, 50}, Case{500, 0, 0}, Case{999, 1, 100}, Case{994, 1, 99}, Case{995, 1, 100}}) {
        settaxa(numberednames(6));
        initconsensus();
        addsplit("..****", static_cast<int>(c.freq));
        makeconsensus(1000, 0, 0, 5);
        EXPECT_EQ(consincluded, c.included) << c.freq;
        EXPECT_EQ(consfifty, c.included) << c.freq;
        if (c.included) {
            EXPECT_EQ(consconfid[0], c.support) << c.freq;
        }
    }
}

TEST(Consensus, SupportIsRoundedHalfUp) {
    EXPECT_EQ(splitsupport(999, 1000), 100);
    EXPECT_EQ(splitsupport(994, 1000), 99);
    EXPECT_EQ(splitsupport(995, 1000), 100);
    EXPECT_EQ(splitsupport(501, 1000), 50);
    EXPECT_EQ(splitsupport(1, 8), 13);  // 12.5
}

// Splits of 6 taxa (outgroup 5): {0,1} in 6 of 10 trees, {3,4} and the conflicting {1,2} in 3
// each, or the conflicting one in 2.
TEST(Consensus, RelativeMajorityStopsAtTheFirstConflictAndBacksOffTies) {
    struct Case {
        int conflictingfreq;
        int relmajority;
        int included, congruent;
    };
    for (const Case c : {Case{3, 1, 1, 1}, Case{2, 1, 2, 2}, Case{2, 0, 1, 2}, Case{3, 0, 1, 1}}) {
        settaxa(numberednames(6));
        initconsensus();
        addsplit("..****", 6);
        addsplit("***..*", 3);
        addsplit("*..***", c.conflictingfreq);
        makeconsensus(10, 0, c.relmajority, 5);
        EXPECT_EQ(consfifty, 1) << c.conflictingfreq << c.relmajority;
        EXPECT_EQ(conscongruent, c.congruent) << c.conflictingfreq << c.relmajority;
        EXPECT_EQ(consincluded, c.included) << c.conflictingfreq << c.relmajority;
    }
}

// Six taxa (outgroup 5) hold three internal splits at most: {0,1}, {3,4} and {0,1,2} fill the
// tree, so the next split {1,2} stays outside; an accepted split of its frequency is backed off.
TEST(Consensus, ExtensionStopsWhenTheTreeIsFullyResolved) {
    struct Case {
        int lastfreq;  // frequency of {0,1,2}; {1,2} is found in 2 trees
        int congruent;
    };
    for (const Case c : {Case{3, 3}, Case{2, 2}}) {
        settaxa(numberednames(6));
        initconsensus();
        addsplit("..****", 5);
        addsplit("***..*", 4);
        addsplit("...***", c.lastfreq);
        addsplit("*..***", 2);
        makeconsensus(10, 0, 1, 5);
        EXPECT_EQ(conscongruent, c.congruent) << c.lastfreq;
        EXPECT_EQ(consincluded, c.congruent) << c.lastfreq;
    }
}

// Six taxa are completely resolved by three splits; with one of them missing the report says not.
TEST(Consensus, ReportSaysWhetherTheTreeIsCompletelyResolved) {
    struct Case {
        int mode;
        bool third;
        const char* line;
    } cases[] = {
        {treesearch::puzzling, true, "\nThis quartet puzzling tree is completely resolved.\n"},
        {treesearch::puzzling, false, "\nThis quartet puzzling tree is not completely resolved!\n"},
        {treesearch::consensus, true, "\nThis consensus tree is completely resolved.\n"},
        {treesearch::consensus, false, "\nThis consensus tree is not completely resolved!\n"},
    };
    const int savedmode = zandelmode;
    for (const Case& c : cases) {
        zandelmode = c.mode;
        settaxa(numberednames(6));
        initconsensus();
        addsplit("..****", 10);
        addsplit("***..*", 10);
        if (c.third) addsplit("...***", 10);
        makeconsensus(10, 0, 0, 5);
        ASSERT_EQ(consincluded, c.third ? 3 : 2);
        EXPECT_NE(written([](FILE* f) { fprintfconsensus(f); }).find(c.line), std::string::npos) << c.line;
    }
    zandelmode = savedmode;
}

TEST(Consensus, NestedSplitsAsTreeStringAndDrawing) {
    // Taxa o (outgroup), a .. f; splits {c,d,e} 100 %, {d,e} 95 %, {a,b} 87 %.
    settaxa({"o", "a", "b", "c", "d", "e", "f"});
    initconsensus();
    addsplit("*..****", 87);
    addsplit("***...*", 100);
    addsplit("****..*", 95);
    makeconsensus(100, 0, 0, 0);
    ASSERT_EQ(consincluded, 3);
    EXPECT_EQ(written([](FILE* f) { writeconsensustree(f, 0, qsupportarr); }),
              "(o,((d,e)95,c)100,(a,b)87,f);\n");
    EXPECT_EQ(written([](FILE* f) { plotconsensustree(f); }),
              "         :---d         \n"
              "     :-95:             \n"
              " :100:   :---e         \n"
              " :   :                 \n"
              " :   :-------c         \n"
              " :                     \n"
              " :       :---a         \n"
              " :-----87:             \n"
              " :       :---b         \n"
              " :                     \n"
              " :-----------f         \n"
              " :                     \n"
              " :-----------o         \n");
}

TEST(Consensus, WithoutSplitsTheTreeIsAStar) {
    settaxa({"x", "y", "z", "w", "v"});
    initconsensus();
    addsplit("..***", 3);
    makeconsensus(10, 0, 0, 2);
    EXPECT_EQ(consincluded, 0);
    EXPECT_EQ(written([](FILE* f) { writeconsensustree(f, 0, qsupportarr); }), "(z,x,y,w,v);\n");
    EXPECT_EQ(written([](FILE* f) { plotconsensustree(f); }),
              " :---x         \n"
              " :             \n"
              " :---y         \n"
              " :             \n"
              " :---w         \n"
              " :             \n"
              " :---v         \n"
              " :             \n"
              " :---z         \n");
}

TEST(Consensus, DrawingShowsEverySplitWithItsSupportAndTheOutgroupAtTheBottom) {
    settaxa({"o", "a", "b", "c", "d", "e", "f"});
    initconsensus();
    addsplit("*..****", 7);
    addsplit("***...*", 100);
    addsplit("****..*", 95);
    makeconsensus(100, 0, 1, 0);  // {a,b} in 7 % only: relative majority
    ASSERT_EQ(consincluded, 3);
    const std::string picture = written([](FILE* f) { plotconsensustree(f); });
    const std::string bottom = picture.substr(picture.rfind('\n', picture.size() - 2) + 1);
    EXPECT_EQ(bottom.substr(bottom.size() - 11), "o         \n");
    EXPECT_NE(picture.find("100"), std::string::npos) << picture;
    EXPECT_NE(picture.find("-95"), std::string::npos) << picture;
    EXPECT_NE(picture.find("--7"), std::string::npos) << picture;
    EXPECT_EQ(written([](FILE* f) { writeconsensustree(f, 0, qsupportarr); }),
              "(o,((d,e)95,c)100,(a,b)7,f);\n");
}

// The running column starts at 1 and counts "(o," as 3; before an item beyond column 60 the line
// is broken and the column starts again at 2. Four names of 10 and two of 5 or 6 letters with
// their commas bring the column to exactly 60 (no break) or 61 before the seventh name.
TEST(Consensus, TreeStringBreaksLinesBetweenItemsAfterColumnSixty) {
    struct Case {
        const char* fifth;
        const char* expected;
    } cases[] = {
        {"leafe", "(o,leafname0a,leafname0b,leafname0c,leafname0d,leafe,leaff,leafname0g,\n"
                  "leafname0h,leafname0i,leafname0j,leafname0k,leafname0l);\n"},
        {"leafee", "(o,leafname0a,leafname0b,leafname0c,leafname0d,leafee,leaff,\n"
                   "leafname0g,leafname0h,leafname0i,leafname0j,leafname0k,leafname0l);\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = {"o"};
        for (char l = 'a'; l <= 'l'; l++) names.push_back(std::string("leafname0") + l);
        names[5] = c.fifth;
        names[6] = "leaff";
        settaxa(names);
        initconsensus();
        makeconsensus(10, 0, 0, 0);
        EXPECT_EQ(written([](FILE* f) { writeconsensustree(f, 0, qsupportarr); }), c.expected) << c.fifth;
    }
}

// Support labels read back through the tree reader: on their own vertices, once each.
TEST(Consensus, TreeStringReadsBackWithItsLabels) {
    const int n = 40;
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        std::string name = "taxon";
        name += std::to_string(1000 + i);
        names.push_back(name);
    }
    settaxa(names);
    const std::vector<Side> truth = randomtreesplits(n, 77);
    initconsensus();
    std::map<Side, int> support;
    for (std::size_t k = 0; k < truth.size(); k++) {
        std::string row(n, '*');
        const Side side = awayfrom(truth[k], 0, n);
        for (int t : side) row[t] = '.';
        const int freq = 51 + static_cast<int>(k);
        addsplit(row, freq);
        support[side] = freq;
    }
    makeconsensus(100, 0, 0, 0);
    ASSERT_EQ(consincluded, n - 3);
    const std::string text = written([](FILE* f) { writeconsensustree(f, 0, qsupportarr); });
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 5) << text;  // broken into lines
    usedtaxa = new_ivector(n);
    FILE* f = treetest::textfile(text);
    readusertree(f, 0);
    std::fclose(f);
    ASSERT_EQ(Numibrnch, n - 3);
    std::map<Side, std::string> readlabels;
    for (int k = 0; k < Numibrnch; k++) {
        const Node* lower = Ctree->ibrnchp[k];
        Side side;
        for (int t = 0; t < n; t++)
            if (lower->paths[t]) side.insert(t);
        readlabels[awayfrom(side, 0, n)] = lower->label;
    }
    std::map<Side, std::string> expected;
    for (const auto& [side, freq] : support) expected[side] = std::to_string(freq);
    EXPECT_EQ(readlabels, expected);
    treetest::releasetreestate();
}

TEST(QuartetSupport, CountsTheQuartetsAcrossTheSplit) {
    settaxa(numberednames(5));
    quartetinfo = callocquartets(5);
    // Split {0,1} | {2,3,4} (outgroup 4): quartets (0,1,2,3), (0,1,2,4), (0,1,3,4), all ab|cd.
    writequartet(0, 1, 2, 3, 1);  // for
    writequartet(0, 1, 2, 4, 2);  // against
    writequartet(0, 1, 3, 4, 6);  // two topologies, neither the split's
    cmatrix rows = new_cmatrix(1, 6);
    std::string row = "11000";
    for (int t = 0; t < 5; t++) rows[0][t] = row[t];
    qsupport q;
    quartsupport(0, rows, q);
    EXPECT_EQ(q.qsum, 3u);
    EXPECT_EQ(q.fullres_pro, 1u);
    EXPECT_EQ(q.fullres_con, 1u);
    EXPECT_EQ(q.partres_pro, 0u);
    EXPECT_EQ(q.partres_con, 1u);
    // Split {0,2} | {1,3,4}: (0,1,2,3) ac|bd = 2, code 1 against; (0,1,2,4) code 2 for;
    // (0,2,3,4) ab|cd, code 0 missing.
    row = "10100";
    for (int t = 0; t < 5; t++) rows[0][t] = row[t];
    quartsupport(0, rows, q);
    EXPECT_EQ(q.qsum, 3u);
    EXPECT_EQ(q.fullres_pro, 1u);
    EXPECT_EQ(q.fullres_con, 1u);
    EXPECT_EQ(q.missing, 1u);
}

TEST(QuartetSupport, SideOfOneTaxonHalts) {
    settaxa(numberednames(5));
    quartetinfo = callocquartets(5);
    cmatrix rows = new_cmatrix(1, 6);
    for (int t = 0; t < 5; t++) rows[0][t] = t == 2 ? '0' : '1';
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int status = 0;
    qsupport q;
    try {
        quartsupport(0, rows, q);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    throw_on_exit = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nHALT: PLEASE REPORT ERROR HS1 TO DEVELOPERS\n\n\n");
    EXPECT_EQ(status, 1);
}

TEST(SplitOutput, DotsForTheSideWithoutTheOutgroupAndABlankEveryTenTaxa) {
    settaxa(numberednames(23));
    initconsensus();
    std::string row(23, '*');
    row[0] = row[10] = row[22] = '.';
    addsplit(row, 1);
    EXPECT_EQ(written([](FILE* f) { fprintfsplit(f, 0, 23); }), ".********* .********* **.");
}

}  // namespace
}  // namespace zandel
