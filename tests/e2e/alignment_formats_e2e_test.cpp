// Whole runs on one alignment written by an independent library (Biopython, see
// fixtures/formats/make_formats.py) in every format the program reads: the same distances,
// trees and log-likelihoods; long names kept in the tree and NEXUS files; faulty files stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Ends in a slash, so a file name can be appended directly.
const std::string formats = std::string(ZANDEL_FIXTURES) + "/formats/";

// The option has to travel with the file: without -relaxed a PHYLIP file goes to the strict
// reader, whatever its layout.
struct Layout {
    const char* file;
    bool relaxed;
};

// The strict file comes first because the tests take primates[0] as the reference for the others.
const Layout primates[] = {{"primates.phy", false},    {"primates.relaxed", true}, {"primates.fasta", false},
                           {"primates.nex", false},    {"primates_inter.nex", false}};

// What one run leaves behind, as whole texts for exact comparison. The tree member holds the tree
// file followed by the NEXUS file, each only if the run wrote it.
struct Results {
    std::string dist;
    std::string tree;
    std::string out;
    std::string report;
};

// Quartet puzzling with a fixed seed, the analysis the menu offers first for 5 sequences.
Results puzzlingrun(const Layout& l, const std::vector<std::string>& extra = {}, const std::string& answers = "y\n") {
    // Result files are named after the input, so a directory per run keeps one run's files from
    // being taken for another's.
    RunDirectory dir;
    dir.copyfile(formats + l.file, l.file);
    // The fixed seed makes the random choices repeat, without which the texts of two runs could
    // not be compared character by character.
    std::vector<std::string> args = {"-randseed=7"};
    if (l.relaxed) args.push_back("-relaxed");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(l.file);
    const RunResult r = runzandel(dir, args, answers);
    EXPECT_EQ(r.status, 0) << l.file << r.out << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("WARNING: strict PHYLIP"))) << l.file;
    const std::string prefix = std::string(l.file) + ".";
    Results got{dir.readfile(prefix + "dist"), "", r.out, dir.readfile(prefix + "zandel")};
    // These two files are optional and their absence is no failure here; a caller that relies on a
    // tree has to check that the text is not empty.
    if (dir.contains(prefix + "tree")) got.tree = dir.readfile(prefix + "tree");
    if (dir.contains(prefix + "nex")) got.tree += dir.readfile(prefix + "nex");
    return got;
}

// The text must begin with the likelihood comment, so for a later tree the caller passes the text
// from that tree on. If nothing can be read, the expectation fails and 0 is returned.
double firstlikelihood(const std::string& treefile) {
    double lh = 0.0;
    EXPECT_EQ(std::sscanf(treefile.c_str(), "[ lh=%lf ]", &lh), 1) << treefile;
    return lh;
}

TEST(AlignmentFormats, EveryFormatGivesTheSameDistancesTreesAndLikelihoods) {
    // The loop below runs the strict file once more, so it also shows that a run with the same
    // seed repeats itself.
    const Results strict = puzzlingrun(primates[0]);
    // Guards the comparisons below, which two empty tree texts would pass as well.
    ASSERT_THAT(strict.tree, HasSubstr("Human"));
    for (const Layout& l : primates) {
        const Results got = puzzlingrun(l);
        EXPECT_EQ(got.dist, strict.dist) << l.file;
        EXPECT_EQ(got.tree, strict.tree) << l.file;
        EXPECT_EQ(firstlikelihood(got.tree), firstlikelihood(strict.tree)) << l.file;
        // Names as the file gives them are the identifiers: no translation table.
        EXPECT_THAT(got.report, Not(HasSubstr("SEQUENCE NAMES"))) << l.file;
    }
}

// The names of the long-name fixtures, as make_formats.py gives them.
const std::map<std::string, std::string> longnames = {
    {"Human", "Homo_sapiens_mitochondrion_dna"}, {"Chimpanzee", "Pan_troglodytes"},
    {"Gorilla", "Gorilla_gorilla_gorilla"},      {"Orangutan", "Pongo_pygmaeus_abelii_A"},
    {"Gibbon", "Pongo_pygmaeus_abelii_B"}};

// Longer names may move the places where lines break, so trees are compared without line ends;
// every other character still counts.
std::string withoutlineends(std::string s) {
    std::string t;
    for (char c : s)
        if (c != '\n') t += c;
    return t;
}

