// The result files of whole runs as a set: a run killed at any stage, a run that fails and a
// second run with the same prefix leave the complete files of one run in the folder, never a
// half-written file or the files of two runs mixed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string fixtures = ZANDEL_FIXTURES;

bool endswith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The files a run leaves in dir apart from its inputs, sorted into results, the temporaries of
// results and the lock file.
struct LeftFiles {
    std::map<std::string, std::string> results;  // name and content
    std::set<std::string> temporaries;
    std::set<std::string> others;  // anything else: lock files
};

LeftFiles leftfiles(const RunDirectory& dir, const std::set<std::string>& inputs) {
    LeftFiles left;
    for (const std::string& name : dir.files()) {
        if (inputs.count(name) != 0) continue;
        if (endswith(name, ".tmp")) left.temporaries.insert(name);
        else if (endswith(name, ".lock")) left.others.insert(name);
        else left.results[name] = dir.readfile(name);
    }
    return left;
}

std::set<std::string> namesof(const std::map<std::string, std::string>& files) {
    std::set<std::string> names;
    for (const auto& [name, content] : files) names.insert(name);
    return names;
}

// n copies of the woodmouse tree: a user-tree evaluation that takes long.
std::string woodmousetrees(int n) {
    RunDirectory scratch;
    scratch.copyfile(fixtures + "/trees/woodmouse.tre", "one.tre");
    const std::string tree = scratch.readfile("one.tre");
    std::string trees;
    for (int i = 0; i < n; ++i) trees += tree;
    return trees;
}

// A complete run, a run of the same prefix killed after a stage message on its standard output,
// then a complete run again. The killed run is made long (many puzzling steps or user trees), so
// the kill comes while it still writes. Killed by SIGKILL it leaves its temporaries and lock file
// to the next run; stopped by a signal it can catch it removes them itself.
struct KillCase {
    const char* name;
    bool usertrees;            // woodmouse with user trees, else quartet puzzling of primates
    std::string stopafter;     // the stage message after which the run is killed
    std::set<std::string> begun;  // temporaries the killed run must have started by then
    int signal = SIGKILL;      // a signal that can be caught has the run remove its temporaries
};

