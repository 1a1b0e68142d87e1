#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "usertrees/tree_helpers.h"
#include "usertrees/tree_print.h"

namespace zandel {
namespace {

using namespace treetest;

class TreePrint : public ::testing::Test {
protected:
    void TearDown() override {
        releasetreestate();
    }
};

std::string dashes(int n, char c = '-') { return std::string(n, c); }

// ---- Unrooted Newick ----

struct FixtureTree {
    const char* tree;
    const char* alignment;
};

class NewickRoundTrip : public TreePrint, public ::testing::WithParamInterface<FixtureTree> {};

// The fixture trees written back after reading: the same splits with the same lengths (to the
// five printed decimals), line breaks only next to brackets and commas.
TEST_P(NewickRoundTrip, WritesTheTreeItRead) {
    const std::vector<std::string> names = alignmentnames(fixture(std::string("alignments/") + GetParam().alignment));
    setnames(names);
    const std::string original = readfile(fixture(std::string("trees/") + GetParam().tree));
    readwithlengths(original);
    const std::string out = written([](FILE* f) { fputphylogeny(f, 0); });

    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), ";\n");
    for (std::size_t i = 0; i + 1 < out.size(); i++) {
        if (out[i] != '\n') continue;
        ASSERT_GT(i, 0u);
        EXPECT_NE(std::string(",()").find(out[i - 1]), std::string::npos) << "break after '" << out[i - 1] << "'";
    }

    const auto expected = treesplits(parsenewick(original), names);
    const auto got = treesplits(parsenewick(out), names);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [split, edge] : expected) {
        const auto at = got.find(split);
        ASSERT_NE(at, got.end()) << split;
        EXPECT_EQ(at->second.count, 1) << split;
        // The two halves of a rooted tree's basal branch become one branch of the unrooted tree;
        // its length is checked by the reader's tests.
        if (edge.count == 1) {
            EXPECT_NEAR(at->second.length, edge.length, 5.1e-6) << split;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NewickRoundTrip,
                         ::testing::Values(FixtureTree{"primates.tre", "primates.phy"},
                                           FixtureTree{"woodmouse.tre", "woodmouse.phy"},
                                           FixtureTree{"lungfish.tre", "lungfish.phy"},
                                           FixtureTree{"laurasiatherian.tre", "laurasiatherian.phy"},
                                           FixtureTree{"chloroplast.tre", "chloroplast.phy"},
                                           FixtureTree{"yeast.tre", "yeast.phy"},
                                           FixtureTree{"sim12_true.tre", "sim12.phy"}),
                         [](const ::testing::TestParamInfo<FixtureTree>& info) {
                             const std::string tree = info.param.tree;
                             return tree.substr(0, tree.find('.'));
                         });

// Line breaks where the column count passes 60 (every ":%.5f" counting 7): before a name, before
// an opening bracket and after a closing bracket; labels behind their bracket and at the end.
TEST_F(TreePrint, NewickLineBreaksFollowTheColumnCount) {
    const std::vector<std::string> names = {"Aaaaaaaaaa", "Bbbbbbbbbb", "Cccccccccc", "Dddddddddd",
                                            "Eeeeeeeeee", "Ffffffffff", "Gggggggggg"};
    struct Case {
        int taxa;
        std::string tree, expected;
    } cases[] = {
        {3, "(Aaaaaaaaaa:0.1,Bbbbbbbbbb:0.2,Cccccccccc:0.3);",
         "(Aaaaaaaaaa:0.10000,Bbbbbbbbbb:0.20000,Cccccccccc:0.30000);\n"},
        {5, "(Aaaaaaaaaa:0.1,Bbbbbbbbbb:0.2,(Cccccccccc:0.3,Dddddddddd:0.4)lab:0.05,Eeeeeeeeee:0.6)root;",
         "(Aaaaaaaaaa:0.10000,Bbbbbbbbbb:0.20000,(Cccccccccc:0.30000,Dddddddddd:0.40000)\n"
         "lab:0.05000,Eeeeeeeeee:0.60000)root;\n"},
        {7, "(Aaaaaaaaaa:0.1,Bbbbbbbbbb:0.2,Cccccccccc:0.3,Dddddddddd:0.4,Eeeeeeeeee:0.5,"
            "(Ffffffffff:0.6,Gggggggggg:0.7)lab:0.05)root;",
         "(Aaaaaaaaaa:0.10000,Bbbbbbbbbb:0.20000,Cccccccccc:0.30000,Dddddddddd:0.40000,\n"
         "Eeeeeeeeee:0.50000,(Ffffffffff:0.60000,Gggggggggg:0.70000)lab:0.05000)root;\n"},
        {6, "(Aaaaaaaaaa:0.1,Bbbbbbbbbb:0.2,Cccccccccc:0.3,Dddddddddd:0.4,(Eeeeeeeeee:0.5,Ffffffffff:0.6));",
         "(Aaaaaaaaaa:0.10000,Bbbbbbbbbb:0.20000,Cccccccccc:0.30000,Dddddddddd:0.40000,\n"
         "(Eeeeeeeeee:0.50000,Ffffffffff:0.60000):0.00001);\n"},
    };
    for (const Case& c : cases) {
        setnames(std::vector<std::string>(names.begin(), names.begin() + c.taxa));
        testing::internal::CaptureStderr();  // the unset length warns
        readwithlengths(c.tree);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }), c.expected) << c.tree;
    }
}