TEST(AlignmentFormats, LongNamesSurviveIntoTreeAndNexusFiles) {
    // Compared with the tree file alone further down, so this run does not ask for a NEXUS file,
    // whose text puzzlingrun would append.
    std::string shortnamed = withoutlineends(puzzlingrun(primates[0]).tree);
    // The search goes on behind the inserted name because a full name can contain the short one:
    // Gorilla becomes Gorilla_gorilla_gorilla, and searching again from the same place would find
    // it forever.
    for (const auto& [name, full] : longnames)
        for (std::size_t at = shortnamed.find(name); at != std::string::npos; at = shortnamed.find(name, at + full.size()))
            shortnamed.replace(at, name.size(), full);

    for (const Layout l : {Layout{"longnames.fasta", false}, Layout{"longnames.nex", false},
                           Layout{"longnames_inter.nex", false}, Layout{"longnames.relaxed", true}}) {
        RunDirectory dir;
        dir.copyfile(formats + l.file, l.file);
        std::vector<std::string> args = {"-randseed=7", "-wallnex", l.file};
        // Put in front, since the file name is the last argument.
        if (l.relaxed) args.insert(args.begin(), "-relaxed");
        const RunResult r = runzandel(dir, args, "y\n");
        ASSERT_EQ(r.status, 0) << l.file << r.out << r.err;
        const std::string prefix = std::string(l.file) + ".";

        // The tree file: the tree of the short names with every name replaced by its full name.
        EXPECT_EQ(withoutlineends(dir.readfile(prefix + "tree")), shortnamed) << l.file;
        const std::string nexus = dir.readfile(prefix + "nex");
        EXPECT_THAT(nexus, HasSubstr("[1] Homo_sapiens_mitochondrion_dna\n")) << l.file;
        EXPECT_THAT(nexus, HasSubstr("[1] 1  Homo_sapiens_mitochondrion_dna,\n")) << l.file;
        EXPECT_THAT(nexus, HasSubstr("'Pongo_pygmaeus_abelii_B'\t")) << l.file;

        // Identifiers where the report and the distance matrix show sequences, distinct for the
        // two names equal in their first 10 characters, and the table that maps them back.
        const std::string table = "Homo_sapie  Homo_sapiens_mitochondrion_dna\nPan_troglo  Pan_troglodytes\n"
                                  "Gorilla_go  Gorilla_gorilla_gorilla\nPongo_pyg1  Pongo_pygmaeus_abelii_A\n"
                                  "Pongo_pyg2  Pongo_pygmaeus_abelii_B\n";
        // The file must hold the table and nothing else, while the report must end with that same
        // table.
        EXPECT_EQ(dir.readfile(prefix + "names"), table) << l.file;
        const std::string report = dir.readfile(prefix + "zandel");
        EXPECT_THAT(report, HasSubstr("\n\nSEQUENCE NAMES\n")) << l.file;
        EXPECT_THAT(report, ::testing::EndsWith(table)) << l.file;
        const std::string dist = dir.readfile(prefix + "dist");
        EXPECT_THAT(dist, HasSubstr("\nPongo_pyg1  0.")) << l.file;
        EXPECT_THAT(dist, HasSubstr("\nPongo_pyg2  0.")) << l.file;
        // Both Pongo names cut to this text, so finding it would mean that an identifier was cut
        // without being made distinct.
        EXPECT_THAT(dist, Not(HasSubstr("Pongo_pygm"))) << l.file;
        EXPECT_THAT(r.out, HasSubstr("Identifiers and names:      " + prefix + "names")) << l.file;
    }
}

// A user tree may name the sequences by full name, quoted or bare, or by identifier; the
// likelihood is the independent one of that tree under its short names (trees/primates.tre, HKY
// with ts/tv 2, branch lengths optimised: the row primates_hky of reference/likelihoods.tsv).
TEST(AlignmentFormats, UserTreesNameSequencesByFullNameOrIdentifier) {
    // Both describe the same tree, so one reference likelihood serves for the two. The second
    // mixes quoted full names with the identifiers Pan_troglo, Gorilla_go and Pongo_pyg1.
    const char* trees[] = {
        "(((Homo_sapiens_mitochondrion_dna,Pan_troglodytes),Gorilla_gorilla_gorilla),Pongo_pygmaeus_abelii_A,"
        "Pongo_pygmaeus_abelii_B);",
        "((('Homo_sapiens_mitochondrion_dna',Pan_troglo),Gorilla_go),Pongo_pyg1,'Pongo_pygmaeus_abelii_B');",
    };
    for (const char* tree : trees) {
        RunDirectory dir;
        dir.copyfile(formats + "longnames.fasta", "data.fasta");
        dir.writefile("trees.tre", tree);
        // The answers supply the ts/tv of 2 that the reference value was computed with. With a
        // tree file given, the results are named after that file and not after the alignment.
        const RunResult r = runzandel(dir, {"data.fasta", "trees.tre"}, "t\n2.0\ny\n");
        ASSERT_EQ(r.status, 0) << tree << r.out << r.err;
        const std::string out = dir.readfile("trees.tre.tree");
        EXPECT_NEAR(firstlikelihood(out), -2688.6756, 0.01) << tree;
        // The colon directly after the name shows that it is written in full and without quotes,
        // also for the tree that quoted it.
        EXPECT_THAT(out, HasSubstr("Homo_sapiens_mitochondrion_dna:")) << tree;
        EXPECT_THAT(out, HasSubstr("Pongo_pygmaeus_abelii_B:")) << tree;
    }
}

