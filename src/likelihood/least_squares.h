// Least-squares branch lengths from the pairwise distances, lengths taken from a user tree file,
// and the linear-equation solver of the fit.
#pragma once

#include "likelihood/tree.h"
#include "util/arrays.h"

namespace zandel {

// Fits the branch lengths of tr to the pair distances distanvec (pair order (1,0), (2,0), (2,1),
// ...) by unweighted least squares over the numspc external and numibrnch internal branches.
// The solutions, clamped to [0.001, 900], go into length (clocklengths 0) or lengthc (clocklengths 1)
// of both nodes of every branch and into brnlength in branch order; tr.rssleast receives the
// square root of the residual sum of squares (negative solutions counting as 0).
void lslength(Tree& tr, const dvector& distanvec, int numspc, int numibrnch, dvector& brnlength,
              int clocklengths);

// lslength for a quartet tree (4 external branches, 1 internal one, clocklengths 0) in closed
// form: with p, q on one side of the internal branch and r, s on the other, the internal length
// is (d_pr + d_ps + d_qr + d_qs)/4 - (d_pq + d_rs)/2 and the one of p is
// d_pq/2 + (d_pr + d_ps - d_qr - d_qs)/4 (q, r, s alike), the solution of the normal equations.
void lsquartetlength(Tree& tr, const dvector& distanvec, dvector& brnlength);

// The lengths lsquartetlength gives the quartet tree of new_quartet (leaves 0, 1 | 2, 3) with the
// six leaf distances in pair order (1,0), (2,0), (2,1), (3,0), (3,1), (3,2), into lengths (leaves
// 0 .. 3, then the internal branch), without a tree.
void quartetlsqlengths(const double* distances, double* lengths);

// Sets the branch lengths from those read from the user tree file (lengthext of the lower node,
// else of the upper node, else 0 with a warning on standard error), clamped to [0.001, 900].
void setextlength(Tree& tr, int numspc, int numibrnch, dvector& brnlength, int clocklengths);

// Solves amat * x = yvec for the leading size x size block by LU decomposition (Crout's method
// with scaled partial pivoting); x is returned in yvec, amat is overwritten by its LU factors.
// A row without any non-zero element stops with the internal error D.
void luequation(dmatrix& amat, dvector& yvec, int size);

}  // namespace zandel