// One-letter names move the count in steps of 9 (name, length, comma), so the lines break near
// column 60 at other places than with long names: a count of exactly 60 still writes on, 61 breaks,
// before a name (the count restarts at 2) and before an opening bracket (it restarts at 1).
TEST_F(TreePrint, NewickLineBreaksWithOneLetterNames) {
    std::vector<std::string> names;
    for (char c = 'a'; c <= 't'; c++) names.push_back(std::string(1, c));
    const std::string tail = "h:0.1,i:0.1,j:0.1,k:0.1,l:0.1,m:0.1,n:0.1,o:0.1,p:0.1,q:0.1,r:0.1,s:0.1,t:0.1);";
    struct Case { std::string tree, expected; } cases[] = {
        {"(a:0.1,b:0.1,c:0.1,(d:0.1,e:0.1)lab12:0.2,f:0.1,g:0.1," + tail,
         "(a:0.10000,b:0.10000,c:0.10000,(d:0.10000,e:0.10000)lab12:0.20000,f:0.10000,\n"
         "g:0.10000,h:0.10000,i:0.10000,j:0.10000,k:0.10000,l:0.10000,m:0.10000,\n"
         "n:0.10000,o:0.10000,p:0.10000,q:0.10000,r:0.10000,s:0.10000,t:0.10000);\n"},
        {"(a:0.1,b:0.1,c:0.1,(d:0.1,e:0.1)lab123:0.2,f:0.1,g:0.1," + tail,
         "(a:0.10000,b:0.10000,c:0.10000,(d:0.10000,e:0.10000)lab123:0.20000,\n"
         "f:0.10000,g:0.10000,h:0.10000,i:0.10000,j:0.10000,k:0.10000,l:0.10000,\n"
         "m:0.10000,n:0.10000,o:0.10000,p:0.10000,q:0.10000,r:0.10000,s:0.10000,\n"
         "t:0.10000);\n"},
        {"(a:0.1,b:0.1,c:0.1,(d:0.1,e:0.1)lab12:0.2,(f:0.1,g:0.1):0.3," + tail,
         "(a:0.10000,b:0.10000,c:0.10000,(d:0.10000,e:0.10000)lab12:0.20000,(\n"
         "f:0.10000,g:0.10000):0.30000,h:0.10000,i:0.10000,j:0.10000,k:0.10000,\n"
         "l:0.10000,m:0.10000,n:0.10000,o:0.10000,p:0.10000,q:0.10000,r:0.10000,\n"
         "s:0.10000,t:0.10000);\n"},
        {"(a:0.1,b:0.1,c:0.1,(d:0.1,e:0.1)lab123:0.2,(f:0.1,g:0.1):0.3," + tail,
         "(a:0.10000,b:0.10000,c:0.10000,(d:0.10000,e:0.10000)lab123:0.20000,\n"
         "(f:0.10000,g:0.10000):0.30000,h:0.10000,i:0.10000,j:0.10000,k:0.10000,\n"
         "l:0.10000,m:0.10000,n:0.10000,o:0.10000,p:0.10000,q:0.10000,r:0.10000,\n"
         "s:0.10000,t:0.10000);\n"},
    };
    setnames(names);
    for (const Case& c : cases) {
        readwithlengths(c.tree);
        EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }), c.expected) << c.tree;
    }
}

