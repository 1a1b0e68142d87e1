// Names and labels in Newick text: what is quoted, and trees with names of every printable
// character, labels and lengths of every form, written by the program and read back by its own
// reader and by dendropy (Debian package python3-dendropy).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/tree.h"
#include "usertrees/newick.h"
#include "usertrees/newick_names.h"
#include "usertrees/tree_helpers.h"
#include "usertrees/tree_print.h"
#include "util/errors.h"

namespace zandel {
namespace {

using namespace treetest;

TEST(NewickNames, OnlyWhatTheNotationCannotHoldBareIsQuoted) {
    struct Case { std::string text, written; };
    const Case cases[] = {
        {"Human", "Human"},
        {"Homo_sapie", "Homo_sapie"},
        {"a.b-c+d", "a.b-c+d"},
        {"95", "95"},
        {"~!@#$%^&*|", "~!@#$%^&*|"},
        {"<>?/`", "<>?/`"},
        {"", "''"},
        {"a b", "'a b'"},
        {"a\tb", "'a\tb'"},
        {"it's", "'it''s'"},
        {"'", "''''"},
        {"''", "''''''"},
        {"x(y", "'x(y'"},
        {"x)y", "'x)y'"},
        {"x[y", "'x[y'"},
        {"x]y", "'x]y'"},
        {"x{y", "'x{y'"},
        {"x}y", "'x}y'"},
        {"x\"y", "'x\"y'"},
        {"x,y", "'x,y'"},
        {"x:y", "'x:y'"},
        {"x;y", "'x;y'"},
        {"x=y", "'x=y'"},
        {"x\\y", "'x\\y'"},
        {std::string("x\x7fy"), std::string("'x\x7fy'")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(newickname(c.text), c.written) << c.text;
        EXPECT_EQ(newickneedsquotes(c.text), c.text != c.written) << c.text;
    }
}

// The test's own quoting for the input trees: every name and label in quotes.
std::string allquoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// One branch of a tree: the leaf names on the side away from the first sequence (one name for a
// leaf's branch), its label and its length per site.
struct Branch {
    std::string label;
    double length = 0.0;
};
using Branches = std::map<std::set<std::string>, Branch>;

std::set<std::string> awayfromfirst(std::set<std::string> side, const std::vector<std::string>& names) {
    if (side.count(names[0]) == 0) return side;
    std::set<std::string> other;
    for (const std::string& n : names)
        if (side.count(n) == 0) other.insert(n);
    return other;
}

// The branches of Ctree as the reader built it (lengths from the text), and its root label.
Branches ctreebranches(const std::vector<std::string>& names, std::string& rootlabel) {
    Branches branches;
    for (int i = 0; i < Numspc; i++)
        branches[awayfromfirst({names[i]}, names)] = Branch{"", Ctree->ebrnchp[i]->lengthext / 100.0};
    for (int k = 0; k < Numibrnch; k++) {
        const Node* lower = Ctree->ibrnchp[k];
        std::set<std::string> side;
        for (int t = 0; t < Maxspc; t++)
            if (lower->paths[t]) side.insert(names[t]);
        branches[awayfromfirst(side, names)] = Branch{lower->label, lower->lengthext / 100.0};
    }
    rootlabel = Ctree->rootp->label;
    return branches;
}

std::string unhex(const std::string& h) {
    std::string text;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) text += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return text;
}

std::string python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

bool dendropyinstalled() { return std::system((python() + " -c 'import dendropy' 2>/dev/null").c_str()) == 0; }

// The branches of the first tree of the Newick file path as dendropy reads it.
Branches dendropybranches(const std::string& path, const std::vector<std::string>& names, std::string& rootlabel) {
    const std::string script =
        "import sys, dendropy\n"
        "t = dendropy.Tree.get(path=sys.argv[1], schema='newick', preserve_underscores=True)\n"
        "h = lambda s: (s or '').encode().hex() or '-'\n"
        "print('root', h(t.seed_node.label))\n"
        "for n in t.preorder_node_iter():\n"
        "    if n is t.seed_node: continue\n"
        "    below = sorted(h(l.taxon.label) for l in n.leaf_iter())\n"
        "    kind, label = ('leaf', '-') if n.is_leaf() else ('inner', h(n.label))\n"
        "    print(kind, label, repr(n.edge.length), ' '.join(below))\n";
    const std::string scriptpath = path + ".py", outpath = path + ".out";
    std::ofstream(scriptpath) << script;
    const int status = std::system((python() + " '" + scriptpath + "' '" + path + "' > '" + outpath + "'").c_str());
    EXPECT_EQ(status, 0) << "dendropy could not read " << readfile(path);
    Branches branches;
    std::istringstream lines(readfile(outpath));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, label, length;
        fields >> kind >> label;
        if (label == "-") label.clear();
        label = unhex(label);
        if (kind == "root") {
            rootlabel = label;
            continue;
        }
        fields >> length;
        std::set<std::string> side;
        for (std::string h; fields >> h;) side.insert(unhex(h));
        branches[awayfromfirst(side, names)] = Branch{label, std::stod(length)};
    }
    std::remove(scriptpath.c_str());
    std::remove(outpath.c_str());
    return branches;
}

void expectsamebranches(const Branches& got, const Branches& expected, const std::string& who) {
    ASSERT_EQ(got.size(), expected.size()) << who;
    for (const auto& [side, branch] : expected) {
        const auto at = got.find(side);
        ASSERT_NE(at, got.end()) << who << ": a branch above " << *side.begin();
        EXPECT_EQ(at->second.label, branch.label) << who;
        EXPECT_NEAR(at->second.length, branch.length, 5.1e-6) << who << ": label " << branch.label;
    }
}

class NewickNamesRoundTrip : public ::testing::Test {
protected:
    void TearDown() override { releasetreestate(); }
};

// Every printable character but the blank (which identifiers never hold), ten to a name, names of
// one quote and of quotes only, labels and lengths of every form: the tree the program writes is
// read back with the same names, labels and lengths by the program and by dendropy.
TEST_F(NewickNamesRoundTrip, EveryPrintableCharacterLabelAndLength) {
    std::vector<std::string> names;
    for (int c = 33; c <= 126; c += 10) {
        std::string name;
        for (int k = c; k < c + 10 && k <= 126; k++) name += static_cast<char>(k);
        names.push_back(name);
    }
    // A name of one punctuation character alone is left out: dendropy takes it, quoted or not,
    // for the punctuation itself.
    for (const char* extra : {"'", "''''''''''", "a'b", "Human", "x_y", "((", "))", ",,", "::", ";;", "[x", "]"})
        names.push_back(extra);
    setnames(names);
    const int n = static_cast<int>(names.size());

    const std::vector<std::string> labels = {"95", "0.87", "'quoted'", "a b", "x,y:z;(w)[v]", "{}=\\\"",
                                             "tab\there", "''''''''''''''''''''", "100", "_", "lab'el",
                                             "~!@#$%^&*|<>?/`+-."};
    // Within the bounds of a branch length, 0.00001 to 9 per site, which the lengths read are held to.
    const std::vector<std::string> lengths = {"0.00001", "1", "0.5", ".25", "2.34567", "0.001", "3.", "0.1",
                                              "8.99999", "0.000014", "7", "0.33333"};
    // A caterpillar: leaf 0 and 1 in the innermost bracket, each further leaf one level out; the
    // inner brackets take the labels in turn, every element a length.
    auto element = [&](const std::string& name, const std::string& length) { return allquoted(name).append(":").append(length); };
    std::string text = element(names[0], lengths[0]).append(",").append(element(names[1], lengths[1]));
    for (int i = 2; i < n - 1; i++) {
        const std::string inner = element(labels[i % labels.size()], lengths[i % lengths.size()]);
        text = std::string(1, '(').append(text).append(")").append(inner).append(",");
        text.append(element(names[i], lengths[(i + 5) % lengths.size()]));
    }
    text = std::string(1, '(').append(text).append(",").append(element(names[n - 1], "0.4"));
    text.append(")").append(allquoted("root label")).append(";");

    readwithlengths(text);
    std::string rootlabel;
    const Branches expected = ctreebranches(names, rootlabel);
    ASSERT_EQ(static_cast<int>(expected.size()), 2 * n - 3);
    EXPECT_EQ(rootlabel, "root label");
    EXPECT_EQ(expected.at({"'"}).length, 0.25);  // a length of the test's own text, read as it stands

    const std::string out = written([](FILE* f) { fputphylogeny(f, 0); });
    readwithlengths(out);
    std::string rootagain;
    expectsamebranches(ctreebranches(names, rootagain), expected, "read back by the program");
    EXPECT_EQ(rootagain, rootlabel);

    if (!dendropyinstalled()) GTEST_SKIP() << "python3-dendropy is not installed";
    char path[] = "/tmp/zandel-roundtrip-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    std::string dendropyroot;
    expectsamebranches(dendropybranches(path, names, dendropyroot), expected, "read by dendropy");
    EXPECT_EQ(dendropyroot, rootlabel);
    std::remove(path);
}

// Names of any length, quoted or not, come back from dendropy as written.
TEST(NewickNamesLong, VeryLongNamesReadByDendropy) {
    if (!dendropyinstalled()) GTEST_SKIP() << "python3-dendropy is not installed";
    std::vector<std::string> names = {std::string(3000, 'a'), std::string(1000, '\''), "b", ""};
    for (int i = 0; i < 200; i++) names.back() += "x (y), 'z': [w];";
    std::string text = "(";
    for (std::size_t i = 0; i < names.size(); i++) text.append(i ? "," : "").append(newickname(names[i])).append(":0.1");
    text += ");\n";
    char path[] = "/tmp/zandel-longnames-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string root;
    const Branches got = dendropybranches(path, names, root);
    std::remove(path);
    EXPECT_EQ(got.size(), names.size());
    for (std::size_t i = 1; i < names.size(); i++) EXPECT_EQ(got.count({names[i]}), 1u) << names[i].substr(0, 40);
}

}  // namespace
}  // namespace zandel
