// Canonical form of puzzling-step trees and the list of distinct trees with their counts.
//
// A tree is copied into a compact array of 2n nodes of 4 entries (three edge slots holding the
// address of the slot at the other end, then the node's sort key), put into canonical order and
// written as a string that is the same for equal unrooted topologies: "(" taxon 0, "," the
// subtree at taxon 0's neighbour, ");", children of every inner node in increasing order of their
// smallest taxon, taxa numbered from 1.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "puzzling/puzzling_step.h"
#include "util/arrays.h"

namespace zandel {

using ctree = ivector;  // 8 x Maxspc entries, -1 where unused

// Slot addresses of the compact tree.
inline int ct_1stedge(int node) { return 4 * node; }
inline int ct_2ndedge(int node) { return 4 * node + 1; }
inline int ct_3rdedge(int node) { return 4 * node + 2; }
inline int ct_addr2node(int addr) { return addr / 4; }
inline int ct_sortkeyaddr(int addr) { return 4 * (addr / 4) + 3; }
inline int ct_nextedgeaddr(int addr) { return (addr % 4 == 2) ? addr - 2 : addr + 1; }
inline bool ct_isleaf(const ctree& ct, int node) { return ct[ct_3rdedge(node)] == -1; }

// One distinct topology of the list.
struct treelistitemtype {
    std::string tree;  // canonical tree string
    int count = 0;     // trees of this topology added
    int id = 0;        // distinct topologies in the list before this one was added
    int idx = 0;       // creation number of the item
};

// The distinct topologies in canonical-string order (byte-wise), keyed by their string.
using treelist = std::map<std::string, treelistitemtype>;

inline treelist psteptreelist;  // distinct puzzling-step trees
inline int psteptreenum = 0;    // number of distinct puzzling-step trees
inline int psteptreesum = 0;    // number of puzzling-step trees added
inline int itemcount = 0;       // creation counter of list items
inline int psteptreestrlen = 0; // characters reserved for one tree string: Maxspc x (digits of Maxspc + 3)

// A new compact tree of Maxspc leaves, all entries -1.
ctree initctree();
void freectree(ctree& ct);

// Copies a puzzling-step tree into the compact tree: leaf node 0 takes the root leaf, the inner
// nodes from Maxspc on are numbered in pre-order of the copy.
void copytree(ctree& ct, const pstree& tree);

// Puts the compact tree into canonical order.
void sortctree(ctree& ct);

// The canonical string of a sorted compact tree (strglen: the characters reserved for it; a
// longer string is kept whole).
std::string sprintfctree(const ctree& ct, int strglen);

// Adds numtrees trees of the topology tree to the list and returns its item; the string is moved
// out of tree. A new topology gets id = numitems before the addition.
treelistitemtype* addtree2list(std::string& tree, int numtrees, treelist& list, int& numitems, int& numsum);

// The items by decreasing count, equal counts in canonical-string order. An empty list warns
// "Grrrrrrrrr>>>>" on standard error.
std::vector<const treelistitemtype*> sortbynum(const treelist& list);

// Empties the list and sets both numbers to 0.
void freetreelist(treelist& list, int& numitems, int& numsum);

// Writes a canonical string with every taxon number k replaced by the name of taxon k-1.
void fprintffullpstree(FILE* outf, const std::string& treestr);

// The list sorted by frequency: ftype 3 the list of distinct trees with names, ftype 4 a NEXUS
// trees block with its translation table. Items below cutoff percent are left out when cutoff
// is not 0.
void fprintfsortedpstrees(FILE* output, const treelist& list, int itemnum, int itemsum, int ftype, float cutoff);

}  // namespace zandel
