#include "usertrees/clock.h"

#include <algorithm>
#include <cmath>

#include "data/alignment.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/minimise.h"
#include "likelihood/partials.h"
#include "likelihood/site_likelihood.h"
#include "model/distributions.h"
#include "usertrees/options.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_print.h"

namespace zandel {

namespace {

constexpr double heighttolerance = 1e-4;
constexpr int maxclockpasses = 100;

bool isleaf(const Node* p) { return p->isop == nullptr; }

// Marks the ring of p as entered through p.
void markvertex(Node* p) {
    p->height = 1.0;
    for (Node* q = p->isop; q != p; q = q->isop) q->height = -1.0;
}

// Height of the lower end of the branch at ring node q (0 for a leaf).
double heightbelow(const Node* q) { return q->kinp->height; }

// Largest height among the vertices and leaves directly below the vertex of root-facing node v.
double highestchild(const Node* v) {
    double highest = 0.0;
    for (const Node* q = v->isop; q != v; q = q->isop) highest = std::max(highest, heightbelow(q));
    return highest;
}

// Root-facing node of the vertex above v (v must not end the root branch): the node with a
// height in the ring across v's branch.
Node* vertexabove(Node* v) {
    Node* q = v->kinp;
    while (!(q->height > 0.0)) q = q->isop;
    return q;
}

// Height of the vertex above v.
double heightabove(Node* v) { return vertexabove(v)->height; }

// Minimises f over [lower, upper] from current, moved into the range; a range without room keeps
// the start value. f2 receives the curvature at the optimum (0 without minimisation).
template <typename Objective>
double minimiseheight(double lower, double current, double upper, Objective&& f, double& f2) {
    f2 = 0.0;
    const double start = std::min(std::max(current, lower), upper);
    if (!(lower < upper)) return start;
    double fx;
    return onedimenmin(lower, start, upper, f, heighttolerance, fx, f2);
}

// The number shown for the branch at ring node q: its own number, after the external branches
// when it leads to an inner vertex.
int branchnumber(const Node* q) { return q->number + 1 + (isleaf(q->kinp) ? 0 : Numspc); }

}  // namespace

ClockFit::ClockFit(Tree& tree, int numspc, int numibrnch)
    : tree(tree), numspc(numspc), numibrnch(numibrnch), lengths(new_dvector(numspc + numibrnch)) {
    heights.reserve(numibrnch + 1);
}

Node* ClockFit::branchnode(int e) const { return e < numspc ? tree.ebrnchp[e] : tree.ibrnchp[e - numspc]; }

bool ClockFit::onrootbranch(const Node* v) const { return v == rootbr || v->kinp == rootbr; }

void ClockFit::setclocklength(Node* p, double length) {
    p->lengthc = p->kinp->lengthc = length;
    changedbranches.push_back(p);
}

void ClockFit::setrootlength() {
    setclocklength(rootbr, (hroot - rootbr->height) + (hroot - rootbr->kinp->height));
}

// Clock lengths of the branches below and above the vertex of v at its current height.
void ClockFit::setvertexlengths(Node* v) {
    const double h = v->height;
    for (Node* q = v->isop; q != v; q = q->isop) setclocklength(q, h - heightbelow(q));
    if (onrootbranch(v))
        setrootlength();
    else
        setclocklength(v, heightabove(v) - h);
}

// Log-likelihood of the tree at the current clock lengths; stored in its lklhdc.
double ClockFit::clocklkl() {
    // Past a quarter of the branches the walks up to the root cover most of the tree anyway.
    const bool few = 4 * changedbranches.size() <= static_cast<std::size_t>(numspc + numibrnch);
    if (partialscurrent && few)
        tree.lklhdc = treelklchanged(tree, changedbranches.data(), static_cast<int>(changedbranches.size()), 1);
    else
        tree.lklhdc = treelkl(tree, 1);
    changedbranches.clear();
    partialscurrent = true;
    return tree.lklhdc;
}

// Variance of a height from the curvature of the negative log-likelihood at its optimum; a flat
// curve gives the square of the largest possible height.
double ClockFit::heightvariance(double f2) const {
    const double c = std::fabs(f2);
    return c > 1.0 / (maxhroot * maxhroot) ? 1.0 / c : maxhroot * maxhroot;
}

void ClockFit::findheights(Node* ip) {
    if (isleaf(ip)) return;
    markvertex(ip);
    Node* cp = ip;
    for (;;) {
        Node* next = cp->isop;
        if (next == ip) break;  // back at the start: every ring node of ip has been walked
        cp = next->kinp;
        if (isleaf(cp)) {
            cp = cp->kinp;
        } else if (cp->height == 0.0) {  // down into a vertex not yet seen
            markvertex(cp);
        } else {  // back up from a completed vertex
            heights.push_back(cp->kinp);
        }
    }
    heights.push_back(ip);
    Numhts = static_cast<int>(heights.size());
}

// The root move carries every vertex along in proportion: moving one height alone gets stuck
// where a vertex is pressed against the one above it (a branch of minimal length, the usual case
// at an end of the root branch), since neither can then move alone without a loss.
struct ClockFit::ScaledRootMove {
    ClockFit& fit;
    double basehroot = 0.0;           // root height before the move
    std::vector<double> baseheights;  // heights of the listed vertices before the move

