// Run-time options of the program and their defaults. Every other module reads the options
// under these names; the command line, the data-dependent guesses and the menu change them.
#pragma once

#include "util/arrays.h"

namespace zandel {

// Analysis and tree search
inline int typ_optn = 0;         // 0 tree reconstruction, 1 likelihood mapping
inline int zandelmode = 0;       // 0 quartet puzzling, 1 user trees, 2 consensus of user trees, 3 distances only
inline int seqnumcheck = 0;      // 0 normal, 1 three sequences, 2 more than 257 sequences
inline int quartcrit_optn = 0;   // quartet criterion: 0 approx ML, 1 exact ML, 2 MP, 3 ME, 4 NJ
inline int approxqp_optn = 1;    // 1 approximate quartet likelihoods, 0 exact
inline int show_optn = 0;        // list unresolved quartets
inline uli Numtrial = 1000;      // number of puzzling steps
inline int listqptrees_optn = 0; // puzzling-step tree lists: 0 none, 1 unique, 2 unique + chronological, 3 chronological
inline int outgroup = 0;         // sequence shown as outgroup, from 0
inline int compclock = 0;        // also compute clock-like branch lengths
inline int locroot = -1;         // clock root branch, from 0; -1 automatic
inline int utree_optn = 1;       // parameter estimation on the first user tree
inline int numutrees = 0;        // number of trees in the user tree file

// NEXUS output
inline int savenexus_optn = 0;          // write NEXUS output
inline int savenexusjoin_optn = 1;      // NEXUS output in one joint file
inline int savenexusptsplits_optn = 0;  // NEXUS splits
inline int savenexusptorder_optn = 0;   // NEXUS puzzling-step trees

// Likelihood mapping
inline int numclust = 1;         // number of clusters, 1 = no clustering
inline int clustA = 0, clustB = 0, clustC = 0, clustD = 0;  // sizes of the cluster lists
inline ivector clusterA, clusterB, clusterC, clusterD;        // members of the four clusters
inline uli lmqts = 0;            // number of random quartets, 0 = all
inline std::uint64_t Numquartets = 0;  // number of quartets to analyse (exact, see compnumqts)

// Parameter estimation
inline int approxp_optn = 1;     // 1 approximate parameter estimates, 0 exact
inline int qcalg_optn = 0;       // estimation tree: 0 NJ tree, 1 quartet sampling + NJ tree

// Command-line switches
inline int usebranch_optn = 0;   // take branch lengths from the user tree file
inline int dotreelh_optn = 1;    // compute tree likelihood and branch lengths
inline int dotreetest_optn = 1;  // run the user-tree tests
inline int savesitelh_optn = 0;  // write site likelihoods
inline int savesiterate_optn = 0;// write site rates
inline int savequart_optn = 0;   // write quartet file
inline int readquart_optn = 0;   // read quartet file
inline int savequartlh_optn = 0; // write quartet likelihood list
inline int saveqlhbin_optn = 0;  // ... in binary form
inline int usebestq_optn = 0;    // best quartet only, no Bayesian weights
inline int fixedorder_optn = 0;  // puzzling-step insertion orders 1, 2, ..., n
inline int conssub50_optn = 0;   // consensus below 50% to the first incongruence
inline int qsupport_optn = 0;    // quartet support of the consensus branches
inline int readsubset_optn = 0;  // read the taxon subset matrix
inline int consensus_optn = 0;   // consensus of user trees
inline int printrmatr_optn = 0;  // print R and Q at every rebuild of the eigen system
inline int randseed = -1;        // random seed, negative = choose one
inline int setprefix_optn = 0;   // source of the file-name prefix: 0 none, 1 alignment, 2 user trees, 4 -prefix=

// Data type and coding
inline int data_optn = 0;        // 0 nucleotides, 1 amino acids, 2 binary states
inline int auto_datatype = 1;    // 1 while the data type is the guessed one
inline int guessdata_optn = 0;   // the guessed data type, kept while another is chosen
inline int codon_optn = 0;       // codon positions: 0 all, 1 1st, 2 2nd, 3 3rd, 4 1st+2nd
inline int SH_optn = 0;          // SH doublet model selected
inline int nuc_optn = 1;         // single-site nucleotide coding
inline int SHcodon = 0;          // doublets from codon positions 1+2 (1) or consecutive pairs (0)
inline int sym_optn = 0;         // symmetrise doublet frequencies

// Substitution model
inline int HKY_optn = 1, TN_optn = 0, GTR_optn = 0;  // nucleotide model flags
inline int optim_optn = 1;       // estimate ts/tv (and Y/R) from the data
inline double TSparam = 2.0;     // transition/transversion parameter
inline double YRparam = 1.0;     // Y/R transition parameter (TN)
inline double tstvf84 = 0.0;     // F84 constraint: expected ts/tv ratio; 0 = none
inline double GTR_ACrate = 1.0, GTR_AGrate = 1.0, GTR_ATrate = 1.0;  // GTR exchange rates
inline double GTR_CGrate = 1.0, GTR_CTrate = 1.0, GTR_GTrate = 1.0;
inline int print_GTR_optn = 0;   // report R in GTR form
inline int Dayhf_optn = 0, Jtt_optn = 0, mtrev_optn = 0, cprev_optn = 0;  // amino-acid model flags
inline int blosum62_optn = 0, vtmv_optn = 0, wag_optn = 0;
inline int auto_aamodel = 0;     // 1 guessed from amino-acid data, 2 default for other data, 0 user choice
inline int guessDayhf_optn = 0, guessJtt_optn = 0, guessmtrev_optn = 0, guesscprev_optn = 0;  // saved guess
inline int guessblosum62_optn = 0, guessvtmv_optn = 0, guesswag_optn = 0, guessauto_aamodel = 0;
inline int Frequ_optn = 1;       // 1 frequencies estimated from the data, 0 typed by the user

// Rate heterogeneity
inline int rhetmode = 0;         // 0 uniform, 1 Gamma, 2 two rates, 3 mixed
inline int numcats = 1;          // number of rate categories
inline double Geta = 0.05;       // Gamma parameter eta = 1/(alpha + 1)
inline int grate_optim = 0;      // estimate alpha
inline double fracinv = 0.0;     // fraction of invariable sites
inline int fracinv_optim = 0;    // estimate the fraction of invariable sites

// Sets the file names and the switches that precede the command line.
void setdefaults();

// Recomputes Numquartets from lmqts, the clusters and Maxspc.
void compnumqts();

// The exact number of quartets for the given selection, in 64-bit arithmetic
// (n(n-1)(n-2)(n-3)/24 overflows 32 bits above 257 sequences).
unsigned long long countquartets(int nclusters, unsigned long long a, unsigned long long b,
                                 unsigned long long c, unsigned long long d, unsigned long long n);

// The menu start: data-dependent defaults applied right before the menu is shown.
void menustart();

}  // namespace zandel
