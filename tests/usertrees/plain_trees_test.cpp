// The plain trees: one line each, no comment, the rooting mark before the semicolon, every
// length positive when it is positive, and the splits, labels and lengths of the tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "likelihood/tree.h"
#include "usertrees/clock.h"
#include "usertrees/newick.h"
#include "usertrees/plain_trees.h"
#include "usertrees/tree_helpers.h"
#include "usertrees/tree_print.h"

namespace zandel {
namespace {

using namespace treetest;

class PlainTrees : public ::testing::Test {
protected:
    void TearDown() override { releasetreestate(); }
};

// A plain tree is one line with one bracket group only: the mark at its end.
void expectplainline(const std::string& tree, const char* mark) {
    EXPECT_EQ(tree.find('\n'), std::string::npos) << tree;
    const std::string end = std::string(mark) + ";";
    ASSERT_GE(tree.size(), end.size());
    EXPECT_EQ(tree.substr(tree.size() - end.size()), end) << tree;
    EXPECT_EQ(tree.find('['), tree.size() - end.size()) << tree;
}

// The fixture trees: the splits, labels and lengths of the tree file's writer, with lengths to
// the plain tree's eight digits rather than five decimals.
TEST_F(PlainTrees, UnrootedTreeHasTheSplitsLabelsAndLengthsOfTheTree) {
    for (const char* name : {"woodmouse", "laurasiatherian", "lungfish"}) {
        const std::vector<std::string> names = alignmentnames(fixture(std::string("alignments/") + name + ".phy"));
        setnames(names);
        const std::string original = readfile(fixture(std::string("trees/") + name + ".tre"));
        readwithlengths(original);
        // Support labels on every inner branch, as a consensus tree has them.
        for (int k = 0; k < Numibrnch; k++) Ctree->ibrnchp[k]->label = std::to_string(50 + k);
        const std::string plain = plainunrooted(0);
        expectplainline(plain, unrootedmark);
        const auto expected = treesplits(parsenewick(written([](FILE* f) { fputphylogeny(f, 0); })), names);
        const auto got = treesplits(parsenewick(plain), names);
        ASSERT_EQ(got.size(), expected.size()) << name;
        const auto exact = treesplits(parsenewick(original), names);
        for (const auto& [split, edge] : expected) {
            const auto at = got.find(split);
            ASSERT_NE(at, got.end()) << name << " " << split;
            EXPECT_EQ(at->second.label, edge.label) << split;
            EXPECT_NEAR(at->second.length, edge.length, 5.1e-6) << split;
            // Eight significant digits of the lengths as read (the root halves of a rooted file
            // excepted, they are one branch here).
            const auto original_edge = exact.find(split);
            if (original_edge != exact.end() && original_edge->second.count == 1) {
                EXPECT_NEAR(at->second.length, original_edge->second.length, 1e-8 * original_edge->second.length + 1e-12)
                    << split;
            }
        }
        releasetreestate();
    }
}

// A length of 2e-6 per site, and the smallest lengths the program keeps, print as positive
// numbers that read back as themselves, by the program's own tree reader too (which takes no
// exponent).
TEST_F(PlainTrees, ShortBranchesStayPositive) {
    for (double persite : {2e-6, 1e-5, 1.0210272e-05, 1.234567e-7, 0.00049, 0.1, 8.99999999}) {
        const std::string text = plainlength(persite * 100);
        EXPECT_NEAR(std::strtod(text.c_str(), nullptr), persite, persite * 1e-7) << text;
        const char* chp = text.c_str();
        EXPECT_NEAR(sreadedgelength(chp) / 100.0, persite, persite * 1e-7) << text;
        EXPECT_EQ(*chp, '\0') << text;
    }
    EXPECT_EQ(plainlength(1e-3), "0.00001");
    EXPECT_EQ(plainlength(12.5), "0.125");
    EXPECT_EQ(plainlength(0.0), "0");
    setnames({"a", "b", "c", "d"});
    readwithlengths("(a:0.000002,b:0.2,(c:0.3,d:0.4):0.000002);");
    for (Node& node : Ctree->nodestore) node.length = node.lengthext;  // as given, not clamped
    const auto splits = treesplits(parsenewick(plainunrooted(0)), {"a", "b", "c", "d"});
    EXPECT_DOUBLE_EQ(splits.at("0111").length, 2e-6);
    EXPECT_DOUBLE_EQ(splits.at("0011").length, 2e-6);
    EXPECT_EQ(written([](FILE* f) { fputphylogeny(f, 0); }).find("0.00000"), std::string("(a:").size());
}

// Names and labels that Newick cannot hold bare are quoted.
TEST_F(PlainTrees, NamesAndLabelsAreQuotedWhereNewickNeedsIt) {
    setnames({"b(2)", "O'Hara", "c", "d"});
    readwithlengths("('b(2)':0.1,'O''Hara':0.2,(c:0.3,d:0.4)'x:y':0.5);");
    EXPECT_EQ(plainunrooted(0), "('b(2)':0.1,'O''Hara':0.2,(c:0.3,d:0.4)'x:y':0.5)[&U];");
}

// The clock tree for every choice of root branch: the splits and lengths of the tree file's rooted
// writer, and every support label on its split as in the unrooted tree (the rooted writer of the
// tree file leaves out the labels of branches that the root turns round).
TEST_F(PlainTrees, RootedTreeHasTheSplitsOfTheTreeFilesRootedTree) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
    setnames(names);
    readwithlengths("(a:0.11,b:0.12,((c:0.13,d:0.14)x:0.15,(e:0.16,(f:0.17,g:0.18):0.19)y:0.21):0.22);");
    const auto unrooted = treesplits(parsenewick(written([](FILE* f) { fputphylogeny(f, 0); })), names);
    for (int e = 0; e < Numbrnch; e++) {
        // The heights of a clock fit: all leaves at 0, each vertex above its children.
        for (Node& node : Ctree->nodestore) {
            node.lengthc = node.length;
            node.height = 0.0;
        }
        Node* p = e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc];
        std::vector<Node*> faces = {p, p->kinp};
        for (std::size_t k = 0; k < faces.size(); k++) {
            Node* face = faces[k];
            if (face->isop == nullptr) continue;
            face->height = 10.0 + k;
            for (Node* r = face->isop; r != face; r = r->isop) {
                r->height = -1.0;
                if (r->kinp->isop != nullptr) faces.push_back(r->kinp);
            }
        }
        const double root = 40.0;
        const std::string plain = plainrooted(e, root);
        expectplainline(plain, rootedmark);
        const ParsedTree parsed = parsenewick(plain);
        ASSERT_EQ(parsed.nodes[0].children.size(), 2u) << plain;
        const auto expected = treesplits(parsenewick(written([&](FILE* f) { fputrooted(f, e, root); })), names);
        const auto got = treesplits(parsed, names);
        ASSERT_EQ(got.size(), expected.size()) << plain;
        for (const auto& [split, edge] : expected) {
            const auto at = got.find(split);
            ASSERT_NE(at, got.end()) << plain;
            EXPECT_EQ(at->second.label, unrooted.at(split).label) << plain;
            EXPECT_EQ(at->second.count, edge.count) << plain;
            EXPECT_NEAR(at->second.length, edge.length, 1e-5) << plain;
        }
    }
}

}  // namespace
}  // namespace zandel
