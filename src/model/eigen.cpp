#include "model/eigen.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "data/coding.h"
#include "data/patterns.h"
#include "model/options.h"
#include "model/ratematrix.h"
#include "util/errors.h"
#include "util/lu.h"

namespace zandel {
namespace {

using EigenMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Whether every frequency of Freqtpm is positive: Q is then decomposed as a symmetric matrix.
bool positivefrequencies() {
    for (int i = 0; i < tpmradix; i++)
        if (!(Freqtpm[i] > 0.0)) return false;
    return true;
}

// Eigenvalues and right eigenvectors (as columns) of q = R diag(Freqtpm). With every frequency
// positive, q is similar to the symmetric s = diag(pi)^(1/2) q diag(pi)^(-1/2), whose entries
// sqrt(pi_i pi_j) R_ij need only R symmetric; a symmetric solver gives real, orthonormal vectors
// u of s, and those of q are diag(pi)^(-1/2) u. A frequency of zero or below (no such state in
// the data, or a user's choice) leaves q without that similarity: the general real solver then
// decomposes q itself, keeping the real parts, which the eigenvalue check below judges.
void decompose(const EigenMatrix& q, dvector& eval, dmatrix& evec) {
    const int n = static_cast<int>(q.rows());
    if (positivefrequencies()) {
        Eigen::VectorXd root(n);
        for (int i = 0; i < n; i++) root[i] = std::sqrt(Freqtpm[i]);
        EigenMatrix s(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++) s(i, j) = s(j, i) = q(i, j) * root[i] / root[j];
        const Eigen::SelfAdjointEigenSolver<EigenMatrix> solver(s);
        if (solver.info() != Eigen::Success) halterror("B");
        for (int k = 0; k < n; k++) {
            eval[k] = solver.eigenvalues()[k];
            for (int i = 0; i < n; i++) evec[i][k] = solver.eigenvectors()(i, k) / root[i];
        }
        return;
    }
    const Eigen::EigenSolver<EigenMatrix> solver(q);
    if (solver.info() != Eigen::Success) halterror("B");
    for (int k = 0; k < n; k++) {
        eval[k] = solver.eigenvalues()[k].real();
        for (int i = 0; i < n; i++) evec[i][k] = solver.eigenvectors()(i, k).real();
    }
}

}  // namespace

void alloceigensystem() {
    ensuresize(Eval, tpmradix);
    ensuresize(Evec, tpmradix, tpmradix);
    ensuresize(Ievc, tpmradix, tpmradix);
    ensuresize(iexp, tpmradix, tpmradix);
}

void allocltprobr() {
    ltprobr = new_dcube(numcats, tpmradix, tpmradix);
    ensuresize(iexp, tpmradix, tpmradix);
}

void onepamratematrix(dmatrix& a) {
    const int n = tpmradix;
    double total = 0.0;
    dvector rowsum = new_dvector(n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            if (j != i) {
                a[i][j] *= Freqtpm[j];
                rowsum[i] += a[i][j];
            }
        total += rowsum[i] * Freqtpm[i];
    }
    // A model without any substitution (all rates 0) has Q = 0 rather than a division by zero.
    const double scale = total != 0.0 ? 0.01 / total : 0.0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            if (j != i) a[i][j] *= scale;
        a[i][i] = -scale * rowsum[i];
    }
}

void printratematrix(FILE* fp, const dmatrix& a, int do_multpi) {
    const int n = tpmradix;
    double offdiagonal = 0.0;
    for (int i = 0; i < n; i++) {
        std::fprintf(fp, "%-10s ", int2code(i));
        double rowsum = 0.0;
        for (int j = 0; j < n; j++) {
            const double value = do_multpi ? a[i][j] * Freqtpm[i] : a[i][j];
            std::fprintf(fp, "%10.5f", value);
            if (j != i) rowsum += value;
        }
        std::fprintf(fp, " row=%10.5f\n", rowsum);
        offdiagonal += rowsum;
    }
    std::fprintf(fp, "off-diagonal sum = %10.5f\n", offdiagonal);
}

