// The named options against the menu: every option gives the files its menu keys give, a value
// that does not fit stops before anything is written, and -batch reads nothing from standard input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/process.h"
#include "e2e/python_tools.h"
#include "support/sanitizer_build.h"

namespace zandel::e2e {
namespace {

using testing::HasSubstr;

const std::string fixtures = ZANDEL_FIXTURES;

// The file is read in binary mode, so its bytes arrive unchanged. A file that cannot be opened
// gives an empty string and no failure here; a missing fixture shows up later as a failing run.
std::string readtext(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The primates alignment cut to its first sites: 600 sites can form doublets both ways and be
// split into codon positions, which the 895 sites of the whole alignment cannot.
std::string primatessites(int sites) {
    std::istringstream in(readtext(fixtures + "/alignments/primates.phy"));
    std::string line, out;
    // The fixture's own header is read and dropped, because its site count would no longer fit the
    // shortened sequences. The new header fixes the number of sequences at 5.
    std::getline(in, line);
    out = " 5 " + std::to_string(sites) + "\n";
    // The first 10 columns hold the name, so 600 sites keep 610 characters of a line. This relies
    // on a sequence standing whole on one line. Lines of 10 characters or fewer, such as blank
    // ones, are dropped. A sequence shorter than the requested sites would be kept at its own
    // length and contradict the header.
    while (std::getline(in, line))
        if (line.size() > 10) out += line.substr(0, 10 + static_cast<std::size_t>(sites)) + "\n";
    return out;
}

// Five short protein sequences, told apart by a few changes.
const std::string proteins =
    " 5 40\n"
    "Alpha     MKVLAAGIVGLLLAWQSEARPTHLEDSCKYWFNGRMDVTA\n"
    "Beta      MKVLAAGIVGLLLAWQSEARPTHLEDSCKYWFNGRMEVTA\n"
    "Gamma     MKVLSAGIVGLLIAWQSEARPTHLQDSCKYWFNGKMDVTA\n"
    "Delta     MKILSAGLVGLLIAWQTEARPSHLQDSCRYWFNGKMDVSA\n"
    "Epsilon   MRILSAGLVGMLIAWQTEVRPSHLQESCRYWYNGKMDISA\n";

// Five short binary sequences.
const std::string binarystates =
    " 5 24\n"
    "Alpha     010011010110100101101001\n"
    "Beta      010011010110100101101011\n"
    "Gamma     010111010100100101111001\n"
    "Delta     110111000100110101111001\n"
    "Epsilon   110110000100110111111011\n";

// A file's lines without the time stamps (report and diagram), which differ between any two runs.
std::string withouttimes(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    // rfind with start position 0 matches at the beginning of a line only, so the same words
    // further along a line still count in the comparison. Each kept line gets a newline, so a
    // missing newline at the end of a text does not show as a difference.
    while (std::getline(in, line))
        if (line.rfind("Date and time", 0) != 0 && line.rfind("Runtime", 0) != 0 &&
            line.rfind("%%CreationDate:", 0) != 0)
            out += line + "\n";
    return out;
}

// The input of one run. prepare and arguments must be given the same value: usertrees decides both
// whether t.tre is created and whether it is named on the command line.
struct RunInput {
    std::string alignment;  // text of the alignment file a.phy
    bool usertrees;         // also the primates trees as the second file
};

void prepare(const RunDirectory& dir, const RunInput& setup) {
    dir.writefile("a.phy", setup.alignment);
    if (setup.usertrees) dir.copyfile(fixtures + "/trees/primates.tre", "t.tre");
}

// Builds the command line as seed, options, alignment, then trees. The options come in by value,
// so the caller's list stays as it was and can be reused for another run. The seed has to come
// first because the header check below looks for "zandel -randseed=7 " at the start of the command
// line, and it has to be equal for runs whose files are compared.
std::vector<std::string> arguments(const RunInput& setup, std::vector<std::string> options) {
    options.insert(options.begin(), "-randseed=7");
    options.push_back("a.phy");
    if (setup.usertrees) options.push_back("t.tre");
    return options;
}

// Runs every case three times: by options with -batch, by menu keys alone, and by options with the
// menu merely confirmed. The run by keys is the yardstick for the other two.
TEST(NamedOptionsRun, EachOptionWritesTheFilesOfItsMenuKeys) {
    const RunInput primates{readtext(fixtures + "/alignments/primates.phy"), false};
    const RunInput primatestrees{primates.alignment, true};
    const RunInput primates600{primatessites(600), false};
    const RunInput protein{proteins, false};
    const RunInput binary{binarystates, false};
    const RunInput woodmouse{readtext(fixtures + "/alignments/woodmouse.phy"), false};
    // The keys must lead from the program's defaults for this alignment to the same settings as
    // the options. They therefore depend on the input: "v" gives approximate quartets for the
    // primates but exact ones for the woodmouse alignment.
    struct Case {
        RunInput setup;
        std::vector<std::string> options;
        std::string keys;  // menu answers before the confirmation
    };
    // Some keys step through a list: "w" once gives gamma, twice inv, three times mixed. For
    // -gtrrates the answers are pairs of rate number and value, so "3", "0.5" sets the third rate
    // to 0.5. For -freqs=20,30,30,20 three percentages are typed, and the fourth is the rest, 100
    // - 80 = 20. For -outgroup=Gorilla the answer is 3, its place after Human and Chimpanzee. For
    // -clusters=aabbx the answers are the 2 clusters, then a letter for each of the five
    // sequences.
    const Case cases[] = {
        {primates, {"-rates=gamma"}, "w\n"},
        {primates, {"-rates=gamma", "-alpha=0.5", "-ncat=4"}, "w\na\n0.5\nc\n4\n"},
        {primates, {"-ncat=4", "-alpha=0.5", "-rates=gamma"}, "w\na\n0.5\nc\n4\n"},  // in any order
        {primates, {"-rates=inv"}, "w\nw\n"},
        {primates, {"-rates=inv", "-pinv=estimate", "-estimation=exact"}, "w\nw\n"},
        {primates, {"-rates=mixed", "-pinv=0.2", "-alpha=estimate"}, "w\nw\nw\ni\n0.2\n"},
        {primates, {"-model=TN"}, "m\n"},
        {primates, {"-model=TN", "-ts=3", "-yr=0.5"}, "m\nt\n3\nr\n0.5\n"},
        {primates, {"-model=tn", "-f84=2"}, "m\np\n2\n"},
        {primates, {"-model=GTR", "-gtrrates=1,2,0.5,1,3,1"}, "m\nm\n1\n1\n2\n2\n3\n0.5\n4\n1\n5\n3\n6\n1\n"},
        {primates, {"-ts=5"}, "t\n5\n"},
        {primates, {"-freqs=20,30,30,20"}, "f\n20\n30\n30\n"},
        {primates, {"-estimation=exact"}, "e\n"},
        {primates, {"-estimationtree=sampling"}, "x\n"},
        {primates, {"-approxquartets", "-steps=200", "-treelists=both", "-outgroup=Gorilla", "-unresolved"},
         "v\nn\n200\nj\nj\no\n3\nu\n"},
        {primates, {"-clock", "-root=3"}, "z\nl\n3\n"},
        {primates, {"-wallnex", "-nexjoin", "-treelists=unique"}, "9\nj\n"},  // key 9 as the manual page gives it
        {primates, {"-analysis=distances"}, "k\nk\nk\n"},
        {primates, {"-analysis=mapping", "-quartets=3"}, "b\nn\n3\n"},
        {primates, {"-analysis=mapping", "-clusters=aabbx"}, "b\ng\n2\na\na\nb\nb\nx\n"},
        {primates, {"-datatype=aminoacids", "-model=WAG"}, "d\nd\nm\nm\nm\nm\nm\nm\n"},
        {primatestrees, {"-analysis=consensus"}, "k\n"},
        {primatestrees, {"-analysis=puzzling", "-datatype=nucleotides"}, "k\nk\nk\nd\n"},
        {woodmouse, {"-exactquartets", "-steps=100"}, "v\nn\n100\n"},
        {primatestrees, {"-estimationtree=nj", "-clock"}, "x\nz\n"},
        {primatestrees, {"-estimationtree=sampling", "-rates=gamma"}, "x\nx\nw\n"},
        {primates600, {"-codon=1st2nd"}, "h\nh\nh\nh\n"},
        {primates600, {"-model=SH", "-doublets=codon", "-symfreqs", "-ts=4"}, "m\nm\nm\nh\ns\nt\n4\n"},
        {protein, {"-model=BLOSUM62", "-rates=gamma"}, "m\nm\nm\nm\nw\n"},
        {binary, {"-model=Two-State", "-rates=gamma", "-ncat=4"}, "w\nc\n4\n"},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.options);
        // Without -batch the menu starts with the settings of the options.
        RunDirectory byoptions, bykeys, inmenu;
        prepare(byoptions, c.setup);
        prepare(bykeys, c.setup);
        prepare(inmenu, c.setup);
        // -batch goes into a copy, because the third run needs the same options without it.
        std::vector<std::string> batch = c.options;
        batch.push_back("-batch");
        const RunResult a = runzandel(byoptions, arguments(c.setup, batch));
        // The empty option list leaves the seed as the one option of this run, so its settings
        // come from the keys. The final "y" confirms the menu.
        const RunResult b = runzandel(bykeys, arguments(c.setup, {}), c.keys + "y\n");
        const RunResult m = runzandel(inmenu, arguments(c.setup, c.options), "y\n");
        // A run that failed may lack files, so these are assertions: the first failure ends the
        // test before any file is read, and the remaining cases are not tried.
        ASSERT_EQ(a.status, 0) << label << a.out << a.err;
        ASSERT_EQ(b.status, 0) << label << b.out << b.err;
        ASSERT_EQ(m.status, 0) << label << m.out << m.err;
        // Equal name lists are required first, since the loop below takes its names from one
        // directory and reads them in all three.
        ASSERT_EQ(byoptions.files(), bykeys.files()) << label;
        ASSERT_EQ(inmenu.files(), bykeys.files()) << label;
        // Without a lower bound, three runs that wrote nothing would agree with each other.
        // files() also lists the input, so 3 means a.phy and two results; in cases with user trees
        // t.tre counts as well.
        EXPECT_GE(byoptions.files().size(), 3u) << label;  // the report and the distances at least
        for (const std::string& name : byoptions.files()) {
            // Both comparisons are against the run by keys, so a failure tells whether the batch
            // run or the run through the menu went astray.
            EXPECT_EQ(withouttimes(byoptions.readfile(name)), withouttimes(bykeys.readfile(name))) << label << " " << name;
            EXPECT_EQ(withouttimes(inmenu.readfile(name)), withouttimes(bykeys.readfile(name))) << label << " " << name;
        }
        // The header shows the command line and the settings, in the form of the options.
        EXPECT_THAT(a.out, HasSubstr("\nCommand line: zandel -randseed=7 ")) << label;
        for (const std::string& option : c.options) {
            // Switches without a value, such as -clock, are passed over, and so is -model, which
            // the cases also spell in lower case. The blank in front of the option makes the match
            // begin at the start of a word.
            if (option.find('=') != std::string::npos && option.find("-model=") != 0) {
                EXPECT_THAT(a.out, HasSubstr(" " + option)) << label;
            }
        }
        // The run by keys does have -randseed=7 on its command line, so the seed alone must not
        // bring up this header line.
        EXPECT_EQ(b.out.find("Command line:"), std::string::npos) << label;  // none without named options
    }
}

// Each case is a batch run that must end with status 1, name the offending option on standard
// error and leave the directory as it was.
TEST(NamedOptionsRun, ValueThatDoesNotFitStopsBeforeAnythingIsWritten) {
    const RunInput primates{readtext(fixtures + "/alignments/primates.phy"), false};
    // Three sequences are one too few for quartets, which gives the messages about puzzling,
    // mapping and quartet sampling something to refuse.
    const RunInput three{" 3 20\nOne       ACGTACGTACGTACGTACGT\nTwo       ACGTACGTACGAACGTACGT\n"
                      "Three     ACGTTCGTACGTACGTACGA\n",
                      false};
    const RunInput binary{binarystates, false};
    // The message is searched for as a part of standard error, so a case may give just the
    // beginning of a long message.
    struct Case {
        RunInput setup;
        std::vector<std::string> options;
        std::string message;  // on standard error, after "ERROR: "
    };
    // Many values lie just outside a range: -ncat=17 after 16, -steps=4294967296 after the largest
    // 32-bit number, -root=8 after the 2*5-3 = 7 branches of an unrooted tree of five sequences.
    // -freqs=50,50,50,-50 does sum to 100 and must fail for its negative part, while 25,25,50 sums
    // to 100 with one number too few. -gtrrates=0,1,0,0,1,0 leaves A-G and C-T alone above zero,
    // so A and G are cut off from C and T.
    const Case cases[] = {
        {primates, {"-analysis=tree"}, "-analysis=tree: allowed values: puzzling, usertrees, consensus, distances, mapping"},
        {three, {"-analysis=puzzling"}, "-analysis=puzzling: quartet puzzling needs 4 to 257 sequences, the alignment has 3 sequences; possible: usertrees, consensus, distances"},
        {three, {"-analysis=mapping"}, "-analysis=mapping: likelihood mapping needs at least 4 sequences"},
        {primates, {"-analysis=usertrees"}, "-analysis=usertrees: no user tree file 'intree' to read"},
        {primates, {"-datatype=dna"}, "-datatype=dna: allowed values: nucleotides, aminoacids, binary, auto"},
        {primates, {"-datatype=binary"}, "-datatype=binary: the alignment holds no binary states (0 and 1); allowed values: nucleotides, aminoacids, binary, auto"},
        {primates, {"-codon=1st"}, "-codon=1st: applies only to nucleotides in single sites whose length is a multiple of 3"},
        {primates, {"-model=JTT"}, "-model=JTT: allowed values for nucleotides: HKY, TN, GTR, SH"},
        {primates, {"-model=SH"}, "-model=SH: no doublets can be formed from 895 sites; possible: HKY, TN, GTR"},
        {primates, {"-datatype=aminoacids", "-model=HKY"}, "-model=HKY: allowed values for amino acids: Dayhoff, JTT, mtREV24, cpREV45, BLOSUM62, VT, WAG"},
        {primates, {"-ts=0.1"}, "-ts=0.1: allowed values: a number from 0.2 to 30, or estimate"},
        {primates, {"-ts=2x"}, "-ts=2x: allowed values: a number from 0.2 to 30, or estimate"},
        {primates, {"-model=GTR", "-ts=3"}, "-ts=3: applies only to the HKY, TN and SH models"},
        {primates, {"-model=TN", "-ts=3"}, "-ts=3: TN estimates ts and yr together or takes both values"},
        {primates, {"-yr=2"}, "-yr=2: applies only to the TN model (-model=TN)"},
        {primates, {"-model=TN", "-f84=-1"}, "-f84=-1: allowed values: a number larger than 0"},
        {primates, {"-model=GTR", "-gtrrates=1,1,1,1,1"}, "-gtrrates=1,1,1,1,1: allowed values: six rates A-C,A-G,A-T,C-G,C-T,G-T, none negative"},
        {primates, {"-model=GTR", "-gtrrates=0,1,0,0,1,0"}, "-gtrrates=0,1,0,0,1,0: The substitution rates larger than zero must connect all four nucleotides!"},
        {primates, {"-freqs=25,25,50"}, "-freqs=25,25,50: allowed values: estimate, or 4 percentages summing to 100 in the order A,C,G,T"},
        {primates, {"-freqs=50,50,50,-50"}, "-freqs=50,50,50,-50: allowed values: estimate, or 4 percentages"},
        {primates, {"-rates=gammma"}, "-rates=gammma: allowed values: uniform, gamma, inv, mixed"},
        {primates, {"-alpha=1"}, "-alpha=1: applies only with Gamma rates (-rates=gamma or -rates=mixed)"},
        {primates, {"-rates=gamma", "-alpha=0"}, "-alpha=0: allowed values: a number from 0.0102 to 99, or estimate"},
        {primates, {"-rates=gamma", "-ncat=17"}, "-ncat=17: allowed values: a whole number from 4 to 16"},
        {primates, {"-rates=gamma", "-ncat=4.5"}, "-ncat=4.5: allowed values: a whole number from 4 to 16"},
        {primates, {"-rates=inv", "-pinv=1"}, "-pinv=1: allowed values: a number from 0 to 0.99, or estimate"},
        {primates, {"-rates=inv", "-estimation=approximate"}, "-estimation=approximate: invariable sites estimation needs to be exact"},
        {primates, {"-estimationtree=usertree"}, "-estimationtree=usertree: usertree applies only to -analysis=usertrees or consensus"},
        {primates, {"-steps=0"}, "-steps=0: allowed values: a whole number from 1 to 4294967295"},
        {primates, {"-steps=-1"}, "-steps=-1: allowed values: a whole number from 1 to 4294967295"},
        {primates, {"-steps=4294967296"}, "-steps=4294967296: allowed values: a whole number from 1 to 4294967295"},
        {primates, {"-analysis=mapping", "-steps=10"}, "-steps=10: applies only to quartet puzzling (-analysis=puzzling)"},
        {primates, {"-analysis=distances", "-exactquartets"}, "-exactquartets: applies only to quartet puzzling"},
        {primates, {"-analysis=mapping", "-approxquartets"}, "-approxquartets: applies only to quartet puzzling"},
        {primates, {"-quiet=yes"}, "-quiet=yes: takes no value"},
        {primates, {"-outgroup=Dog"}, "-outgroup=Dog: no such sequence; allowed values: Human, Chimpanzee, Gorilla, Orangutan, Gibbon"},
        {primates, {"-root=3"}, "-root=3: applies only with the clock (-clock)"},
        {primates, {"-clock", "-root=8"}, "-root=8: allowed values: auto, or a branch number from 1 to 7"},
        {primates, {"-analysis=distances", "-clock"}, "-clock: applies only to quartet puzzling, user trees and their consensus"},
        {primates, {"-analysis=mapping", "-clusters=aab"}, "-clusters=aab: allowed values: one letter a, b, c, d or x (excluded) for each of the 5 sequences"},
        {primates, {"-analysis=mapping", "-clusters=abxxx"}, "-clusters=abxxx: Only one sequence in cluster a; Only one sequence in cluster b"},
        {primates, {"-analysis=mapping", "-quartets=-5"}, "-quartets=-5: allowed values: all, or a whole number from 1 to 4294967295"},
        {primates, {"-model"}, "-model: needs a value, as in -model=VALUE"},
        {primates, {"-alpha="}, "-alpha: needs a value, as in -alpha=VALUE"},
        {primates, {"-batch=yes"}, "-batch=yes: takes no value"},
        {primates, {"-threads", "4"}, "-threads: needs a value, as in -threads=4"},
        {primates, {"-threads=", "4"}, "-threads: needs a value, as in -threads=4"},
        {primates, {"-modle=GTR"}, "-modle=GTR: not a known option or file name; a -batch run stops"},
        {primates, {"-threads=0"}, "-threads=0: allowed values: a whole number from 1"},
        {primates, {"-doublets=codon"}, "-doublets=codon: applies only to the SH model (-model=SH)"},
        {primates, {"-symfreqs"}, "-symfreqs: applies only to the SH model (-model=SH)"},
        {primates, {"-treelists=all"}, "-treelists=all: allowed values: none, unique, both, chronological"},
        {primates, {"-estimationtree=tree"}, "-estimationtree=tree: allowed values: usertree, nj, sampling"},
        {primates, {"-analysis=mapping", "-unresolved"}, "-unresolved: applies only to quartet puzzling"},
        {three, {"-estimationtree=sampling"}, "-estimationtree=sampling: quartet sampling needs at least 4 sequences; possible: usertree, nj"},
        {binary, {"-model=HKY"}, "-model=HKY: allowed value for binary states: twostate (or two-state)"},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.options);
        RunDirectory dir;
        prepare(dir, c.setup);
        std::vector<std::string> options = c.options;
        options.push_back("-batch");
        const RunResult r = runzandel(dir, arguments(c.setup, options));
        // Expectations rather than assertions, so one wrong message does not hide the cases after
        // it.
        EXPECT_EQ(r.status, 1) << label << r.out;
        EXPECT_THAT(r.err, HasSubstr("ERROR: " + c.message)) << label;
        // The alignment must be the sole file left. This holds for inputs without user trees; a
        // case with usertrees set would also have t.tre here.
        EXPECT_EQ(dir.files(), std::vector<std::string>{"a.phy"}) << label;
        EXPECT_EQ(r.out.find("Writing parameters"), std::string::npos) << label;
    }
}

// Without the menu nothing is read: an answer waiting on standard input would quit the menu, and
// a run whose standard input is closed completes all the same.
TEST(NamedOptionsRun, BatchRunReadsNothingFromStandardInput) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // The exit status alone would not tell a finished run from one that quit, so the tree file is
    // checked too, along with the absence of the menu's heading.
    const RunResult waiting = runzandel(dir, {"-batch", "-randseed=7", "a.phy"}, "q\n");
    EXPECT_EQ(waiting.status, 0) << waiting.out << waiting.err;
    EXPECT_TRUE(dir.contains("a.phy.tree"));
    EXPECT_EQ(waiting.out.find("GENERAL OPTIONS"), std::string::npos);

