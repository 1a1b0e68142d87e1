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

// The results of the last clock fit of this thread's tree under work, as the report shows them
// (copied from the fit by ClockFit::publish); the heights themselves stay in the tree's nodes and
// their list in heights (likelihood/tree.h).
inline thread_local int Numhts = 0;         // inner vertices listed in heights (Numibrnch + 1)
inline thread_local double hroot = 0.0;     // root height, per 100 sites
inline thread_local double varhroot = 0.0;  // variance of the root height
inline thread_local int numbestroot = 0;    // branches tying for the best root in the automatic search
inline thread_local int Convergc = 0;       // 1 when the last height optimisation converged
inline thread_local int Numitc = 0;         // passes made by the last height optimisation

// The clock fit of one tree: its heights, root and clock lengths, and the moves that optimise
// them. All its state is its own or in the nodes of its tree, so fits of different trees do not
// meet; the clock likelihood is computed in clock mode (clockmode, likelihood/partials.h). The
// fit copies the distances into Distanvec, the distances of the tree under work that the tree
// drawing scales by.
class ClockFit {
public:
    // A fit of tree, linked with numspc leaves and numibrnch internal branches.
    ClockFit(Tree& tree, int numspc, int numibrnch);

    // Full maximum-likelihood fit under the clock with the root on branch e (0 .. numspc-1
    // external by sequence, then the internal branches); sets the tree's lklhdc and returns it.
    // clockmode stays 1.
    double clock_lklhd(int e);

    // One pass of height moves from the root downwards; returns how many heights (root included)
    // changed by less than 1e-4.
    int clockpass();

    // Quick clock likelihood with the root on branch e at the starting heights of initclock.
    double clock_alklhd(int e);

    // The branch with the largest quick clock likelihood (the first of equals); numbestroot counts
    // the branches reaching exactly that value. 0 for a tree of fewer than two branches.
    int findrootedge();

    // Sets up the clock with the root on branch e: least-squares clock lengths from the
    // distances Distanmat, the list of vertices, starting heights from the leaves upwards and the
    // root height.
    void initclock(int e);

    // Marks the directions below node ip (1 on the node through which a vertex is entered, -1 on
    // the other nodes of its ring) and appends the root-facing nodes of the vertices beyond ip to
    // heights in post-order, ip last. Nothing for a leaf.
    void findheights(Node* ip);

    // The negative clock log-likelihood with the height of the vertex whose root-facing node is
    // vertex set to ht, and with the root height set to hr; the functions the heights are
    // minimised over.
    double heightlkl(Node* vertex, double ht);
    double rheightlkl(double hr);

    // Optimises the height of the vertex whose root-facing node is vertex, within the heights
    // below and above it; returns the height.
    double optheight(Node* vertex);

    // Optimises the root height; returns it.
    double optrheight();

    // Makes this fit the one the report shows: its results into the program-wide variables above
    // and its list of vertices into heights.
    void publish() const;

    std::vector<Node*> heights;    // root-facing nodes of the inner vertices, children before parents
    int Numhts = 0;                // vertices listed in heights (numibrnch + 1)
    Node* rootbr = nullptr;        // a node of the root branch
    double hroot = 0.0;            // root height, per 100 sites
    double varhroot = 0.0;         // variance of the root height
    double maxhroot = 0.0;         // upper bound of the root height: 5 x its start value
    int numbestroot = 0;           // branches tying for the best root in the automatic search
    int Convergc = 0;              // 1 when the last height optimisation converged
    int Numitc = 0;                // passes made by the last height optimisation
    double minclocklength = 0.001;  // smallest gap between the heights at the two ends of a
                                    // branch (the shortest clock length), per 100 sites

private:
    struct ScaledRootMove;
    struct PairMove;

    Node* branchnode(int e) const;
    bool onrootbranch(const Node* v) const;
    void setclocklength(Node* p, double length);
    void setrootlength();
    void setvertexlengths(Node* v);
    double clocklkl();
    double heightvariance(double f2) const;
    double optscaledroot();
    double optpair(Node* v);

    Tree& tree;
    int numspc;
    int numibrnch;
    dvector lengths;  // the least-squares lengths in branch order (their clock form is in the nodes)
    // Branches whose clock length changed since the last evaluation of the clock likelihood, and
    // whether the partials of all other branches are those of their current lengths: a height
    // move changes only a few branches, and only the partials that depend on them are computed
    // again.
    std::vector<const Node*> changedbranches;
    bool partialscurrent = false;
};

// The clock steps of the evaluation of the tree under work, already fitted without clock: the
// root branch locroot (given, searched when negative, or the outgroup's when the given branch is
// not in this tree, with rootsearch telling which), the full clock fit, which the report then
// shows, and the clock likelihoods kept for the tree tests. pmode 0 consensus tree, 1 user tree
// utreenum (from 0) of maxutree; oldlocroot keeps the root of the settings across user trees.
void evaluateclock(int pmode, int utreenum, int maxutree, int& oldlocroot);

// The table of heights of the published fit with their standard errors, one row per vertex, the
// root last.
void resultheights(FILE* fp);

// Report block of the root position locroot: branch number, its sequence or "internal branch",
// and how it was found. consensusform selects the advice given after an automatic search.
void fprintfrootlocation(FILE* fp, int consensusform);

// Report block of the likelihood ratio test of the clock; usertreenum 0 gives the consensus form,
// otherwise the user tree form titled with that number (from 1).
void fprintfclocktest(FILE* fp, int usertreenum);

// The clock test of the tree under work and its published fit: delta = |2 (lklhd - lklhdc)|, the degrees of freedom
// (branches minus the Numhts + 1 clock parameters) and the significance Q(df/2, delta/2).
struct ClockTest {
    double delta;
    int df;
    double significance;
};
ClockTest clocktest();

}  // namespace zandel
