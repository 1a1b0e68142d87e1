// Whole runs whose files fail: output files that cannot be written (pointed at /dev/full, a
// device that is always full), and input prompts that meet the end of input or a name that
// cannot be read as a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

const std::string fixtures = ZANDEL_FIXTURES;

// Every output file of a run is checked when it is closed: a lost write ends the run with the
// file's name and the system's reason, status 1, not as a success.
TEST(FileFaultsRun, FailedWriteOfAnyOutputFileStopsTheRun) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        const char* answers;
    };
    const Case cases[] = {
        {"p.phy.dist", {"p.phy"}, "y\n"},
        {"p.phy.eps", {"p.phy"}, "b\ny\n"},
        {"trees.tre.tree", {"p.phy", "trees.tre"}, "y\n"},
        {"p.phy.nex", {"-wsnex", "-nexjoin", "p.phy"}, "y\n"},
        {"p.phy.sitelh", {"-wsl", "p.phy"}, "y\n"},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
        if (c.args.size() > 1 && c.args.back() == "trees.tre")
            dir.copyfile(fixtures + "/trees/primates.tre", "trees.tre");
        std::filesystem::create_symlink("/dev/full", dir.path() / c.file);
        const RunResult r = runzandel(dir, c.args, c.answers);
        EXPECT_EQ(r.status, 1) << c.file << r.out;
        EXPECT_THAT(r.out, EndsWith(std::string("\n\n\nUnable to proceed (error writing file '") + c.file +
                                    "': No space left on device)\n\n\n"))
            << c.file;
    }
}

TEST(FileFaultsRun, EndOfInputAtAFilePromptStopsAtOnce) {
    RunDirectory dir;
    const RunResult r = runzandel(dir, {"nothere.phy"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, EndsWith("\n\n\nPlease enter a file name for the sequence data: "
                                "\n\n\nUnable to proceed (end of input while waiting for an answer)\n\n\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("not found")));
    EXPECT_TRUE(dir.files().empty());
}

// A directory named as the alignment never reaches the reader: it is asked for again, with the
// reason, as is a name that cannot be a file.
TEST(FileFaultsRun, DirectoryAsTheAlignmentIsAskedForAgain) {
    RunDirectory dir;
    std::filesystem::create_directory(dir.path() / "folder.phy");
    dir.writefile("plain", "x");
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    const RunResult r = runzandel(dir, {"folder.phy"}, "folder.phy\nplain/inner\np.phy\ny\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\n\n\nPlease enter a file name for the sequence data: "
                                 "File 'folder.phy' not found (Is a directory), please enter alternative name: "
                                 "File 'plain/inner' not found (Not a directory), please enter alternative name: \n"));
    EXPECT_THAT(r.out, HasSubstr("Input data set (p.phy) contains 5 sequences of length 895\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("missing number of sequences")));
}

}  // namespace
}  // namespace zandel::e2e
