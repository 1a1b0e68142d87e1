// Options that only the command line, the menu and the driver read, and the defaults they set.
// The options read by a lower layer live in that layer's header (data/options.h,
// model/options.h, likelihood/options.h, quartets/options.h, usertrees/options.h,
// report/options.h); they are
// included here, so the menu and the driver see every option through this header.
#pragma once

#include "data/alignment.h"
#include "data/options.h"
#include "data/patterns.h"
#include "likelihood/options.h"
#include "model/options.h"
#include "quartets/options.h"
#include "report/options.h"
#include "usertrees/options.h"
#include "util/arrays.h"

namespace zandel {

// Values of setprefix_optn: where the file-name prefix comes from.
namespace prefixsource {
inline constexpr int none = 0;       // the fixed default names
inline constexpr int alignment = 1;  // the alignment file name
inline constexpr int usertrees = 2;  // the user tree file name
inline constexpr int option = 4;     // -prefix= (never replaced by a file name)
}  // namespace prefixsource

// Analysis and tree search
inline int quartcrit_optn = 0;   // quartet criterion: 0 approx ML, 1 exact ML, 2 MP, 3 ME, 4 NJ
inline int listqptrees_optn = 0; // puzzling-step tree lists: 0 none, 1 unique, 2 unique + chronological, 3 chronological

// NEXUS output
inline int savenexus_optn = 0;          // write NEXUS output
inline int savenexusjoin_optn = 1;      // NEXUS output in one joint file
inline int savenexusptsplits_optn = 0;  // NEXUS splits
inline int savenexusptorder_optn = 0;   // NEXUS puzzling-step trees

// Command-line switches
inline int dotreetest_optn = 1;  // run the user-tree tests
inline int savesitelh_optn = 0;  // write site likelihoods
inline int savesiterate_optn = 0;// write site rates
inline int savesvg_optn = 0;     // write the likelihood mapping diagram also as SVG (-svg), and the tree drawing
inline int savejson_optn = 0;    // write the run record PREFIX.json (-json)
inline int saveplaintrees_optn = 0;  // write the plain tree files PREFIX.nwk and PREFIX.clock.nwk (-nwk)
inline int modeltest_optn = 0;   // -modeltest: 0 off, 1 the model test alone, 2 then the analysis (modeltestmode, run/model_test.h)
inline int savequart_optn = 0;   // write quartet file
inline int readquart_optn = 0;   // read quartet file
inline int fixedorder_optn = 0;  // puzzling-step insertion orders 1, 2, ..., n
inline int consensus_optn = 0;   // consensus of user trees
inline int randseed = -1;        // random seed, negative = choose one
inline int setprefix_optn = 0;   // source of the file-name prefix: 0 none, 1 alignment, 2 user trees, 4 -prefix= (prefixsource)
inline int batch_optn = 0;       // -batch: no menu, nothing read from standard input, no file prompts
inline int quiet_optn = 0;       // -quiet: only warnings and errors, on standard error

// Data type and coding
inline int auto_datatype = 1;    // 1 while the data type is the guessed one
inline int guessdata_optn = 0;   // the guessed data type, kept while another is chosen

// Substitution model
inline int auto_aamodel = 0;     // 1 guessed from amino-acid data, 2 default for other data, 0 user choice
inline int guessDayhf_optn = 0, guessJtt_optn = 0, guessmtrev_optn = 0, guesscprev_optn = 0;  // saved guess
inline int guessblosum62_optn = 0, guessvtmv_optn = 0, guesswag_optn = 0, guessauto_aamodel = 0;

// Rate heterogeneity

// Sets the file names and the switches that precede the command line.
void setdefaults();

// What the number of sequences the reader found (seqnumcheck) leaves possible: user trees
// instead of quartet puzzling for 3 or more than 257 sequences, no likelihood mapping for 3.
void applyseqnumcheck();

// Keeps the amino-acid model flags of the model guess in the guess*_optn copies; restoring
// them returns the menu's model cycle to the guessed model.
void saveguessedaminoacidmodel();
void restoreguessedaminoacidmodel();

// The menu start: data-dependent defaults applied right before the menu is shown.
void menustart();

}  // namespace zandel
