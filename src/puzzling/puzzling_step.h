// One puzzling step: a complete unrooted tree of all taxa built from the quartet codes by inserting
// the taxa of an insertion order one at a time, each on the edge that contradicts the fewest
// quartets; ties among equally good edges are broken at random.
//
// The tree under construction is rooted at one leaf (the root leaf). Each edge record stands for
// one edge together with the node below it; edges are used in index order, so a tree of k taxa
// occupies the records 0 ... 2k-4.
#pragma once

#include <cstdint>
#include <vector>

#include "quartets/numbering.h"
#include "util/arrays.h"

namespace zandel {

constexpr int noedge = -1;  // the missing up, downleft or downright of an edge record

struct ONEEDGE {
    int up = noedge;         // edge above (towards the root leaf); none for the root edge
    int downleft = noedge;   // left edge below; none for a leaf edge
    int downright = noedge;  // right edge below; none for a leaf edge
    int numedge = 0;         // the record's own index
    int taxon = -1;          // taxon at the lower end of a leaf edge (the root edge holds the root leaf's)
    uli edgeinfo = 0;        // penalty of inserting the current taxon on this edge
    uli penalty = 0;         // not used by the algorithms
    int clsize = 0;          // number of taxa below this edge (its cluster, row numedge of pstree::clusters)
    uli submatrsum = 0;      // neighbour counts summed over ordered pairs of distinct taxa in cluster
    uli allsum = 0;          // leaf penalties summed over the taxa in cluster
};

// A puzzling-step tree: the edge records with their cluster vectors in one block, the leaf edge of
// every taxon and the root leaf.
struct pstree {
    std::vector<ONEEDGE> edge;
    imatrix clusters;    // Maxbrnch x Maxspc: row e the taxa below edge e, first clsize valid, the rest -1
    ivector edgeofleaf;  // Maxspc: leaf edge of each taxon, -1 while it is not in the tree
    int rootleaf = -1;
};

// Work data of one step, allocated once per step.
struct pstepwork {
    ulimatrix neighbormatr;  // Maxspc x Maxspc neighbour counts N[x][y]
    ulivector leafpenalty;   // Maxspc
    ivector minedges;        // edges of minimum penalty
    // C(x,2), C(x,3), C(x,4) of every taxon number x, in 64 bits as the quartet numbers
    std::vector<std::uint64_t> choose2, choose3, choose4;
    ivector sortedtaxa;                   // the taxa in the tree, in increasing order
    ivector position;                     // position of each tree taxon in the insertion order
    // C(Maxspc,3) nibbles, one per triple of tree positions i < j < l in lexicographic order: the
    // codes of the quartets to resolve at random, 0 for the others (2.2 MB at 300 taxa, 83 MB at
    // 1000)
    std::vector<std::uint64_t> ambiguous;
    // Pass 1 of the neighbour counting: row y (a taxon number) of paircounts holds the counts of
    // the pairs x < y, 16 bits each (a count stays below the number of taxa); intree marks the
    // taxa in the tree with 0xFF. Both are zero between insertions.
    std::vector<std::uint16_t> paircounts;
    std::size_t paircols = 0;
    std::vector<unsigned char> intree;
};

// Work data for trees of maxspc taxa.
pstepwork newpstepwork(int maxspc);

// Builds one tree of maxspc taxa for the insertion order permut from the codes of quartetinfo into
// tree (whose old contents are replaced). Random draws, in this order: for every insertion the
// draws of the quartet queries for the tree triples in lexicographic order, then at most one draw
// for a tie among minimum-penalty edges.
void onepstep_recur(pstree& tree, int maxspc, const int* permut);

// The three-taxon start tree of permut[0] (root leaf), permut[1] and permut[2].
void inittree_recur(pstree& tree, int maxspc, int maxbrnch, int& nextedge, int& nextleaf, const int* permut);

// Inserts taxon permut[nextleaf] on edge dockedge (halts F and G on an impossible insertion).
void addnextleaf_recur(int dockedge, pstree& tree, int maxspc, int maxbrnch, int& nextedge, int& nextleaf,
                       const int* permut);

// Cluster updates after taxon t was inserted with the new internal edge newedge above dockedge:
// newedge gets dockedge's cluster and t, every edge above newedge gets t.
void updatetreeclusters_recur(int dockedge, int newedge, int t, pstree& tree);
void updatecluster_recur(int e, int t, pstree& tree);

// The penalty of every edge for inserting the next taxon, from the neighbour counts and leaf
// penalties, and the chosen insertion edge minedge (a random one of several minimal edges).
// Halts HSCL1 and HSCL2 when the subtree sums contradict the tree.
void computepenaltiestree_recur(pstree& tree, int nextleaf, int maxspc, pstepwork& work, int& howmany,
                                uli& minpenalty, int& minedge);

// Post-order pass below edge curredge: subtree sums, penalty, and the list of minimal edges.
void computepenalties_recur(int curredge, pstree& tree, int maxspc, pstepwork& work, int& howmany, uli& minpenalty);

// Releases the tree's records.
void freetree_recur(pstree& tree);

// The neighbour counts of one insertion: for every triple of tree positions i < j < l of the
// first m taxa of permut, the pair of tree taxa that the quartet with taxon t separates from t
// gets one count in work.neighbormatr, in either order (the count of x, y is N[x][y] + N[y][x]);
// the entries of all pairs of tree taxa are set, the others are left alone.
// The codes are read straight from quartetinfo in taxon order; two or three supported topologies
// are resolved afterwards, at random as checkquartet does and in the order of the triples.
void countquartetneighbours(const int* permut, int m, int t, pstepwork& work);

}  // namespace zandel
