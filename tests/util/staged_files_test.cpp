#include "util/staged_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/process.h"
#include "util/errors.h"

namespace zandel {
namespace {

namespace fs = std::filesystem;

class StagedFiles : public testing::Test {
protected:
    void SetUp() override { stageoutputs = true; }
    void TearDown() override {
        discardstaged();
        stageoutputs = false;
    }
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    void write(const std::string& name, const char* mode, const std::string& text) {
        FILE* fp = openstaged(path(name).c_str(), mode);
        ASSERT_NE(fp, nullptr) << name;
        std::fputs(text.c_str(), fp);
        ASSERT_EQ(std::fclose(fp), 0);
    }
    e2e::RunDirectory dir_;
};

// Whether the file was there before or not, the run's content is in the temporary, which is what
// the run reads, until the commit puts it in place.
TEST_F(StagedFiles, WrittenFileAppearsOnlyWhenCommitted) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a file" : "a new file");
        if (existed) dir_.writefile("report", "previous\n");
        write("report", "w", "new\n");
        if (existed) EXPECT_EQ(dir_.readfile("report"), "previous\n");
        else EXPECT_FALSE(fs::exists(path("report")));
        EXPECT_EQ(dir_.readfile("report.tmp"), "new\n");
        EXPECT_EQ(currentname(path("report").c_str()), path("report.tmp"));

        commitstaged();
        EXPECT_EQ(dir_.files(), std::vector<std::string>{"report"});
        EXPECT_EQ(dir_.readfile("report"), "new\n");
        EXPECT_EQ(currentname(path("report").c_str()), path("report"));
        fs::remove(path("report"));
    }
}

// The report pattern: created, then appended to in later stages; appending to a file this run has
// not written yet continues the file that is there.
TEST_F(StagedFiles, AppendingContinuesTheTemporaryOrThePresentFile) {
    write("report", "w", "head\n");
    write("report", "a", "rest\n");
    dir_.writefile("list", "old lines\n");
    write("list", "a", "more\n");
    write("list", "a", "last\n");
    EXPECT_EQ(dir_.readfile("list"), "old lines\n");
    commitstaged();
    EXPECT_EQ(dir_.readfile("report"), "head\nrest\n");
    EXPECT_EQ(dir_.readfile("list"), "old lines\nmore\nlast\n");
    EXPECT_EQ(dir_.files(), (std::vector<std::string>{"list", "report"}));
}

TEST_F(StagedFiles, DiscardedRunLeavesThePreviousFiles) {
    dir_.writefile("tree", "previous\n");
    write("tree", "w", "one tree\n");
    write("dist", "w", "distances\n");
    discardstaged();
    EXPECT_EQ(dir_.files(), std::vector<std::string>{"tree"});
    EXPECT_EQ(dir_.readfile("tree"), "previous\n");
}

// A link stays a link and its target receives the results; a device is written directly (never
// replaced by a file); a replaced file keeps its permissions.
TEST_F(StagedFiles, LinksDevicesAndPermissions) {
    fs::create_symlink("/dev/null", path("null"));
    EXPECT_EQ(temporaryname(path("null").c_str()), "");
    write("null", "w", "lost\n");
    fs::create_directory(path("sub"));
    dir_.writefile("sub/real", "old\n");
    fs::create_symlink("sub/real", path("link"));
    write("link", "w", "through the link\n");
    dir_.writefile("private", "old\n");
    fs::permissions(path("private"), fs::perms::owner_read | fs::perms::owner_write);
    write("private", "w", "new\n");
    commitstaged();

    EXPECT_TRUE(fs::is_symlink(path("null")));
    EXPECT_TRUE(fs::is_character_file(path("null")));
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(dir_.readfile("sub/real"), "through the link\n");
    EXPECT_EQ(fs::status(path("private")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir_.readfile("private"), "new\n");
    EXPECT_FALSE(fs::exists(path("sub/real.tmp")));
}

TEST_F(StagedFiles, WithoutStagingFilesAreWrittenDirectly) {
    stageoutputs = false;
    write("report", "w", "direct\n");
    EXPECT_EQ(dir_.files(), std::vector<std::string>{"report"});
    EXPECT_EQ(dir_.readfile("report"), "direct\n");
}

// A rename that cannot be done (a folder now stands at the final name) stops the run with both
// names and the reason.
TEST_F(StagedFiles, FailedRenameStopsTheRun) {
    write("report", "w", "new\n");
    fs::create_directory(path("report"));
    fs::create_directory(path("report/inside"));
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        commitstaged();
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    throw_on_exit = false;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nUnable to proceed (cannot rename '" + path("report.tmp") +
                                                         "' to '" + path("report") + "': Is a directory)\n\n\n");
}

}  // namespace
}  // namespace zandel
