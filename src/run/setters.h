// The changes of the settings that a menu key or a command-line option makes. The menu's keys
// cycle through the values these setters take; the named options pick one value directly. Both
// go through the same setter, so a key and its option cannot set different things.
#pragma once

#include <string>
#include <vector>

#include "model/ratematrix.h"

namespace zandel {

// Conditions under which a setting applies (the menu shows its line, the key is accepted).
bool treereconstruction();
bool quartetpuzzling();
bool likelihoodmapping();
bool clockpossible();      // tree reconstruction with user trees or puzzling
bool usertreemode();       // user trees or their consensus
bool singlesitenucleotides();
bool shdoublets();
bool codonpositionspossible();
bool invariablesites();    // rate heterogeneity with invariable sites
bool gammarates();         // rate heterogeneity with Gamma rates

// Rebuilds Seqchar and the gap counters under the current data type and coding settings.
void recode();

// The analysis: tree reconstruction with one of the tree searches (treesearch::), or likelihood
// mapping (search ignored).
void setanalysis(int type, int search);

// Data type 0 nucleotides, 1 amino acids, 2 binary states, or automaticdatatype for the guessed
// one; recodes the data and estimates the frequencies anew.
inline constexpr int automaticdatatype = -1;
void setdatatype(int type);

// Codon positions used (0 all, 1 1st, 2 2nd, 3 3rd, 4 1st and 2nd); recodes.
void setcodonpositions(int positions);

// SH doublets from codon positions 1 and 2 (1) or consecutive pairs of sites (0); recodes.
void setdoublets(int fromcodons);
// Which doublet definitions the sequence length allows: 1 codon positions, 0 consecutive sites.
std::vector<int> possibledoublets();

// Nucleotide models in the menu's cycle.
enum class nucleotidemodel { hky, tn, gtr, sh };
// Whether doublets can be formed for the SH model.
bool shpossible();
// Switches to the nucleotide model with its starting parameters (SH recodes into doublets,
// leaving SH recodes into single sites).
void setnucleotidemodel(nucleotidemodel model);
// An amino-acid model chosen by the user.
void setaminoacidmodel(aminoacidmodel model);

// The transition/transversion parameter: a fixed value in [tsmin, tsmax], or estimated.
inline constexpr double tsmin = 0.2, tsmax = 30.0;
void fixtransitionparameter(double ts);
void estimatetransitionparameter();
// The Y/R parameter of TN in [yrmin, yrmax]; 1.0 makes the model HKY.
inline constexpr double yrmin = 0.1, yrmax = 6.0;
void fixyrparameter(double yr);
void estimateyrparameter();
// The F84 constraint of TN; a ratio that is not positive removes it.
void setf84ratio(double ratio);

// GTR rate k (0 A-C, 1 A-G, 2 A-T, 3 C-G, 4 C-T, 5 G-T), used as entered (estimation of the
// rates off); false for a negative rate (unchanged).
bool setgtrrate(int k, double rate);
// Why the six GTR rates give no usable model (empty when they do): all zero, or nucleotides
// that no chain of positive rates connects.
std::string gtrrateproblem();

// Frequencies typed by the user: the message for a frequency (as a fraction) that makes the list
// impossible, given the sum of the fractions before it; null when it is fine.
const char* frequencyproblem(double fraction, double sumbefore);
// All but the last state's fraction; the last takes the remainder.
void fixfrequencies(const std::vector<double>& fractions);

// Rate heterogeneity 0 uniform, 1 Gamma, 2 two rates, 3 mixed, with the mode's starting values.
void setratemodel(int mode);
// Fraction of invariable sites in [0, pinvmax], or estimated.
inline constexpr double pinvmax = 0.99;
void fixinvariablefraction(double fraction);
void estimateinvariablefraction();
// Gamma shape alpha in [alphamin, alphamax], or estimated.
inline constexpr double alphamin = 0.01010101010101011, alphamax = 99.0;  // (1 - 0.99) / 0.99: Geta <= 0.99
void fixgammashape(double alpha);
void estimategammashape();
inline constexpr int mincategories = 4, maxcategories = 16;
void setcategories(int categories);

// Approximate (1) or exact (0) parameter estimates; false for approximate ones when invariable
// sites are estimated, which needs exact estimates (then unchanged).
bool setapproximateestimates(int approximate);

// The tree of the parameter estimation.
enum class estimationtree { usertree, neighborjoining, sampling };
void setestimationtree(estimationtree tree);
estimationtree currentestimationtree();

// Exact (1) or approximate (0) maximum likelihood for the quartets of quartet puzzling.
void setexactquartets(int exact);

// Puzzling steps and the quartets of likelihood mapping (0 = all).
inline constexpr unsigned long long maxcount = 4294967295ULL;  // the largest 32-bit count
void setpuzzlingsteps(unsigned long long steps);
void setmappingquartets(unsigned long long quartets);

// NEXUS output as the menu's key 9 switches it: on with every list and one joint file, or off.
void setnexusoutput(int on);

// Cluster letters a-d or x (excluded) for every sequence in order, with the number of clusters;
// the messages of the violated size rules (empty when the clusters were taken).
std::vector<std::string> setclusters(int clusters, const std::string& letters);
// Clustering off.
void clearclusters();

}  // namespace zandel