TEST_F(TreePrint, NewickWithClockUsesTheClockLengths) {
    setnames({"a", "b", "c", "d"});
    readwithlengths("(a:0.1,b:0.2,(c:0.3,d:0.4):0.05);");
    for (Node& node : Ctree->nodestore) node.lengthc = 2 * node.length;
    EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 1); }),
              "(a:0.20000,b:0.40000,(c:0.60000,d:0.80000):0.10000);\n");
    EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }),
              "(a:0.10000,b:0.20000,(c:0.30000,d:0.40000):0.05000);\n");
}

// ---- Rooted Newick ----

// The marks the clock fit leaves in the tree with the root on branch p - p->kinp: on every inner
// vertex a positive height on the node facing the root and -1 on its other nodes, 0 on leaves.
void markheights(Node* face, double height) {
    if (face->isop == nullptr) return;
    face->height = height;
    for (Node* r = face->isop; r != face; r = r->isop) {
        r->height = -1.0;
        markheights(r->kinp, height / 2);
    }
}

Node* branchnode(int e) { return e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc]; }

// A vertex label stays with the subtree below its branch, also when that subtree is read last.
TEST_F(TreePrint, RootedNewickOnAnInternalBranch) {
    setnames({"a", "b", "c", "d"});
    struct Case { const char* tree; const char* expected; } cases[] = {
        {"(a:0.1,b:0.2,(c:0.3,d:0.4):0.05);", "((c:0.90000,d:1.20000):0.10000,(a:0.30000,b:0.60000):0.20000);\n"},
        {"(a:0.1,b:0.2,(c:0.3,d:0.4)lab:0.05);", "((c:0.90000,d:1.20000)lab:0.10000,(a:0.30000,b:0.60000):0.20000);\n"},
    };
    for (const Case& c : cases) {
        readwithlengths(c.tree);
        for (Node& node : Ctree->nodestore) {
            node.lengthc = 3 * node.length;
            node.height = 0.0;
        }
        Node* p = branchnode(4);
        markheights(p, 40.0);
        markheights(p->kinp, 30.0);
        EXPECT_EQ(written([](FILE* f) { fputrooted(f, 4, 50.0); }), c.expected) << c.tree;
    }
}

// A vertex label belongs to the subtree below its branch: written once, behind that subtree's
// bracket, and never again as the root's label when the labelled subtree is read last.
TEST_F(TreePrint, VertexLabelsAreWrittenOnce) {
    setnames({"a", "b", "c", "d", "e"});
    readwithlengths("(a:0.1,b:0.2,(c:0.3,(d:0.4,e:0.5)lab:0.05)lab2:0.06);");
    EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }),
              "(a:0.10000,b:0.20000,(c:0.30000,(d:0.40000,e:0.50000)lab:0.05000)lab2:0.06000);\n");
    readwithlengths("(a:0.1,b:0.2,(c:0.3,(d:0.4,e:0.5)lab:0.05)lab2:0.06)top;");
    EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }),
              "(a:0.10000,b:0.20000,(c:0.30000,(d:0.40000,e:0.50000)lab:0.05000)lab2:0.06000)top;\n");
}