    RunDirectory closed;
    closed.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // The shell takes the argument after the script as $0, here the program's path, and exec puts
    // the program in the shell's place. "0<&-" closes descriptor 0, which is different from empty
    // input: reads from it fail, and the next file opened can be given number 0.
    const RunResult r = runprogram(closed, "/bin/sh", {"-c", "exec \"$0\" -batch -randseed=7 a.phy 0<&-", ZANDEL_BINARY});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"a.phy.zandel", "a.phy.dist", "a.phy.tree"}) {
        ASSERT_TRUE(closed.contains(name)) << name;
        // Both runs use seed 7, so closing standard input must not change the results in any way
        // beyond the time stamps.
        EXPECT_EQ(withouttimes(closed.readfile(name)), withouttimes(dir.readfile(name))) << name;
    }
    // Every other analysis, each with the file of its result.
    const std::vector<std::pair<std::string, std::string>> analyses = {
        {"-analysis=mapping a.phy", "a.phy.eps"},        {"-analysis=usertrees a.phy t.tre", "t.tre.tree"},
        {"-analysis=consensus a.phy t.tre", "t.tre.tree"}, {"-analysis=distances a.phy", "a.phy.dist"},
        {"-modeltest a.phy", "a.phy.modeltest"}};
    // The arguments are pasted into the shell command unquoted, so the shell splits them into
    // words; names with blanks or quotes would not survive this. The two analyses that read trees
    // name their result after the tree file, hence t.tre.tree.
    for (const auto& [args, result] : analyses) {
        RunDirectory each;
        each.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
        each.copyfile(fixtures + "/trees/primates.tre", "t.tre");
        const RunResult e = runprogram(each, "/bin/sh", {"-c", "exec \"$0\" -batch " + args + " 0<&-", ZANDEL_BINARY});
        EXPECT_EQ(e.status, 0) << args << e.out << e.err;
        EXPECT_TRUE(each.contains(result)) << args;
    }

    // A file that does not open is named instead of prompted for.
    RunDirectory missing;
    // The waiting line would answer a prompt for a file name, so the run has to end with status 1
    // without asking. The message is expected on standard output here, because the run is not
    // quiet.
    const RunResult m = runzandel(missing, {"-batch", "nothere.phy"}, "a.phy\n");
    EXPECT_EQ(m.status, 1);
    EXPECT_THAT(m.out, HasSubstr("Unable to proceed (cannot open the sequence data file 'nothere.phy': "));
    EXPECT_EQ(m.out.find("Please enter a file name"), std::string::npos);
}

