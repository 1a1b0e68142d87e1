// The likelihood of the quartet tree at fixed branch lengths, the approximate quartet likelihood,
// computed from look-up tables instead of the general pruning of the engine.
//
// With leaves 0, 1 | 2, 3 and transition matrices P0 ... P3 of the external branches and P4 of
// the internal one, the likelihood of a column (x0, x1, x2, x3) in one rate category is
// sum over k of pi_k P0[k][x0] P1[k][x1] sum over m of P4[k][m] P2[m][x2] P3[m][x3].
// The left factor depends on the pair (x0, x1) only and the right one on (x2, x3), so each is
// computed once per distinct pair of states and a column costs one dot product of tpmradix terms.
#pragma once

#include "likelihood/partials.h"

namespace zandel {

// Every conditional likelihood of the quartet is a sum of products of at most five transition
// probabilities and a frequency (an unknown leaf state contributing 1), so it is at least the
// fifth power of the smallest transition probability pmin of the five matrices. When pmin^5 is
// not below the engine's rescaling threshold 2^-256, no row of the pruning would be rescaled and
// the computation without any rescaling test is the same. True when that holds for every rate
// category of the lengths given (per 100 sites, leaf branches 0 .. 3 then the internal branch);
// false with more than 16 rate categories, which the tables do not take.
bool quartetneedsnoscaling(const double* lengths);

// Log-likelihood of the quartet rows[0] rows[1] | rows[2] rows[3] (leaf pattern rows of
// set.count columns each) with the given branch lengths (as for quartetneedsnoscaling) over the
// patterns of set: the value of treelkl and comptotloglkl on that tree to rounding, without
// filling any table of the engine. Returns false, and computes nothing, when
// quartetneedsnoscaling does not hold (or with more than 16 rate categories); then treelkl is
// the way.
bool quartettablelkl(const char* const rows[4], const double* lengths, const Patternset& set, double& lnl);

}  // namespace zandel
