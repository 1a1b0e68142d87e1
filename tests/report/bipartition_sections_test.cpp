// The bipartition listing of the report from a hand-set split store: the lists and their "None"
// lines, the cut after 20 incongruent splits, and the quartet support of the consensus splits.
#include <gtest/gtest.h>

#include <string>

#include "puzzling/consensus.h"
#include "report/report_results.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using treetest::written;

const std::string legend = "(bipartition with sequences in input order : number of times seen)\n\n";
const std::string puzzlinghead =
    "\n\nBIPARTITIONS\n\n"
    "The following bipartitions occured at least once in all intermediate\n"
    "trees that have been generated in the 100 puzzling steps.\n"
    "Bipartitions included in the quartet puzzling tree:\n" + legend;
const std::string congruenthead =
    "\nCongruent bipartitions occurred in 50% or less, not included in \nthe consensus tree:\n" + legend;
const std::string incongruenthead = "\nIncongruent bipartitions not included in the consensus tree:\n" + legend;

class BipartitionSections : public ::testing::Test {
protected:
    // A store of 8 taxa whose split k holds taxa 0 ... k+1 (taxon 0 is the outgroup, whose side
    // is '*') and is seen counts[k] times; the first `fifty` are majority splits, the first
    // `congruent` congruent and the first `included` in the tree.
    void setstore(const std::vector<uli>& counts, int fifty, int congruent, int included) {
        Maxspc = 8;
        splitlength = 1;
        numbiparts = static_cast<uli>(counts.size());
        splitpatterns.assign(counts.size(), 0);
        splitfreqs.assign(2 * counts.size(), 0);
        for (std::size_t k = 0; k < counts.size(); k++) {
            // Side without the outgroup: taxa k+2 ... 7, taken modulo the 6 possible sizes.
            const uli first = 2 + static_cast<uli>(k % 5);
            for (uli t = first; t < 8; t++) splitpatterns[k] |= uli{1} << t;
            splitfreqs[2 * k] = counts[k];
            splitfreqs[2 * k + 1] = static_cast<uli>(k);
        }
        consfifty = fifty;
        conscongruent = congruent;
        consincluded = included;
        qsupportarr.assign(static_cast<std::size_t>(included), qsupport{});
    }
    void SetUp() override {
        zandelmode = 0;
        Numtrial = 100;
        qsupport_optn = 0;
        conssub50_optn = 0;
    }
    void TearDown() override {
        splitpatterns.clear();
        splitfreqs.clear();
        qsupportarr.clear();
        numbiparts = 0;
        splitlength = 0;
        consfifty = conscongruent = consincluded = 0;
        Numtrial = 1000;
        qsupport_optn = 0;
        conssub50_optn = 0;
    }

private:
    testsupport::SettingsSnapshot snapshot_;
};

// Every split that occurred is a majority split: no incongruent list follows.
TEST_F(BipartitionSections, AllSplitsIncluded) {
    setstore({100, 90}, 2, 2, 2);
    EXPECT_EQ(written([](FILE* f) { fprintfbipartitions(f); }),
              puzzlinghead + " **......  :  100\n ***.....  :  90\n" + congruenthead +
                  " None (all bipartitions are included)\n");
}

// At most 20 incongruent splits are listed; a line counts the others, and only when there are any.
TEST_F(BipartitionSections, IncongruentSplitsAreCutAfterTwenty) {
    struct Case { std::size_t incongruent; std::string last; };
    const Case cases[] = {
        {20, ""},
        {21, "\n(1 other less frequent bipartitions not shown)\n"},
        {25, "\n(5 other less frequent bipartitions not shown)\n"},
    };
    for (const Case& c : cases) {
        std::vector<uli> counts(2 + c.incongruent, 10);
        counts[0] = 100;
        counts[1] = 40;
        setstore(counts, 1, 2, 1);
        const std::string text = written([](FILE* f) { fprintfbipartitions(f); });
        const std::size_t from = text.find(incongruenthead);
        ASSERT_NE(from, std::string::npos) << c.incongruent;
        std::string expected = incongruenthead;
        for (std::size_t k = 2; k < 22 && k < counts.size(); k++) {
            const std::size_t stars = 2 + k % 5;
            expected.append(" ").append(stars, '*').append(8 - stars, '.').append("  :  10\n");
        }
        EXPECT_EQ(text.substr(from), expected + c.last) << c.incongruent;
        // The congruent split of 40% stands in its own list.
        EXPECT_NE(text.find(congruenthead + " ***.....  :  40\n"), std::string::npos) << c.incongruent;
    }
}