TEST_F(TreePrint, RootedNewickOnALeafBreaksLinesAfterSixtyColumns) {
    setnames({"Aaaaaaaaaa", "Bbbbbbbbbb", "Cccccccccc", "Dddddddddd", "Eeeeeeeeee"});
    readwithlengths("(Aaaaaaaaaa:0.1,Bbbbbbbbbb:0.2,(Cccccccccc:0.3,Dddddddddd:0.4)lab:0.05,Eeeeeeeeee:0.6);");
    for (Node& node : Ctree->nodestore) {
        node.lengthc = node.length;
        node.height = 0.0;
    }
    Node* p = branchnode(0);
    markheights(p->kinp, 20.0);
    // Count: "(" 2, name 12, ":%.5f," 19, then "(" 20, B 37, "," 38, "(" 39, C 56, "," 57, D 74,
    // ")" 75 breaks, label 4, length 10, "," 11, E 28, ")" 29.
    EXPECT_EQ(written([](FILE* f) { fputrooted(f, 0, 25.0); }),
              "(Aaaaaaaaaa:0.25000,(Bbbbbbbbbb:0.20000,(Cccccccccc:0.30000,Dddddddddd:0.40000)\n"
              "lab:0.05000,Eeeeeeeeee:0.60000):0.05000);\n");
}

// Both writers at the column limit: a count of exactly 60 writes on, 61 breaks; the first name's
// length moves the count. Unrooted, after a closing bracket: "(" 1, the first name with its
// length 8 + k, "," 12 + k, b 20 + k, "," and four "(" 25 + k, c, "," d 42 + k, ")" 43 + k, its
// length and "," 51 + k, e 59 + k, ")" 60 + k. Rooted on the first leaf, after a comma: "(" 2,
// the name 2 + k, ":%.5f," 9 + k, then "(" and a leaf with its comma 9 each, up to f's comma at
// 59 + k.
TEST_F(TreePrint, NewickLineBreaksAtTheColumnLimit) {
    struct Case {
        bool rooted;
        std::string first, tree, expected;
    } cases[] = {
        {false, "aaa", "(aaa:0.1,b:0.1,((((c:0.1,d:0.1):0.1,e:0.1):0.1,f:0.1):0.1,(g:0.1,h:0.1):0.1):0.1);",
         "(aaa:0.10000,b:0.10000,((((c:0.10000,d:0.10000):0.10000,e:0.10000):0.10000,\n"
         "f:0.10000):0.10000,(g:0.10000,h:0.10000):0.10000):0.10000);\n"},
        {false, "aaaa", "(aaaa:0.1,b:0.1,((((c:0.1,d:0.1):0.1,e:0.1):0.1,f:0.1):0.1,(g:0.1,h:0.1):0.1):0.1);",
         "(aaaa:0.10000,b:0.10000,((((c:0.10000,d:0.10000):0.10000,e:0.10000)\n"
         ":0.10000,f:0.10000):0.10000,(g:0.10000,h:0.10000):0.10000):0.10000);\n"},
        {true, "a", "(a:0.1,b:0.1,(c:0.1,(d:0.1,(e:0.1,(f:0.1,(g:0.1,h:0.1):0.1):0.1):0.1):0.1):0.1);",
         "(a:0.25000,(b:0.10000,(c:0.10000,(d:0.10000,(e:0.10000,(f:0.10000,(g:0.10000,\n"
         "h:0.10000):0.10000):0.10000):0.10000):0.10000):0.10000):0.05000);\n"},
        {true, "aa", "(aa:0.1,b:0.1,(c:0.1,(d:0.1,(e:0.1,(f:0.1,(g:0.1,h:0.1):0.1):0.1):0.1):0.1):0.1);",
         "(aa:0.25000,(b:0.10000,(c:0.10000,(d:0.10000,(e:0.10000,(f:0.10000,\n"
         "(g:0.10000,h:0.10000):0.10000):0.10000):0.10000):0.10000):0.10000):0.05000);\n"},
    };
    for (const Case& c : cases) {
        setnames({c.first, "b", "c", "d", "e", "f", "g", "h"});
        readwithlengths(c.tree);
        if (!c.rooted) {
            EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }), c.expected) << c.tree;
            continue;
        }
        for (Node& node : Ctree->nodestore) node.height = 0.0;
        markheights(branchnode(0)->kinp, 20.0);
        EXPECT_EQ(written([](FILE* f) { fputrooted(f, 0, 25.0); }), c.expected) << c.tree;
    }
}

