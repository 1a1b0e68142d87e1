/*
 * Collects the splits of many trees, counts how often each distinct one occurs and turns the
 * frequent ones into a nested consensus. The calls follow a fixed order: initconsensus empties the
 * store, then for each tree computebiparts writes its splits as rows and makenewsplitentries
 * counts them, and makeconsensus finishes. makeconsensus sorts splitfreqs, after which a pattern
 * number no longer locates its own frequency, so counting further trees needs a new initconsensus.
 * Patterns and sizes stay in storage order, and the second value of each splitfreqs pair leads
 * back to them.
 */
#include "puzzling/consensus.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "data/alignment.h"
#include "quartets/numbering.h"
#include "usertrees/evaluation.h"
#include "util/errors.h"

namespace zandel {

namespace {

// Turns a failed allocation into the program's own memory error, with what naming the array.
template <class T>
void growto(std::vector<T>& v, std::size_t n, const char* what) {
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        maerror(what);
    } catch (const std::length_error&) {
        maerror(what);
    }
}

// Takes a pattern number, not a frequency rank. The pointer lasts only until splitpatterns is
// resized.
const uli* pattern(uli n) { return splitpatterns.data() + static_cast<std::size_t>(n) * splitlength; }

// Taxon 37, for example, is bit 5 of word 1.
bool patternbit(const uli* p, int taxon) { return (p[taxon / 32] >> (taxon % 32)) & 1u; }

// The key covers the full words, so unused high bits must be zero for equal splits to match;
// makenewsplitentries clears its work pattern for this reason. The explicit length keeps zero
// bytes in the key.
std::string patternkey(const uli* p) {
    return std::string(reinterpret_cast<const char*>(p), sizeof(uli) * static_cast<std::size_t>(splitlength));
}

// Two splits conflict when all four combinations of sides occur over the taxa.
bool conflicting(const char* candidate, const char* accepted, int n) {
    bool both0 = false, both1 = false, c0a1 = false, c1a0 = false;
    for (int l = 0; l < n; l++) {
        const bool c = candidate[l] == '1', a = accepted[l] == '1';
        both0 |= !c && !a;
        both1 |= c && a;
        c0a1 |= !c && a;
        c1a0 |= c && !a;
    }
    return both0 && both1 && c0a1 && c1a0;
}

// The row number is also the frequency rank, so splitfreqs must be sorted before this is called.
void acceptsplit(int row, uli maxnumtrees) {
    consconfid[row] = splitsupport(splitfreqs[2 * row], maxnumtrees);
    conssizes[2 * row] = splitsizes[splitfreqs[2 * row + 1]];
    conssizes[2 * row + 1] = row;
}

// Removes the contents of node row a from the larger row b it is nested in and marks a as b's child.
void nestrow(const char* a, char* b, int arow, int n) {
    for (int l = 0; l < n; l++) {
        if (a[l] == '0') continue;
        if (a[l] == b[l]) {
            b[l] = '0';
        } else if (b[l] == '3') {
            if (a[l] == '1') b[l] = '2';
            else if (a[l] == '2') b[l] = '1';
            else halterror("H");
        } else {
            halterror("I");
        }
    }
    if (b[arow] == '0') b[arow] = '2';
    else if (b[arow] == '1') b[arow] = '3';
    else halterror("J");
}

// One shared item is enough, because accepted splits do not conflict and a is the smaller row:
// either all of a lies in b or nothing does.
bool nestedin(const char* a, const char* b, int n) {
    for (int l = 0; l < n; l++)
        if (a[l] != '0' && (b[l] == a[l] || b[l] == '3')) return true;
    return false;
}

}  // namespace

int splitsupport(uli freq, uli numtrees) {
    return static_cast<int>(std::floor(100.0 * freq / numtrees + 0.5));
}