// No majority split at all, and no congruent one beyond the majority splits.
TEST_F(BipartitionSections, NoneLines) {
    setstore({40, 30}, 0, 0, 0);
    EXPECT_EQ(written([](FILE* f) { fprintfbipartitions(f); }),
              puzzlinghead + " None (no bipartition included)\n" + congruenthead +
                  " None (No congruent split not included)\n" + incongruenthead + " **......  :  40\n" +
                  " ***.....  :  30\n");
}

// Quartet support as percentages of the quartets across the split; "|md=" only with missing
// quartets; a congruent split outside the tree has no support record and shows none.
TEST_F(BipartitionSections, QuartetSupportOfTheSplitsOfTheTree) {
    qsupport_optn = 1;
    setstore({100, 90, 40}, 2, 3, 2);
    qsupportarr[0] = {6, 1, 2, 0, 1, 0, 10};  // fullres_pro, fullres_con, partres_pro, partres_con, unres, missing, qsum
    qsupportarr[1] = {15, 0, 0, 1, 0, 4, 20};
    EXPECT_EQ(written([](FILE* f) { fprintfbipartitions(f); }),
              puzzlinghead + " **......  :  100   f+=60|p+=20|f-=10|p-=0|ur=10/10\n" +
                  " ***.....  :  90   f+=75|p+=0|f-=0|p-=5|ur=0|md=20/20\n" + congruenthead +
                  " ****....  :  40\n" + incongruenthead);
}

// With the relative majority rule the congruent splits of 50% or less are part of the tree and
// have their quartet support.
TEST_F(BipartitionSections, RelativeMajorityIncludesTheCongruentSplits) {
    qsupport_optn = 1;
    conssub50_optn = 1;
    setstore({100, 40, 30}, 1, 2, 2);
    qsupportarr[0] = {4, 0, 0, 0, 0, 0, 4};
    qsupportarr[1] = {1, 1, 0, 0, 0, 0, 2};
    EXPECT_EQ(written([](FILE* f) { fprintfbipartitions(f); }),
              puzzlinghead + " **......  :  100   f+=100|p+=0|f-=0|p-=0|ur=0/4\n" +
                  "\nCongruent bipartitions occurred in 50% or less, included in \nthe consensus tree:\n" + legend +
                  " ***.....  :  40   f+=50|p+=0|f-=50|p-=0|ur=0/2\n" + incongruenthead + " ****....  :  30\n");
}

// A consensus of user trees has no quartets: no support, and its own heading.
TEST_F(BipartitionSections, ConsensusOfUserTreesShowsNoQuartetSupport) {
    zandelmode = 2;
    numutrees = 3;
    qsupport_optn = 1;
    setstore({3, 2}, 2, 2, 2);
    EXPECT_EQ(written([](FILE* f) { fprintfbipartitions(f); }),
              "\n\nBIPARTITIONS\n\n"
              "The following bipartitions occured at least once in the specified set\n"
              " of 3 usertrees tree topologies.\n"
              "Bipartitions included in the consensus tree:\n" + legend +
                  " **......  :  3\n ***.....  :  2\n" + congruenthead + " None (all bipartitions are included)\n");
    numutrees = 0;
}

}  // namespace
}  // namespace zandel