void eigensystem(dvector& eval, dmatrix& evec) {
    const int n = tpmradix;
    ensuresize(eval, n);
    ensuresize(evec, n, n);
    dmatrix a = new_dmatrix(n, n);
    dvector modelfreqs = new_dvector(n);

    rtfdata(a, modelfreqs.data());  // the model's own frequencies are not used: Q takes Freqtpm
    if (printrmatr_optn) {
        std::printf("Current rate matrix R :\n");
        printratematrix(stdout, a, 0);
        printratematrix(stdout, a, 1);
        std::printf("\n");
    }
    onepamratematrix(a);
    if (printrmatr_optn) {
        std::printf("Current transition matrix Q (1 PAM normalized):\n");
        printratematrix(stdout, a, 0);
        printratematrix(stdout, a, 1);
    }
    EigenMatrix q(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) q(i, j) = a[i][j];
    decompose(q, eval, evec);

    bool satisfied = true;
    for (int k = 0; k < n && satisfied; k++)
        for (int j = 0; j < n; j++) {
            double residual = 0.0;
            for (int l = 0; l < n; l++) residual += q(j, l) * evec[l][k];
            residual -= eval[k] * evec[j][k];
            if (!(std::fabs(residual) <= 1e-5)) {  // NaN fails too
                satisfied = false;
                break;
            }
        }
    if (!satisfied) std::fprintf(messagestream(), "\nWARNING: Eigensystem doesn't satisfy eigenvalue equation!\n");
}

void luinverse(const dmatrix& inmat, dmatrix& imtrx, int size) {
    const int n = size;
    ensuresize(imtrx, n, n);
    dmatrix lu = new_dmatrix(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) lu[i][j] = inmat[i][j];
    dvector scale = new_dvector(n);
    ivector pivot = new_ivector(n);
    dvector column = new_dvector(n);

    ludecompose(lu, n, scale.data(), pivot.data(), "C");

    // One substitution per column of the identity.
    for (int col = 0; col < n; col++) {
        for (int i = 0; i < n; i++) column[i] = 0.0;
        column[col] = 1.0;
        lusubstitute(lu, n, pivot.data(), column.data());
        for (int i = 0; i < n; i++) imtrx[i][col] = column[i];
    }
}

void checkevector(const dmatrix& evec, const dmatrix& ivec, int nn) {
    bool perfect = true;
    for (int i = 0; i < nn && perfect; i++)
        for (int j = 0; j < nn; j++) {
            double sum = 0.0;
            for (int k = 0; k < nn; k++) sum += evec[i][k] * ivec[k][j];
            const double expected = i == j ? 1.0 : 0.0;
            if (std::fabs(sum - expected) > 1e-5) {
                perfect = false;
                break;
            }
        }
    if (!perfect) std::fprintf(messagestream(), "\nWARNING: Inversion of eigenvector matrix not perfect!\n");
}

void tranprobmat() {
    alloceigensystem();
    eigensystem(Eval, Evec);
    // With the symmetric solver Evec = diag(pi)^(-1/2) U for an orthogonal U, so its inverse is
    // U^T diag(pi)^(1/2) = Evec^T diag(pi), exact to rounding; otherwise an LU inverse.
    const int n = tpmradix;
    if (positivefrequencies()) {
        for (int k = 0; k < n; k++)
            for (int i = 0; i < n; i++) Ievc[k][i] = Evec[i][k] * Freqtpm[i];
    } else {
        luinverse(Evec, Ievc, n);
    }
    checkevector(Evec, Ievc, n);
}

