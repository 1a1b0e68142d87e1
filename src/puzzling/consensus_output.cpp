/*
 * Writes the consensus as a Newick tree and draws it as a text picture. Both walk the node rows
 * left by makeconsensus from the root row, number consincluded, so that function must have run
 * first. For the picture, nodecoordinates first places every node and leaf, plotconsensustree then
 * fixes the width and flips the horizontal positions, and drawnode fills the character grid. The
 * coordinate arrays and the grid are shared globals that exist only during the plot.
 */
#include "puzzling/consensus_output.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/alignment.h"
#include "usertrees/newick_names.h"

namespace zandel {

namespace {

constexpr int linebreakcolumn = 60;

bool ischildnode(char c) { return c == '2' || c == '3'; }
bool isdirectleaf(char c) { return c == '1' || c == '3'; }

// The separator before every item but the first, and a line break when the line is full.
void beginitem(FILE* fp, bool first, int& column) {
    if (!first) {
        std::fputc(',', fp);
        column++;
    }
    // A line is broken only before an item, so a name or a support value is never split.
    if (column > linebreakcolumn) {
        std::fputc('\n', fp);
        column = 2;
    }
}

// The rows that are direct children of node row node, in column order (the frequency order).
std::vector<int> childrows(int node) {
    // Only columns below consincluded can refer to a child, since those are the numbers of the
    // accepted rows.
    std::vector<int> rows;
    for (int l = 0; l < consincluded; l++)
        if (ischildnode(consbiparts[node][l])) rows.push_back(l);
    return rows;
}

std::vector<int> directleaves(int node) {
    std::vector<int> taxa;
    for (int l = 0; l < Maxspc; l++)
        if (isdirectleaf(consbiparts[node][l])) taxa.push_back(l);
    return taxa;
}

// The three label columns left of a node: "100", else '-' and the first two characters of the
// support ('-', '-' and the digit for a one-digit support).
void putsupportlabel(char* line, int column, int support) {
    char label[16];
    if (support >= 100) std::snprintf(label, sizeof label, "100");
    else if (support >= 10) std::snprintf(label, sizeof label, "-%d", support);
    else std::snprintf(label, sizeof label, "--%d", std::max(support, 0));
    // Fills columns column - 3 to column - 1 without the terminating zero, so column must be at
    // least 3.
    for (int k = 0; k < 3; k++) line[column - 3 + k] = label[k];
}

void putidentifier(char* line, int taxon) {
    for (int k = 0; k < 10; k++) line[xsize - 10 + k] = Identif[taxon][k];
}

void dashes(char* line, int from, int to) {
    for (int x = from; x <= to; x++) line[x] = '-';
}

}  // namespace

// Child clusters are written before the node's own leaves. With outgroup 0, row 0 = 00011, row 1 =
// 20100 and root row 03000, the result is (0,((3,4)s,2)s,1), where each s is that cluster's
// support.
void writenode(FILE* treefile, int node, int qsupp_optn, const std::vector<qsupport>& qsupparr, int& column) {
    bool first = true;
    for (int child : childrows(node)) {
        beginitem(treefile, first, column);
        first = false;
        std::fputc('(', treefile);
        column++;
        writenode(treefile, child, qsupp_optn, qsupparr, column);
        std::fputc(')', treefile);
        std::fprintf(treefile, "%d", consconfid[child]);
        // Counts the bracket and room for three digits, so shorter support values make the column
        // an overestimate.
        column += 1 + 3;
    }
    for (int taxon : directleaves(node)) {
        beginitem(treefile, first, column);
        first = false;
        column += fputnewickid(treefile, taxon);
    }
}

void writeconsensustree(FILE* treefile, int qsupp_optn, const std::vector<qsupport>& qsupparr) {
    int column = 1;
    std::fputc('(', treefile);
    column += fputnewickid(treefile, consoutgroup) + 2;
    std::fputc(',', treefile);
    writenode(treefile, consincluded, qsupp_optn, qsupparr, column);
    std::fprintf(treefile, ");\n");
}

void nodecoordinates(int node) {
    const std::vector<int> children = childrows(node);
    for (int child : children) nodecoordinates(child);
    int lo = 0, hi = 0;
    bool any = false;
    auto include = [&](int line) {
        lo = any ? std::min(lo, line) : line;
        hi = any ? std::max(hi, line) : line;
        any = true;
    };
    for (int child : children) include(ycor[child]);
    for (int taxon : directleaves(node)) {
        ycortax[taxon] = ytaxcounter;
        ytaxcounter -= 2;
        include(ycortax[taxon]);
    }
    ycormax[node] = hi;
    ycormin[node] = lo;
    ycor[node] = static_cast<int>(std::floor((hi + lo) / 2.0 + 0.5));
    int x = 13;
    if (!children.empty()) {
        x = 0;
        for (int child : children) x = std::max(x, xcor[child]);
        x += 4;
    }
    xcor[node] = x;
}

void drawnode(int node, int xold) {
    const int x = xcor[node];
    // The stem leaves out both end lines, where the outermost children and leaves draw their own
    // corner.
    for (int y = ycormin[node] + 1; y < ycormax[node]; y++) treepict[y][x] = ':';
    for (int child : childrows(node)) drawnode(child, x);
    for (int taxon : directleaves(node)) {
        char* line = treepict[ycortax[taxon]];
        line[x] = ':';
        dashes(line, x + 1, xsize - 11);
        putidentifier(line, taxon);
    }
    char* line = treepict[ycor[node]];
    line[xold] = ':';
    line[x] = ':';
    // Stops at x - 4 because the label takes the three columns before the node. Nodes only 4
    // columns apart get no dashes.
    dashes(line, xold + 1, x - 4);
    putsupportlabel(line, x, consconfid[node]);
}

void plotconsensustree(FILE* plotfp) {
    const int n = Maxspc;
    const std::size_t nodes = static_cast<std::size_t>(std::max(consincluded, 1));
    xcor = new_ivector(nodes);
    ycor = new_ivector(nodes);
    ycormax = new_ivector(nodes);
    ycormin = new_ivector(nodes);
    ycortax = new_ivector(static_cast<std::size_t>(n));
    ycortax[consoutgroup] = 0;
    ytaxcounter = 2 * n - 2;

    const int root = consincluded;
    const std::vector<int> rootchildren = childrows(root);
    for (int child : rootchildren) nodecoordinates(child);
    const std::vector<int> rootleaves = directleaves(root);
    for (int taxon : rootleaves) {
        ycortax[taxon] = ytaxcounter;
        ytaxcounter -= 2;
    }

    int widest = 9;
    if (!rootchildren.empty()) {
        widest = 0;
        for (int child : rootchildren) widest = std::max(widest, xcor[child]);
    }
    // One level of clusters has widest 13 and xsize 19, and the flip below puts its nodes at 19 -
    // 13 - 1 = 5. That leaves columns 2 to 4 for the label, right after the root stem in column 1.
    xsize = widest + 6;
    for (int k = 0; k < consincluded; k++) xcor[k] = xsize - xcor[k] - 1;
    int topline = 0;
    for (int child : rootchildren) topline = std::max(topline, ycor[child]);
    for (int taxon : rootleaves) topline = std::max(topline, ycortax[taxon]);

    const int lines = 2 * n - 1;
    treepict = cmatrix(static_cast<std::size_t>(lines), static_cast<std::size_t>(xsize), "treepict in plotconsensustree");
    std::fill(treepict.data(), treepict.data() + treepict.size(), ' ');
    for (int y = 0; y < topline; y++) treepict[y][1] = ':';
    dashes(treepict[0], 2, xsize - 11);
    putidentifier(treepict[0], consoutgroup);

    for (int child : rootchildren) drawnode(child, 1);
    for (int taxon : rootleaves) {
        char* line = treepict[ycortax[taxon]];
        line[1] = ':';
        dashes(line, 2, xsize - 11);
        putidentifier(line, taxon);
    }

    // Line numbers grow upwards, so the highest line is printed first and the outgroup last.
    for (int y = lines - 1; y >= 0; y--) {
        std::fwrite(treepict[y], 1, static_cast<std::size_t>(xsize), plotfp);
        std::fputc('\n', plotfp);
    }
    free_array(xcor);
    free_array(ycor);
    free_array(ycormax);
    free_array(ycormin);
    free_array(ycortax);
    free_array(treepict);
}

}  // namespace zandel
