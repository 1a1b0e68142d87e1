// The tree records of the likelihood engine and the per-thread state of the tree under work.
//
// A branch is a pair of Node records pointing to each other through kinp; a vertex is a ring of
// Node records linked through isop, one per branch meeting there; a leaf is a single Node without
// ring (isop null). The same records serve quartets, user trees, neighbor-joining trees and the
// molecular clock. All nodes and leaf-set vectors are owned by their Tree record, so dropping the
// record releases everything; the pointers inside a tree only ever point into its own storage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/arrays.h"

namespace zandel {

struct Node {
    Node* isop = nullptr;    // next node in the ring of this node's vertex; null for a leaf node
    Node* kinp = nullptr;    // the node at the other end of the same branch
    int descen = 0;          // 1 at the lower (leaf-ward) end of the branch, 0 at the upper end; leaves 1
    int number = 0;          // taxon index (external branch) or internal-branch index, on both nodes
    double length = 0.0;     // branch length without clock, per 100 sites; same on both nodes
    double lengthc = 0.0;    // branch length under the molecular clock, per 100 sites
    double lengthext = 0.0;  // branch length given in the user tree file, per 100 sites
    int lengthset = 0;       // 1 when lengthext was given for this branch
    double varlen = 0.0;     // variance of the ML estimate of length; set on the upper node only
    double height = 0.0;     // height of the vertex under the clock
    double varheight = 0.0;  // variance of height
    int* paths = nullptr;    // Maxspc flags: 1 for each taxon on the lower side of the branch;
                             // one vector shared by both nodes, stored in the Tree record
    const char* eprob = nullptr;  // leaf node: the taxon's row of the pattern matrix; else null
    dcube partials;          // numcats x Numptrn x tpmradix conditional likelihoods; empty on leaves,
                             // and on the upper node of an external branch until it holds a product
                             // (its values are then those of its leaf, see holdpartials)
    double partialslength = 0.0;  // upper node of an external branch: the length of its partials
    imatrix scaleexp;        // numcats x Numptrn scale record beside partials (empty where they are):
                             // true conditional likelihood = partials[c][s][k] * 2^scaleexp[c][s];
                             // the engine rescales small partials against underflow and adds
                             // scaleexp ln 2 to the pattern's log-likelihood. All zero at creation.
    std::string label;       // label of an inner vertex read from a user tree (at most 20
                             // characters); empty when there is none
};

struct Tree {
    Node* rootp = nullptr;         // where traversals start: a node of an internal vertex's ring
    std::vector<Node*> ebrnchp;    // Maxspc: the leaf node of each external branch, by taxon
    std::vector<Node*> ibrnchp;    // Maxspc-3: the lower node of each internal branch, by number
    double lklhd = 0.0;            // log-likelihood without clock
    double lklhdc = 0.0;           // log-likelihood with clock
    dmatrix condlkl;               // numcats x Numptrn per-category pattern likelihoods of the last evaluation
    double rssleast = 0.0;         // square root of the residual sum of squares of the last least-squares fit

    // Storage behind the pointers above. Node 2b is the lower and node 2b+1 the upper node of
    // branch b (external branches by taxon, then internal branches); row b of pathstore is the
    // leaf set of branch b. Sized once at creation and never resized.
    std::vector<Node> nodestore;
    imatrix pathstore;

    Tree() = default;
    Tree(const Tree&) = delete;  // the nodes point into this record's own storage
    Tree& operator=(const Tree&) = delete;
};

// Values of mlmode: what the tree under work Ctree is.
namespace treekind {
inline constexpr int none = 0;             // no tree built yet
inline constexpr int quartet = 1;          // the four-taxon quartet tree
inline constexpr int user = 2;             // a user tree
inline constexpr int neighborjoining = 3;  // a neighbor-joining tree
}  // namespace treekind

// Per-thread state of the tree under work: several threads can each evaluate their own tree.
inline thread_local std::unique_ptr<Tree> Ctree;  // the tree under work; null before the first allocation
inline thread_local int mlmode = 0;     // what Ctree is: 1 quartet tree, 2 user tree, 3 neighbor-joining tree (treekind)
inline thread_local int Numspc = 0;     // number of leaves of Ctree
inline thread_local int Numbrnch = 0;   // number of branches of Ctree
inline thread_local int Numibrnch = 0;  // number of internal branches of Ctree
inline thread_local dvector Brnlength;  // 2n-3 branch lengths in branch order (external by taxon, then internal)
inline thread_local dvector Distanvec;  // n(n-1)/2 leaf-pair distances in pair order (1,0), (2,0), (2,1), (3,0), ...
inline thread_local std::vector<Node*> heights;  // the vertices of the clock fit the report shows (ClockFit::publish)

// A full tree of maxspc leaves whose branches are not yet linked into vertices. Also allocates
// heights, Brnlength and Distanvec for it. seqconint is the pattern matrix Seqpat.
std::unique_ptr<Tree> new_tree(int maxspc, int numptrn, const cmatrix& seqconint);

// The quartet tree, already linked as the topology (leaf 0, leaf 1) | (leaf 2, leaf 3), with its
// heights, Brnlength and Distanvec.
std::unique_ptr<Tree> new_quartet(int numptrn, const cmatrix& seqconint);

// Makes Ctree a full tree record of Maxspc leaves for a tree of the given kind (mlmode
// afterwards), with Numspc, Numbrnch and Numibrnch set; a record of another kind, or one made for
// other numbers of sequences, patterns or rate categories, is replaced by a new one, one that
// fits is kept for the caller to link anew.
void makefullctree(int kind);

// Releases a tree of either kind and the vectors heights,
// Brnlength and Distanvec; tr is null afterwards.
void free_tree(std::unique_ptr<Tree>& tr);

// Loads sequences a, b, c, d into leaves 0 .. 3 of the quartet tree Ctree and their six
// distances from Distanmat into Distanvec.
void make_quartet(int a, int b, int c, int d);

// Copies the lower triangle of a square distance matrix into a pair vector in pair order.
void changedistan(const dmatrix& distanmat, dvector& distanvec, int numspc);

}  // namespace zandel