TEST(ResultFiles, RunKilledAtAnyStageLeavesThePreviousRunsCompleteFiles) {
    // "j" twice lists the puzzling-step trees both ways; -wqf writes the quartet file, -wallnex the
    // NEXUS file with trees and splits.
    const std::vector<std::string> puzzling = {"-wqf", "-wallnex", "-threads=2", "p.phy"};
    const KillCase cases[] = {
        {"at the menu", false, "Quit [q], confirm [y], or change [menu] settings: ", {}},
        {"in quartet evaluation", false, "Computing quartet maximum likelihood trees\n",
         {"p.phy.zandel.tmp", "p.phy.dist.tmp", "p.phy.nex.tmp"}},
        {"in the puzzling steps", false, "Computing quartet puzzling trees\n",
         {"p.phy.zandel.tmp", "p.phy.dist.tmp", "p.phy.nex.tmp", "p.phy.allquart.tmp"}},
        {"at the third user tree", true, "for tree # 3\n", {"t.tre.zandel.tmp", "t.tre.dist.tmp", "t.tre.tree.tmp"}},
        {"by SIGTERM in the puzzling steps", false, "Computing quartet puzzling trees\n", {}, SIGTERM},
        {"by SIGINT at the third user tree", true, "for tree # 3\n", {}, SIGINT},
        {"by SIGHUP in quartet evaluation", false, "Computing quartet maximum likelihood trees\n", {}, SIGHUP},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunDirectory dir;
        std::set<std::string> inputs;
        std::vector<std::string> args = puzzling;
        std::string answers = "j\nj\ny\n";
        std::string longanswers = "j\nj\nn\n100000000\ny\n";
        if (c.usertrees) {
            dir.copyfile(fixtures + "/alignments/woodmouse.phy", "w.phy");
            dir.copyfile(fixtures + "/trees/woodmouse.tre", "t.tre");
            inputs = {"w.phy", "t.tre"};
            args = {"-notreetest", "-threads=2", "w.phy", "t.tre"};
            answers = longanswers = "y\n";
        } else {
            dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
            inputs = {"p.phy"};
        }
        std::vector<std::string> firstargs = args, killedargs = args;
        firstargs.insert(firstargs.begin(), "-randseed=1");
        killedargs.insert(killedargs.begin(), "-randseed=2");

        const RunResult first = runzandel(dir, firstargs, answers);
        ASSERT_EQ(first.status, 0) << first.out;
        const LeftFiles previous = leftfiles(dir, inputs);
        ASSERT_GE(previous.results.size(), 3u);
        EXPECT_TRUE(previous.temporaries.empty() && previous.others.empty());

        if (c.usertrees) dir.writefile("t.tre", woodmousetrees(20000));
        RunningProgram killed(dir, killedargs);
        killed.send(longanswers);
        ASSERT_TRUE(killed.waitfor(c.stopafter)) << killed.finish().out;
        killed.kill(c.signal);
        const RunResult k = killed.finish();
        EXPECT_EQ(k.status, 128 + c.signal) << k.out;

        const LeftFiles afterkill = leftfiles(dir, inputs);
        EXPECT_EQ(afterkill.results, previous.results);  // every previous file, unchanged, and no other
        for (const std::string& name : afterkill.temporaries)
            EXPECT_EQ(previous.results.count(name.substr(0, name.size() - 4)), 1u) << name << " is no temporary of a result";
        for (const std::string& name : c.begun) EXPECT_EQ(afterkill.temporaries.count(name), 1u) << name;
        EXPECT_THAT(afterkill.others, ::testing::IsSubsetOf(std::set<std::string>{"p.phy.lock", "t.tre.lock"}));
        if (c.signal != SIGKILL) {
            EXPECT_TRUE(afterkill.temporaries.empty());
            EXPECT_TRUE(afterkill.others.empty());
        }

        // The next run takes over the lock file and removes what the killed run left, also the
        // temporaries of files it does not write itself (quartet puzzling without -wqf and -wallnex).
        if (c.usertrees) dir.copyfile(fixtures + "/trees/woodmouse.tre", "t.tre");
        std::vector<std::string> nextargs;
        for (const std::string& arg : firstargs)
            if (c.usertrees || (arg != "-wqf" && arg != "-wallnex")) nextargs.push_back(arg);
        const RunResult next = runzandel(dir, nextargs, answers);
        ASSERT_EQ(next.status, 0) << next.out;
        const LeftFiles afternext = leftfiles(dir, inputs);
        EXPECT_EQ(namesof(afternext.results), namesof(previous.results));
        EXPECT_TRUE(afternext.temporaries.empty());
        EXPECT_TRUE(afternext.others.empty());
    }
}

// A run that waits at its menu holds the lock: a second run with the same prefix stops at once,
// naming the first one's process, and touches nothing; a run with another prefix is not held up.
TEST(ResultFiles, SecondRunWithTheSamePrefixStopsAtTheLock) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    RunningProgram first(dir, {"-randseed=1", "p.phy"});
    ASSERT_TRUE(first.waitfor("Quit [q], confirm [y], or change [menu] settings: ")) << first.finish().out;

    const RunResult second = runzandel(dir, {"-randseed=1", "p.phy"}, "y\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.out, EndsWith("\n\n\nUnable to proceed (process " + std::to_string(first.pid()) +
                                     " is writing the result files of this prefix; lock file 'p.phy.lock')\n\n\n"));
    EXPECT_THAT(second.out, Not(HasSubstr("Input data set")));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"p.phy", "p.phy.lock"}));

    const RunResult other = runzandel(dir, {"-randseed=1", "-prefix=other", "p.phy"}, "y\n");
    EXPECT_EQ(other.status, 0) << other.out;

    first.send("y\n");
    const RunResult done = first.finish();
    ASSERT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"other.dist", "other.tree", "other.zandel", "p.phy",
                                                     "p.phy.dist", "p.phy.tree", "p.phy.zandel"}));
    EXPECT_THAT(dir.readfile("p.phy.zandel"), HasSubstr("\n\nTIME STAMP\n\n"));
    EXPECT_THAT(dir.readfile("p.phy.tree"), EndsWith(";\n"));
    // Both runs had the same seed and settings: the same tree.
    EXPECT_EQ(dir.readfile("p.phy.tree"), dir.readfile("other.tree"));
}

