// Whole runs with trees in and out: sequence names that Newick cannot hold bare, short and long,
// in every analysis; tree files that the reader must refuse or take (a missing ";", a ";" in a
// comment, a length on the root, bytes that are no text); the estimation's tree with a full
// temporary folder. Tree files are read back by dendropy (Debian package python3-dendropy) and by
// the program itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/nexus_reader.h"
#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string fixtures = ZANDEL_FIXTURES;

// The primates alignment with every sequence renamed; names of at most 10 characters.
std::string renamedprimates(const std::vector<std::string>& names) {
    std::ifstream in(fixtures + "/alignments/primates.phy");
    std::string line, text;
    std::getline(in, line);
    text = line + "\n";
    for (std::size_t i = 0; std::getline(in, line); i++) {
        if (i < names.size()) line = (names[i] + std::string(10 - names[i].size(), ' ')).append(line.substr(10));
        text.append(line).append("\n");
    }
    return text;
}

// Every punctuation of Newick in the names, and a quote.
const std::vector<std::string> oddnames = {"Hu(man)", "Chi,mp:z", "Go;ri[lla", "Oran]gu'an", "Gib=bon\""};

std::string hexof(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : text) h.append(1, digits[c >> 4]).append(1, digits[c & 15]);
    return h;
}

std::string python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

bool dendropyinstalled() { return std::system((python() + " -c 'import dendropy' 2>/dev/null").c_str()) == 0; }

// The leaf names of every tree of a Newick file as dendropy reads them: one line per tree, the
// names hex-coded and sorted. A file dendropy cannot read fails the test.
std::vector<std::string> dendropyleaves(const RunDirectory& dir, const std::string& name) {
    dir.writefile("leaves.py",
                  "import sys, dendropy\n"
                  "for t in dendropy.TreeList.get(path=sys.argv[1], schema='newick', preserve_underscores=True):\n"
                  "    print(' '.join(sorted(l.taxon.label.encode().hex() for l in t.leaf_node_iter())))\n");
    const std::string command =
        "cd '" + dir.path().string() + "' && " + python() + " leaves.py '" + name + "' > leaves.txt 2> leaves.err";
    EXPECT_EQ(std::system(command.c_str()), 0) << "dendropy could not read " << name << ": " << dir.readfile("leaves.err");
    std::vector<std::string> trees;
    std::istringstream lines(dir.readfile("leaves.txt"));
    for (std::string line; std::getline(lines, line);) trees.push_back(line);
    return trees;
}

std::string sortedhex(std::vector<std::string> names) {
    std::vector<std::string> hex;
    for (const std::string& n : names) hex.push_back(hexof(n));
    std::sort(hex.begin(), hex.end());
    std::string line;
    for (const std::string& h : hex) line.append(line.empty() ? "" : " ").append(h);
    return line;
}

// Two trees of the renamed primates, every name quoted.
std::string oddtrees() {
    auto q = [](int i) {
        std::string quoted = "'";
        for (char c : oddnames[i]) quoted.append(c == '\'' ? "''" : std::string(1, c));
        return quoted + "'";
    };
    std::string text = "(((" + q(0);
    text.append(",").append(q(1)).append("),").append(q(2)).append("),").append(q(3)).append(",").append(q(4));
    text.append(");\n((").append(q(0)).append(",").append(q(2)).append("),").append(q(1)).append(",(");
    text.append(q(3)).append(",").append(q(4)).append("));\n");
    return text;
}