// With long names the outgroup is named by its full name or by its identifier, to the same effect;
// the record names every sequence, the outgroup and the tree by the full names.
TEST(NamedOptionsRun, OutgroupByFullNameOrIdentifier) {
    // Runs the long-named alignment, checks its record and returns the tree file. The checks are
    // expectations because GoogleTest's ASSERT macros need a function that returns void.
    const auto treefile = [](const std::vector<std::string>& outgroup) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/formats/longnames.fasta", "a.fasta");
        std::vector<std::string> args = {"-batch", "-json", "-randseed=5", "-steps=50"};
        args.insert(args.end(), outgroup.begin(), outgroup.end());
        args.push_back("a.fasta");
        const RunResult r = runzandel(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        expectvalidrecord(dir, "a.fasta.json");
        const nlohmann::json record = readrecord(dir, "a.fasta.json");
        const std::string tree = record["trees"][0]["newick"];
        // A name of more than 10 characters cannot be the shortened identifier, so this shows that
        // the record and its tree carry the full names.
        for (const nlohmann::json& sequence : record["data"]["sequences"]) {
            const std::string name = sequence["name"];
            EXPECT_GT(name.size(), 10u) << name;
            EXPECT_THAT(tree, HasSubstr(name));
        }
        // Whichever way the outgroup was spelled on the command line, the record must give its
        // full name.
        EXPECT_EQ(record["consensus"]["outgroup"], outgroup.empty() ? "Homo_sapiens_mitochondrion_dna" : "Gorilla_gorilla_gorilla");
        return dir.readfile("a.fasta.tree");
    };
    const std::string full = treefile({"-outgroup=Gorilla_gorilla_gorilla"});
    EXPECT_THAT(full, HasSubstr(" ](Gorilla_gorilla_gorilla:"));
    // "Gorilla_go" is the first 10 characters of the full name. The comparison with a run without
    // an outgroup follows because an ignored option would also make the first two trees equal.
    EXPECT_EQ(treefile({"-outgroup=Gorilla_go"}), full);
    EXPECT_NE(treefile({}), full);
}

