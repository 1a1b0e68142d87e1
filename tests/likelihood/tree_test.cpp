/*
 * Checks how likelihood trees are allocated, linked and freed, and how pairwise distances pass
 * from a matrix into a vector. The fixture fills the global pattern matrix and the category count,
 * a test builds Ctree from them, and a shared helper then walks the branches, each a pair of nodes
 * joined through kinp. Leaf data are compared by address, so the tests show which row a node
 * refers to and not merely equal contents. Building a tree also sizes the global branch length,
 * distance and height vectors, which freeing it empties again.
 */
#include <gtest/gtest.h>

#include <set>

#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/tree.h"
#include "run/settings.h"
#include "support/tree_ring.h"

namespace zandel {
namespace {

constexpr int numptrn = 3;

// Pattern data of 8 sequences and numptrn patterns, two rate categories.
class TreeRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // numcats is global and outlives the test, so it is kept for TearDown. It must be 2 before
        // a tree is built, as the helper expects two planes of partials.
        savedcats = numcats;
        numcats = 2;
        tpmradix = 4;
        Seqpat = new_cmatrix(8, numptrn);
        // The codes cycle through the four states: sequence 5 at pattern 2 gets (5 + 2) % 4 = 3.
        for (int i = 0; i < 8; i++)
            for (int s = 0; s < numptrn; s++) Seqpat[i][s] = static_cast<char>((i + s) % 4);
    }
    void TearDown() override {
        // Ctree is already null here after a test that freed its own tree, as
        // FullTreeHasUnlinkedBranches does.
        free_tree(Ctree);
        numcats = savedcats;
        Seqpat = cmatrix();
        Distanmat = dmatrix();
    }
    int savedcats = 1;
};

using testsupport::ring;

// The invariants every branch of a tree must satisfy.
void expectbranchinvariants(const Tree& tr, int numleaves, int numinternal) {
    // A failed ASSERT leaves only this helper, not the calling test; it stops here before a wrong
    // size leads to an index beyond the vector.
    ASSERT_EQ(tr.ebrnchp.size(), static_cast<std::size_t>(numleaves));
    ASSERT_EQ(tr.ibrnchp.size(), static_cast<std::size_t>(numinternal));
    for (int i = 0; i < numleaves + numinternal; i++) {
        const bool external = i < numleaves;
        // Leaves come first, then the internal branches, numbered from 0 again: with 4 leaves, i =
        // 4 means ibrnchp[0], whose number must be 0.
        Node* lower = external ? tr.ebrnchp[i] : tr.ibrnchp[i - numleaves];
        Node* upper = lower->kinp;
        ASSERT_NE(upper, nullptr);
        EXPECT_EQ(upper->kinp, lower);
        EXPECT_EQ(lower->descen, 1);
        EXPECT_EQ(upper->descen, 0);
        EXPECT_EQ(lower->number, external ? i : i - numleaves);
        EXPECT_EQ(upper->number, lower->number);
        // This compares pointers: the two ends of a branch share one leaf-set vector.
        EXPECT_EQ(lower->paths, upper->paths);
        // Both nodes of an internal branch have their conditional likelihoods and a zero scale
        // record; the upper node of an external branch gets them only when it holds a product.
        std::vector<Node*> withpartials;
        if (!external) withpartials = {upper, lower};
        if (external) {
            EXPECT_TRUE(upper->partials.empty());
            EXPECT_TRUE(upper->scaleexp.empty());
        }
        for (Node* p : withpartials) {
            EXPECT_EQ(p->partials.planes(), 2u);
            EXPECT_EQ(p->partials.rows(), static_cast<std::size_t>(numptrn));
            EXPECT_EQ(p->partials.cols(), 4u);
            EXPECT_EQ(p->scaleexp.rows(), 2u);
            EXPECT_EQ(p->scaleexp.cols(), static_cast<std::size_t>(numptrn));
            for (std::size_t k = 0; k < p->scaleexp.size(); k++) EXPECT_EQ(p->scaleexp.data()[k], 0);
            EXPECT_EQ(p->eprob, nullptr);
        }
        if (external) {
            EXPECT_EQ(lower->isop, nullptr);
            EXPECT_TRUE(lower->partials.empty());
            EXPECT_EQ(lower->eprob, Seqpat[i]);
        }
    }
}

TEST_F(TreeRecords, QuartetIsLinkedAsAbCd) {
    Ctree = new_quartet(numptrn, Seqpat);
    Tree& tr = *Ctree;
    expectbranchinvariants(tr, 4, 1);
    Node* r = tr.rootp;
    Node* q = tr.ibrnchp[0];
    EXPECT_EQ(r, q->kinp);
    const std::vector<Node*> upperring = ring(r);
    ASSERT_EQ(upperring.size(), 3u);
    EXPECT_EQ(upperring[1], tr.ebrnchp[0]->kinp);
    EXPECT_EQ(upperring[2], tr.ebrnchp[1]->kinp);
    // Across the internal branch: the ring of leaves 3 and 2, in this order.
    const std::vector<Node*> lowerring = ring(r->kinp);
    ASSERT_EQ(lowerring.size(), 3u);
    EXPECT_EQ(r->kinp->isop, tr.ebrnchp[3]->kinp);
    EXPECT_EQ(lowerring[2], tr.ebrnchp[2]->kinp);
    // A leaf set has one flag per leaf: seen from its lower node, the internal branch separates
    // leaves 2 and 3 from 0 and 1.
    EXPECT_EQ(std::vector<int>(q->paths, q->paths + 4), (std::vector<int>{0, 0, 1, 1}));
    for (int i = 0; i < 4; i++) {
        std::vector<int> expected(4, 0);
        expected[i] = 1;
        EXPECT_EQ(std::vector<int>(tr.ebrnchp[i]->paths, tr.ebrnchp[i]->paths + 4), expected);
    }
    EXPECT_EQ(tr.condlkl.rows(), 2u);
    EXPECT_EQ(tr.condlkl.cols(), static_cast<std::size_t>(numptrn));
    // Sizes for n = 4 leaves: 2n - 3 = 5 branches, n(n - 1) / 2 = 6 distances and n - 2 = 2
    // heights.
    EXPECT_EQ(Brnlength.size(), 5u);
    EXPECT_EQ(Distanvec.size(), 6u);
    EXPECT_EQ(heights.size(), 2u);
}

