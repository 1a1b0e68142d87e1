/*
 * Runs the command line scanner on made-up argument lists and checks the global options, file
 * names, printed text and exit status it leaves behind. Options and names are globals, so the
 * fixture's scan() restores the defaults before every run, and a table of cases can share one test
 * without one case colouring the next. A program exit arrives as a ProgramExit exception while
 * throw_on_exit is set, which lets a case check the status and carry on. The second half drives
 * the file prompts through the same globals: answer() puts typed text behind promptinput, and the
 * open functions read names from it until one opens, the trials run out or the input ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "run/cmdline.h"
#include "run/named_options.h"
#include "run/settings.h"
#include "util/parallel.h"
#include "util/errors.h"

namespace zandel {
namespace {

using testing::HasSubstr;

// The limit 2048 is spelled out in the text, so this string and the lengths in
// NamesThatDoNotFitAreRejected have to change together with FILENAMELENGTH.
const std::string toolong = "Unable to proceed (filename too long)\n"
                            "You may want to recompile with FILENAMELENGTH>2048\n\n\n";

// The value -1 can stand for "did not exit" because the statuses expected from real exits in these
// tests are 0, 1 and 2.
struct ScanResult {
    std::string out, err;
    int status = -1;  // exit status when the scan ended the program, else -1
};

// Every test starts from the defaults with exits turned into exceptions.
class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        throw_on_exit = true;
        setdefaults();
    }
    // The fixture's changes live in globals, so they are undone here for whatever runs next in the
    // same process. This only drops the pointer to the prompt stream; a derived fixture that
    // opened one has to close it first.
    void TearDown() override {
        throw_on_exit = false;
        promptinput = nullptr;
        setdefaults();
    }

    // Runs one scan from a clean state and returns what it printed and how it ended. The argument
    // strings are local and gone on return, so checks made afterwards rely on the scanner having
    // stored the names in its own globals.
    static ScanResult scan(const std::vector<std::string>& args) {
        setdefaults();
        // Without these two lines a case such as -quartmp would leave its criterion set for the
        // next scan, and the checks for quartcrit_optn 0 would depend on the order of the cases.
        quartcrit_optn = 0;  // the quartet switches are not among the defaults set above
        approxqp_optn = 1;
        // The first word is the program name, so args[0] becomes parameter 1 in the warnings. The
        // list must be complete before the pointers below are taken, because a growing vector
        // moves its strings and would leave argv dangling.
        std::vector<std::string> words{"zandel"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        // C promises a null pointer after the last argument; the count passed to the scan leaves
        // it out.
        argv.push_back(nullptr);
        ScanResult r;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Only the scan itself is inside the try block, so both captures are ended and read
        // whether it returns or exits.
        try {
            scancmdline(static_cast<int>(words.size()), argv.data());
        } catch (const ProgramExit& e) {
            r.status = e.status;
        }
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        return r;
    }
};

// Named options are only collected by the scan (they are applied after the data are read), and a
// scan starts without those of the scan before.
TEST_F(CommandLine, NamedOptionsAreCollectedForOneScanOnly) {
    // The two plain switches take effect during the scan, while -model=GTR is merely noted, so an
    // empty error text also shows that it was not reported as unrecognised.
    ScanResult r = scan({"-batch", "-model=GTR", "-quiet"});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(namedoptionsgiven());
    EXPECT_EQ(batch_optn, 1);
    EXPECT_EQ(quiet_optn, 1);
    // Uses an unrelated switch so that anything still set afterwards could only have come from the
    // first scan.
    r = scan({"-wsl"});
    EXPECT_FALSE(namedoptionsgiven());
    EXPECT_EQ(batch_optn, 0);
    EXPECT_EQ(quiet_optn, 0);
}

TEST_F(CommandLine, NoArgumentsKeepTheDefaultNames) {
    const ScanResult r = scan({});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(setprefix_optn, 0);
    const std::pair<const char*, const char*> names[] = {
        {infilename, "infile"},          {intreename, "intree"},
        {outfilename, "outfile"},        {outtreename, "outtree"},
        {outdistname, "outdist"},        {outlmname, "outlm.eps"},
        {outqlistname, "outqlist"},      {outallquartname, "outallquart"},
        {outallquartlhname, "outallquartlh"}, {outsitelhname, "outsitelh"},
        {outsiteratename, "outsiterate"}, {insubsetmatrname, "insubsetmatr"},
        {outpstepname, "outpstep"},      {outptordername, "outptorder"},
        {nexallname, "outall.nex"},      {nexptordername, "outptorder.nex"},
        {nexptsplitsname, "outptsplits.nex"}, {outlmsvgname, "outlm.svg"},
    };
    for (const auto& [name, expected] : names) EXPECT_STREQ(name, expected);
}

// The three NEXUS names coincide here because the files are joined by default;
// NexusNamesFollowJoinOrSeparateFiles covers the separate ones.
TEST_F(CommandLine, EveryOutputNameIsPrefixDotExtension) {
    scan({"-prefix=run1"});
    const std::pair<const char*, const char*> names[] = {
        {outfilename, "run1.zandel"},         {outtreename, "run1.tree"},
        {outdistname, "run1.dist"},           {outlmname, "run1.eps"},
        {outqlistname, "run1.qlist"},         {outallquartname, "run1.allquart"},
        {outallquartlhname, "run1.allquartlh"}, {outsitelhname, "run1.sitelh"},
        {outsiteratename, "run1.siterate"},   {insubsetmatrname, "run1.subsetmatr"},
        {outpstepname, "run1.pstep"},         {outptordername, "run1.ptorder"},
        {nexallname, "run1.nex"},             {nexptordername, "run1.nex"},
        {nexptsplitsname, "run1.nex"},        {outlmsvgname, "run1.svg"},
    };
    for (const auto& [name, expected] : names) EXPECT_STREQ(name, expected);
    // A prefix renames outputs only, so the two input names keep their defaults.
    EXPECT_STREQ(infilename, "infile");
    EXPECT_STREQ(intreename, "intree");
}

// Checks who decides the prefix. The expected source is 1 for the input file, 2 for the user tree
// file and 4 for -prefix. The user tree file outranks the input file, and -prefix outranks both
// wherever it stands: in "data.phy -prefix=run1 trees.tre" the later file name does not take the
// prefix back. Of two -prefix arguments the last wins, though both are echoed.
TEST_F(CommandLine, PrefixComesFromFileArgumentsUnlessGivenExplicitly) {
    struct Case {
        std::vector<std::string> args;
        const char *report, *tree, *dist, *input, *usertrees;
        int source;
        const char* out;
    };
    const char* both = "Input file: data.phy\nUsertree file: trees.tre\n";
    const Case cases[] = {
        {{"data.phy"}, "data.phy.zandel", "data.phy.tree", "data.phy.dist", "data.phy", "intree", 1,
         "Input file: data.phy\n"},
        {{"data.phy", "trees.tre"}, "trees.tre.zandel", "trees.tre.tree", "trees.tre.dist", "data.phy", "trees.tre",
         2, both},
        {{"-prefix=run1", "data.phy", "trees.tre"}, "run1.zandel", "run1.tree", "run1.dist", "data.phy", "trees.tre",
         4, "PREFIX set to = \"run1\"\nInput file: data.phy\nUsertree file: trees.tre\n"},
        {{"data.phy", "-prefix=run1", "trees.tre"}, "run1.zandel", "run1.tree", "run1.dist", "data.phy", "trees.tre",
         4, "Input file: data.phy\nPREFIX set to = \"run1\"\nUsertree file: trees.tre\n"},
        {{"data.phy", "trees.tre", "-prefix=run1"}, "run1.zandel", "run1.tree", "run1.dist", "data.phy", "trees.tre",
         4, "Input file: data.phy\nUsertree file: trees.tre\nPREFIX set to = \"run1\"\n"},
        {{"-prefix=a", "-prefix=run1"}, "run1.zandel", "run1.tree", "run1.dist", "infile", "intree", 4,
         "PREFIX set to = \"a\"\nPREFIX set to = \"run1\"\n"},
    };
    for (const auto& c : cases) {
        const ScanResult r = scan(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, -1) << label;
        EXPECT_STREQ(outfilename, c.report) << label;
        EXPECT_STREQ(outtreename, c.tree) << label;
        EXPECT_STREQ(outdistname, c.dist) << label;
        EXPECT_STREQ(infilename, c.input) << label;
        EXPECT_STREQ(intreename, c.usertrees) << label;
        EXPECT_EQ(setprefix_optn, c.source) << label;
        // The whole output is compared, so the echo lines must come in the order of the arguments
        // and not in a fixed one.
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, "") << label;
    }
}

// The first two cases differ only in where -prefix stands and expect the same names, so the result
// may not depend on whether the prefix or the join setting is read first.
TEST_F(CommandLine, NexusNamesFollowJoinOrSeparateFiles) {
    struct Case { std::vector<std::string> args; const char *all, *trees, *splits; };
    const Case cases[] = {
        {{"-wallnex", "-nexsep", "-prefix=P"}, "P.nex", "P.ptorder.nex", "P.ptsplits.nex"},
        {{"-prefix=P", "-wallnex", "-nexsep"}, "P.nex", "P.ptorder.nex", "P.ptsplits.nex"},
        {{"-wallnex", "-prefix=P"}, "P.nex", "P.nex", "P.nex"},
        {{"-wallnex", "-nexsep", "-nexjoin", "-prefix=P"}, "P.nex", "P.nex", "P.nex"},
        // Without a prefix the defaults stay distinct even for joint files.
        {{"-wallnex"}, "outall.nex", "outptorder.nex", "outptsplits.nex"},
    };
    for (const auto& c : cases) {
        scan(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_STREQ(nexallname, c.all) << label;
        EXPECT_STREQ(nexptordername, c.trees) << label;
        EXPECT_STREQ(nexptsplitsname, c.splits) << label;
        EXPECT_EQ(savenexus_optn, 1) << label;
        EXPECT_EQ(savenexusptorder_optn, 1) << label;
        EXPECT_EQ(savenexusptsplits_optn, 1) << label;
    }
}

TEST_F(CommandLine, SwitchesSetTheirOptionsAndLaterAssignmentsWin) {
    // Holds the address of a global option, not its value, because the value is read only after
    // the scan of that case.
    struct Setting { int* option; int value; };
    struct Case { std::vector<std::string> args; std::vector<Setting> settings; };
    // Settings expected to be 0 matter as much as the others: they show that a switch clears its
    // opposite, as -rqf does with savequart_optn, or leaves a similar one alone, as -wsl does with
    // savesiterate_optn. Some switches match by their beginning, so -wsnexfoo is accepted, and a
    // seed is read up to the first character that is no digit, so -randseed12abc gives 12.
    const Case cases[] = {
        {{"-wqlb"}, {{&savequartlh_optn, 1}, {&saveqlhbin_optn, 1}}},
        {{"-wqlb", "-wqla"}, {{&savequartlh_optn, 1}, {&saveqlhbin_optn, 0}}},
        {{"-wqf"}, {{&savequart_optn, 1}, {&readquart_optn, 0}}},
        {{"-rqf"}, {{&readquart_optn, 1}, {&savequart_optn, 0}}},
        {{"-wsnexfoo"}, {{&savenexus_optn, 1}, {&savenexusptsplits_optn, 1}, {&savenexusptorder_optn, 0}}},
        {{"-witnex"}, {{&savenexus_optn, 1}, {&savenexusptorder_optn, 1}, {&savenexusptsplits_optn, 0}}},
        {{"-nexsep"}, {{&savenexusjoin_optn, 0}, {&savenexus_optn, 1}}},
        {{"-nexsep", "-nexus"}, {{&savenexusjoin_optn, 1}, {&savenexus_optn, 1}}},
        {{"-bestq"}, {{&usebestq_optn, 1}}},
        {{"-quartmlexact"}, {{&quartcrit_optn, 1}, {&approxqp_optn, 0}}},
        {{"-quartmp", "-quartmlapprox"}, {{&quartcrit_optn, 0}, {&approxqp_optn, 1}}},
        {{"-quartmp"}, {{&quartcrit_optn, 2}, {&approxqp_optn, 0}}},
        {{"-quartme"}, {{&quartcrit_optn, 3}, {&approxqp_optn, 0}}},
        {{"-quartNJ"}, {{&quartcrit_optn, 4}, {&approxqp_optn, 0}}},
        {{"-printrmat"}, {{&printrmatr_optn, 1}}},
        {{"-sub50"}, {{&conssub50_optn, 1}}},
        {{"-consmrel"}, {{&conssub50_optn, 1}}},
        {{"-achim"}, {{&readquart_optn, 1}, {&dotreelh_optn, 0}, {&fixedorder_optn, 1}}},
        {{"-wsl"}, {{&savesitelh_optn, 1}, {&savesiterate_optn, 0}}},
        {{"-wsr"}, {{&savesiterate_optn, 1}, {&savesitelh_optn, 0}}},
        {{"-svg"}, {{&savesvg_optn, 1}, {&savesiterate_optn, 0}}},
        {{"-randseed17"}, {{&randseed, 17}}},
        {{"-randseed=42"}, {{&randseed, 42}}},
        {{"-randseed-3"}, {{&randseed, -3}}},
        {{"-randseed12abc"}, {{&randseed, 12}}},
        {{"-randseed5", "-randseed=6"}, {{&randseed, 6}}},
        {{"-consensus"}, {{&consensus_optn, 1}}},
        {{"-usebranch"}, {{&usebranch_optn, 1}}},
        {{"-rssm"}, {{&readquart_optn, 1}, {&readsubset_optn, 1}}},
        {{"-qsupport"}, {{&qsupport_optn, 1}}},
        {{"-notreetest"}, {{&dotreetest_optn, 0}, {&dotreelh_optn, 1}}},
        {{"-notreelh"}, {{&dotreelh_optn, 0}, {&dotreetest_optn, 1}}},
    };
    for (const auto& c : cases) {
        const ScanResult r = scan(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.status, -1) << label;
        for (const auto& s : c.settings) EXPECT_EQ(*s.option, s.value) << label;
    }
}

// -threads=N takes counts from 1 (capped at maxthreads); anything else stops the scan with status 1
// and the values allowed.
TEST_F(CommandLine, ThreadCountComesFromTheCommandLine) {
    // The expected thread count is 0 where the scan stops, which is the value put in before each
    // scan and not a count the option accepts.
    struct Case { std::vector<std::string> args; int threads, status; };
    const Case cases[] = {
        {{"-threads=4"}, 4, -1},
        {{"-threads=1"}, 1, -1},
        {{"-threads=8", "-threads=2"}, 2, -1},
        {{"-threads=100000"}, maxthreads, -1},
        {{"-threads=99999999999999999999"}, maxthreads, -1},
        {{"-threads=0"}, 0, 1},
        {{"-threads=-3"}, 0, 1},
        {{"-threads=all"}, 0, 1},
        {{"-threads=4x"}, 0, 1},
    };
    for (const auto& c : cases) {
        // Set by hand so that a rejected argument can be seen to leave the count untouched instead
        // of keeping the one from the case before.
        Numthreads = 0;
        const ScanResult r = scan(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << label;
        // The message quotes the offending argument, taken here as the last one, so a case that is
        // to fail must have its bad argument at the end.
        EXPECT_EQ(r.err, c.status == 1 ? "ERROR: " + c.args.back() +
                                             ": allowed values: a whole number from 1 (more than 256 are taken as 256)\n"
                                       : "")
            << label;
        EXPECT_EQ(Numthreads, c.threads) << label;
    }
    Numthreads = 0;
}

TEST_F(CommandLine, UnrecognisedArgumentsOnlyWarnWithTheirPosition) {
    struct Case { std::vector<std::string> args; const char* err; };
    // File names count towards the position, so in "a b c -x" the surplus name c is parameter 3
    // and -x is 4. Upper and lower case differ: -quartnj is unknown although -quartNJ is a switch.
    // The seed 99999999999 is refused because it does not fit a 32-bit int.
    const Case cases[] = {
        {{"-randseed"}, "WARNING: commandline parameter 1 not recognized (\"-randseed\")\n"},
        {{"-randseed=x"}, "WARNING: commandline parameter 1 not recognized (\"-randseed=x\")\n"},
        {{"-randseed99999999999"}, "WARNING: commandline parameter 1 not recognized (\"-randseed99999999999\")\n"},
        {{"-wsl", "-quartnj"}, "WARNING: commandline parameter 2 not recognized (\"-quartnj\")\n"},
        {{"-prefix="}, "WARNING: commandline parameter 1 not recognized (\"-prefix=\")\n"},
        {{"a", "b", "c", "-x"},
         "WARNING: commandline parameter 3 not recognized (\"c\")\n"
         "WARNING: commandline parameter 4 not recognized (\"-x\")\n"},
    };
    for (const auto& c : cases) {
        const ScanResult r = scan(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << label;
        EXPECT_EQ(r.status, -1) << label;
        // The seed must still have its default of -1, so a number that is refused is not stored in
        // part.
        EXPECT_EQ(randseed, -1) << label;
        EXPECT_EQ(quartcrit_optn, 0) << label;
    }
    // The third file name is ignored: the first two keep their roles.
    scan({"a", "b", "c"});
    EXPECT_STREQ(infilename, "a");
    EXPECT_STREQ(intreename, "b");
    EXPECT_STREQ(outfilename, "b.zandel");
}

TEST_F(CommandLine, UsageAndVersionEndTheScan) {
    struct Case { std::vector<std::string> args; int status; const char* errstart; };
    const char* usage = "\n\nUsage: zandel [-h] [options] [ Infilename [ UserTreeFilename ] ]\n\n";
    const char* usagehhh = "\n\nUsage: zandel [options] [ Infilename [ UserTreeFilename ] ]\n\n";
    const char* version = "zandel (VELDRIX) 5.2.pl3\n";
    // Whichever request comes first decides: "-V -h" ends with status 0 and "-h -V" with 1. Three
    // h's select the other usage text and status 2, also when more letters follow.
    const Case cases[] = {
        {{"-h"}, 1, usage},          {{"-help"}, 1, usage},         {{"-hhh"}, 2, usagehhh},
        {{"-hhhelp"}, 2, usagehhh},  {{"-V"}, 0, version},          {{"-Vx"}, 0, version},
        {{"-version"}, 0, version},  {{"--version"}, 0, version},   {{"-V", "-h"}, 0, version},
        {{"-h", "-V"}, 1, usage},
    };
    for (const auto& c : cases) {
        const ScanResult r = scan(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << label;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" check; the list of options after the usage line may change freely.
        EXPECT_EQ(r.err.rfind(c.errstart, 0), 0u) << label << r.err;
        EXPECT_EQ(r.out, "") << label;
    }
    // Options before the version request have been applied; nothing after it is looked at.
    const ScanResult r = scan({"-wsr", "-V", "-x", "data.phy"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zandel (VELDRIX) 5.2.pl3\n");
    EXPECT_EQ(savesiterate_optn, 1);
    EXPECT_STREQ(infilename, "infile");
}

TEST_F(CommandLine, NamesThatDoNotFitAreRejected) {
    // The longest extensions: "allquartlh" and "subsetmatr" (10), "ptsplits.nex" (12) with -nexsep.
    struct Case { std::vector<std::string> args; bool stops; };
    const std::string fits = std::string(2036, 'p');  // 2036 + ".allquartlh" = 2047 characters
    const std::string onemore = std::string(2037, 'p');
    // A name buffer of 2048 holds 2047 characters and the terminating zero. With -nexsep the
    // longest ending is ".ptsplits.nex", 13 characters, so a prefix of 2034 just fits (2034 + 13 =
    // 2047) and 2035 does not. A longer extension for any output lowers these limits.
    const Case cases[] = {
        {{std::string(2048, 'a')}, true},
        {{"data.phy", std::string(2048, 't')}, true},
        {{std::string(2047, 'a')}, true},  // fits as input, but its derived names do not
        {{fits}, false},
        {{onemore}, true},
        {{"-prefix=" + std::string(2048, 'p')}, true},
        {{"-prefix=" + fits}, false},
        {{"-prefix=" + onemore}, true},
        {{"-nexsep", "-prefix=" + std::string(2034, 'p')}, false},
        {{"-nexsep", "-prefix=" + std::string(2035, 'p')}, true},
    };
    for (const auto& c : cases) {
        const ScanResult r = scan(c.args);
        // The arguments are thousands of characters long, so failures are labelled by their number
        // and the length of the last one.
        const std::string label = std::to_string(c.args.size()) + " " + std::to_string(c.args.back().size());
        EXPECT_EQ(r.status, c.stops ? 1 : -1) << label;
        if (c.stops) {
            EXPECT_GE(r.out.size(), toolong.size()) << label;
            // Accepted arguments may have been echoed before the scan stopped, so only the end of
            // the output is compared. The minimum keeps the start at 0 when the output is shorter
            // than the message; the unsigned difference would otherwise wrap and substr would
            // throw.
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), toolong.size())), toolong) << label;
        }
    }
    const ScanResult r = scan({std::string(2048, 'a')});
    EXPECT_EQ(r.out, toolong);  // rejected before anything is printed about it
    scan({fits});
    // At exactly 2047 characters the longest name must be stored whole, not cut.
    EXPECT_EQ(std::string(outallquartlhname), fits + ".allquartlh");
}

// File prompts read their answers from a memory stream standing in for the terminal.
class FilePrompt : public CommandLine {
protected:
    // The memory stream reads straight from the bytes of input_, which is why the text is kept in
    // a member and must not change while the stream is open. A caller that answers a second time
    // closes the old stream first, since TearDown closes only the latest.
    void answer(const std::string& text) {
        input_ = text;
        // An empty memory stream is not portable; an empty temporary file is.
        promptinput = input_.empty() ? std::tmpfile() : fmemopen(input_.data(), input_.size(), "r");
        ASSERT_NE(promptinput, nullptr);
    }
    // The stream is closed before the base class sets the pointer to null, after which it could no
    // longer be reached.
    void TearDown() override {
        if (promptinput != nullptr) std::fclose(promptinput);
        CommandLine::TearDown();
    }
    std::string input_;
    e2e::RunDirectory dir_;
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
};

TEST_F(FilePrompt, NameThatOpensIsUsedWithoutPrompt) {
    dir_.writefile("data.phy", "x");
    char name[FILENAMELENGTH];
    std::snprintf(name, sizeof name, "%s", path("data.phy").c_str());
    FILE* fp = nullptr;
    testing::internal::CaptureStdout();
    // The result 0 says that the given name was opened; 1, as in the tests below, says that the
    // name came from the prompt.
    EXPECT_EQ(openfiletoread(&fp, name, "sequence data"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(std::fgetc(fp), 'x');
    closefile(fp);
}

TEST_F(FilePrompt, ReadingRetriesUntilATypedNameOpens) {
    dir_.writefile("real.phy", "x");
    const std::string missing = path("missing.phy"), real = path("real.phy");
    // A typed line is cut at 99 characters, so with a deep temporary directory the name could
    // never open; this stops the test with a clear cause instead.
    ASSERT_LT(real.size(), 99u);
    // The empty line is not skipped but tried as a name of its own, hence the complaint about ''
    // in the expected text.
    answer("\n" + missing + "\n" + real + "\n");
    // The prompt appears only if this first name fails to open, so there must be no file called
    // infile in the working directory.
    char name[FILENAMELENGTH] = "infile";
    FILE* fp = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(openfiletoread(&fp, name, "sequence data"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\nPlease enter a file name for the sequence data: "
              "File '' not found, please enter alternative name: "
              "File '" + missing + "' not found, please enter alternative name: \n");
    // The answer replaces the name in the caller's buffer, so later messages can refer to the file
    // really used.
    EXPECT_EQ(std::string(name), real);
    ASSERT_NE(fp, nullptr);
    closefile(fp);
}

TEST_F(FilePrompt, WritingAndAppendingUseTheirOwnRetryText) {
    dir_.writefile("report", "head\n");
    // Appending or writing would create a file that is merely missing, so the failure is forced
    // with a directory that does not exist.
    const std::string nodir = path("nodir/report"), report = path("report");
    answer(nodir + "\n" + report + "\n");
    char name[FILENAMELENGTH];
    std::snprintf(name, sizeof name, "%s", nodir.c_str());
    FILE* fp = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(openfiletoappend(&fp, name, "general output"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\nPlease enter a file name for the general output: "
              "File '" + nodir + "' not created, please enter other name: \n");
    ASSERT_NE(fp, nullptr);
    std::fputs("rest\n", fp);
    closefile(fp);
    EXPECT_EQ(dir_.readfile("report"), "head\nrest\n");  // appended, not replaced

    // The old stream still points into input_, which the next answer() overwrites.
    std::fclose(promptinput);
    answer(report + "\n");
    // The previous prompt left the working name in the buffer; the failing one is put back so that
    // opening for writing has to ask again.
    std::snprintf(name, sizeof name, "%s", nodir.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(openfiletowrite(&fp, name, "output tree(s)"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nPlease enter a file name for the output tree(s): \n");
    closefile(fp);
    EXPECT_EQ(dir_.readfile("report"), "");  // created anew
}

// Eleven failed names end the run; the end of input, at the first prompt or after failed names,
// stops it at once, since no name can come any more.
TEST_F(FilePrompt, ElevenFailedNamesOrTheEndOfInputEndTheRun) {
    // The field complaints counts the "not found" messages, and ending is the last text printed
    // before the call returned or exited.
    struct Case { std::string answers; int status, complaints; std::string ending; };
    std::string ten, eleven;
    // Puts none1 to none10 into ten and none11 into eleven, one name a line, so that ten failures
    // can be followed by either a bad or a good eleventh name.
    for (int k = 1; k <= 11; ++k) (k <= 10 ? ten : eleven) += path("none" + std::to_string(k)) + "\n";
    dir_.writefile("found", "");
    const std::string trials = "please enter alternative name: \n\n\nToo many trials - quitting ...\n";
    const std::string endofinput = "\n\n\nUnable to proceed (end of input while waiting for an answer)\n\n\n";
    // The first two cases mark the limit: after ten complaints an eleventh name that opens is
    // still accepted, while one that fails gives the closing message in place of an eleventh
    // complaint. In the last case two empty lines count as two failed names before the input ends.
    const Case cases[] = {
        {ten + eleven, 1, 10, trials},
        {ten + path("found") + "\n", -1, 10, "please enter alternative name: \n"},
        {"", 1, 0, "Please enter a file name for the user trees: " + endofinput},
        {path("none") + "\n", 1, 1, "please enter alternative name: " + endofinput},
        {"\n\n", 1, 2, "please enter alternative name: " + endofinput},
    };
    for (const auto& c : cases) {
        if (promptinput != nullptr) std::fclose(promptinput);
        answer(c.answers);
        char name[FILENAMELENGTH] = "intree";
        FILE* fp = nullptr;
        // These calls do not go through scan(), so the exit is caught here with the same meaning
        // of -1.
        int status = -1;
        testing::internal::CaptureStdout();
        try {
            openfiletoread(&fp, name, "user trees");
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.answers;
        int complaints = 0;
        // Each search starts one character after the last hit, so every occurrence is counted once
        // and the loop ends.
        for (auto pos = out.find("not found"); pos != std::string::npos; pos = out.find("not found", pos + 1))
            ++complaints;
        EXPECT_EQ(complaints, c.complaints) << c.answers;
        EXPECT_THAT(out, testing::EndsWith(c.ending)) << c.answers;
        // Only a call that returned has opened a file and filled in the name; after an exit there
        // is nothing to close.
        if (c.status == -1) {
            EXPECT_EQ(std::string(name), path("found"));
            closefile(fp);
        }
    }
}

// A name that exists but cannot be opened as a file gets the system's reason; a directory is
// refused although it opens.
TEST_F(FilePrompt, UnreadableNamesAreRefusedWithTheReason) {
    dir_.writefile("plain", "x");
    std::filesystem::create_directory(dir_.path() / "folder");
    dir_.writefile("real.phy", "x");
    // A path that goes on below a plain file fails with a reason other than a missing name. The
    // plain missing names in the tests above are reported without any reason in brackets.
    const std::string folder = path("folder"), inside = path("plain") + "/inner", real = path("real.phy");
    answer(folder + "\n" + inside + "\n" + real + "\n");
    char name[FILENAMELENGTH];
    std::snprintf(name, sizeof name, "%s", folder.c_str());
    FILE* fp = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(openfiletoread(&fp, name, "sequence data"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\nPlease enter a file name for the sequence data: "
              "File '" + folder + "' not found (Is a directory), please enter alternative name: "
              "File '" + inside + "' not found (Not a directory), please enter alternative name: \n");
    EXPECT_EQ(std::string(name), real);
    closefile(fp);
}

TEST_F(FilePrompt, LinesAreCutAt99CharactersAndEndAtCrOrLf) {
    struct Case { std::string input; std::vector<std::string> lines; };
    const std::string a99(99, 'a'), a150(150, 'a');
    // A terminator ends a line at once, so "\r\n" counts as two and yields an empty line between
    // abc and def. For 150 characters the first call returns 99 and loses the 100th, and the
    // second returns the remaining 150 - 100 = 50. With exactly 99 the newline itself is the 100th
    // character, so nothing is lost and no extra empty line appears.
    const Case cases[] = {
        {"abc\ndef\n", {"abc", "def", ""}},
        {"abc\rdef\n", {"abc", "def", ""}},
        {"abc\r\ndef\n", {"abc", "", "def"}},
        {"abc\ndef", {"abc", ""}},  // the end of input before a terminator gives the empty text
        {a99 + "\nb\n", {a99, "b"}},
        {a150 + "\n", {a99, std::string(50, 'a'), ""}},  // the 100th character is dropped
        {"", {""}},
    };
    for (const auto& c : cases) {
        if (promptinput != nullptr) std::fclose(promptinput);
        answer(c.input);
        // The calls share one stream and each takes up where the last stopped, so the order of the
        // expected lines matters.
        for (const auto& line : c.lines) EXPECT_EQ(mygets(), line) << c.input.substr(0, 20);
    }
}

}  // namespace
}  // namespace zandel