// Names holding ( ) , : ; [ ] ' " = work in every analysis, the estimation on the
// neighbor-joining tree included; every tree file the run writes, the NEXUS file too, is read by
// dendropy with the same names and taken by the program itself as a user tree file.
TEST(TreesRun, NamesWithNewickPunctuationWorkInEveryAnalysis) {
    struct Case {
        const char* analysis;
        std::vector<std::string> args;
        const char* answers;
        std::vector<std::string> newickfiles;  // with the number of trees each holds
        std::vector<int> trees;
        const char* nexusfile;
    };
    const Case cases[] = {
        {"quartet puzzling", {"-wallnex", "-nexjoin", "odd.phy"}, "j\nj\ny\n", {"odd.phy.tree", "odd.phy.ptorder"},
         {1, 1}, "odd.phy.nex"},
        {"likelihood mapping", {"odd.phy"}, "b\ny\n", {}, {}, nullptr},
        {"distances only", {"odd.phy"}, "k\nk\nk\ny\n", {}, {}, nullptr},
        {"user trees", {"odd.phy", "odd.tre"}, "y\n", {"odd.tre.tree"}, {2}, nullptr},
        {"user trees, the estimation on the NJ tree", {"odd.phy", "odd.tre"}, "x\ny\n", {"odd.tre.tree"}, {2}, nullptr},
        {"consensus of user trees", {"odd.phy", "odd.tre"}, "k\ny\n", {"odd.tre.tree"}, {1}, nullptr},
    };
    const bool dendropy = dendropyinstalled();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analysis);
        RunDirectory dir;
        dir.writefile("odd.phy", renamedprimates(oddnames));
        dir.writefile("odd.tre", oddtrees());
        const RunResult r = runzandel(dir, c.args, c.answers);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_THAT(r.out, Not(HasSubstr("Unable to proceed")));
        const std::string prefix = c.args.back();
        EXPECT_THAT(dir.readfile(prefix + ".zandel"), HasSubstr("TIME STAMP"));
        const std::string distances = dir.readfile(prefix + ".dist");
        for (const std::string& name : oddnames) EXPECT_THAT(distances, HasSubstr(name));

        // The program takes its own file as user trees: same names, every tree read.
        auto readsback = [&](const std::string& file, int trees) {
            RunDirectory again;
            again.writefile("odd.phy", renamedprimates(oddnames));
            again.writefile("back.tre", dir.readfile(file));
            const RunResult back = runzandel(again, {"odd.phy", "back.tre"}, "y\n");
            EXPECT_EQ(back.status, 0) << file << ": " << back.out;
            const std::string report = again.readfile("back.tre.zandel");
            const std::string last = "USER DEFINED TREE # " + std::to_string(trees) + " (NO CLOCK)";
            EXPECT_THAT(report, HasSubstr(last)) << file;
            EXPECT_THAT(report, Not(HasSubstr("USER DEFINED TREE # " + std::to_string(trees + 1) + " "))) << file;
        };
        for (std::size_t f = 0; f < c.newickfiles.size(); f++) {
            const std::string& file = c.newickfiles[f];
            if (dendropy) {
                const std::vector<std::string> trees = dendropyleaves(dir, file);
                ASSERT_EQ(static_cast<int>(trees.size()), c.trees[f]) << file;
                for (const std::string& leaves : trees) EXPECT_EQ(leaves, sortedhex(oddnames)) << file;
            }
            readsback(file, c.trees[f]);
        }
        if (c.nexusfile != nullptr) {
            // Its one tree, through the TRANSLATE table of the trees block.
            readsback(c.nexusfile, 1);
            if (dendropy) {
                const NexusContent nexus = readnexus(dir, c.nexusfile);
                EXPECT_EQ(nexus.taxa, oddnames);
                EXPECT_EQ(nexus.trees.size(), 1u);
                EXPECT_EQ(nexus.distances.size(), oddnames.size() * oddnames.size());
            }
        }
    }
    if (!dendropy) GTEST_SKIP() << "python3-dendropy is not installed: the files were read by the program only";
}