void initconsensus() {
    const int n = Maxspc;
    biparts = cmatrix(static_cast<std::size_t>(std::max(n - 3, 0)), static_cast<std::size_t>(n), "biparts in initconsensus");
    // Rounds up to whole words: 32 taxa need one word, 33 need two.
    splitlength = (n + 31) / 32;
    splitpatterns.clear();
    splitsizes.clear();
    splitfreqs.clear();
    splitindex.clear();
    numbiparts = 0;
    maxbiparts = 0;
    splitcomptemp = ulivector(static_cast<std::size_t>(splitlength), "splitcomptemp in initconsensus");
}

void makepart(int i, int curribrnch, const pstree& tree, cmatrix& bip) {
    const ONEEDGE& e = tree.edge[i];
    if (e.downleft == noedge) {
        bip[curribrnch][e.taxon] = '*';
        return;
    }
    makepart(e.downleft, curribrnch, tree, bip);
    makepart(e.downright, curribrnch, tree, bip);
}

void computebiparts(const pstree& tree, cmatrix& bip, int outgroup, int maxspc) {
    const int rows = maxspc - 3;
    for (int r = 0; r < rows; r++) std::fill(bip[r], bip[r] + maxspc, '.');
    const int rootedge = tree.edgeofleaf[tree.rootleaf];
    int row = 0;
    for (int e = 0; e < static_cast<int>(tree.edge.size()) && row < rows; e++) {
        const ONEEDGE& edge = tree.edge[e];
        if (e == rootedge || edge.downleft == noedge || edge.downright == noedge) continue;
        makepart(e, row, tree, bip);
        // Which side lies below an edge depends on where the tree is rooted. Swapping the marks
        // when the outgroup is not below gives the same split the same row in every tree: with
        // outgroup 0, "..**." becomes "**..*".
        if (bip[row][outgroup] != '*')
            for (int t = 0; t < maxspc; t++) bip[row][t] = bip[row][t] == '*' ? '.' : '*';
        row++;
    }
}

void makenewsplitentries(const cmatrix& bip, int numspl) {
    const int n = static_cast<int>(bip.cols());
    for (int r = 0; r < numspl; r++) {
        std::fill(splitcomptemp.begin(), splitcomptemp.end(), 0u);
        int size = 0;
        for (int t = 0; t < n; t++) {
            if (bip[r][t] == '.') {
                splitcomptemp[t / 32] |= 1u << (t % 32);
                size++;
            }
        }
        // Identical patterns are unique in the store, so the index finds the same split the
        // search in storage order would.
        std::string key = patternkey(splitcomptemp.data());
        auto found = splitindex.find(key);
        if (found != splitindex.end()) {
            // The pattern number serves as an index into splitfreqs, which is valid only while the
            // pairs are still in storage order.
            splitfreqs[2 * static_cast<std::size_t>(found->second)]++;
            continue;
        }
        if (numbiparts == maxbiparts) {
            // The three arrays grow together, by 2n splits at a time, so one capacity covers them
            // all.
            maxbiparts += 2 * static_cast<uli>(n);
            growto(splitfreqs, 2 * static_cast<std::size_t>(maxbiparts), "splitfreqstmp in makenewsplitentries");
            growto(splitpatterns, static_cast<std::size_t>(maxbiparts) * splitlength,
                   "splitpatternstmp in makenewsplitentries");
            growto(splitsizes, static_cast<std::size_t>(maxbiparts), "splitsizestmp in makenewsplitentries");
        }
        std::copy(splitcomptemp.begin(), splitcomptemp.end(),
                  splitpatterns.begin() + static_cast<std::ptrdiff_t>(numbiparts) * splitlength);
        splitsizes[numbiparts] = size;
        splitfreqs[2 * static_cast<std::size_t>(numbiparts)] = 1;
        splitfreqs[2 * static_cast<std::size_t>(numbiparts) + 1] = numbiparts;
        splitindex.emplace(std::move(key), numbiparts);
        numbiparts++;
    }
}