// The header gives the command line so that a shell takes it as it was given.
TEST(NamedOptionsRun, HeaderShowsTheCommandLineAndTheEffectiveSettings) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // The apostrophe forces quoting. Inside single quotes a shell cannot escape one, so the
    // expected text ends the quotes, adds \' and opens them again: '-prefix=it'\''s'. The file
    // name keeps the plain apostrophe.
    const RunResult r = runzandel(dir, {"-batch", "-prefix=it's", "-rates=mixed", "a.phy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.contains("it's.zandel"));
    EXPECT_THAT(r.out, HasSubstr("\nCommand line: zandel -batch '-prefix=it'\\''s' -rates=mixed a.phy\n"
                                 "Settings: -analysis=puzzling -datatype=auto -model=HKY -ts=estimate "
                                 "-freqs=estimate -rates=mixed -pinv=estimate -alpha=estimate -ncat=8 "
                                 "-estimation=exact -estimationtree=nj -exactquartets -steps=1000 "
                                 "-treelists=none -outgroup=Human\n"));
}

// The run record holds the same settings, and they set up the same run again.
TEST(NamedOptionsRun, RecordHoldsTheEffectiveSettingsAndTheyRepeatTheRun) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // The keys choose TN, gamma rates, an alpha of 0.7 and 300 puzzling steps, then confirm.
    // Settings reached through the menu must be recorded just like those given as options.
    const RunResult r = runzandel(dir, {"-json", "-randseed=7", "a.phy"}, "m\nw\na\n0.7\nn\n300\ny\n");
    ASSERT_EQ(r.status, 0) << r.err;
    expectvalidrecord(dir, "a.phy.json");
    const nlohmann::json record = nlohmann::json::parse(dir.readfile("a.phy.json"));
    std::vector<std::string> settings = record["settings"].get<std::vector<std::string>>();
    // The order counts, as whole lists are compared. Settings without effect are left out: -yr is
    // there because of TN, while -pinv is missing because gamma rates have no invariable sites.
    const std::vector<std::string> expected = {"-analysis=puzzling", "-datatype=auto", "-model=TN", "-ts=estimate",
                                               "-yr=estimate", "-freqs=estimate", "-rates=gamma", "-alpha=0.7",
                                               "-ncat=8", "-estimation=approximate", "-estimationtree=nj",
                                               "-exactquartets", "-steps=300", "-treelists=none", "-outgroup=Human"};
    EXPECT_EQ(settings, expected);

    RunDirectory again;
    again.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // The recorded settings include neither the seed nor the file name, so both are added again;
    // without the same seed the files could differ. -json is not repeated, which is why the record
    // is not among the files compared.
    settings.insert(settings.begin(), {"-batch", "-randseed=7"});
    settings.push_back("a.phy");
    ASSERT_EQ(runzandel(again, settings).status, 0);
    for (const char* name : {"a.phy.zandel", "a.phy.dist", "a.phy.tree"})
        EXPECT_EQ(withouttimes(again.readfile(name)), withouttimes(dir.readfile(name))) << name;
}