// For every choice of the root branch: the rooted tree has the splits of the unrooted tree, the
// root between the two ends of the chosen branch, every other branch with its clock length and
// the two root branches with the root height minus the height at their lower end.
TEST_F(TreePrint, RootedNewickForEveryRootBranch) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
    setnames(names);
    readwithlengths("(a:0.11,b:0.12,((c:0.13,d:0.14)x:0.15,(e:0.16,(f:0.17,g:0.18):0.19)y:0.21):0.22);");
    const auto unrooted = treesplits(parsenewick(written([](FILE* f) { fputphylogeny(f, 0); })), names);
    ASSERT_EQ(checkedge(Numbrnch - 1), 1);
    for (int e = 0; e < Numbrnch; e++) {
        for (Node& node : Ctree->nodestore) {
            node.lengthc = node.length;
            node.height = 0.0;
        }
        Node* p = branchnode(e);
        markheights(p, 40.0);
        markheights(p->kinp, 32.0);
        const double hroot = 60.0;
        const std::string out = written([&](FILE* f) { fputrooted(f, e, hroot); });
        const ParsedTree rooted = parsenewick(out);
        ASSERT_EQ(rooted.nodes[0].children.size(), 2u) << out;
        const auto splits = treesplits(rooted, names);
        ASSERT_EQ(splits.size(), unrooted.size()) << out;
        std::vector<char> side(names.size(), 0);
        for (int t = 0; t < Numspc; t++) side[t] = p->paths[t] ? 1 : 0;
        const std::string rootsplit = canonicalsplit(side);
        for (const auto& [split, edge] : unrooted) {
            const auto at = splits.find(split);
            ASSERT_NE(at, splits.end()) << out;
            if (split == rootsplit) {
                EXPECT_EQ(at->second.count, 2) << out;
                EXPECT_NEAR(at->second.length, (hroot - p->height + hroot - p->kinp->height) / 100, 1e-9) << out;
            } else {
                EXPECT_EQ(at->second.count, 1) << out;
                EXPECT_NEAR(at->second.length, edge.length, 1e-9) << out;
            }
        }
    }
}

TEST_F(TreePrint, CheckEdgeAcceptsTheBranchesOfTheTree) {
    setnames({"a", "b", "c", "d", "e"});
    readwithlengths("(a,b,c,(d,e));");  // 5 external and 1 internal branch
    struct Case { int e, valid; } cases[] = {{-1, 0}, {0, 1}, {4, 1}, {5, 1}, {6, 0}, {7, 0}};
    for (const Case& c : cases) EXPECT_EQ(checkedge(c.e), c.valid) << c.e;
}

// ---- Branch length table ----

class BranchTable : public TreePrint {
protected:
    void TearDown() override {
        Converg = 0;
        Numit = 0;
        TreePrint::TearDown();
    }
    // (a,b,(c,d)) with lengths 0.1 .. 0.4 and 0.05 per site, standard errors 0.01 .. 0.04 on the
    // external and 0.05 on the internal branch, clock lengths half the lengths.
    void fourtaxa() {
        setnames({"a", "b", "c", "d"});
        readwithlengths("(a:0.1,b:0.2,(c:0.3,d:0.4):0.05);");
        for (int i = 0; i < 4; i++) Ctree->ebrnchp[i]->kinp->varlen = (i + 1) * (i + 1);
        Ctree->ibrnchp[0]->kinp->varlen = 25;
        for (Node& node : Ctree->nodestore) node.lengthc = node.length / 2;
        Ctree->lklhd = -1234.567;
        Ctree->lklhdc = -1240.004;
    }
};

TEST_F(BranchTable, WithoutClock) {
    fourtaxa();
    Converg = 1;
    Numit = 3;
    const std::string head = "\n         branch  length     S.E.   branch  length     S.E.\n";
    const std::string rows =
        "a             1  0.10000  0.01000       5  0.05000  0.05000\n"
        "b             2  0.20000  0.02000\n"
        "c             3  0.30000  0.03000";
    const std::string last = "d             4  0.40000  0.04000     log L: -1234.57\n";
    struct Case { int usebranch, converg, numit; std::string line; } cases[] = {
        {0, 1, 3, "     3 iterations until convergence\n"},
        {0, 0, 101, "     No convergence after 101 iterations!\n"},
        {1, 0, 101, "     Branch lengths set by user (S.E.=0.0)!\n"},
    };
    for (const Case& c : cases) {
        Converg = c.converg;
        Numit = c.numit;
        EXPECT_EQ(written([&](FILE* f) { resulttree(f, c.usebranch, 0); }), head + rows + c.line + last);
    }
}

