#include "usertrees/tree_print.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/alignment.h"
#include "likelihood/partials.h"
#include "usertrees/newick_names.h"

namespace zandel {

namespace {

constexpr int maxnewickcolumn = 60;  // a Newick line is broken once its count exceeds this

// Number of nodes in the ring of p.
int ringsize(const Node* p) {
    int size = 1;
    for (const Node* q = p->isop; q != p; q = q->isop) size++;
    return size;
}

void repeatchar(FILE* fp, char c, int times) {
    for (int i = 0; i < times; i++) std::fputc(c, fp);
}

double branchlength(const Node* p, int clocklengths) { return clocklengths ? p->lengthc : p->length; }

// Leading columns of a drawing line at the given depth: one field per level above it, holding
// ':' where a vertical line passes.
void indentation(FILE* fp, int depth, const ivector& umbrella, const ivector& column) {
    for (int k = 0; k < depth; k++) std::fprintf(fp, "%*c", column[k], umbrella[k] ? ':' : ' ');
}

// Writes the label of an inner vertex when it has one, quoted where Newick needs it; returns the
// number of characters written.
int putlabel(FILE* fp, const Node* p) {
    if (p->label.empty()) return 0;
    const std::string text = newickname(p->label);
    std::fwrite(text.data(), 1, text.size(), fp);
    return static_cast<int>(text.size());
}

// Line break of the rooted writer.
void checknumtc(FILE* fp) {
    if (numtc > maxnewickcolumn) {
        std::fputc('\n', fp);
        numtc = 1;
    }
}

}  // namespace

void getproportion(double& proportion, const dvector& distanvec, int numspc) {
    const std::size_t pairs = numspc > 1 ? static_cast<std::size_t>(numspc) * (numspc - 1) / 2 : 0;
    const std::size_t count = std::min(pairs, distanvec.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < count; i++)
        if (distanvec[i] > largest) largest = distanvec[i];
    proportion = 1.0;
    if (largest > 0.0) proportion = std::min(1.0, 80.0 / (3.0 * largest));
}

void prbranch(const Node* up, int depth, int m, int maxm, ivector& umbrella, ivector& column,
              FILE* outfp, int clocklengths) {
    // Scaled in double first, so a very long branch cannot overflow the integer; lengths are never
    // negative once set, and an unset one draws as zero.
    const double scaled = branchlength(up, clocklengths) * Proportion;
    char branchchar = '-';
    if (scaled >= 50.0) {
        column[depth] = 30;
        branchchar = '+';
    } else {
        column[depth] = (scaled > 0.0 ? static_cast<int>(scaled) : 0) + 3;
    }

    if (up->isop == nullptr) {  // a leaf
        if (m == 1) umbrella[depth - 1] = 1;
        indentation(outfp, depth, umbrella, column);
        if (m == maxm) umbrella[depth - 1] = 0;
        repeatchar(outfp, branchchar, column[depth] - 3);
        std::fprintf(outfp, "-%d ", up->number + 1);
        fputid(outfp, up->number);
        std::fputs("\n ", outfp);
        return;
    }

    const int maxn = ringsize(up) - 1;
    const int vertexnumber = up->number + Numspc + 1;  // number of the internal branch above
    int n = 1;
    for (const Node* c = up->isop; c != up; c = c->isop, n++) {
        prbranch(c->kinp, depth + 1, n, maxn, umbrella, column, outfp, clocklengths);
        if (m == 1 && n == maxn / 2) umbrella[depth - 1] = 1;
        if (n != maxn) {
            indentation(outfp, depth, umbrella, column);
            if (n == maxn / 2) {
                repeatchar(outfp, branchchar, column[depth] - 3);
                if (vertexnumber <= 9)
                    std::fprintf(outfp, "--%d", vertexnumber);
                else if (vertexnumber <= 99)
                    std::fprintf(outfp, "-%2d", vertexnumber);
                else
                    std::fprintf(outfp, "%3d", vertexnumber);
            } else {
                std::fprintf(outfp, "%*c", column[depth], umbrella[depth] ? ':' : ' ');
            }
            std::fputs("\n ", outfp);
        }
        if (m == maxm) umbrella[depth - 1] = 0;
    }
}

void prtopology(FILE* outfp, int clocklengths) {
    getproportion(Proportion, Distanvec, Numspc);
    ivector umbrella = new_ivector(Numspc);
    ivector column = new_ivector(Numspc);
    for (int i = 0; i < Numspc; i++) column[i] = 3;
    column[0] = 1;

    std::fputc(' ', outfp);
    const Node* rootp = Ctree->rootp;
    const int b = ringsize(rootp);
    // The basal ring from the node two places after rootp round to the node just after it.
    const Node* r = rootp->isop->isop;
    for (int i = 1; i <= b; i++, r = r->isop) {
        if (i > 1) std::fprintf(outfp, "%*c\n ", column[0], ':');
        prbranch(r->kinp, 1, i, b, umbrella, column, outfp, clocklengths);
    }
}

void resulttree(FILE* outfp, int usebranch, int clocklengths, int convergc, int numitc) {
    if (clocklengths)
        std::fprintf(outfp, "\n         branch  length     nc/c   branch  length     nc/c (= non-clock/clock)\n");
    else
        std::fprintf(outfp, "\n         branch  length     S.E.   branch  length     S.E.\n");

    bool nearboundary = false;
    // One branch: its length and, without clock, its standard error (from the variance kept on
    // the branch's upper node) or, with clock, the ratio of its non-clock to its clock length.
    auto putbranch = [&](const Node* p) {
        const double length = clocklengths ? p->lengthc : p->length;
        if (length < 0.005 || length > 855.0) nearboundary = true;
        std::fprintf(outfp, "%9.5f", length / 100.0);
        if (clocklengths)
            std::fprintf(outfp, "%9.3f", p->length / p->lengthc);
        else
            std::fprintf(outfp, "%9.5f", std::sqrt(p->kinp->varlen) / 100.0);
    };

    for (int i = 0; i < Numspc; i++) {
        fputid10(outfp, i);
        std::fprintf(outfp, "  %3d", i + 1);
        putbranch(Ctree->ebrnchp[i]);
        if (i < Numibrnch) {
            std::fprintf(outfp, "%8d", i + Numspc + 1);
            putbranch(Ctree->ibrnchp[i]);
            std::fputc('\n', outfp);
        } else if (i == Numspc - 2) {
            const int converged = clocklengths ? convergc : Converg;
            const int passes = clocklengths ? numitc : Numit;
            if (usebranch)
                std::fprintf(outfp, "     Branch lengths set by user (S.E.=0.0)!\n");
            else if (converged)
                std::fprintf(outfp, "     %d iterations until convergence\n", passes);
            else
                std::fprintf(outfp, "     No convergence after %d iterations!\n", passes);
        } else if (i == Numspc - 1) {
            std::fprintf(outfp, "     log L: %.2f\n", clocklengths ? Ctree->lklhdc : Ctree->lklhd);
        } else {
            std::fputc('\n', outfp);
        }
    }
    if (nearboundary)
        std::fprintf(outfp, "\nWARNING --- at least one branch length is close to an internal boundary!\n");
}

void fputphylogeny(FILE* fp, int clocklengths) {
    const Node* rootp = Ctree->rootp;
    std::fputc('(', fp);
    int numc = 1;
    const Node* q = rootp;
    do {
        q = q->isop->kinp;  // next node of the ring, then across its branch
        if (q->isop == nullptr) {  // a leaf
            if (numc > maxnewickcolumn) {
                std::fputc('\n', fp);
                numc = 2;
            }
            const int namelength = fputnewickid(fp, q->number);
            std::fprintf(fp, ":%.5f", branchlength(q, clocklengths) / 100.0);
            numc += namelength + 7;
            q = q->kinp;  // back across the branch
        } else if (q->descen) {  // entering an inner vertex from above
            if (numc > maxnewickcolumn) {
                std::fputc('\n', fp);
                numc = 1;
            }
            std::fputc('(', fp);
            numc += 1;
        } else {  // back from below: the vertex across the branch is complete
            std::fputc(')', fp);
            numc += 1;
            if (numc > maxnewickcolumn) {
                std::fputc('\n', fp);
                numc = 1;
            }
            numc += putlabel(fp, q->kinp);
            std::fprintf(fp, ":%.5f", branchlength(q, clocklengths) / 100.0);
            numc += 7;
        }
        if (!q->descen && !q->isop->descen && q != rootp) {
            std::fputc(',', fp);
            numc += 1;
        }
    } while (q != rootp);
    std::fputc(')', fp);
    putlabel(fp, rootp);
    std::fputs(";\n", fp);
}

void fputsubstree(FILE* fp, const Node* ip) {
    if (ip->isop == nullptr) {  // a leaf
        numtc += fputnewickid(fp, ip->number);
        checknumtc(fp);
        return;
    }
    std::fputc('(', fp);
    numtc += 1;
    // Walk the ring of ip and everything below it; the clock heights tell the direction: the node
    // through which a lower vertex is entered has a positive height, its other nodes -1.
    const Node* q = ip;
    for (;;) {
        const Node* next = q->isop;
        if (next == ip) break;  // the ring of ip is done
        q = next->kinp;
        if (q->isop == nullptr) {  // a leaf
            const int namelength = fputnewickid(fp, q->number);
            std::fprintf(fp, ":%.5f", q->lengthc / 100.0);
            numtc += namelength + 7;
            q = q->kinp;
        } else if (q->height > 0.0) {  // down into a lower vertex
            std::fputc('(', fp);
            numtc += 1;
        } else {  // back up: the lower vertex is complete
            std::fputc(')', fp);
            numtc += 1;
            checknumtc(fp);
            numtc += putlabel(fp, q->kinp);
            checknumtc(fp);
            std::fprintf(fp, ":%.5f", q->lengthc / 100.0);
            numtc += 6;
            checknumtc(fp);
        }
        if (!(q->height > 0.0) && !(q->isop->height > 0.0)) {
            std::fputc(',', fp);
            numtc += 1;
            checknumtc(fp);
        }
    }
    std::fputc(')', fp);
    numtc += 1;
    checknumtc(fp);
}

void fputrooted(FILE* fp, int e, double hroot) {
    const Node* p = e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc];
    std::fputc('(', fp);
    numtc = 2;
    fputsubstree(fp, p);
    numtc += putlabel(fp, p);
    checknumtc(fp);
    std::fprintf(fp, ":%.5f,", (hroot - p->height) / 100.0);
    numtc += 7;
    checknumtc(fp);
    fputsubstree(fp, p->kinp);
    numtc += putlabel(fp, p->kinp);
    checknumtc(fp);
    std::fprintf(fp, ":%.5f);\n", (hroot - p->kinp->height) / 100.0);
}

int checkedge(int e) { return (e >= 0 && e < Numspc + Numibrnch) ? 1 : 0; }

}  // namespace zandel
