// Substitution model and rate heterogeneity: the model's parameters and choices. Read by the
// models and the likelihood engine; set by the model guess, the menu and the estimation.
#pragma once

namespace zandel {

// Substitution model
inline int HKY_optn = 1, TN_optn = 0, GTR_optn = 0;  // nucleotide model flags
inline int optim_optn = 1;       // estimate ts/tv (and Y/R) from the data
inline double TSparam = 2.0;     // transition/transversion parameter
inline double YRparam = 1.0;     // Y/R transition parameter (TN)
inline double tstvf84 = 0.0;     // F84 constraint: expected ts/tv ratio; 0 = none
inline double GTR_ACrate = 1.0, GTR_AGrate = 1.0, GTR_ATrate = 1.0;  // GTR exchange rates
inline double GTR_CGrate = 1.0, GTR_CTrate = 1.0, GTR_GTrate = 1.0;
inline int print_GTR_optn = 0;   // report R in GTR form
inline int sym_optn = 0;         // symmetrise doublet frequencies
inline int Dayhf_optn = 0, Jtt_optn = 0, mtrev_optn = 0, cprev_optn = 0;  // amino-acid model flags
inline int blosum62_optn = 0, vtmv_optn = 0, wag_optn = 0;
inline int printrmatr_optn = 0;  // print R and Q at every rebuild of the eigen system

// Rate heterogeneity
inline int rhetmode = 0;         // 0 uniform, 1 Gamma, 2 two rates, 3 mixed
inline int numcats = 1;          // number of rate categories
inline double Geta = 0.05;       // Gamma parameter eta = 1/(alpha + 1)
inline double fracinv = 0.0;     // fraction of invariable sites

}  // namespace zandel