// A run that stops at a broken second user tree leaves the files of the run before it as they
// were, or none: no report without its end, no tree file with one tree.
TEST(ResultFiles, RunFailingAtTheSecondUserTreeLeavesThePreviousFiles) {
    const std::string broken = "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n(Human,Chimpanzee,Gorilla,Mouse);\n";
    for (const bool withprevious : {false, true}) {
        SCOPED_TRACE(withprevious ? "after a complete run" : "in an empty folder");
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
        std::map<std::string, std::string> previous;
        if (withprevious) {
            dir.copyfile(fixtures + "/trees/primates.tre", "t.tre");
            ASSERT_EQ(runzandel(dir, {"p.phy", "t.tre"}, "y\n").status, 0);
            previous = leftfiles(dir, {"p.phy", "t.tre"}).results;
            ASSERT_EQ(namesof(previous), (std::set<std::string>{"t.tre.dist", "t.tre.tree", "t.tre.zandel"}));
        }
        dir.writefile("t.tre", broken);
        const RunResult r = runzandel(dir, {"p.phy", "t.tre"}, "y\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.out, HasSubstr("for tree # 1\n\n\n\nUnable to proceed (unknown sequence 'Mouse' in tree)"));
        const LeftFiles left = leftfiles(dir, {"p.phy", "t.tre"});
        EXPECT_EQ(left.results, previous);
        EXPECT_TRUE(left.temporaries.empty());
        EXPECT_TRUE(left.others.empty());
    }
}

// Where no lock file can be made (a folder stands at its name) the run warns and goes on; a name
// typed at a prompt (a folder stands at the report's name too) is written under a temporary name
// as well and put in place at the end.
TEST(ResultFiles, RunWithoutALockFileWarnsAndGoesOn) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    std::filesystem::create_directory(dir.path() / "p.phy.lock");
    std::filesystem::create_directory(dir.path() / "p.phy.zandel");
    const RunResult r = runzandel(dir, {"-randseed=1", "p.phy"}, "y\nr.zandel\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.err, HasSubstr("WARNING: cannot lock the result files (lock file 'p.phy.lock': Is a directory); "
                                 "a second run with the same prefix is not stopped\n"));
    EXPECT_THAT(r.out, HasSubstr("Please enter a file name for the general output: "));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"p.phy", "p.phy.dist", "p.phy.tree", "r.zandel"}));
    EXPECT_THAT(dir.readfile("r.zandel"), HasSubstr("\n\nTIME STAMP\n\n"));
}

// The quartet file that a run writes and then reads back is read from its temporary, and
// appears with the other results once the run is complete.
TEST(ResultFiles, QuartetFileWrittenAndReadInOneRun) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    const RunResult r = runzandel(dir, {"-randseed=1", "-wqf", "-rqf", "p.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("Please enter a file name")));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"p.phy", "p.phy.allquart", "p.phy.dist", "p.phy.tree",
                                                     "p.phy.zandel"}));
}

// Without a tree likelihood (-notreelh in quartet puzzling) there are no site log-likelihoods:
// -wsl then writes no file of zeros but says so; user trees are evaluated all the same, so
// there the file holds their values.
TEST(ResultFiles, SiteLikelihoodsOnlyOfAnEvaluatedTree) {
    RunDirectory puzzling;
    puzzling.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    const RunResult a = runzandel(puzzling, {"-randseed=1", "-notreelh", "-wsl", "p.phy"}, "y\n");
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    EXPECT_FALSE(puzzling.contains("p.phy.sitelh"));
    EXPECT_THAT(a.err, HasSubstr("NOTE: -wsl writes no site log-likelihoods with -notreelh\n"));

    RunDirectory usertrees;
    usertrees.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    usertrees.copyfile(fixtures + "/trees/primates.tre", "t.tre");
    const RunResult b = runzandel(usertrees, {"-notreelh", "-wsl", "p.phy", "t.tre"}, "y\n");
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    const std::string sites = usertrees.readfile("t.tre.sitelh");
    EXPECT_EQ(sites.rfind(" 1 895 \ntr1        ", 0), 0u) << sites.substr(0, 40);
    EXPECT_THAT(sites, Not(HasSubstr(" 0.00000")));
    EXPECT_THAT(b.err, Not(HasSubstr("NOTE: -wsl")));
}

}  // namespace
}  // namespace zandel::e2e
