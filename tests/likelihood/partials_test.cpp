#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine_support.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "likelihood/site_likelihood.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;
using testing_engine::LogSpaceLikelihood;
using testing_engine::ReferenceRow;

class Partials : public EngineTest {
protected:
    // Every scale record of every node of Ctree and of the last evaluation is 0: no row was
    // rescaled, so the values are those of the computation without scaling.
    static bool noscaling() {
        for (const Node& node : Ctree->nodestore)
            for (std::size_t i = 0; i < node.lnscale.size(); i++)
                if (node.lnscale.data()[i] != 0.0) return false;
        for (double s : condlklscale)
            if (s != 0.0) return false;
        return true;
    }
    static double reference() {
        return LogSpaceLikelihood(testing_engine::graphof(*Ctree, Numspc, Numibrnch)).total();
    }
};

// ---------------------------------------------------------------------------------------------
// Reference log-likelihoods of real data computed by independent programs.

TEST_F(Partials, ReferenceLikelihoodsWithTheTreesOwnLengths) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        readtreefile(row["tree"]);
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        const double lnl = treelkl(*Ctree, 0);
        EXPECT_NEAR(lnl, row.number("lnl_fixed"), 1e-3);
        EXPECT_TRUE(noscaling());
        // The per-pattern values add up to the total.
        std::vector<double> sites(Numptrn);
        allsitelkl(Ctree->condlkl, sites.data());
        double sum = 0.0;
        for (int s = 0; s < Numptrn; s++) sum += Weight[s] * sites[s];
        EXPECT_NEAR(sum, lnl, 1e-8 * std::fabs(lnl));
        free_tree(Ctree, Numspc);
        mlmode = 0;
    }
}

TEST_F(Partials, ReferenceLikelihoodsWithOptimisedLengths) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        if (!row.has("lnl_optimised")) continue;
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        readtreefile(row["tree"]);
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        const double lnl = optlkl(*Ctree, 0);
        const double expected = row.number("lnl_optimised");
        EXPECT_EQ(Converg, 1);
        EXPECT_LT(lnl, expected + 0.001);
        // Branch lengths never go below 0.001 (per 100 sites), while the reference lets branches
        // without any change shrink further. What those branches would still gain is the
        // likelihood with them collapsed to length 0; the optimum lies within 0.01 of the
        // reference up to that.
        std::vector<Node*> atbound;
        for (int b = 0; b < Numbrnch; b++) {
            Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
            EXPECT_GE(lower->length, 0.001);
            EXPECT_LE(lower->length, 900.0);
            EXPECT_EQ(lower->kinp->length, lower->length);
            if (lower->length < 0.0011) atbound.push_back(lower);
        }
        for (Node* lower : atbound) lower->length = lower->kinp->length = 0.0;
        const double gain = atbound.empty() ? 0.0 : treelkl(*Ctree, 0) - lnl;
        EXPECT_GE(gain, 0.0);
        EXPECT_LT(gain, 0.05);
        EXPECT_GT(lnl, expected - 0.01 - gain);
        free_tree(Ctree, Numspc);
        mlmode = 0;
    }
}

}  // namespace
}  // namespace zandel
