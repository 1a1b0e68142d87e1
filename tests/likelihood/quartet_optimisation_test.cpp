// The optimisation of the quartet tree by the quartet's own passes against optlkl on the same
// tree from the same lengths: the same lengths, variances, counts and log-likelihood to the bit,
// on every model of the reference table (4, 20 and 2 states, Gamma rates, invariable sites).
#include "likelihood/quartet_optimisation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_support.h"
#include "likelihood/branch_bounds.h"
#include "likelihood/distances.h"
#include "likelihood/partials.h"
#include "likelihood/quartet_likelihood.h"
#include "likelihood/tree.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;
using testing_engine::ReferenceRow;

class QuartetOptimisation : public EngineTest {
protected:
    static void startdistances() {
        Distanmat = new_dmatrix(Maxspc, Maxspc);
        initdistan();
        computedistan();
    }

    struct Outcome {
        double lnl;
        int converg, numit;
        std::vector<double> lengths, variances;
    };
    static Node* upper(int b) { return b < 4 ? Ctree->ebrnchp[b]->kinp : Ctree->ibrnchp[0]->kinp; }
    static Outcome outcome(double lnl) {
        Outcome o{lnl, Converg, Numit, {}, {}};
        for (int b = 0; b < 5; b++) {
            o.lengths.push_back(upper(b)->length);
            o.variances.push_back(upper(b)->varlen);
        }
        return o;
    }

    // The quartet tree of a b | c d over all patterns of the alignment, optimised both ways from
    // its least-squares lengths (left by the approximate evaluation), or from all lengths at
    // startlength when given.
    static void compare(int a, int b, int c, int d, double startlength = 0.0) {
        SCOPED_TRACE(std::to_string(a) + std::to_string(b) + "|" + std::to_string(c) + std::to_string(d));
        quartet_alklhd(a, b, c, d);
        std::vector<double> start;
        for (int k = 0; k < 5; k++) start.push_back(startlength > 0.0 ? startlength : upper(k)->length);
        for (int k = 0; k < 5; k++) upper(k)->length = upper(k)->kinp->length = start[k];
        const Patternset all{Numptrn, Weight.data(), constpat.data(), Seqpat[0]};
        const Outcome quartet = outcome(quartetoptlkl(all));
        for (int k = 0; k < 5; k++) upper(k)->length = upper(k)->kinp->length = start[k];
        const Outcome engine = outcome(optlkl(*Ctree));
        EXPECT_EQ(quartet.lnl, engine.lnl);
        EXPECT_EQ(quartet.converg, engine.converg);
        EXPECT_EQ(quartet.numit, engine.numit);
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(quartet.lengths[k], engine.lengths[k]) << "branch " << k;
            EXPECT_EQ(quartet.variances[k], engine.variances[k]) << "branch " << k;
        }
    }
};

TEST_F(QuartetOptimisation, GivesTheNumbersOfOptlklOnEveryModel) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        startdistances();
        compare(0, 1, 2, 3);
        compare(Maxspc - 1, 1, Maxspc - 2, 0);
        free_tree(Ctree);
        mlmode = 0;
    }
}

// Under a Gamma of very small shape the quartet of the first four chloroplast sequences, started
// from the shortest lengths, sends a length to the upper bound without converging: there optlkl
// takes its ridge step, and so optlkl itself optimises the quartet, the same numbers.
TEST_F(QuartetOptimisation, ALengthAtTheUpperBoundHandsTheQuartetToOptlkl) {
    for (const ReferenceRow& row : testing_engine::referencerows())
        if (row["id"] == "chloroplast_dayhoff") setupreference(row);
    setrates(0.01, 16, 0.0);
    startdistances();
    compare(0, 1, 2, 3, minbranchlength);
}

}  // namespace
}  // namespace zandel