    // Scales every vertex height and the root height to the root height top, with the clock
    // lengths.
    void apply(double top) const {
        const double scale = top / basehroot;
        for (int i = 0; i < fit.Numhts; i++) fit.heights[i]->height = baseheights[i] * scale;
        for (int i = 0; i < fit.Numhts; i++) {
            Node* v = fit.heights[i];
            for (Node* q = v->isop; q != v; q = q->isop) fit.setclocklength(q, v->height - heightbelow(q));
        }
        fit.hroot = top;
        fit.setrootlength();
    }

    // The objective of the move: the negative clock log-likelihood at root height top.
    double operator()(double top) const {
        apply(top);
        return -fit.clocklkl();
    }
};

// Optimises the root height with all vertex heights in proportion, down to the smallest scale
// that keeps every clock length at least minclocklength; returns the root height.
double ClockFit::optscaledroot() {
    ScaledRootMove move{*this, hroot, std::vector<double>(Numhts)};
    double minscale = minclocklength / (hroot - std::max(rootbr->height, rootbr->kinp->height));
    for (int i = 0; i < Numhts; i++) {
        const Node* v = heights[i];
        move.baseheights[i] = v->height;
        for (const Node* q = v->isop; q != v; q = q->isop)
            minscale = std::max(minscale, minclocklength / (v->height - heightbelow(q)));
    }
    const double lower = hroot * minscale;
    if (!(lower < maxhroot)) return hroot;
    double f2;
    const double top = minimiseheight(lower, hroot, maxhroot, move, f2);
    move.apply(top);
    return top;
}

// A move of a vertex together with the vertex above it (or the root), the branch between them
// kept: where a vertex is pressed against the one above, both can only go down together.
struct ClockFit::PairMove {
    ClockFit& fit;
    Node* lower = nullptr;  // root-facing node of the vertex moved
    Node* upper = nullptr;  // root-facing node of the vertex above; null when that is the root
    double gap = 0.0;       // height of the upper one minus that of the lower one