TEST_F(BranchTable, WithClockShowsTheRatioAndTheClockFit) {
    fourtaxa();
    Converg = 1;  // the state of the fit without clock is not shown
    Numit = 7;
    const std::string expected =
        "\n         branch  length     nc/c   branch  length     nc/c (= non-clock/clock)\n"
        "a             1  0.05000    2.000       5  0.02500    2.000\n"
        "b             2  0.10000    2.000\n"
        "c             3  0.15000    2.000     No convergence after 100 iterations!\n"
        "d             4  0.20000    2.000     log L: -1240.00\n";
    EXPECT_EQ(written([](FILE* f) { resulttree(f, 0, 1, 0, 100); }), expected);
    const std::string converged = written([](FILE* f) { resulttree(f, 0, 1, 1, 12); });
    EXPECT_NE(converged.find("c             3  0.15000    2.000     12 iterations until convergence\n"),
              std::string::npos) << converged;
    const std::string user = written([](FILE* f) { resulttree(f, 1, 1, 0, 100); });
    EXPECT_NE(user.find("2.000     Branch lengths set by user (S.E.=0.0)!\n"), std::string::npos) << user;
}

// Three sequences: no internal branch columns, the convergence line in row 2, log L in row 3.
// Lengths below 0.005 or above 855 per 100 sites add the boundary warning.
TEST_F(BranchTable, ThreeTaxaAndTheBoundaryWarning) {
    setnames({"Homo_sapie", "Pan", "Gorilla"});
    struct Case { std::string tree; bool warns; } cases[] = {
        {"(Homo_sapie:0.1,Pan:0.2,Gorilla:0.3);", false},
        {"(Homo_sapie:0.00004,Pan:0.2,Gorilla:0.3);", true},   // 0.004 per 100 sites
        {"(Homo_sapie:0.00005,Pan:0.2,Gorilla:0.3);", false},  // 0.005 is not below
        {"(Homo_sapie:0.1,Pan:8.56,Gorilla:0.3);", true},      // 856
        {"(Homo_sapie:0.1,Pan:8.55,Gorilla:0.3);", false},
    };
    for (const Case& c : cases) {
        readwithlengths(c.tree);
        Ctree->lklhd = -10.0;
        const std::string table = written([](FILE* f) { resulttree(f, 1, 0); });
        const std::string warning = "\nWARNING --- at least one branch length is close to an internal boundary!\n";
        std::string rows[3];
        for (int i = 0; i < 3; i++) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "  %3d%9.5f%9.5f", i + 1, Ctree->ebrnchp[i]->length / 100, 0.0);
            rows[i] = std::string(i == 0 ? "Homo_sapie" : i == 1 ? "Pan       " : "Gorilla   ") + buffer;
        }
        const std::string expected = "\n         branch  length     S.E.   branch  length     S.E.\n" + rows[0] + "\n" +
                                     rows[1] + "     Branch lengths set by user (S.E.=0.0)!\n" + rows[2] +
                                     "     log L: -10.00\n" + (c.warns ? warning : "");
        EXPECT_EQ(table, expected) << c.tree;
    }
}

// ---- Drawing ----

TEST(TreeDrawingScale, ProportionFromTheLargestDistance) {
    struct Case {
        std::vector<double> distances;
        int numspc;
        double proportion;
    } cases[] = {
        {{}, 0, 1.0},
        {{0, 0, 0}, 3, 1.0},
        {{10, 20, 5}, 3, 1.0},      // 80/60 capped at 1
        {{40, 12, 7}, 3, 2.0 / 3},  // 80/120
        {{1, 2, 3, 4, 5, 800}, 3, 1.0},        // the entries beyond the first 3 pairs are not seen
        {{1, 2, 100, 4, 5, 800}, 4, 80.0 / 2400},
    };
    for (const Case& c : cases) {
        dvector d = new_dvector(c.distances.size());
        for (std::size_t i = 0; i < c.distances.size(); i++) d[i] = c.distances[i];
        double proportion = -1;
        getproportion(proportion, d, c.numspc);
        EXPECT_DOUBLE_EQ(proportion, std::min(1.0, c.proportion)) << c.numspc;
    }
}

