/*
 * Runs the program with different command lines and checks its exit status and what it prints on
 * the two output streams. Most expectations are exact texts put together from the shared constants
 * below: the banner opens standard output, while usage, version and argument warnings go to
 * standard error. Each test creates its own RunDirectory, passes arguments and, where needed,
 * typed input to runzandel, and then inspects the result. Runs that stop while the arguments are
 * scanned come first; the last test confirms the menu and checks how a complete run names its
 * files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using testing::HasSubstr;

// Compared as part of whole outputs, so the number of newlines on either side counts.
const std::string welcome = "\n\n\nWELCOME TO VELDRIX 5.2.pl3!\n\n\n\n";

// Matched byte for byte, spelling and trailing blanks included: the line "-randseed<#> " ends in a
// blank. Change it only together with the text the program prints.
const std::string usage =
    "\n\nUsage: zandel [-h] [options] [ Infilename [ UserTreeFilename ] ]\n\n"
    "  -h               - print usage\n"
    "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n"
    "                     of 'Infilename' or 'UserTreeFilename'\n"
    "  -consmrel        - perform consensus step below 50% to first incongruence,\n"
    "                     that is a 'relative mayority consensus' is built.\n"
    "  -randseed<#> \n"
    "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n"
    "  Infilename       - Filename of multiple sequence alignment in PHYLIP format\n"
    "  UserTreeFilename - Filename of the treefile in PHYLIP format\n";

// Only the beginning of what -hhh prints, because the menu settings and further options follow it.
// It cannot be built from the short usage: the synopsis differs, and so do single lines, such as
// the two blanks after "-randseed<#>".
const std::string usagehhh =
    "\n\nUsage: zandel [options] [ Infilename [ UserTreeFilename ] ]\n\n"
    "  -h               - print usage\n"
    "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n"
    "                     of 'Infilename' or 'UserTreeFilename'\n"
    "  -consmrel\n"
    "  -sub50           - perform consensus step below 50% to first incongruence\n"
    "  -randseed<#>  \n"
    "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n"
    "  -threads=<#>     - use <#> threads (default: all hardware threads)\n"
    "  -wqf             - write quartet file to PREFIX.allquart\n"
    "  -rqf             - read quartet file from PREFIX.allquart\n"
    "  -wqlb            - write quart llhs to PREFIX.allquartlh (bin)  [non-parallel]\n"
    "  -wqla            - write quart llhs to PREFIX.allquartlh (ASCII)[non-parallel]\n"
    "  -wsl             - write site llhs to PREFIX.sitelh (PHILIP-like)\n"
    "  -wsr             - write site rates to PREFIX.siterate (PHYLIP-like)\n"
    "  -svg             - write likelihood mapping diagram also to PREFIX.svg\n"
    "  -wsnex           - write splits in nexus format\n"
    "  -witnex          - write intermediate trees in nexus format\n"
    "  -wallnex         - write all informations possible to nexus files\n"
    "  -nexjoin         - write joint nexus files\n"
    "  -nexsep          - write separate nexus files\n"
    "  -bestq           - use best quart, no Bayesian weights\n"
    "  -quartml         - use approximate ML for quartet evaluation\n"
    "  -quartmlapprox   - use approximate ML for quartet evaluation (= -quartml)\n"
    "  -quartmlexact    - use exact ML for quartet evaluation\n"
    "  -quartme         - use ME for quartet evaluation\n"
    "  -quartmp         - use MP for quartet evaluation\n"
    "  -quartnj         - use NJ for quartet evaluation (should be identical to ME)\n"
    "  -printrmat       - print rate matrix to screen\n"
    "  -consensus       - construct a consensus tree from user trees   [non-parallel]\n"
    "  -usebranch       - use branch length from usertree file\n"
    "  -achim           - reads quartet set and sets puzzling step orders to 1,2,...n\n"
    "  -rssm            - read subset matrix from PREFIX.subsetmatr for missing data\n"
    "  -notreetest      - skip test for usertree topologies (KH, SH, ELW)\n"
    "  -notreelh        - skip likelihood/branch length (QP or consensus)\n"
    "  Infilename       - Filename of multiple sequence alignment in PHYLIP format\n"
    "  UserTreeFilename - Filename of the treefile in PHYLIP format\n"
    "\n";

const std::string version = "zandel (VELDRIX) 5.2.pl3\n";

// position counts all arguments from 1, recognised ones included. In the last case below c.tre is
// number 5 although it is only the third argument to be warned about.
std::string warning(int position, const std::string& arg) {
    return "WARNING: commandline parameter " + std::to_string(position) + " not recognized (\"" + arg + "\")\n";
}

TEST(CommandLineRun, UsageAndVersionTextsAndStatuses) {
    // Expected status and streams for one argument list; out is standard output and err is
    // standard error.
    struct Case { std::vector<std::string> args; int status; std::string out, err; };
    // Arguments take effect from left to right until one ends the run: -prefix before -V still
    // reports the prefix. In the last case a.phy and b.tre fill the two file name places, so c.tre
    // is left over, and -h ends the run only after the earlier arguments have been handled.
    const Case cases[] = {
        {{"-h"}, 1, welcome, usage},
        {{"-help"}, 1, welcome, usage},
        {{"-hhh"}, 2, welcome, usagehhh},
        {{"-V"}, 0, welcome, version},
        {{"-Vx"}, 0, welcome, version},
        {{"-version"}, 0, welcome, version},
        {{"--version"}, 0, welcome, version},
        {{"-prefix=run1", "-V"}, 0, welcome + "PREFIX set to = \"run1\"\n", version},
        // Warnings for what was not recognised, in order, before the usage ends the run.
        {{"-randseed", "-quartnj", "a.phy", "b.tre", "c.tre", "-h"}, 1,
         welcome + "Input file: a.phy\nUsertree file: b.tre\n",
         warning(1, "-randseed") + warning(2, "-quartnj") + warning(5, "c.tre") + usage},
    };
    for (const auto& c : cases) {
        RunDirectory dir;
        const RunResult r = runzandel(dir, c.args);
        // Prints the argument list into each failure message, since the cases share these checks.
        const std::string label = testing::PrintToString(c.args);
        EXPECT_FALSE(r.timedout) << label;
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out, c.out) << label;
        // The extended usage goes on with the settings of the menu after the text above.
        if (c.status == 2) {
            // Compares just the leading part. If the program printed less than expected, substr
            // returns the shorter text and the check fails instead of throwing.
            EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << label;
        } else {
            EXPECT_EQ(r.err, c.err) << label;
        }
        EXPECT_TRUE(dir.files().empty()) << label;  // nothing is written before the scan is done
    }
}

// The extended usage ends with the options of the results for programs and for eyes.
TEST(CommandLineRun, ExtendedUsageEndsWithTheResultOptions) {
    RunDirectory dir;
    const RunResult r = runzandel(dir, {"-hhh"});
    EXPECT_EQ(r.status, 2);
    // Together with the prefix check in the test above, this fixes both ends of the extended
    // usage. The settings printed between them are left unchecked.
    EXPECT_THAT(r.err, ::testing::EndsWith("  -json            - write a record of the run to PREFIX.json\n"
                                           "  -nwk             - write the trees as plain Newick to PREFIX.nwk (and\n"
                                           "                     the clock trees to PREFIX.clock.nwk)\n"
                                           "  -svg             - also draw the consensus tree to PREFIX.tree.svg\n"
                                           "\n"));
}

TEST(CommandLineRun, LongFileNameStopsTheRun) {
    RunDirectory dir;
    // A name of exactly 2048 characters is already refused, which is why the expected message asks
    // for a FILENAMELENGTH greater than 2048.
    const RunResult r = runzandel(dir, {std::string(2048, 'a')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, welcome + "Unable to proceed (filename too long)\n"
                               "You may want to recompile with FILENAMELENGTH>2048\n\n\n");
    // This error belongs to standard output, after the banner, unlike usage and warnings.
    EXPECT_EQ(r.err, "");
}

TEST(CommandLineRun, InputTheProgramDoesNotReadNeitherBlocksNorBreaksTheRun) {
    RunDirectory dir;
    // One megabyte (1 << 20 = 1,048,576 bytes) is more than a Linux pipe holds by default, and -V
    // ends the run without reading it. A writer stuck on input nobody takes would show up as a
    // timeout.
    const RunResult r = runzandel(dir, {"-V"}, std::string(1 << 20, 'y'));
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, version);
}

TEST(CommandLineRun, CompleteRunNamesItsResultsAfterTheAlignment) {
    RunDirectory dir;
    dir.copyfile(std::string(ZANDEL_FIXTURES) + "/alignments/primates.phy", "data.phy");
    // The single y accepts the menu's settings as they stand.
    const RunResult r = runzandel(dir, {"data.phy"}, "y\n");
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    EXPECT_EQ(r.out.rfind(welcome + "Input file: data.phy\n", 0), 0u) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\nAll results written to disk:\n"
                                 "       Zandel report file:         data.phy.zandel\n"
                                 "       Likelihood distances:       data.phy.dist\n"));
    // Durations differ from run to run, so only the fixed words in front of them are matched.
    EXPECT_THAT(r.out, HasSubstr("\nThe parameter estimation took "));
    EXPECT_THAT(r.out, HasSubstr("\n     including input "));
}

}  // namespace
}  // namespace zandel::e2e
