// The molecular clock: the tree under work Ctree fitted with all leaves at height 0, a height for
// every inner vertex and a root on one branch, every clock branch length (lengthc) being the
// difference of the heights at its ends. Placing the root, the maximum-likelihood heights, the
// height table and the two report blocks of the clock (root location, likelihood ratio test).
//
// Heights are kept in the nodes once the clock is set up: on the node of every inner ring that
// faces the root the height of its vertex (> 0), on the other nodes of the ring -1 (the direction
// mark the rooted tree writer follows), on leaves 0.
#pragma once

#include <cstdio>
#include <vector>

#include "likelihood/tree.h"

namespace zandel {

// Per-thread state of the clock fit of the tree under work (heights, the list of root-facing
// nodes, lives with the tree in likelihood/tree.h).
inline thread_local int Numhts = 0;          // inner vertices listed in heights (Numibrnch + 1)
inline thread_local Node* rootbr = nullptr;  // a node of the root branch
inline thread_local double hroot = 0.0;      // root height, per 100 sites
inline thread_local double varhroot = 0.0;   // variance of the root height
inline thread_local double maxhroot = 0.0;   // upper bound of the root height: 5 x its start value
inline thread_local int numbestroot = 0;     // branches tying for the best root in the automatic search
inline thread_local int Convergc = 0;        // 1 when the last height optimisation converged
inline thread_local int Numitc = 0;          // passes made by the last height optimisation
inline thread_local double minclocklength = 0.001;  // smallest gap between the heights at the two ends
                                                    // of a branch (the shortest clock length), per 100 sites

// Full maximum-likelihood fit under the clock with the root on branch e (0 .. Numspc-1 external
// by sequence, then the internal branches); sets Ctree->lklhdc and returns it. clockmode stays 1.
double clock_lklhd(int e);

// One pass of height moves from the root downwards; returns how many heights (root included)
// changed by less than 1e-4.
int clockpass();

// Quick clock likelihood with the root on branch e at the starting heights of initclock.
double clock_alklhd(int e);

// The branch with the largest quick clock likelihood (the first of equals); numbestroot counts the
// branches reaching exactly that value. 0 for a tree of fewer than two branches.
int findrootedge();

// Sets up the clock with the root on branch e: least-squares clock lengths from the distances,
// the list of vertices, starting heights from the leaves upwards and the root height.
void initclock(int e);

// Marks the directions below node ip (1 on the node through which a vertex is entered, -1 on the
// other nodes of its ring) and appends the root-facing nodes of the vertices beyond ip to heights
// in post-order, ip last. Nothing for a leaf.
void findheights(Node* ip);

// The negative clock log-likelihood with the height of the vertex whose root-facing node is
// vertex set to ht, and with the root height set to hr; the functions the heights are minimised
// over.
double heightlkl(Node* vertex, double ht);
double rheightlkl(double hr);

// Optimises the height of the vertex whose root-facing node is vertex, within the heights below
// and above it; returns the height.
double optheight(Node* vertex);

// Optimises the root height; returns it.
double optrheight();

// The table of heights with their standard errors, one row per vertex, the root last.
void resultheights(FILE* fp);

// The clock steps of the evaluation of one tree already fitted without clock: the root branch
// locroot (given, searched when negative, or the outgroup's when the given branch is not in this
// tree, with rootsearch telling which), the full clock fit, and the clock likelihoods kept for
// the tree tests. pmode 0 consensus tree, 1 user tree utreenum (from 0) of maxutree; oldlocroot
// keeps the root of the settings across user trees.
void evaluateclock(int pmode, int utreenum, int maxutree, int& oldlocroot);

// Report block of the root position locroot: branch number, its sequence or "internal branch",
// and how it was found. consensusform selects the advice given after an automatic search.
void fprintfrootlocation(FILE* fp, int consensusform);

// Report block of the likelihood ratio test of the clock; usertreenum 0 gives the consensus form,
// otherwise the user tree form titled with that number (from 1).
void fprintfclocktest(FILE* fp, int usertreenum);

// The clock test of the tree under work: delta = |2 (lklhd - lklhdc)|, the degrees of freedom
// (branches minus the Numhts + 1 clock parameters) and the significance Q(df/2, delta/2).
struct ClockTest {
    double delta;
    int df;
    double significance;
};
ClockTest clocktest();

}  // namespace zandel
