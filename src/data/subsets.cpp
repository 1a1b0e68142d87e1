/*
 * Reads the taxon-by-subset table, derives member lists and an overlap graph from it, and uses
 * them to draw random taxon orders. readsubsetfile fills the shared ss_ arrays and Maxsubset,
 * which the drawing relies on. checkss then walks the graph to make sure that one start subset
 * leads to all others. permutetaxa_ss needs both to have succeeded, because it reaches taxa only
 * through subsets connected to its random start. freesubsets ends the life of the shared arrays.
 */
#include "data/subsets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/alignment.h"
#include "util/errors.h"
#include "util/random.h"

namespace zandel {

namespace {

// Subsets share an edge of the overlap graph only when they have more than this many taxa in
// common: with 2 or fewer no quartet joins them.
constexpr int minoverlap = 2;

// A queue from which entries are drawn at random positions, the last entry moving into the gap.
class drawqueue {
public:
    // The capacity is fixed and push does not check it. The callers stay within it by queuing an
    // index only while its mark is fresh, so each index enters at most once.
    explicit drawqueue(int capacity) : entries_(static_cast<std::size_t>(capacity)) {}
    bool empty() const { return size_ == 0; }
    void push(int v) { entries_[static_cast<std::size_t>(size_++)] = v; }
    int draw() {
        // Must not be called on an empty queue. With entries 4, 7, 9 and k = 0 it returns 4 and
        // leaves 9, 7; the order inside the queue does not matter because positions are drawn at
        // random.
        const int k = randominteger(size_);
        const int v = entries_[static_cast<std::size_t>(k)];
        entries_[static_cast<std::size_t>(k)] = entries_[static_cast<std::size_t>(--size_)];
        return v;
    }

private:
    ivector entries_;
    int size_ = 0;
};

// States only move forward, from fresh to queued to used. The mark vectors are not filled
// explicitly, so fresh has to be the zero they start with.
enum mark { fresh = 0, queued = 1, used = 2 };

}  // namespace

void readsubsetfile(FILE* fp, int maxspc, const cmatrix& namestr) {
    int ntaxa = 0;
    getsizesites(fp, ntaxa, Maxsubset);
    if (ntaxa != maxspc) {
        std::fprintf(messagestream(), "ERROR: Number of taxa in subsetfile does not match!!! (%d != %d)\n", ntaxa, maxspc);
        endprogram(1);
    }

    cmatrix rows, fileidentif, filenames;  // the file's own storage, not the alignment's
    getseqs(fp, maxspc, Maxsubset, rows, fileidentif, filenames);
    for (int i = 0; i < maxspc; i++) {
        if (std::strcmp(filenames[i], namestr[i]) != 0) {
            std::fprintf(messagestream(), "ERROR: Taxon names or order in subset file do not match!!!\n       (%d \"%s\" != \"%s\")\n",
                        i + 1, namestr[i], filenames[i]);
            endprogram(1);
        }
    }

    const auto nsub = static_cast<std::size_t>(Maxsubset);
    const auto ntax = static_cast<std::size_t>(maxspc);
    ss_matrix = new_imatrix(nsub, ntax);
    ss_list = new_imatrix(nsub, ntax);
    ss_listsize = new_ivector(nsub);
    ss_setoverlaps = new_imatrix(nsub, nsub);
    ss_setovlgraph = new_imatrix(nsub, nsub);
    ss_setovllist = new_imatrix(nsub, nsub);
    ss_setovllistsize = new_ivector(nsub);

    for (int i = 0; i < maxspc; i++) {
        for (int j = 0; j < Maxsubset; j++) {
            const char c = rows[i][j];
            if (c == '-' || c == '0') continue;
            if (c != '1' && c != 'X') {
                std::fprintf(messagestream(), "ERROR: Unknown character in subset file!!! (\"%c\", taxon %d, site %d)\n", c, i + 1,
                            j + 1);
                endprogram(1);
            }
            ss_matrix[j][i] = 1;
            // Taxa are visited in rising order, so each member list is sorted by taxon index.
            ss_list[j][ss_listsize[j]++] = i;
        }
        // Runs once row i is complete and adds this taxon to every pair of subsets holding it, for
        // f < j only; the other half is mirrored further down.
        for (int j = 0; j < Maxsubset; j++)
            for (int f = 0; f < j; f++)
                if (ss_matrix[j][i] && ss_matrix[f][i]) ss_setoverlaps[j][f]++;
    }

    // A taxon in no subset would never be queued, so no insertion order could include it.
    for (int i = 0; i < maxspc; i++) {
        bool member = false;
        for (int j = 0; j < Maxsubset && !member; j++) member = ss_matrix[j][i] != 0;
        if (!member)
            unabletoproceed("taxon " + std::to_string(i + 1) + " '" + namestr[i] +
                            "' belongs to no subset of the subset file");
    }

    for (int j = 0; j < Maxsubset; j++) {
        for (int f = 0; f < j; f++) {
            const int overlap = ss_setoverlaps[j][f];
            ss_setoverlaps[f][j] = overlap;
            // An overlap of 3 makes two subsets neighbours, an overlap of 2 does not. Each edge is
            // entered in both lists, so the graph can be walked from either end.
            if (overlap > minoverlap) {
                ss_setovlgraph[j][f] = ss_setovlgraph[f][j] = overlap;
                ss_setovllist[f][ss_setovllistsize[f]++] = j;
                ss_setovllist[j][ss_setovllistsize[j]++] = f;
            }
        }
    }
}

// Walks the graph from subset 0, each time continuing with the lowest queued index, until nothing
// is queued. With edges 0-2 and 1-3 only, it visits 0 and 2, counts 2 of 4 and reports 1 and 3 as
// lost. Needs at least one subset.
void checkss(int maxsubset, const imatrix& setovlgraph) {
    ivector marks = new_ivector(static_cast<std::size_t>(maxsubset));
    int visited = 0;
    for (int current = 0; current >= 0;) {
        marks[current] = used;
        visited++;
        for (int j = 0; j < maxsubset; j++)
            if (marks[j] == fresh && setovlgraph[current][j] > minoverlap) marks[j] = queued;
        current = -1;
        for (int j = 0; j < maxsubset && current < 0; j++)
            if (marks[j] == queued) current = j;
    }
    if (visited == maxsubset) return;

    std::fprintf(stderr, "Unable to proceed. More than one connected component! (%d != %d)\n", maxsubset, visited);
    const char* headings[3] = {"visited: \n  ", "\nseen: \n  ", "\nlost: \n  "};
    const int kinds[3] = {used, queued, fresh};
    for (int k = 0; k < 3; k++) {
        std::fputs(headings[k], stderr);
        for (int j = 0; j < maxsubset; j++)
            if (marks[j] == kinds[k]) std::fprintf(stderr, "%d, ", j);
    }
    std::fputs("\n", stderr);
    endprogram(1);
}

// Taxa of a further subset join the draw only after all queued taxa are used up. With subsets
// {0,1,2,3} and {1,2,3,4} and a start in the first, taxon 4 always comes last.
void permutetaxa_ss(int* permutation) {
    ivector subsetmarks = new_ivector(static_cast<std::size_t>(Maxsubset));
    ivector taxonmarks = new_ivector(static_cast<std::size_t>(Maxspc));
    drawqueue subsets(Maxsubset), taxa(Maxspc);

    // Marks the subset used and queues its new neighbours and its new members.
    auto reach = [&](int s) {
        // Marked before its neighbours are scanned; a subset or taxon that is already queued or
        // used is passed over, which keeps the permutation free of repeats.
        subsetmarks[s] = used;
        for (int k = 0; k < ss_setovllistsize[s]; k++) {
            const int n = ss_setovllist[s][k];
            if (subsetmarks[n] == fresh) subsetmarks[n] = queued, subsets.push(n);
        }
        for (int k = 0; k < ss_listsize[s]; k++) {
            const int t = ss_list[s][k];
            if (taxonmarks[t] == fresh) taxonmarks[t] = queued, taxa.push(t);
        }
    };

    reach(randominteger(Maxsubset));
    for (int k = 0; k < Maxspc; k++) {
        // A loop rather than a single test, because a newly reached subset may contain only taxa
        // that were already drawn.
        while (taxa.empty()) {
            // Cannot run dry for a matrix that passed the checks (connected, every taxon in a subset).
            if (subsets.empty()) halterror("SS1");
            reach(subsets.draw());
        }
        const int t = taxa.draw();
        taxonmarks[t] = used;
        permutation[k] = t;
    }
}

void freesubsets() {
    Maxsubset = 0;
    // The lists hold addresses so that the shared arrays themselves are freed, not copies of them.
    for (imatrix* m : {&ss_matrix, &ss_list, &ss_setoverlaps, &ss_setovlgraph, &ss_setovllist}) free_array(*m);
    for (ivector* v : {&ss_listsize, &ss_setovllistsize}) free_array(*v);
}

}  // namespace zandel
