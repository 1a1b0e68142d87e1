// Likelihood mapping through the menu: the diagram file, its reproducibility by seed, and the
// mapping analysis refusing what it cannot do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;

const std::string fixtures = ZANDEL_FIXTURES;

// The diagram without its creation-date line, which is the only part that depends on the clock.
std::string withoutdate(const std::string& eps) {
    const std::size_t at = eps.find("%%CreationDate:");
    if (at == std::string::npos) return eps;
    return eps.substr(0, at) + eps.substr(eps.find('\n', at) + 1);
}

// "b" selects likelihood mapping, "n" then "0" all quartets.
RunResult mapall(RunDirectory& dir, const std::string& seed) {
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    return runzandel(dir, {"-randseed=" + seed, "mice.phy"}, "b\nn\n0\ny\n");
}

TEST(MappingRun, WritesTheDiagramAndNoTree) {
    RunDirectory dir;
    const RunResult r = mapall(dir, "11");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Likelihood mapping"));
    EXPECT_THAT(r.out, HasSubstr("       Likelihood mapping diagram: mice.phy.eps\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Phylip tree file")));
    EXPECT_FALSE(dir.contains("mice.phy.tree"));
    const std::string eps = dir.readfile("mice.phy.eps");
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_THAT(eps, HasSubstr("%%EOF"));
}

TEST(MappingRun, SameSeedSameDiagram) {
    RunDirectory first, second;
    ASSERT_EQ(mapall(first, "5").status, 0);
    ASSERT_EQ(mapall(second, "5").status, 0);
    EXPECT_EQ(withoutdate(first.readfile("mice.phy.eps")), withoutdate(second.readfile("mice.phy.eps")));
}

TEST(MappingRun, ThreeSequencesKeepTreeReconstruction) {
    RunDirectory dir;
    dir.writefile("three.phy", "3 8\nalpha     ACGTACGT\nbeta      ACGTACGA\ngamma     ACGAACGA\n");
    // "k" twice moves from user trees (the default without quartets) to distances only.
    const RunResult r = runzandel(dir, {"three.phy"}, "b\nk\nk\ny\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr(" b                     Type of analysis?  Tree reconstruction (only possible)\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Likelihood mapping diagram")));
    EXPECT_FALSE(dir.contains("three.phy.eps"));
}

}  // namespace
}  // namespace zandel::e2e
