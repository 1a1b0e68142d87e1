// Whole runs that list the quartets: the unresolved quartets (menu "u") and the quartet
// log-likelihoods in text (-wqla) and binary (-wqlb), checked against the quartet file (-wqf) of
// the same run and against each other, and the unresolved list of a run that reads the quartets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "usertrees/tree_helpers.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;

const std::string fixtures = ZANDEL_FIXTURES;

struct Quartet {
    int a, b, c, d;
};

// All quartets of n taxa in quartet-number order.
std::vector<Quartet> quartetsinorder(int n) {
    std::vector<Quartet> q;
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) q.push_back({a, b, c, d});
    return q;
}

// The header of a likelihood list: its kind line, the number of taxa, the names, an empty line.
std::string listheader(const char* kind, const std::vector<std::string>& names) {
    std::string h = std::string("##VDRX-") + kind + " (VELDRIX 5.2.pl3)\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names) h += name + "\n";
    return h + "\n";
}

TEST(QuartetListsRun, UnresolvedAndLikelihoodListsAgreeWithTheQuartetFile) {
    const std::vector<std::string> names = treetest::alignmentnames(fixtures + "/alignments/woodmouse.phy");
    const int n = static_cast<int>(names.size());
    const std::vector<Quartet> order = quartetsinorder(n);

    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult text = runzandel(dir, {"-randseed=3", "-wqf", "-wqla", "mice.phy"}, "u\ny\n");
    ASSERT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_THAT(text.out, HasSubstr(" u             List unresolved quartets?  Yes\n"));
    EXPECT_THAT(text.out, HasSubstr("       Unresolved quartets:        mice.phy.qlist\n"));

    // The quartet file ends with the packed table, two codes a byte, the first in the low half.
    const std::string quartetfile = dir.readfile("mice.phy.allquart");
    const std::size_t bytes = (order.size() + 1) / 2;
    ASSERT_GT(quartetfile.size(), bytes);
    const std::string table = quartetfile.substr(quartetfile.size() - bytes);
    auto code = [&](std::size_t q) { return (static_cast<unsigned char>(table[q / 2]) >> (q % 2 ? 4 : 0)) & 15; };

    // The text list: every quartet in number order with its three log-likelihoods.
    const std::string list = dir.readfile("mice.phy.allquartlh");
    const std::string header = listheader("LA", names);
    ASSERT_EQ(list.substr(0, header.size()), header);
    std::istringstream records(list.substr(header.size()));
    std::vector<std::array<double, 3>> lh;
    std::string line;
    for (const Quartet& q : order) {
        ASSERT_TRUE(std::getline(records, line)) << "record " << lh.size() + 1 << " missing";
        int a, b, c, d;
        std::array<double, 3> l{};
        ASSERT_EQ(std::sscanf(line.c_str(), "(%d,%d,%d,%d)\t%lf\t%lf\t%lf", &a, &b, &c, &d, &l[0], &l[1], &l[2]), 7) << line;
        EXPECT_EQ((std::array<int, 4>{a, b, c, d}), (std::array<int, 4>{q.a, q.b, q.c, q.d})) << line;
        lh.push_back(l);
    }
    EXPECT_FALSE(std::getline(records, line)) << "after the last quartet: " << line;

    // A quartet's code keeps the topologies of the highest log-likelihoods; the unresolved list
    // holds the quartets of code 7, in number order.
    std::string unresolved = "List of all completely unresolved quartets:\n\n";
    auto padded = [&](int t) {
        std::string s = names[static_cast<std::size_t>(t)];
        s.resize(10, ' ');
        return s + "  ";
    };
    int resolved = 0, unresolvedcount = 0;
    for (std::size_t q = 0; q < order.size(); q++) {
        const int c = code(q);
        const std::array<double, 3>& l = lh[q];
        if (c == 1 || c == 2 || c == 4) {
            const int best = c == 1 ? 0 : (c == 2 ? 1 : 2);
            for (int k = 0; k < 3; k++)
                if (k != best) {
                    EXPECT_GT(l[best], l[k]) << "quartet " << q << " code " << c;
                }
            resolved++;
        } else if (c == 3 || c == 5 || c == 6) {
            const int worst = c == 3 ? 2 : (c == 5 ? 1 : 0);
            for (int k = 0; k < 3; k++)
                if (k != worst) {
                    EXPECT_GE(l[k], l[worst]) << "quartet " << q << " code " << c;
                }
        } else {
            ASSERT_EQ(c, 7) << "quartet " << q;
            const Quartet& u = order[q];
            unresolved += padded(u.a) + padded(u.b) + padded(u.c) + names[static_cast<std::size_t>(u.d)] + "\n";
            unresolvedcount++;
        }
    }
    EXPECT_GT(resolved, 1000);
    EXPECT_GT(unresolvedcount, 0);
    EXPECT_EQ(dir.readfile("mice.phy.qlist"), unresolved);

    // The same run with the binary list: 24 bytes a quartet, the values of the text list.
    RunDirectory bindir;
    bindir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult binary = runzandel(bindir, {"-randseed=3", "-wqlb", "mice.phy"}, "u\ny\n");
    ASSERT_EQ(binary.status, 0) << binary.out << binary.err;
    const std::string binlist = bindir.readfile("mice.phy.allquartlh");
    const std::string binheader = listheader("LB", names);
    ASSERT_EQ(binlist.substr(0, binheader.size()), binheader);
    ASSERT_EQ(binlist.size(), binheader.size() + 24 * order.size());
    for (std::size_t q = 0; q < order.size(); q++)
        for (int k = 0; k < 3; k++) {
            double value = 0.0;
            std::memcpy(&value, binlist.data() + binheader.size() + 24 * q + 8 * k, sizeof value);
            EXPECT_NEAR(value, lh[q][k], 5e-7) << "quartet " << q;
        }
    EXPECT_EQ(bindir.readfile("mice.phy.qlist"), unresolved);

    // Reading the quartet file back lists the same unresolved quartets from the table.
    const RunResult read = runzandel(dir, {"-randseed=3", "-rqf", "mice.phy"}, "u\ny\n");
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_THAT(read.out, ::testing::Not(HasSubstr("Computing quartet maximum likelihood trees")));
    EXPECT_EQ(dir.readfile("mice.phy.qlist"), unresolved);
}

}  // namespace
}  // namespace zandel::e2e
