/*
 * Solves linear systems in two steps: ludecompose factors the matrix in place, then lusubstitute
 * solves for one right-hand side, overwriting b. The factors and pivots can be reused for further
 * right-hand sides.
 */
#include "util/lu.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "util/errors.h"

namespace zandel {

void ludecompose(dmatrix& a, int n, double* scale, int* pivots, const char* haltcode) {
    for (int i = 0; i < n; i++) {
        double largest = 0.0;
        for (int j = 0; j < n; j++) largest = std::max(largest, std::fabs(a[i][j]));
        // A row of zeros makes the matrix singular, and its scale would divide by zero.
        if (largest == 0.0) halterror(haltcode);
        scale[i] = 1.0 / largest;
    }
    // Column by column.
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < j; i++) {
            double sum = a[i][j];
            for (int k = 0; k < i; k++) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double best = 0.0;
        int pivotrow = j;
        for (int i = j; i < n; i++) {
            double sum = a[i][j];
            for (int k = 0; k < j; k++) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            // Pivots are compared relative to their row's largest element. For rows (2, 100) and
            // (1, 1) the merits are 0.02 and 1, so the second row is chosen.
            const double merit = scale[i] * std::fabs(sum);
            if (merit >= best) {
                best = merit;
                pivotrow = i;
            }
        }
        if (pivotrow != j) {
            for (int k = 0; k < n; k++) std::swap(a[pivotrow][k], a[j][k]);
            // scale[j] needs no update, since row j is not a pivot candidate again.
            scale[pivotrow] = scale[j];
        }
        pivots[j] = pivotrow;
        // Keeps the divisions here and in lusubstitute from dividing by zero.
        if (a[j][j] == 0.0) a[j][j] = 1e-20;
        for (int i = j + 1; i < n; i++) a[i][j] /= a[j][j];
    }
}

void lusubstitute(const dmatrix& lu, int n, const int* pivots, double* b) {
    // Forward substitution from the first non-zero element, then back substitution.
    int first = -1;
    for (int i = 0; i < n; i++) {
        const int p = pivots[i];
        double sum = b[p];
        // Replays the row swaps of the factorisation on b, in the same order.
        b[p] = b[i];
        if (first >= 0) {
            for (int k = first; k < i; k++) sum -= lu[i][k] * b[k];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    // Only this pass divides by the diagonal, because the lower factor has an implied diagonal of
    // ones.
    for (int i = n - 1; i >= 0; i--) {
        double sum = b[i];
        for (int k = i + 1; k < n; k++) sum -= lu[i][k] * b[k];
        b[i] = sum / lu[i][i];
    }
}

}  // namespace zandel