TEST_F(TreeRecords, MakeQuartetLoadsSequencesAndDistances) {
    Ctree = new_quartet(numptrn, Seqpat);
    // An asymmetric matrix shows which triangle each entry is taken from.
    Distanmat = new_dmatrix(8, 8);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) Distanmat[i][j] = 10.0 * i + j;
    // The row comes from the later argument, whatever the sequence numbers: the first pair, 5 and
    // 2, reads D[2][5] = 25, where the transposed entry would give 52.
    make_quartet(5, 2, 7, 1);
    EXPECT_EQ(Ctree->ebrnchp[0]->eprob, Seqpat[5]);
    EXPECT_EQ(Ctree->ebrnchp[1]->eprob, Seqpat[2]);
    EXPECT_EQ(Ctree->ebrnchp[2]->eprob, Seqpat[7]);
    EXPECT_EQ(Ctree->ebrnchp[3]->eprob, Seqpat[1]);
    const std::vector<double> expected = {25, 75, 72, 15, 12, 17};  // D[2][5], D[7][5], D[7][2], D[1][5], D[1][2], D[1][7]
    EXPECT_EQ(std::vector<double>(Distanvec.begin(), Distanvec.end()), expected);
}

TEST_F(TreeRecords, ChangedistanTakesTheLowerTriangleRowByRow) {
    dmatrix d = new_dmatrix(4, 4);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) d[i][j] = 10.0 * i + j;
    dvector v = new_dvector(6);
    // Four rows give 4 * 3 / 2 = 6 entries below the diagonal; reading above it would put d[0][1]
    // = 1 first instead of d[1][0] = 10.
    changedistan(d, v, 4);
    EXPECT_EQ(std::vector<double>(v.begin(), v.end()), (std::vector<double>{10, 20, 21, 30, 31, 32}));
}

TEST_F(TreeRecords, FullTreeHasUnlinkedBranches) {
    struct Case { int maxspc; };
    // Three leaves are the edge case without an internal branch; eight leaves give 5 internal
    // branches, 13 branch lengths and 28 distances.
    for (const Case c : {Case{3}, Case{4}, Case{8}}) {
        Ctree = new_tree(c.maxspc, numptrn, Seqpat);
        const Tree& tr = *Ctree;
        const int numinternal = c.maxspc - 3;
        expectbranchinvariants(tr, c.maxspc, numinternal);
        EXPECT_EQ(tr.rootp, nullptr);
        for (int i = 0; i < c.maxspc; i++) {
            EXPECT_EQ(tr.ebrnchp[i]->kinp->isop, nullptr);
            for (int t = 0; t < c.maxspc; t++) EXPECT_EQ(tr.ebrnchp[i]->paths[t], t == i ? 1 : 0);
        }
        for (int k = 0; k < numinternal; k++)
            for (int t = 0; t < c.maxspc; t++) EXPECT_EQ(tr.ibrnchp[k]->paths[t], 0);
        // Every branch has its own leaf-set vector.
        std::set<const int*> paths;
        for (Node* p : tr.ebrnchp) paths.insert(p->paths);
        for (Node* p : tr.ibrnchp) paths.insert(p->paths);
        EXPECT_EQ(paths.size(), static_cast<std::size_t>(c.maxspc + numinternal));
        EXPECT_EQ(Brnlength.size(), static_cast<std::size_t>(2 * c.maxspc - 3));
        EXPECT_EQ(Distanvec.size(), static_cast<std::size_t>(c.maxspc * (c.maxspc - 1) / 2));
        EXPECT_EQ(heights.size(), static_cast<std::size_t>(c.maxspc - 2));
        // Freed inside the loop because the next case assigns Ctree anew.
        free_tree(Ctree);
        EXPECT_EQ(Ctree, nullptr);
        EXPECT_TRUE(Brnlength.empty());
        EXPECT_TRUE(Distanvec.empty());
        EXPECT_TRUE(heights.empty());
    }
}

TEST_F(TreeRecords, TreeWithoutPatternsHasLeavesWithoutData) {
    const cmatrix nopatterns;
    Ctree = new_tree(5, 0, nopatterns);
    for (Node* p : Ctree->ebrnchp) EXPECT_EQ(p->eprob, nullptr);
    EXPECT_TRUE(Ctree->ebrnchp[0]->kinp->partials.empty());
}

}  // namespace
}  // namespace zandel
