// Data type and coding options: how the raw characters are coded into states. Read by the
// coding, the models and the likelihood engine; set by the command line, the data-type guess
// and the menu.
#pragma once

namespace zandel {

inline int data_optn = 0;        // 0 nucleotides, 1 amino acids, 2 binary states
inline int codon_optn = 0;       // codon positions: 0 all, 1 1st, 2 2nd, 3 3rd, 4 1st+2nd
inline int SH_optn = 0;          // SH doublet model selected
inline int nuc_optn = 1;         // single-site nucleotide coding
inline int SHcodon = 0;          // doublets from codon positions 1+2 (1) or consecutive pairs (0)

inline int relaxed_optn = 0;     // -relaxed: a PHYLIP alignment is relaxed (name, white space, data)

// The most sequences quartet puzzling takes: 257, or more with -qplimit=N (up to maxqplimit,
// where the penalties of a puzzling step still fit into 32 bits).
inline constexpr int defaultqplimit = 257;
inline constexpr int maxqplimit = 2000;
inline int qplimit = defaultqplimit;

}  // namespace zandel
