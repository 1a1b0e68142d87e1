// The approximate quartet likelihood from look-up tables against the general pruning of the
// engine (with its rescaling test), and the bound that decides when the tables may be used.
#include "likelihood/quartet_kernel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine_support.h"
#include "likelihood/partials.h"
#include "likelihood/quartet_likelihood.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;
using testing_engine::ReferenceRow;

class QuartetKernel : public EngineTest {
protected:
    static void startdistances() {
        Distanmat = new_dmatrix(Maxspc, Maxspc);
        initdistan();
        computedistan();
    }
    // quartet_alklhd, then the same tree (its least-squares lengths, all patterns of the alignment
    // instead of the merged columns) by the general pruning.
    static void comparewithpruning(int a, int b, int c, int d) {
        const double table = quartet_alklhd(a, b, c, d);
        const double pruning = treelkl(*Ctree, 0);
        EXPECT_NEAR(table, pruning, 1e-10 * std::fabs(pruning)) << a << b << c << d;
    }
    // The tables on the quartet tree as the evaluation left it: its leaves on their rows of all
    // patterns, its lengths.
    static bool tablesoftree(double& lnl) {
        const char* rows[4];
        double lengths[5];
        for (int i = 0; i < 4; i++) {
            rows[i] = Ctree->ebrnchp[i]->eprob;
            lengths[i] = Ctree->ebrnchp[i]->length;
        }
        lengths[4] = Ctree->ibrnchp[0]->length;
        const Patternset all{Numptrn, Weight.data(), constpat.data(), Seqpat[0]};
        return quartettablelkl(rows, lengths, all, lnl);
    }
};

TEST_F(QuartetKernel, EqualsThePruningOnEveryModel) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        startdistances();
        comparewithpruning(0, 1, 2, 3);
        comparewithpruning(2, 0, 3, 1);  // another topology, leaves in another order
        comparewithpruning(Maxspc - 1, 1, Maxspc - 2, 0);
        free_tree(Ctree);
        mlmode = 0;
    }
}

// The tables are laid out for the common category counts (1, 4, 8) when compiling, in lanes of
// four where the count is a multiple of four; any other count takes the general layout.
TEST_F(QuartetKernel, EqualsThePruningForAnyNumberOfRateCategories) {
    const auto rows = testing_engine::referencerows();
    for (const char* id : {"woodmouse_hky_g4", "chloroplast_wag_g4"})
        for (int cats : {2, 3, 5, 6, 12, 16}) {
            SCOPED_TRACE(std::string(id) + ", " + std::to_string(cats) + " categories");
            for (const ReferenceRow& row : rows)
                if (row["id"] == id) setupreference(row);
            setrates(0.7, cats, 0.0);
            startdistances();
            comparewithpruning(0, 1, 2, 3);
            comparewithpruning(3, Maxspc - 1, 1, Maxspc - 2);
            double table = 0.0;
            EXPECT_TRUE(tablesoftree(table));  // the tables, not the pruning, were compared
            free_tree(Ctree);
            mlmode = 0;
        }
}

// Every conditional likelihood is at least pmin^5; the tables are used only where that is not
// below the rescaling threshold 2^-256.
TEST_F(QuartetKernel, BoundRulesOutRescalingOnlyWhereItHolds) {
    const auto rows = testing_engine::referencerows();
    struct Case {
        const char* id;
        double alpha;   // Gamma shape of 4 categories, 0 for one rate
        double length;  // of all five branches, per 100 sites
        bool clear;
    };
    // HKY: the smallest transition probability of a short branch is a transversion, about
    // length / 100 times a rate, far above 2^-51 even in the slowest category. Dayhoff has
    // exchangeabilities of 0: between such amino acids a branch needs two steps, P about
    // (length / 100)^2 times the rate squared, which the slowest category of a Gamma of shape
    // 0.05 brings to 0; long branches bring every probability near its frequency.
    for (const Case c : {Case{"primates_hky", 0.05, 0.001, true}, Case{"primates_hky", 0.0, 900.0, true},
                         Case{"chloroplast_dayhoff", 0.0, 0.001, true},
                         Case{"chloroplast_dayhoff", 0.05, 0.001, false},
                         Case{"chloroplast_dayhoff", 1.0, 900.0, true}}) {
        SCOPED_TRACE(std::string(c.id) + " alpha " + std::to_string(c.alpha) + " length " + std::to_string(c.length));
        for (const ReferenceRow& row : rows)
            if (row["id"] == c.id) setupreference(row);
        setrates(c.alpha, 4, 0.0);
        const double lengths[5] = {c.length, c.length, c.length, c.length, c.length};
        EXPECT_EQ(quartetneedsnoscaling(lengths), c.clear);
    }
}

// Where the bound does not hold the general pruning computes the quartet: the same value.
TEST_F(QuartetKernel, ShortBranchesOfAnAminoAcidModelTakeThePruning) {
    for (const ReferenceRow& row : testing_engine::referencerows())
        if (row["id"] == "chloroplast_dayhoff") setupreference(row);
    setrates(0.05, 4, 0.0);
    startdistances();
    quartet_alklhd(0, 1, 2, 3);
    double table = 0.0;
    ASSERT_FALSE(tablesoftree(table));
    comparewithpruning(0, 1, 2, 3);
}

}  // namespace
}  // namespace zandel
