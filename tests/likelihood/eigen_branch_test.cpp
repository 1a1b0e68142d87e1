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

class EigenBranch : public EngineTest {};

TEST_F(EigenBranch, EqualsTheDirectEvaluationOnEveryModel) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        readtreefile(row["tree"]);
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        testing_engine::compareeverybranch();
        free_tree(Ctree);
        mlmode = 0;
    }
}

}  // namespace
}  // namespace zandel