TEST(NamedOptionsRun, QuietRunPrintsOnlyWarningsAndErrorsOnStandardError) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // No seed is given here, because setting one prints a warning and standard error is expected
    // to be empty. The seeded run after it shows that -quiet keeps that warning.
    const RunResult r = runzandel(dir, {"-batch", "-quiet", "a.phy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir.contains("a.phy.tree"));
    EXPECT_EQ(r.err, "");  // no notice, and no progress line where standard error is no terminal
    const RunResult seeded = runzandel(dir, {"-batch", "-quiet", "-randseed=3", "a.phy"});
    EXPECT_EQ(seeded.out, "");
    EXPECT_EQ(seeded.err, "WARNING: random seed set to 3 for debugging!\n");

    // With -quiet the reason for stopping has to appear on standard error, while the same message
    // of a run that is not quiet is expected on standard output.
    const RunResult e = runzandel(dir, {"-batch", "-quiet", "-prefix=nowhere/run", "a.phy"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, "");
    EXPECT_THAT(e.err, HasSubstr("Unable to proceed (the folder 'nowhere' of the prefix 'nowhere/run' does not exist)"));
}

// The console without the lines that give times, which differ between any two runs.
std::string withoutconsoletimes(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find(" took ") == std::string::npos && line.find("including input") == std::string::npos) out += line + "\n";
    return out;
}

// Standard error on a terminal: the progress line of the long stages goes there only (standard
// output and the files are those of a run without a terminal), every line drawn is erased, and
// -quiet draws none. When the line is drawn depends on the speed of the machine; what is drawn
// and when is checked in tests/util/progress_test.cpp.
TEST(NamedOptionsRun, ProgressLineOnlyOnTheTerminalAndErased) {
    if (testing_support::sanitizerbuild) GTEST_SKIP() << "a mapping stage of a few seconds";
    // One thread and 200000 quartets make the mapping stage long enough for a progress line to
    // appear, and a given -ts saves its estimation.
    const std::vector<std::string> args = {"-batch", "-threads=1", "-randseed=3", "-analysis=mapping",
                                           "-quartets=200000", "-ts=2", "a.phy"};
    RunDirectory plain, terminal, quiet;
    for (const RunDirectory* dir : {&plain, &terminal, &quiet})
        dir->copyfile(fixtures + "/alignments/laurasiatherian.phy", "a.phy");
    const RunResult p = runzandel(plain, args);
    ASSERT_EQ(p.status, 0) << p.err;
    // Runs the same command through the Python helper. The first two arguments name the files for
    // standard output and for the terminal's text; the program and its arguments follow. The extra
    // option lands after a.phy, so it is given behind the file name.
    const auto onterminal = [&args](const RunDirectory& dir, const std::string& extra) {
        std::vector<std::string> command = {"stdout.txt", "terminal.txt", ZANDEL_BINARY};
        command.insert(command.end(), args.begin(), args.end());
        if (!extra.empty()) command.push_back(extra);
        const RunResult r = runpython(dir, "terminal/stderr_on_terminal.py", command);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return dir.readfile("terminal.txt");
    };

    // This call creates stdout.txt and terminal.txt, so it has to come before they are read. The
    // loop below goes by the names of the plain run, since those two extra files would make the
    // directory lists differ.
    std::string drawn = onterminal(terminal, "");
    EXPECT_EQ(withoutconsoletimes(terminal.readfile("stdout.txt")), withoutconsoletimes(p.out));
    for (const std::string& name : plain.files())
        EXPECT_EQ(withouttimes(terminal.readfile(name)), withouttimes(plain.readfile(name))) << name;
    // The lines of standard error as without a terminal (which ends them with CR LF), then only
    // lines drawn over each other and, after the last, the blanks that erase it.
    std::string lines = p.err;
    // Stepping on by 2 passes the inserted CR and the LF behind it; a step of 1 would find the
    // same LF again and never end. In "a\nb\n" the first LF is at 1, the search resumes at 3 and
    // finds the second at 4.
    for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 2) lines.insert(at, "\r");
    // Must hold before the erase below, which removes this many characters from the front and
    // leaves just the progress output.
    ASSERT_EQ(drawn.substr(0, lines.size()), lines);
    drawn.erase(0, lines.size());
    // Accepts nothing at all, for a machine too fast to draw, or one or more drawn lines followed
    // by a single erasure: CR, blanks, CR. The hours and minutes are optional, and the blanks
    // after "left" cover the rest of a longer line drawn before. regex_match needs the whole text
    // to fit, so anything left over fails.
    const std::regex drawnanderased(R"re(((\r +\d+\.\d% done, about (\d+ h )?(\d+ min )?\d+ s left *)+\r +\r)?)re");
    EXPECT_TRUE(std::regex_match(drawn, drawnanderased)) << drawn;

    EXPECT_EQ(onterminal(quiet, "-quiet"), "WARNING: random seed set to 3 for debugging!\r\n");
    EXPECT_EQ(quiet.readfile("stdout.txt"), "");

    // Both streams on one terminal, as in an interactive run, through exact quartets (about two
    // seconds) and the puzzling steps of 20 of the mammals: each line is gone before the console
    // goes on, so no line of the screen keeps any of it.
    RunDirectory shared;
    // The fixture's header is replaced by one for 20 sequences, and the next 20 lines are taken as
    // they are. The 3179 must stay equal to the number of sites in the fixture.
    std::istringstream mammals(readtext(fixtures + "/alignments/laurasiatherian.phy"));
    std::string line, twenty = "20 3179\n";
    std::getline(mammals, line);
    for (int i = 0; i < 20 && std::getline(mammals, line); i++) twenty += line + "\n";
    shared.writefile("a.phy", twenty);
    EXPECT_EQ(runpython(shared, "terminal/stderr_on_terminal.py",
                        {"-", "terminal.txt", ZANDEL_BINARY, "-batch", "-threads=1", "-steps=300", "-ts=2",
                         "-exactquartets", "-notreelh", "a.phy"})
                  .status,
              0);
    // Replays the terminal's text as a screen would show it. CR moves back to column 0 without
    // clearing, so later characters overwrite earlier ones, and a progress line disappears only if
    // enough blanks are written over it.
    std::vector<std::string> screen(1);
    std::size_t column = 0;
    for (const char c : shared.readfile("terminal.txt")) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            screen.emplace_back();
            column = 0;
        } else {
            std::string& line = screen.back();
            // column never exceeds the length of the line, because it grows by one with each
            // character and otherwise returns to 0. Appending therefore puts the character at the
            // right column.
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            column++;
        }
    }
    std::string shown;
    // Trailing blanks are cut, as they cannot be seen on a screen. For an empty or fully blank
    // line find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty line.
    for (const std::string& line : screen) shown += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    // The newlines on both sides require the heading to stand alone on its line, so remains of a
    // progress line before or after it would fail the test.
    EXPECT_THAT(shown, HasSubstr("\nComputing quartet puzzling trees\n"));
    EXPECT_EQ(shown.find("% done"), std::string::npos) << shown;
}

TEST(NamedOptionsRun, HelpAndPrefixInAFolderThatDoesNotExist) {
    RunDirectory dir;
    const RunResult help = runzandel(dir, {"--help"});
    const RunResult h = runzandel(dir, {"-h"});
    // Asking for help ends with status 1 and writes the usage to standard error, and both
    // spellings must give the same text.
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, h.err);
    EXPECT_THAT(help.err, HasSubstr("\n\nUsage: zandel [-h] [options]"));

    dir.copyfile(fixtures + "/alignments/primates.phy", "a.phy");
    // Without -batch the program may ask questions, so this checks that a bad prefix ends the run
    // at once and is not taken for a file name to ask for again.
    const RunResult r = runzandel(dir, {"-prefix=nowhere/run", "a.phy"}, "y\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("Unable to proceed (the folder 'nowhere' of the prefix 'nowhere/run' does not exist)"));
    EXPECT_EQ(r.out.find("Please enter a file name"), std::string::npos);
}

}  // namespace
}  // namespace zandel::e2e