void copysplit(uli n, int k, cmatrix& cbip) {
    const uli* p = pattern(n);
    const int taxa = static_cast<int>(cbip.cols()) - 1;
    for (int t = 0; t < taxa; t++) cbip[k][t] = patternbit(p, t) ? '1' : '0';
    cbip[k][taxa] = '\0';
}

void makeconsensus(uli maxnumtrees, int qsupp_optn, int relmajority, int outgroup) {
    const int n = Maxspc;
    consoutgroup = outgroup;
    const std::size_t rows = static_cast<std::size_t>(std::max(n - 2, 1));
    consbiparts = cmatrix(rows, static_cast<std::size_t>(n) + 1, "consbiparts in makeconsensus");
    consconfid = ivector(rows, "consconfid in makeconsensus");
    conssizes = ivector(2 * rows, "conssizes in makeconsensus");

    // Frequency order; splits of equal frequency keep their storage order.
    std::vector<std::pair<uli, uli>> ranked(numbiparts);
    for (uli k = 0; k < numbiparts; k++) ranked[k] = {splitfreqs[2 * k], splitfreqs[2 * k + 1]};
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (uli k = 0; k < numbiparts; k++) {
        splitfreqs[2 * k] = ranked[k].first;
        splitfreqs[2 * k + 1] = ranked[k].second;
    }
    auto freq = [](int k) { return splitfreqs[2 * static_cast<std::size_t>(k)]; };
    const int maxsplits = std::max(n - 3, 0);
    const int stored = static_cast<int>(numbiparts);

    consincluded = 0;
    // Splits in more than half of the trees need no conflict test: two of them always share a tree
    // and so fit together. Exactly half is not enough, so 5 of 10 trees fails and 6 passes.
    // Doubling in 64 bits avoids overflow.
    while (consincluded < stored && consincluded < maxsplits &&
           2 * static_cast<std::uint64_t>(freq(consincluded)) > maxnumtrees) {
        copysplit(splitfreqs[2 * consincluded + 1], consincluded, consbiparts);
        acceptsplit(consincluded, maxnumtrees);
        consincluded++;
    }
    consfifty = consincluded;

    int c = consincluded;
    while (c < maxsplits && c < stored) {
        // The candidate is written to row c before it is tested; if it is rejected, the row is
        // merely left over and does not count as accepted.
        copysplit(splitfreqs[2 * c + 1], c, consbiparts);
        bool conflict = false;
        for (int r = 0; r < c && !conflict; r++) conflict = conflicting(consbiparts[c], consbiparts[r], n);
        if (conflict) break;
        acceptsplit(c, maxnumtrees);
        c++;
    }
    // The extension ended at split c, which stays outside (it conflicts, or the tree is fully
    // resolved, so it conflicts as well); no accepted split may share its frequency.
    if (c < stored)
        while (c > 0 && freq(c - 1) == freq(c)) c--;
    // With frequencies 60, 30, 20, 20 and a conflict at the fourth split, c drops from 3 to 2, so
    // the order among equal frequencies cannot decide which split gets in. The count is recorded
    // even when relmajority is off.
    conscongruent = c;
    if (relmajority) consincluded = c;

    // The root row follows the accepted splits and holds every taxon but the outgroup. Its size n
    // - 1 exceeds that of any internal split, so it comes last in the size order.
    char* root = consbiparts[consincluded];
    std::fill(root, root + n, '1');
    root[outgroup] = '0';
    root[n] = '\0';
    consconfid[consincluded] = 100;
    conssizes[2 * consincluded] = n - 1;
    conssizes[2 * consincluded + 1] = consincluded;

    std::vector<std::pair<int, int>> bysize(static_cast<std::size_t>(consincluded) + 1);
    for (int k = 0; k <= consincluded; k++) bysize[k] = {conssizes[2 * k], conssizes[2 * k + 1]};
    std::stable_sort(bysize.begin(), bysize.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int k = 0; k <= consincluded; k++) {
        conssizes[2 * k] = bysize[k].first;
        conssizes[2 * k + 1] = bysize[k].second;
    }

    qsupportarr.assign(static_cast<std::size_t>(consincluded), qsupport{});
    // Quartet support reads the plain '0' and '1' rows, so it has to come before the nesting
    // rewrites them.
    if (qsupp_optn)
        for (int k = 0; k < consincluded; k++) quartsupport(k, consbiparts, qsupportarr[k]);

    // Going from small to large, each row is taken out of every larger row that contains it and
    // marked there as a child. When its smallest container is processed in turn, that marker is
    // removed from the still larger rows too, so each split ends up as the child of exactly one
    // row.
    for (int j = 0; j < consincluded; j++) {
        for (int k = j + 1; k <= consincluded; k++) {
            // Different splits of equal size cannot contain one another.
            if (conssizes[2 * j] == conssizes[2 * k]) continue;
            const int arow = conssizes[2 * j + 1];
            const char* a = consbiparts[arow];
            char* b = consbiparts[conssizes[2 * k + 1]];
            if (nestedin(a, b, n)) nestrow(a, b, arow, n);
        }
    }
}