// The drawing of (a,b,(c,d)) built line by line from the layout rules: the basal ring from the
// node two places after rootp, a long branch in '+', a zero-length branch without branch
// characters, the vertex number "--5" on the connecting line.
TEST_F(TreePrint, DrawingOfAFourTaxonTree) {
    setnames({"a", "b", "c", "d"});
    readwithlengths("(a:0.1,b:1.5,(c:0.31,d:0):0.05);");
    for (double& d : Distanvec) d = 10.0;
    Distanvec[3] = 40.0;  // scale 80/120: a 6, b 100 (long), c 20, d 0, inner 3 columns
    const std::string expected = std::string(" :") + dashes(27, '+') + "-2 b\n" +
                                 " :\n" +
                                 " :     :" + dashes(20) + "-3 c\n" +
                                 " :" + dashes(3) + "--5\n" +
                                 " :     :-4 d\n" +
                                 " :\n" +
                                 " :" + dashes(6) + "-1 a\n" +
                                 " ";
    EXPECT_EQ(written([](FILE* f) { prtopology(f, 0); }), expected);
    EXPECT_DOUBLE_EQ(Proportion, 80.0 / 120.0);
}

// Two inner vertices at the basal ring, the first one at the top: the vertical line at the
// basal level starts at its connecting line.
TEST_F(TreePrint, DrawingWithTwoCherries) {
    setnames({"a", "b", "c", "d", "e"});
    readwithlengths("(a:0.05,(b:0.10,c:0.04):0.02,(d:0.06,e:0.08):0.03);");
    // Distanvec stays zero: scale 1.
    const std::string expected = std::string("  ") + "    :" + dashes(10) + "-2 b\n" +
                                 " :" + dashes(2) + "--6\n" +
                                 " :    :" + dashes(4) + "-3 c\n" +
                                 " :\n" +
                                 " :     :" + dashes(6) + "-4 d\n" +
                                 " :" + dashes(3) + "--7\n" +
                                 " :     :" + dashes(8) + "-5 e\n" +
                                 " :\n" +
                                 " :" + dashes(5) + "-1 a\n" +
                                 " ";
    EXPECT_EQ(written([](FILE* f) { prtopology(f, 0); }), expected);
    // Under the clock the drawing follows lengthc.
    for (Node& node : Ctree->nodestore) node.lengthc = node.length;
    Ctree->ebrnchp[0]->lengthc = Ctree->ebrnchp[0]->kinp->lengthc = 9;
    const std::string clock = written([](FILE* f) { prtopology(f, 1); });
    EXPECT_NE(clock.find(" :" + dashes(9) + "-1 a\n"), std::string::npos) << clock;
}

// The vertex number always fills three columns: "--N" up to 9, "-NN" up to 99, "NNN" beyond.
TEST_F(TreePrint, VertexNumberFillsThreeColumns) {
    struct Case { int taxa; std::string line; } cases[] = {{4, " :--5\n"}, {20, " :-21\n"}, {100, " :101\n"}};
    for (const Case& c : cases) {
        std::vector<std::string> names;
        std::string tree = "(";
        for (int i = 0; i < c.taxa; i++) {
            std::string name = "t";
            name += std::to_string(i);
            names.push_back(name);
        }
        for (int i = 0; i < c.taxa - 2; i++) tree += names[i] + ":0,";
        tree += "(" + names[c.taxa - 2] + ":0," + names[c.taxa - 1] + ":0):0);";
        setnames(names);
        readwithlengths(tree);
        const std::string drawing = written([](FILE* f) { prtopology(f, 0); });
        EXPECT_NE(drawing.find(c.line), std::string::npos) << drawing;
        free_tree(Ctree);
        mlmode = 0;
    }
}

}  // namespace
}  // namespace zandel
