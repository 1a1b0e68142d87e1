/*
 * Tests updaterates(), which turns the globals numcats, Geta and fracinv into one relative rate
 * per category in Rates. The tests set all four globals before the call, and the fixture puts the
 * settings back afterwards. Gamma rates are compared with a reference table or checked through
 * their mean; special cases have exact values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/rates.h"
#include "run/settings.h"

namespace zandel {
namespace {

// The discrete Gamma rates (mean 1) of the reference table for the given "shape,categories".
std::vector<double> referencerates(const std::string& arguments) {
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/reference/distributions.tsv");
    std::string line;
    // The closing tab stops "2,8" from also matching a longer entry such as "2,80".
    const std::string key = "YangDiscreteGamma\t" + arguments + "\t";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::vector<double> rates;
        std::stringstream values(line.substr(key.size()));
        std::string item;
        while (std::getline(values, item, ',')) rates.push_back(std::stod(item));
        return rates;
    }
    // A missing file or key gives an empty vector, which the callers' size assertion catches
    // before indexing.
    return {};
}

// Needs at least one element, since it divides by the size.
double mean(const dvector& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

class UpdateRates : public testing::Test {
protected:
    void TearDown() override {
        numcats = saved_numcats;
        Geta = saved_Geta;
        fracinv = saved_fracinv;
        Rates = dvector();
    }
    // The initialisers run when the fixture is constructed, before the test body changes anything.
    int saved_numcats = numcats;
    double saved_Geta = Geta;
    double saved_fracinv = fracinv;
};

TEST_F(UpdateRates, GammaCategoriesWithoutInvariableSites) {
    const std::vector<double> expected = referencerates("0.5,4");
    ASSERT_EQ(expected.size(), 4u);
    numcats = 4;
    // The shape is alpha = (1 - Geta) / Geta, here (1/3) / (2/3).
    Geta = 1.0 / 1.5;  // alpha = 0.5
    fracinv = 0.0;
    Rates = new_dvector(4);
    updaterates();
    ASSERT_EQ(Rates.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(Rates[i], expected[i], 1e-6 * expected[i]) << i;
        if (i > 0) {
            EXPECT_LT(Rates[i - 1], Rates[i]) << i;
        }
    }
    EXPECT_NEAR(mean(Rates), 1.0, 1e-12);
}

TEST_F(UpdateRates, MixedModelDividesByTheVariableFraction) {
    const std::vector<double> expected = referencerates("2,8");
    ASSERT_EQ(expected.size(), 8u);
    numcats = 8;
    Geta = 1.0 / 3.0;  // alpha = 2
    fracinv = 0.2;
    Rates = new_dvector(8);
    updaterates();
    // Variable sites are 0.8 of all sites, so their mean rate is 1 / 0.8 = 1.25 and the overall
    // mean stays 1.
    for (int i = 0; i < 8; i++) EXPECT_NEAR(Rates[i], expected[i] / 0.8, 1e-6 * expected[i] / 0.8) << i;
    EXPECT_NEAR(mean(Rates), 1.25, 1e-12);
}

TEST_F(UpdateRates, OneCategoryKeepsRateOneEvenWithInvariableSites) {
    numcats = 1;
    Geta = 0.5;
    fracinv = 0.3;
    Rates = new_dvector(1);
    updaterates();
    ASSERT_EQ(Rates.size(), 1u);
    // Not divided by 0.7.
    EXPECT_EQ(Rates[0], 1.0);
}

TEST_F(UpdateRates, VerySmallShapeReachesTheFloor) {
    numcats = 8;
    Geta = 0.99;  // alpha = 0.0101...
    fracinv = 0.0;
    Rates = new_dvector(8);
    updaterates();
    // The floor is hit exactly.
    EXPECT_EQ(Rates[0], 1e-6);
    for (double r : Rates) EXPECT_GE(r, 1e-6);
    EXPECT_GT(Rates[7], 1.0);  // nearly all of the rate sits in the top category
}

TEST_F(UpdateRates, EtaZeroGivesUniformRates) {
    numcats = 4;
    Geta = 0.0;
    fracinv = 0.25;
    Rates = new_dvector(4);
    updaterates();
    // Dividing by Geta is impossible here, and fracinv does not scale the rates either.
    for (double r : Rates) EXPECT_EQ(r, 1.0);
}

TEST_F(UpdateRates, FollowsAChangedNumberOfCategories) {
    numcats = 16;
    Geta = 0.5;
    fracinv = 0.0;
    // Deliberately too short: updaterates() must resize it to numcats.
    Rates = new_dvector(4);
    updaterates();
    ASSERT_EQ(Rates.size(), 16u);
    EXPECT_NEAR(mean(Rates), 1.0, 1e-12);
}

}  // namespace
}  // namespace zandel