    // The objective of the move: the negative clock log-likelihood with the lower vertex at h.
    double operator()(double h) const {
        lower->height = h;
        if (upper) {
            upper->height = h + gap;
            fit.setvertexlengths(upper);
        } else {
            fit.hroot = h + gap;
        }
        fit.setvertexlengths(lower);
        return -fit.clocklkl();
    }
};

// Optimises the height of listed vertex v moved together with the vertex above it; returns v's height.
double ClockFit::optpair(Node* v) {
    PairMove pair{*this, v, onrootbranch(v) ? nullptr : vertexabove(v)};
    const double h = v->height;
    double lower = highestchild(v) + minclocklength;
    double upper;
    if (pair.upper) {
        Node* p = pair.upper;
        pair.gap = p->height - h;
        for (Node* q = p->isop; q != p; q = q->isop)
            if (q->kinp != v) lower = std::max(lower, heightbelow(q) + minclocklength - pair.gap);
        upper = (onrootbranch(p) ? hroot : heightabove(p)) - minclocklength - pair.gap;
    } else {
        pair.gap = hroot - h;
        const double other = v == rootbr ? rootbr->kinp->height : rootbr->height;
        lower = std::max(lower, other + minclocklength - pair.gap);
        upper = maxhroot - pair.gap;
    }
    if (!(lower < upper)) return h;
    double f2;
    const double best = minimiseheight(lower, h, upper, pair, f2);
    pair(best);
    return best;
}

void ClockFit::initclock(int e) {
    clockmode = 1;
    changedistan(Distanmat, Distanvec, numspc);
    lslength(tree, Distanvec, numspc, numibrnch, lengths, 1);

    rootbr = branchnode(e);
    for (Node& node : tree.nodestore) node.height = node.varheight = 0.0;

    heights.clear();
    Numhts = 0;
    findheights(rootbr);
    findheights(rootbr->kinp);

    // Children before parents: each vertex starts at the mean of its children's heights plus
    // their branch lengths, but above the highest of them.
    for (int i = 0; i < Numhts; i++) {
        Node* v = heights[i];
        double sum = 0.0;
        int count = 0;
        for (Node* q = v->isop; q != v; q = q->isop, count++) sum += q->lengthc + heightbelow(q);
        const double h = std::max(sum / count, highestchild(v) + minclocklength);
        v->height = h;
        for (Node* q = v->isop; q != v; q = q->isop) setclocklength(q, h - heightbelow(q));
    }

    const double ha = rootbr->height;
    const double hb = rootbr->kinp->height;
    hroot = std::max((rootbr->lengthc + ha + hb) / 2.0, std::max(ha, hb) + minclocklength);
    maxhroot = 5.0 * hroot;
    setrootlength();
    partialscurrent = false;  // the least-squares fit has set every clock length anew
}

double ClockFit::clock_alklhd(int e) {
    initclock(e);
    return clocklkl();
}

int ClockFit::findrootedge() {
    const int branches = numspc + numibrnch;
    numbestroot = 1;
    if (branches < 2) return 0;
    int best = 0;
    double bestlkl = clock_alklhd(0);
    for (int e = 1; e < branches; e++) {
        const double lkl = clock_alklhd(e);
        if (lkl > bestlkl) {
            bestlkl = lkl;
            best = e;
            numbestroot = 1;
        } else if (lkl == bestlkl) {
            numbestroot++;
        }
    }
    return best;
}

double ClockFit::heightlkl(Node* vertex, double ht) {
    vertex->height = ht;
    setvertexlengths(vertex);
    return -clocklkl();
}

double ClockFit::rheightlkl(double hr) {
    hroot = hr;
    setrootlength();
    return -clocklkl();
}

double ClockFit::optheight(Node* vertex) {
    const double lower = highestchild(vertex) + minclocklength;
    const double above = onrootbranch(vertex) ? hroot : heightabove(vertex);
    // The heights above always leave room for this one; the guard keeps the bracket ordered.
    const double upper = std::max(lower, above - minclocklength);
    double f2;
    const double height = minimiseheight(
        lower, vertex->height, upper, [this, vertex](double ht) { return heightlkl(vertex, ht); }, f2);
    vertex->varheight = heightvariance(f2);
    vertex->height = height;
    setvertexlengths(vertex);
    return height;
}

double ClockFit::optrheight() {
    const double lower = std::max(rootbr->height, rootbr->kinp->height) + minclocklength;
    const double upper = std::max(lower, maxhroot);
    double f2;
    const double hr = minimiseheight(lower, hroot, upper, [this](double h) { return rheightlkl(h); }, f2);
    varhroot = heightvariance(f2);
    hroot = hr;
    setrootlength();
    return hr;
}

int ClockFit::clockpass() {
    int settled = 0;
    const double oldroot = hroot;
    if (std::fabs(optscaledroot() - oldroot) < heighttolerance) settled++;
    for (int i = Numhts - 1; i >= 0; i--) {
        const double old = heights[i]->height;
        optpair(heights[i]);
        if (std::fabs(optheight(heights[i]) - old) < heighttolerance) settled++;
    }
    return settled;
}

double ClockFit::clock_lklhd(int e) {
    Convergc = 0;
    Numitc = 0;
    initclock(e);
    // Passes from the root downwards until no height changes by 1e-4 any more.
    while (Numitc < maxclockpasses) {
        Numitc++;
        if (clockpass() == Numhts + 1) {
            Convergc = 1;
            break;
        }
    }
    // One last pass of single heights gives each height its own curvature, its variance.
    optrheight();
    for (int i = Numhts - 1; i >= 0; i--) optheight(heights[i]);
    // A full evaluation at the final heights leaves every partial and condlkl for the callers.
    tree.lklhdc = treelkl(tree, 1);
    changedbranches.clear();
    partialscurrent = false;  // later evaluations of other kinds may change the partials
    return tree.lklhdc;
}

void ClockFit::publish() const {
    zandel::heights.assign(heights.begin(), heights.end());
    zandel::Numhts = Numhts;
    zandel::hroot = hroot;
    zandel::varhroot = varhroot;
    zandel::numbestroot = numbestroot;
    zandel::Convergc = Convergc;
    zandel::Numitc = Numitc;
}

void resultheights(FILE* fp) {
    std::fprintf(fp, " height    S.E.    of node common to branches\n");
    for (int i = 0; i < Numhts; i++) {
        const Node* v = heights[i];
        std::fprintf(fp, "%.5f  %.5f    ", v->height / 100.0, std::sqrt(v->varheight) / 100.0);
        const Node* q = v;
        do {
            std::fprintf(fp, "%d  ", branchnumber(q));
            q = q->isop;
        } while (q != v);
        std::fprintf(fp, "\n");
    }
    std::fprintf(fp, "%.5f  %.5f   of root at branch %d\n", hroot / 100.0, std::sqrt(varhroot) / 100.0, locroot + 1);
}

void evaluateclock(int pmode, int utreenum, int maxutree, int& oldlocroot) {
    if (pmode == 0)
        std::printf("Computing maximum likelihood branch lengths (with clock)\n");
    else
        std::printf("Computing maximum likelihood branch lengths (with clock) for tree # %d\n", utreenum + 1);
    std::fflush(stdout);

    // Every user tree starts from the root of the settings, whatever the first tree's search found.
    ClockFit fit(*Ctree, Numspc, Numibrnch);
    rootsearch = 0;
    if (pmode == 1 && utreenum > 0)
        locroot = oldlocroot;
    else
        oldlocroot = locroot;
    if (locroot < 0) {
        locroot = fit.findrootedge();
        rootsearch = 1;
    }
    if (!checkedge(locroot)) {
        locroot = outgroup;
        rootsearch = 2;
    }

    fit.clock_lklhd(locroot);
    fit.publish();
    if (pmode == 1 && maxutree >= 2) {
        ulklc[utreenum] = Ctree->lklhdc;
        allsitelkl(Ctree->condlkl, allsitesc[utreenum]);
    } else {
        allsitelkl(Ctree->condlkl, allsitesc[0]);
    }
}

void fprintfrootlocation(FILE* fp, int consensusform) {
    std::fprintf(fp, "\nRoot located at branch: %d ", locroot + 1);
    if (locroot < Maxspc) {
        std::fputc('"', fp);
        fputid(fp, locroot);
        std::fprintf(fp, "\"  ");
    } else {
        std::fprintf(fp, "\"internal branch\"  ");
    }
    switch (rootsearch) {
        case 0:
            std::fprintf(fp, "(user specified)\n\n\n");
            break;
        case 1:
            std::fprintf(fp, "(automatic search)");
            if (numbestroot > 1) std::fprintf(fp, "- WARNING: %d best locations found! -", numbestroot);
            std::fprintf(fp, "\n\n");
            std::fprintf(fp, "If the automatic search misplaces the root please rerun the analysis\n");
            if (consensusform)
                std::fprintf(fp, "(rename \"outtree\" to \"intree\") and select location of root manually!");
            else
                std::fprintf(fp, "and select location of root manually!");
            std::fprintf(fp, "\n\n\n");
            break;
        default:
            std::fprintf(fp, "(displayed outgroup)\n\n\n");
            break;
    }
}

ClockTest clocktest() {
    ClockTest t;
    t.delta = std::fabs(2.0 * (Ctree->lklhd - Ctree->lklhdc));
    t.df = Numibrnch + Numspc - Numhts - 1;
    t.significance = IncompleteGammaQ(t.df / 2.0, t.delta / 2.0);
    return t;
}

void fprintfclocktest(FILE* fp, int usertreenum) {
    const ClockTest t = clocktest();
    if (usertreenum == 0)
        std::fprintf(fp, "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST\n\n");
    else
        std::fprintf(fp, "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # %d\n\n", usertreenum);
    std::fprintf(fp, "log L without clock: %.2f (independent branch parameters: %d)\n", Ctree->lklhd,
                 Numspc + Numibrnch);
    std::fprintf(fp, "log L with clock:    %.2f (independent branch parameters: %d)\n\n", Ctree->lklhdc,
                 Numhts + 1);
    std::fprintf(fp, "Likelihood ratio test statistic delta: %.2f\n", t.delta);
    if (usertreenum == 0)
        std::fprintf(fp, "Degress of freedom of chi-square distribution: %d\n", t.df);
    else
        std::fprintf(fp, "Degrees of freedom of chi-square distribution: %d\n", t.df);
    std::fprintf(fp, "Critical significance level: %.2f%%\n\n", 100.0 * t.significance);
    if (t.significance >= 0.05) {
        std::fprintf(fp, "The simpler (clocklike) tree can not be rejected on a significance\n");
        std::fprintf(fp, "level of 5%%. The log-likelihood of the more complex (no clock) tree\n");
        std::fprintf(fp, "is not significantly increased.\n");
    } else {
        std::fprintf(fp, "The simpler (clocklike) tree is rejected on a significance level\n");
        std::fprintf(fp, "of 5%%. The log-likelihood of the more complex (no clock) tree is\n");
        std::fprintf(fp, "significantly increased.\n");
    }
    std::fprintf(fp, "\nPlease take care that the correct root is used!\n");
}

}  // namespace zandel
