// Installation into a fresh prefix: the program, its manual page and the example data land under
// the usual prefixes, and the installed program analyses the installed example.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

TEST(Install, InstalledProgramAnalysesTheInstalledExample) {
    RunDirectory prefix;
    const RunResult install =
        runprogram(prefix, ZANDEL_CMAKE, {"--install", ZANDEL_BUILD_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const fs::path binary = prefix.path() / "bin/zandel";
    const fs::path manual = prefix.path() / "share/man/man1/zandel.1";
    const fs::path examples = prefix.path() / "share/doc/zandel/examples";
    EXPECT_TRUE(fs::is_regular_file(binary));
    EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_TRUE(fs::is_regular_file(manual));
    std::ifstream repositorypage(ZANDEL_MANPAGE);
    std::ostringstream page;
    page << repositorypage.rdbuf();
    EXPECT_EQ(prefix.readfile("share/man/man1/zandel.1"), page.str());
    ASSERT_TRUE(fs::is_regular_file(examples / "woodmouse.phy"));
    ASSERT_TRUE(fs::is_regular_file(examples / "woodmouse.tre"));

    // The installed README finds every picture it shows by its relative path.
    const std::string readme = prefix.readfile("share/doc/zandel/README.md");
    const std::regex picture(R"(!\[[^\]]*\]\(([^)]+)\))");
    int pictures = 0;
    for (std::sregex_iterator it(readme.begin(), readme.end(), picture), end; it != end; ++it, ++pictures)
        EXPECT_TRUE(fs::is_regular_file(prefix.path() / "share/doc/zandel" / (*it)[1].str())) << (*it)[1];
    EXPECT_GT(pictures, 0);

    // The example tree with its own branch lengths under HKY (Ts/Tv 2.0) with four Gamma rate
    // categories of alpha 0.5: the log-likelihood computed independently for these settings.
    RunDirectory work;
    work.copyfile(examples / "woodmouse.phy", "woodmouse.phy");
    work.copyfile(examples / "woodmouse.tre", "woodmouse.tre");
    const RunResult r = runprogram(work, binary.string(), {"-usebranch", "woodmouse.phy", "woodmouse.tre"},
                                   "t\n2.0\nw\nc\n4\na\n0.5\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("       Phylip tree file:           woodmouse.tre.tree\n"));
    double lh = 0;
    ASSERT_EQ(std::sscanf(work.readfile("woodmouse.tre.tree").c_str(), "[ lh=%lf ]", &lh), 1);
    EXPECT_NEAR(lh, -1762.981587, 1e-3);
}

}  // namespace
}  // namespace zandel::e2e
