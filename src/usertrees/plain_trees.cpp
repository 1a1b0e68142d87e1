#include "usertrees/plain_trees.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/sequence_names.h"
#include "likelihood/tree.h"
#include "usertrees/clock.h"
#include "usertrees/newick_names.h"
#include "usertrees/options.h"

namespace zandel {

namespace {

// The support label of the branch of node x (kept on the branch's lower node), quoted where
// Newick needs it.
std::string branchlabel(const Node* x) {
    const std::string& label = (x->descen ? x : x->kinp)->label;
    return label.empty() ? label : newickname(label);
}

double branchlength(const Node* x, int clocklengths) { return clocklengths ? x->lengthc : x->length; }

// The clade entered through node x, without the length of x's branch: a leaf's name, or the
// clades beyond x's ring in ring order with their lengths, in brackets, and the branch's label.
void appendclade(std::string& s, const Node* x, int clocklengths) {
    if (x->isop == nullptr) {
        s += newickname(sequencename(x->number));
        return;
    }
    s += '(';
    for (const Node* c = x->isop; c != x; c = c->isop) {
        if (c != x->isop) s += ',';
        appendclade(s, c->kinp, clocklengths);
        s += ':' + plainlength(branchlength(c, clocklengths));
    }
    s += ')';
    s += branchlabel(x);
}

}  // namespace

std::string plainlength(double lengthper100) {
    const double persite = lengthper100 / 100.0;
    // Eight significant digits as plain decimals: the program's own tree reader takes no
    // exponent, so a short branch written as 1e-05 could not be read back with its length.
    int decimals = 7;
    if (persite != 0.0) decimals = std::max(0, 7 - static_cast<int>(std::floor(std::log10(std::fabs(persite)))));
    char text[400];  // room for the decimals of the smallest double
    std::snprintf(text, sizeof text, "%.*f", decimals, persite);
    std::string plain = text;
    if (plain.find('.') != std::string::npos) {
        while (plain.back() == '0') plain.pop_back();
        if (plain.back() == '.') plain.pop_back();
    }
    return plain;
}

std::string plainunrooted(int clocklengths) {
    const Node* root = Ctree->rootp;
    std::string s = "(";
    // The ring in the order the tree file lists it: from the node after rootp round to rootp.
    const Node* r = root;
    do {
        r = r->isop;
        if (r != root->isop) s += ',';
        appendclade(s, r->kinp, clocklengths);
        s += ':' + plainlength(branchlength(r, clocklengths));
    } while (r != root);
    return s + ")" + (root->label.empty() ? "" : newickname(root->label)) + unrootedmark + ";";
}

std::string plainrooted(int e, double rootheight) {
    const Node* p = e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc];
    std::string s = "(";
    appendclade(s, p, 1);
    s += ':' + plainlength(rootheight - p->height) + ',';
    appendclade(s, p->kinp, 1);
    s += ':' + plainlength(rootheight - p->kinp->height);
    return s + ")" + rootedmark + ";";
}

void recordevaluatedtree(int kind, int number) {
    evaluatedtree t;
    t.kind = kind;
    t.number = number;
    t.lnl = Ctree->lklhd;
    t.unrooted = plainunrooted(0);
    t.clock = compclock != 0;
    if (t.clock) {
        t.lnlclock = Ctree->lklhdc;
        t.rootbranch = locroot;
        t.rooted = plainrooted(locroot, hroot);
        const ClockTest test = clocktest();
        t.clockdelta = test.delta;
        t.clockdf = test.df;
        t.clockp = test.significance;
    }
    evaluatedtrees.push_back(std::move(t));
}

}  // namespace zandel