// A NEXUS tree file: a TRANSLATE table of numbers, quoted labels, comments, a second tree.
TEST(AlignmentFormats, NexusTreeFilesGiveTheUserTrees) {
    RunDirectory dir;
    dir.copyfile(formats + "longnames.fasta", "data.fasta");
    // The table mixes bare full names, quoted ones and identifiers. Tree one is the tree of the
    // test above written in numbers, so its likelihood must be the same; tree two groups the
    // sequences differently.
    dir.writefile("trees.nex",
                  "#NEXUS\n[ two trees ]\nBEGIN TREES;\n  TRANSLATE\n    1 Homo_sapiens_mitochondrion_dna,\n"
                  "    2 'Pan_troglodytes',\n    3 Gorilla_go,\n    4 Pongo_pyg1,\n    5 'Pongo_pygmaeus_abelii_B'\n  ;\n"
                  "  TREE one = [&U] (((1,2),3),4,5);\n  TREE * two = [&R] ((1,3),(2,(4,5)));\nEND;\n");
    const RunResult r = runzandel(dir, {"data.fasta", "trees.nex"}, "t\n2.0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string out = dir.readfile("trees.nex.tree");
    EXPECT_NEAR(firstlikelihood(out), -2688.6756, 0.01);
    // Each tree ends in a semicolon, so two of them mean that both trees were written.
    ASSERT_EQ(std::count(out.begin(), out.end(), ';'), 2);
    // The second tree: IQ-TREE's value, command in fixtures/trees/README.md.
    const std::size_t second = out.find("[ lh=", 1);
    // The search started at position 1 to pass over the comment that opens the file. Without a
    // second one, substr below would throw instead of reporting a failure.
    ASSERT_NE(second, std::string::npos);
    EXPECT_NEAR(firstlikelihood(out.substr(second)), -2695.9667, 0.01);
    // Number 4 stands for the identifier Pongo_pyg1 in the table, yet the output must carry the
    // full name.
    EXPECT_THAT(out, HasSubstr("Pongo_pygmaeus_abelii_A:"));
}

// The reader tests cover the messages in detail; here the whole program must report the fault,
// exit with status 1 and leave its directory as it was.
TEST(AlignmentFormats, FaultyFilesStopBeforeAnyResultFile) {
    struct Case {
        const char* fault;
        const char* name;
        std::string text;
        bool relaxed;
        const char* message;
    };
    const std::string nexus = "#NEXUS\nbegin data; dimensions ntax=3 nchar=4;\n";
    const Case cases[] = {
        {"FASTA unequal lengths", "a.fasta", ">a\nACGT\n>b\nACGT\n>c\nACG\n", false,
         "Unable to proceed (FASTA file: sequence 'c' has 3 sites, the first sequence 'a' has 4)"},
        {"NEXUS missing MATRIX", "a.nex", nexus + "end;\n", false, "DATA block without MATRIX"},
        {"NEXUS ntax wrong", "a.nex", nexus + "matrix\na ACGT\nb ACGT\n;\nend;\n", false,
         "the MATRIX holds 2 sequences, NTAX is 3"},
        {"relaxed duplicate names", "a.phy", "3 4\nlongname_1 ACGT\nlongname_1 ACGA\nc ACGT\n", true,
         "multiple occurence of sequence name 'longname_1'"},
        {"relaxed empty sequence", "a.phy", "3 4\nlongname_1 ACGT\nlongname_2\nc ACGT\n", true,
         "no characters for sequence 'longname_2'"},
        {"no format", "a.txt", "Human ACGT\n", false, "none of the formats read"},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.writefile(c.name, c.text);
        std::vector<std::string> args = {c.name};
        if (c.relaxed) args.insert(args.begin(), "-relaxed");
        const RunResult r = runzandel(dir, args, "y\n");
        EXPECT_EQ(r.status, 1) << c.fault;
        EXPECT_THAT(r.out, HasSubstr(c.message)) << c.fault << r.out;
        // The input must be the only file left, so neither a result nor a temporary file may
        // remain.
        EXPECT_EQ(dir.files(), std::vector<std::string>{c.name}) << c.fault;
    }
}

TEST(AlignmentFormats, RelaxedLookingStrictFileIsReadWithAWarning) {
    RunDirectory dir;
    std::string text = "5 8\n";
    // The index picks a single letter, so the last site runs through A, C, G, T, A. The names
    // differ in their tenth character, which keeps them distinct in the strict reading as well.
    for (int t = 0; t < 5; t++) text += "Sample000" + std::to_string(t) + "_cytb ACGTACG" + "ACGTA"[t] + "\n";
    dir.writefile("data.phy", text);
    RunResult r = runzandel(dir, {"data.phy"}, "k\nk\nk\ny\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Five characters too many in each of the 5 lines make 25; the warning does not stop the run,
    // which still ends with status 0.
    EXPECT_THAT(r.err, HasSubstr("WARNING: strict PHYLIP reading: 25 characters beyond the block width were dropped"));
    EXPECT_THAT(r.err, HasSubstr("-relaxed"));

    // A directory of its own, so that the names file found below can only come from the relaxed
    // run.
    RunDirectory relaxed;
    relaxed.writefile("data.phy", text);
    r = runzandel(relaxed, {"-relaxed", "data.phy"}, "k\nk\nk\ny\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
    EXPECT_THAT(relaxed.readfile("data.phy.names"), HasSubstr("Sample0004_cytb\n"));
}

}  // namespace
}  // namespace zandel::e2e