namespace {

// exp(x) - 1 for an eigenvalue times a length (x <= 0 but for rounding). The plain exponential
// costs a fraction of expm1, and from x = -0.01 on its difference with 1 is good to 1e-14
// relative (an absolute error of an ulp of 1 against a value above 0.00995). The eigenvalue of
// the stationary state is 0 but for rounding: for so small an x the series x + x^2/2 is exact to
// rounding (the next term is x^2/6 < 2e-21 of the value). Only in between, on short branches,
// does the cancellation need expm1.
inline double expminus1(double x) {
    if (x < -0.01) return std::exp(x) - 1.0;
    if (std::fabs(x) < 1e-10) return x + 0.5 * x * x;
    return std::expm1(x);
}

// P = |I + Evec diag(exp(t Eval) - 1) Ievc|, with iexp = diag(exp(t Eval) - 1) Ievc as the work
// matrix: the same as Evec diag(exp(t Eval)) Ievc, but a short branch's small probabilities come
// from small terms instead of the cancellation of large ones, so they keep their relative accuracy.
// The state count is a template parameter for the usual models, so the compiler unrolls and
// vectorises the loops; two rows of P share each row of iexp as it is loaded.
template <int N>
void tprobkernel(double t, double* __restrict P, const double* __restrict evec,
                 const double* __restrict ievc, const double* __restrict eval, double* __restrict ie) {
    for (int k = 0; k < N; k++) {
        const double e = expminus1(t * eval[k]);
        for (int j = 0; j < N; j++) ie[k * N + j] = ievc[k * N + j] * e;
    }
    int i = 0;
    for (; i + 1 < N; i += 2) {
        double row0[N] = {}, row1[N] = {};
        for (int k = 0; k < N; k++) {
            const double v0 = evec[i * N + k], v1 = evec[(i + 1) * N + k];
            const double* term = ie + k * N;
            for (int j = 0; j < N; j++) {
                row0[j] += v0 * term[j];
                row1[j] += v1 * term[j];
            }
        }
        row0[i] += 1.0;
        row1[i + 1] += 1.0;
        for (int j = 0; j < N; j++) {
            P[i * N + j] = std::fabs(row0[j]);
            P[(i + 1) * N + j] = std::fabs(row1[j]);
        }
    }
    if (i < N) {  // odd state count: the last row alone
        double row[N] = {};
        for (int k = 0; k < N; k++) {
            const double v = evec[i * N + k];
            for (int j = 0; j < N; j++) row[j] += v * ie[k * N + j];
        }
        row[i] += 1.0;
        for (int j = 0; j < N; j++) P[i * N + j] = std::fabs(row[j]);
    }
}

// The same for any other state count.
void tprobgeneral(int n, double t, double* __restrict P, const double* __restrict evec,
                  const double* __restrict ievc, const double* __restrict eval, double* __restrict ie) {
    for (int k = 0; k < n; k++) {
        const double e = expminus1(t * eval[k]);
        for (int j = 0; j < n; j++) ie[k * n + j] = ievc[k * n + j] * e;
    }
    for (int i = 0; i < n; i++) {
        double* __restrict row = P + i * n;
        for (int j = 0; j < n; j++) row[j] = 0.0;
        for (int k = 0; k < n; k++) {
            const double v = evec[i * n + k];
            const double* term = ie + k * n;
            for (int j = 0; j < n; j++) row[j] += v * term[j];
        }
        row[i] += 1.0;
        for (int j = 0; j < n; j++) row[j] = std::fabs(row[j]);
    }
}

}  // namespace

void tprobmtrx(double t, double* P) {
    const int n = tpmradix;
    // A new thread starts with an empty iexp; size it once here rather than fail.
    if (static_cast<int>(iexp.rows()) != n) ensuresize(iexp, n, n);
    double* ie = iexp.data();
    const double* ev = Evec.data();
    const double* iv = Ievc.data();
    const double* lambda = Eval.data();
    switch (n) {
        case 4: tprobkernel<4>(t, P, ev, iv, lambda, ie); break;
        case 20: tprobkernel<20>(t, P, ev, iv, lambda, ie); break;
        case 16: tprobkernel<16>(t, P, ev, iv, lambda, ie); break;
        case 2: tprobkernel<2>(t, P, ev, iv, lambda, ie); break;
        default: tprobgeneral(n, t, P, ev, iv, lambda, ie); break;
    }
}

}  // namespace zandel
