// The branch evaluation in the eigenbasis that the branch-length optimisation minimises must give
// the likelihood of the direct evaluation through the transition matrices, on every model.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_support.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;
using testing_engine::ReferenceRow;

class EigenBranch : public EngineTest {
protected:
    // Walks Ctree in the order of optlkl, with the partials of both sides of every branch in
    // place, and compares both evaluations of that branch at lengths across the whole range.
    static void compareeverybranch() {
        initpartials(*Ctree, 0);
        Node* p = Ctree->rootp;
        Node* q = p;
        int branches = 0;
        do {
            q = q->isop->kinp;
            productpartials(q->kinp->isop);
            if (q->isop == nullptr) {
                q = q->kinp;
                projectexternalbranch(q->isop, q->kinp->eprob);
                partiali = q->isop;
                seqchi = q->kinp->eprob;
                comparelengths(extlkl, q->number);
                partialsexternal(q, 0);
                branches++;
            } else {
                if (q->descen == 0) {
                    projectinternalbranch(q->isop, q->kinp->isop);
                    partiali = q->isop;
                    partialj = q->kinp->isop;
                    comparelengths(intlkl, Numspc + q->number);
                    branches++;
                }
                partialsinternal(q, 0);
            }
        } while (q != p);
        EXPECT_EQ(branches, Numbrnch);
    }

    static void comparelengths(double (*direct)(double), int branch) {
        for (double arc : {0.001, 0.37, 4.0, 31.5, 250.0, 900.0}) {
            const double expected = direct(arc);
            const double eigen = eigenbranchlkl(arc);
            EXPECT_NEAR(eigen, expected, 1e-10 * std::fabs(expected)) << "branch " << branch << " length " << arc;
        }
    }
};

TEST_F(EigenBranch, EqualsTheDirectEvaluationOnEveryModel) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        readtreefile(row["tree"]);
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        compareeverybranch();
        free_tree(Ctree);
        mlmode = 0;
    }
}

}  // namespace
}  // namespace zandel
