#include "likelihood/tree.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "data/alignment.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "model/options.h"

namespace zandel {

namespace {

// Runs an allocation and turns its failure into the memory-error stop naming the step.
template <class F>
auto allocating(const char* what, F&& allocate) {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        maerror(what);
    } catch (const std::length_error&) {
        maerror(what);
    }
}

// Conditional likelihoods and their scale record for a non-leaf node.
void givepartials(Node& node, int numptrn) {
    node.partials = new_dcube(numcats, numptrn, tpmradix);
    node.scaleexp = new_imatrix(numcats, numptrn);
}

// Allocates the record with maxspc leaves and numibrnch internal branches, every branch a pair of
// unlinked nodes, and the per-tree work vectors. The messages name the creating function.
std::unique_ptr<Tree> alloctree(int maxspc, int numibrnch, int numheights, int numptrn,
                                const cmatrix& seqconint, const char* heightsmsg, const char* trmsg,
                                const char* ebrnchmsg, const char* ibrnchmsg, const char* nodemsg) {
    heights = allocating(heightsmsg, [&] { return std::vector<Node*>(numheights, nullptr); });
    std::unique_ptr<Tree> tr = allocating(trmsg, [] { return std::make_unique<Tree>(); });
    tr->ebrnchp = allocating(ebrnchmsg, [&] { return std::vector<Node*>(maxspc, nullptr); });
    tr->ibrnchp = allocating(ibrnchmsg, [&] { return std::vector<Node*>(numibrnch, nullptr); });
    tr->condlkl = new_dmatrix(numcats, numptrn);

    const int numbranches = maxspc + numibrnch;
    tr->nodestore = allocating(nodemsg, [&] { return std::vector<Node>(2 * numbranches); });
    tr->pathstore = imatrix(numbranches, maxspc, "step 1 in new_ivector");

    for (int b = 0; b < numbranches; b++) {
        Node& lower = tr->nodestore[2 * b];
        Node& upper = tr->nodestore[2 * b + 1];
        const bool external = b < maxspc;
        const int number = external ? b : b - maxspc;
        lower.kinp = &upper;
        upper.kinp = &lower;
        lower.descen = 1;
        upper.descen = 0;
        lower.number = upper.number = number;
        lower.paths = upper.paths = tr->pathstore[b];
        // The upper node of an external branch gets partials of its own only where it holds a
        // product (holdpartials); elsewhere its leaf's states and its length stand for them.
        if (!external) givepartials(upper, numptrn);
        if (external) {
            // Pattern rows that do not exist yet (no patterns made) leave the leaf without data.
            if (static_cast<std::size_t>(b) < seqconint.rows()) lower.eprob = seqconint[b];
            lower.paths[b] = 1;
            tr->ebrnchp[b] = &lower;
        } else {
            givepartials(lower, numptrn);
            tr->ibrnchp[number] = &lower;
        }
    }
    tr->rootp = nullptr;

    const std::size_t n = static_cast<std::size_t>(maxspc);
    Brnlength = new_dvector(std::max<std::size_t>(2 * n, 3) - 3);
    Distanvec = new_dvector(n * (n > 0 ? n - 1 : 0) / 2);
    return tr;
}

}  // namespace

std::unique_ptr<Tree> new_tree(int maxspc, int numptrn, const cmatrix& seqconint) {
    // Fewer than three leaves have no internal branch; zero entries are no allocation failure.
    const int numibrnch = std::max(0, maxspc - 3);
    const int numheights = std::max(0, maxspc - 2);
    return alloctree(maxspc, numibrnch, numheights, numptrn, seqconint, "heights in new_tree",
                     "tr in new_tree", "ebrnchp in new_tree", "ibrnchp in new_tree", "dp in new_tree");
}

std::unique_ptr<Tree> new_quartet(int numptrn, const cmatrix& seqconint) {
    std::unique_ptr<Tree> tr =
        alloctree(4, 1, 2, numptrn, seqconint, "heights in new_quartet", "tr in new_quartet",
                  "ebrnchp in new_quartet", "ibrnchp in new_quartet", "dp in new_quartet");
    Node* q = tr->ibrnchp[0];  // lower node of the internal branch
    Node* r = q->kinp;         // its upper node
    q->paths[0] = 0;
    q->paths[1] = 0;
    q->paths[2] = 1;
    q->paths[3] = 1;
    Node* up0 = tr->ebrnchp[0]->kinp;
    Node* up1 = tr->ebrnchp[1]->kinp;
    Node* up2 = tr->ebrnchp[2]->kinp;
    Node* up3 = tr->ebrnchp[3]->kinp;
    r->isop = up0;
    up0->isop = up1;
    up1->isop = r;
    q->isop = up3;
    up3->isop = up2;
    up2->isop = q;
    tr->rootp = r;
    return tr;
}

void free_tree(std::unique_ptr<Tree>& tr) {
    tr.reset();
    heights = std::vector<Node*>();
    Brnlength = dvector();
    Distanvec = dvector();
}

void makefullctree(int kind) {
    const bool fits = Ctree && Ctree->ebrnchp.size() == static_cast<std::size_t>(Maxspc) &&
                      Ctree->condlkl.rows() == static_cast<std::size_t>(numcats) &&
                      Ctree->condlkl.cols() == static_cast<std::size_t>(Numptrn);
    if (mlmode == kind && fits) return;
    if (Ctree) free_tree(Ctree);
    Ctree = new_tree(Maxspc, Numptrn, Seqpat);
    Numibrnch = Maxspc - 3;
    Numbrnch = 2 * Maxspc - 3;
    Numspc = Maxspc;
    mlmode = kind;
}

void make_quartet(int a, int b, int c, int d) {
    Ctree->ebrnchp[0]->eprob = Seqpat[a];
    Ctree->ebrnchp[1]->eprob = Seqpat[b];
    Ctree->ebrnchp[2]->eprob = Seqpat[c];
    Ctree->ebrnchp[3]->eprob = Seqpat[d];
    const dmatrix& dist = Distanmat;
    Distanvec[0] = dist[b][a];
    Distanvec[1] = dist[c][a];
    Distanvec[2] = dist[c][b];
    Distanvec[3] = dist[d][a];
    Distanvec[4] = dist[d][b];
    Distanvec[5] = dist[d][c];
}

void changedistan(const dmatrix& distanmat, dvector& distanvec, int numspc) {
    std::size_t pair = 0;
    for (int i = 1; i < numspc; i++)
        for (int j = 0; j < i; j++) distanvec[pair++] = distanmat[i][j];
}

}  // namespace zandel
