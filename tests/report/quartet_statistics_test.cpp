// The quartet statistics of the report from hand-set counts: which quartet codes make up each
// column, and the overall row as percentages of all quartets, missing ones included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/alignment.h"
#include "quartets/evaluation.h"
#include "report/report_results.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using treetest::written;

class QuartetStatistics : public ::testing::Test {
protected:
    void TearDown() override {
        qinfomatr = ulimatrix();
        Namestr = cmatrix();
        fullresqs = partresqs = unresqs = missingqs = 0;
        Numquartets = 0;
    }

private:
    testsupport::SettingsSnapshot snapshot_;
};

TEST_F(QuartetStatistics, ColumnsSumTheirCodesAndTheLastRowCountsMissingQuartets) {
    Maxspc = 5;
    Numquartets = 5;
    Namestr = new_cmatrix(5, 11);
    const char* const names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilonlon"};
    for (std::size_t i = 0; i < 5; i++) std::strcpy(Namestr[i], names[i]);
    qinfomatr = new_ulimatrix(9, 5);
    // Code k counted 2^k times for the first sequence, so every column shows which codes it adds:
    // resolved 2+4+16, partly resolved 8+32+64, unresolved 128.
    for (std::size_t k = 0; k < 8; k++) qinfomatr[k][0] = uli{1} << k;
    qinfomatr[8][0] = 255;
    fullresqs = 3;
    partresqs = 2;
    unresqs = 1;
    missingqs = 4;
    const std::string rule = " --------------------------------------------------------------------------\n";
    const std::string text = written([](FILE* f) { fprintfquartetstatistics(f); });
    EXPECT_EQ(text.substr(0, text.find("The table shows")),
              "\n\nQUARTET STATISTICS (SEQUENCES IN INPUT ORDER)\n\n\n"
              " name       | resolved        | partly resolved | unresolved      | sum\n" + rule +
                  " Alpha            22 [  8.63%]     104 [ 40.78%]     128 [ 50.20%]     255\n"
                  " Beta              0 [  0.00%]       0 [  0.00%]       0 [  0.00%]       0\n"
                  " Gamma             0 [  0.00%]       0 [  0.00%]       0 [  0.00%]       0\n"
                  " Delta             0 [  0.00%]       0 [  0.00%]       0 [  0.00%]       0\n"
                  " Epsilonlon        0 [  0.00%]       0 [  0.00%]       0 [  0.00%]       0\n" + rule +
                  "  #quartets :      3 [ 30.00%]       2 [ 20.00%]       1 [ 10.00%]      10\n\n");
    EXPECT_NE(text.find("quartets (i.e. 4 quartets out of 5 in total).\n"), std::string::npos);
}

}  // namespace
}  // namespace zandel