// Full names far longer than an identifier, holding Newick punctuation, in the tree text that the
// estimation on the neighbor-joining tree and the user trees pass through: the tree file holds
// them whole, and dendropy and the program read it back.
TEST(TreesRun, LongNamesWithPunctuationPassThroughTreeText) {
    const std::vector<std::string> names = {std::string(150, 'H') + "(a,b):c;d[e]'f'", std::string(300, 'P'),
                                            std::string(80, 'G') + ",", "Pongo", "Hylo"};
    std::ifstream in(fixtures + "/alignments/primates.phy");
    std::string line, fasta;
    std::getline(in, line);
    for (std::size_t i = 0; std::getline(in, line) && i < names.size(); i++)
        fasta.append(">").append(names[i]).append("\n").append(line.substr(10)).append("\n");
    RunDirectory dir;
    dir.writefile("long.fa", fasta);
    const RunResult r = runzandel(dir, {"long.fa"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string tree = dir.readfile("long.fa.tree");
    if (dendropyinstalled()) {
        const std::vector<std::string> trees = dendropyleaves(dir, "long.fa.tree");
        ASSERT_EQ(trees.size(), 1u);
        EXPECT_EQ(trees[0], sortedhex(names));
    }
    RunDirectory again;
    again.writefile("long.fa", fasta);
    again.writefile("back.tre", tree);
    const RunResult back = runzandel(again, {"long.fa", "back.tre"}, "y\n");
    EXPECT_EQ(back.status, 0) << back.out;
    if (dendropyinstalled()) {
        EXPECT_EQ(dendropyleaves(again, "back.tre.tree"), std::vector<std::string>{sortedhex(names)});
    }
}

const std::string primatestree = "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon)";

// Tree files that the reader must refuse instead of merging trees or keeping garbage as a label:
// the run stops with the reader's message, and no tree or report file is written.
TEST(TreesRun, TreeWithoutItsSeparatorStops) {
    struct Case {
        const char* what;
        std::string trees;
        const char* message;
    };
    const Case cases[] = {
        {"a missing ';' before the next tree", primatestree + "\n(((Human,Gorilla),Chimpanzee),Orangutan,Gibbon);\n",
         "missing ';' or ',' in tree"},
        {"a root length followed by more", primatestree + ":1,2;\n", "brackets don't match in tree"},
        {"a missing ',' before a bracket", "(((Human,Chimpanzee)(Gorilla,Orangutan)),Gibbon);\n",
         "missing ';' or ',' in tree"},
        {"a last tree without its ';'", primatestree + ";\n" + primatestree + "\n", "missing ';' or ',' in tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
        dir.writefile("two.tre", c.trees);
        const RunResult r = runzandel(dir, {"primates.phy", "two.tre"}, "y\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.out, HasSubstr(std::string("\n\n\nUnable to proceed (") + c.message + ")\n\n\n"));
        EXPECT_FALSE(dir.contains("two.tre.tree"));
        EXPECT_FALSE(dir.contains("two.tre.zandel"));
    }
}

// Labels of the user tree that Newick cannot hold bare come out quoted in the tree file and the
// report, so dendropy reads them as they were given.
TEST(TreesRun, LabelsComeBackAsGiven) {
    if (!dendropyinstalled()) GTEST_SKIP() << "python3-dendropy is not installed";
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    dir.writefile("l.tre", "(((Human,Chimpanzee)'it''s 95%',Gorilla)a\"b=c,Orangutan,Gibbon)'root; (all)';\n");
    const RunResult r = runzandel(dir, {"primates.phy", "l.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    dir.writefile("labels.py",
                  "import sys, dendropy\n"
                  "t = dendropy.Tree.get(path=sys.argv[1], schema='newick', preserve_underscores=True)\n"
                  "print(sorted(n.label.encode().hex() for n in t.preorder_node_iter() if n.label is not None))\n");
    const std::string command = "cd '" + dir.path().string() + "' && " + python() + " labels.py l.tre.tree > labels.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.readfile("l.tre.tree");
    std::vector<std::string> labels = {hexof("it's 95%"), hexof("a\"b=c"), hexof("root; (all)")};
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(dir.readfile("labels.txt"), "['" + labels[0] + "', '" + labels[1] + "', '" + labels[2] + "']\n");
    EXPECT_THAT(dir.readfile("l.tre.zandel"), HasSubstr("'it''s 95%'"));
}

// A ";" inside a comment is no tree: the one tree of the file is evaluated and the run ends.
TEST(TreesRun, SemicolonInACommentIsNoTree) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    dir.writefile("one.tre", "[first; of one]" + primatestree + "[lh; none];\n[;]\n");
    const RunResult r = runzandel(dir, {"primates.phy", "one.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string trees = dir.readfile("one.tre.tree");
    EXPECT_EQ(std::count(trees.begin(), trees.end(), ';'), 1) << trees;
    EXPECT_THAT(dir.readfile("one.tre.zandel"), HasSubstr("TIME STAMP"));
}

// A length on the root, as other programs write it, is dropped with a note on standard error;
// the tree is evaluated as without it.
TEST(TreesRun, LengthOfTheRootIsIgnoredWithANote) {
    RunDirectory plain, rooted;
    for (const RunDirectory* dir : {&plain, &rooted})
        dir->copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    plain.writefile("t.tre", primatestree + ";\n");
    rooted.writefile("t.tre", "((((Human:0.1,Chimpanzee:0.1):0.1,Gorilla):0.2,Orangutan),Gibbon):0.0;\n");
    const RunResult a = runzandel(plain, {"primates.phy", "t.tre"}, "y\n");
    const RunResult b = runzandel(rooted, {"primates.phy", "t.tre"}, "y\n");
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(b.status, 0) << b.out;
    EXPECT_THAT(b.err, HasSubstr("NOTE: length of the root ignored in tree"));
    EXPECT_THAT(a.err, Not(HasSubstr("length of the root")));
    // Without the branch-length option the lengths of the file play no part.
    EXPECT_EQ(plain.readfile("t.tre.tree"), rooted.readfile("t.tre.tree"));
}

// A tree file of bytes that are no text stops the run with its message, also an endless one.
TEST(TreesRun, BinaryTreeFileStops) {
    struct Case {
        const char* what;
        std::string content;  // empty: the file is /dev/zero
        const char* message;
    };
    const Case cases[] = {
        {"endless NUL bytes", "", "NUL character in tree"},
        {"control bytes before the tree", std::string("\x01\x02\x03") + primatestree + ";", "control character 1 in tree file"},
        {"control bytes in a comment", "[\x7f]" + primatestree + ";", "control character 127 in tree file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
        if (c.content.empty()) std::filesystem::create_symlink("/dev/zero", dir.path() / "bin.tre");
        else dir.writefile("bin.tre", c.content);
        const RunResult r = runzandel(dir, {"primates.phy", "bin.tre"}, "y\n");
        EXPECT_FALSE(r.timedout);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.out, HasSubstr(std::string("\n\n\nUnable to proceed (") + c.message + ")\n\n\n"));
        EXPECT_FALSE(dir.contains("bin.tre.tree"));
    }
}

// With the temporary folder full every tree text still reaches the tree reader and the writers:
// the estimation's neighbor-joining tree, the trees of a NEXUS tree file and the consensus tree of
// quartet puzzling (for its branch lengths and, without them, for the plain tree file) pass in
// memory, not through a file. The run sees a full /tmp of its own (a private mount, which needs
// the right to mount; skipped without it).
TEST(TreesRun, FullTemporaryFolderLeavesTheTreeTextsAlone) {
    const std::string binary = ZANDEL_BINARY;
    if (binary.rfind("/tmp/", 0) == 0) GTEST_SKIP() << "the program itself lies under /tmp";
    struct Case {
        const char* what;
        const char* arguments;
        const char* answers;
        const char* prefix;
        const char* file;     // a file of the run
        const char* content;  // and what it holds
    };
    const Case cases[] = {
        {"the estimation on the neighbor-joining tree", "primates.phy", "k\nk\nk\ny\n", "primates.phy",
         "primates.phy.dist", "Human"},
        {"a NEXUS tree file", "primates.phy t.nex", "y\n", "t.nex", "t.nex.zandel", "USER DEFINED TREE # 2 (NO CLOCK)"},
        {"the consensus tree evaluated", "primates.phy", "y\n", "primates.phy", "primates.phy.tree", "[ lh="},
        {"the consensus tree as a plain tree", "-nwk -notreelh primates.phy", "y\n", "primates.phy",
         "primates.phy.nwk", "Human"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
        dir.writefile("t.nex", "#NEXUS\nbegin trees;\n tree one = " + primatestree + ";\n tree two = " +
                                   "((Human,Gorilla),Chimpanzee,(Orangutan,Gibbon));\nend;\n");
        const std::string script = "mount -t tmpfs -o size=4k tmpfs /tmp || exit 99\n"
                                   "dd if=/dev/zero of=/tmp/fill bs=4k count=2 2>/dev/null\n"
                                   "exec '" + binary + "' " + c.arguments + "\n";
        const RunResult r = runprogram(dir, "unshare", {"-m", "--propagation", "private", "sh", "-c", script}, c.answers);
        if (r.status == 99 || r.status == 127 || r.err.rfind("unshare:", 0) == 0)
            GTEST_SKIP() << "no private mount of /tmp: " << r.err;
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_THAT(r.out, Not(HasSubstr("Unable to proceed")));
        EXPECT_THAT(dir.readfile(std::string(c.prefix) + ".zandel"), HasSubstr("TIME STAMP"));
        EXPECT_THAT(dir.readfile(c.file), HasSubstr(c.content));
    }
}

}  // namespace
}  // namespace zandel::e2e
