// Every tree the program has evaluated by maximum likelihood, kept as plain Newick strings with
// their log-likelihoods for the plain tree export and the run record: one line per tree, full
// names, no comment, lengths with enough significant digits that no positive length reads as
// zero, support values as inner node labels.
#pragma once

#include <string>
#include <vector>

namespace zandel {

// Values of evaluatedtree::kind.
namespace evaluatedkind {
inline constexpr int consensus = 0;  // the consensus tree (quartet puzzling or user trees)
inline constexpr int user = 1;       // a user tree
}  // namespace evaluatedkind

struct evaluatedtree {
    int kind = evaluatedkind::consensus;
    int number = 0;           // user tree number from 1; 0 for the consensus tree
    double lnl = 0.0;         // log-likelihood without clock
    std::string unrooted;     // the tree without clock, "(...);"
    bool clock = false;       // fitted under the molecular clock as well
    double lnlclock = 0.0;    // log-likelihood with clock
    std::string rooted;       // the clock tree, rooted on branch rootbranch at the root height
    int rootbranch = 0;       // root branch from 0 (external branches by sequence, then internal)
    double clockdelta = 0.0;  // the clock test: 2 |lnl - lnlclock|,
    int clockdf = 0;          // its degrees of freedom
    double clockp = 0.0;      // and its significance
};

inline std::vector<evaluatedtree> evaluatedtrees;  // in the order the trees were evaluated

// A branch length per 100 sites as the plain trees print it, per site: eight significant digits
// as plain decimals without exponent, so a positive length never prints as zero and the
// program's tree reader takes it back.
std::string plainlength(double lengthper100);

// The mark of the rooting, written before the closing semicolon (where every common reader takes it
// as a comment of the root rather than refusing a line that begins with a bracket).
inline constexpr const char* unrootedmark = "[&U]";
inline constexpr const char* rootedmark = "[&R]";

// Ctree as an unrooted plain Newick tree from rootp (clock lengths when clocklengths is 1).
std::string plainunrooted(int clocklengths);

// Ctree under the clock as a rooted plain Newick tree with the root on branch e at height
// rootheight (per 100 sites), as the tree file's rooted tree.
std::string plainrooted(int e, double rootheight);

// Appends the tree under work, just evaluated (and fitted under the clock when compclock is set),
// to evaluatedtrees.
void recordevaluatedtree(int kind, int number);

}  // namespace zandel