void quartsupport(int splitnum, const cmatrix& cbip, qsupport& qsupparr) {
    const int n = Maxspc;
    std::vector<int> clusterA, clusterB;
    try {
        for (int t = 0; t < n; t++) (cbip[splitnum][t] == '0' ? clusterA : clusterB).push_back(t);
    } catch (const std::bad_alloc&) {
        maerror("clusterA in quartsupport");
    }
    // A split with fewer than two taxa on one side has no quartets across it.
    if (clusterA.size() < 2 || clusterB.size() < 2) halterror("HS1");
    qsupparr = qsupport{};
    for (std::size_t i1 = 0; i1 + 1 < clusterA.size(); i1++) {
        for (std::size_t i2 = i1 + 1; i2 < clusterA.size(); i2++) {
            for (std::size_t j1 = 0; j1 + 1 < clusterB.size(); j1++) {
                for (std::size_t j2 = j1 + 1; j2 < clusterB.size(); j2++) {
                    const int a1 = clusterA[i1], a2 = clusterA[i2], b1 = clusterB[j1], b2 = clusterB[j2];
                    int s[4] = {a1, a2, b1, b2};
                    std::sort(s, s + 4);
                    // The topology pairs the smallest taxon with its partner on the same side.
                    const bool s0inA = s[0] == a1;
                    const int partner = s0inA ? a2 : (s[0] == b1 ? b2 : b1);
                    // The bit says which taxon joins the smallest one: 1 the second, 2 the third,
                    // 4 the fourth. Sides {0, 3} and {1, 2} pair 0 with 3 and give 4.
                    const unsigned t = partner == s[1] ? 1u : (partner == s[2] ? 2u : 4u);
                    const unsigned code = readquartet(s[0], s[1], s[2], s[3]);
                    qsupparr.qsum++;
                    switch (code) {
                        case 1: case 2: case 4:
                            (code == t ? qsupparr.fullres_pro : qsupparr.fullres_con)++;
                            break;
                        // Two bits mean that two topologies remain possible. Code 5 counts for the
                        // split when t is 1 or 4 and against it when t is 2.
                        case 3: case 5: case 6:
                            ((code & t) ? qsupparr.partres_pro : qsupparr.partres_con)++;
                            break;
                        case 7: qsupparr.unres++; break;
                        case 0: qsupparr.missing++; break;
                        default: break;
                    }
                }
            }
        }
    }
}

void fprintfsplit(FILE* fp, uli n, int maxspc) {
    const uli* p = pattern(n);
    for (int t = 0; t < maxspc; t++) {
        if (t > 0 && t % 10 == 0) std::fputc(' ', fp);
        std::fputc(patternbit(p, t) ? '.' : '*', fp);
    }
}

}  // namespace zandel
