// LU decomposition (Crout's method with scaled partial pivoting) and the substitution that solves
// with its factors; used for the least-squares normal equations and for inverting eigenvectors.
#pragma once

#include "util/arrays.h"

namespace zandel {

// Replaces the leading n x n block of a by its LU factors, recording the row interchanges in
// pivots (n entries); scale is n entries of work space. A row without any non-zero element stops
// the program with the internal error haltcode. On equal pivot merit the later row wins.
void ludecompose(dmatrix& a, int n, double* scale, int* pivots, const char* haltcode);

// Solves LU x = b in place for factors from ludecompose: b (n entries) becomes x.
void lusubstitute(const dmatrix& lu, int n, const int* pivots, double* b);

}  // namespace zandel
