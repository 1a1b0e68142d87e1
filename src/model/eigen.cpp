#include "model/eigen.h"

#include <algorithm>
#include <cmath>

#include "data/coding.h"
#include "data/patterns.h"
#include "model/options.h"
#include "model/ratematrix.h"
#include "util/errors.h"
#include "util/lu.h"

namespace zandel {
namespace {

// Fortran sign transfer: |a| with the sign of b.
double dsign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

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
    dmatrix qcopy = new_dmatrix(n, n);
    dvector modelfreqs = new_dvector(n);
    dvector evali = new_dvector(n);
    ivector ordr = new_ivector(n);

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
    qcopy = a;

    elmhes(a, ordr, n);
    eltran(a, evec, ordr, n);
    hqr2(n, 1, n, a, evec, eval.data(), evali.data());

    bool satisfied = true;
    for (int k = 0; k < n && satisfied; k++)
        for (int j = 0; j < n; j++) {
            double residual = 0.0;
            for (int l = 0; l < n; l++) residual += qcopy[j][l] * evec[l][k];
            residual -= eval[k] * evec[j][k];
            if (std::fabs(residual) > 1e-5) {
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
    luinverse(Evec, Ievc, tpmradix);
    checkevector(Evec, Ievc, tpmradix);
}

namespace {

// P = |Evec diag(exp(t Eval)) Ievc|, with iexp = diag(exp(t Eval)) Ievc as the work matrix.
// The state count is a template parameter for the usual models, so the compiler unrolls and
// vectorises the loops; two rows of P share each row of iexp as it is loaded.
template <int N>
void tprobkernel(double t, double* __restrict P, const double* __restrict evec,
                 const double* __restrict ievc, const double* __restrict eval, double* __restrict ie) {
    for (int k = 0; k < N; k++) {
        const double e = std::exp(t * eval[k]);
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
        for (int j = 0; j < N; j++) P[i * N + j] = std::fabs(row[j]);
    }
}

// The same for any other state count.
void tprobgeneral(int n, double t, double* __restrict P, const double* __restrict evec,
                  const double* __restrict ievc, const double* __restrict eval, double* __restrict ie) {
    for (int k = 0; k < n; k++) {
        const double e = std::exp(t * eval[k]);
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

// ---------------------------------------------------------------------------------------------
// EISPACK routines, written with 1-based indices as published so that they can be compared
// line by line; A(i, j) is a[i - 1][j - 1].

void elmhes(dmatrix& a, ivector& ordr, int n) {
    auto A = [&](int i, int j) -> double& { return a[i - 1][j - 1]; };
    const int low = 1, igh = n;
    const int la = igh - 1;
    const int kp1 = low + 1;
    for (int m = kp1; m <= la; m++) {
        const int mm1 = m - 1;
        double x = 0.0;
        int i = m;
        for (int j = m; j <= igh; j++)
            if (std::fabs(A(j, mm1)) > std::fabs(x)) {
                x = A(j, mm1);
                i = j;
            }
        ordr[m - 1] = i;
        if (i != m) {
            for (int j = mm1; j <= n; j++) std::swap(A(i, j), A(m, j));
            for (int j = 1; j <= igh; j++) std::swap(A(j, i), A(j, m));
        }
        if (x == 0.0) continue;
        for (int ii = m + 1; ii <= igh; ii++) {
            double y = A(ii, mm1);
            if (y == 0.0) continue;
            y /= x;
            A(ii, mm1) = y;
            for (int j = m; j <= n; j++) A(ii, j) -= y * A(m, j);
            for (int j = 1; j <= igh; j++) A(j, m) += y * A(j, ii);
        }
    }
}

void eltran(const dmatrix& a, dmatrix& zz, const ivector& ordr, int n) {
    auto A = [&](int i, int j) -> double { return a[i - 1][j - 1]; };
    auto Z = [&](int i, int j) -> double& { return zz[i - 1][j - 1]; };
    const int low = 1, igh = n;
    for (int j = 1; j <= n; j++) {
        for (int i = 1; i <= n; i++) Z(i, j) = 0.0;
        Z(j, j) = 1.0;
    }
    const int kl = igh - low - 1;
    for (int mm = 1; mm <= kl; mm++) {
        const int mp = igh - mm;
        for (int i = mp + 1; i <= igh; i++) Z(i, mp) = A(i, mp - 1);
        const int i = ordr[mp - 1];
        if (i == mp) continue;
        for (int j = mp; j <= igh; j++) {
            Z(mp, j) = Z(i, j);
            Z(i, j) = 0.0;
        }
        Z(i, mp) = 1.0;
    }
}

void mcdiv(double ar, double ai, double br, double bi, double& cr, double& ci) {
    double s = std::fabs(br) + std::fabs(bi);
    const double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
    s = brs * brs + bis * bis;
    cr = (ars * brs + ais * bis) / s;
    ci = (ais * brs - ars * bis) / s;
}

void hqr2(int n, int low, int hgh, dmatrix& h, dmatrix& zz, double* wr, double* wi) {
    auto H = [&](int i, int j) -> double& { return h[i - 1][j - 1]; };
    auto Z = [&](int i, int j) -> double& { return zz[i - 1][j - 1]; };
    auto WR = [&](int i) -> double& { return wr[i - 1]; };
    auto WI = [&](int i) -> double& { return wi[i - 1]; };
    const int igh = hgh;

    double norm = 0.0;
    int k = 1;
    // Roots isolated outside [low, igh], and the matrix norm.
    for (int i = 1; i <= n; i++) {
        for (int j = k; j <= n; j++) norm += std::fabs(H(i, j));
        k = i;
        if (i >= low && i <= igh) continue;
        WR(i) = H(i, i);
        WI(i) = 0.0;
    }

    int en = igh;
    double t = 0.0;
    int itn = 30 * n;  // iteration budget for the whole matrix
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;

    // Search for the next eigenvalues.
    while (en >= low) {
        int its = 0;
        const int na = en - 1;
        const int enm2 = na - 1;
        for (;;) {
            // Look for a single small sub-diagonal element.
            int l = en;
            for (; l > low; l--) {
                s = std::fabs(H(l - 1, l - 1)) + std::fabs(H(l, l));
                if (s == 0.0) s = norm;
                const double tst1 = s;
                const double tst2 = tst1 + std::fabs(H(l, l - 1));
                if (tst2 == tst1) break;
            }
            // Form the shift.
            x = H(en, en);
            if (l == en) {  // one root found
                H(en, en) = x + t;
                WR(en) = H(en, en);
                WI(en) = 0.0;
                en = na;
                break;
            }
            y = H(na, na);
            w = H(en, na) * H(na, en);
            if (l == na) {  // two roots found
                p = (y - x) / 2.0;
                q = p * p + w;
                z = std::sqrt(std::fabs(q));
                H(en, en) = x + t;
                x = H(en, en);
                H(na, na) = y + t;
                if (q >= 0.0) {  // real pair
                    z = p + dsign(z, p);
                    WR(na) = x + z;
                    WR(en) = WR(na);
                    if (z != 0.0) WR(en) = x - w / z;
                    WI(na) = 0.0;
                    WI(en) = 0.0;
                    x = H(en, na);
                    s = std::fabs(x) + std::fabs(z);
                    p = x / s;
                    q = z / s;
                    r = std::sqrt(p * p + q * q);
                    p /= r;
                    q /= r;
                    for (int j = na; j <= n; j++) {  // row modification
                        z = H(na, j);
                        H(na, j) = q * z + p * H(en, j);
                        H(en, j) = q * H(en, j) - p * z;
                    }
                    for (int i = 1; i <= en; i++) {  // column modification
                        z = H(i, na);
                        H(i, na) = q * z + p * H(i, en);
                        H(i, en) = q * H(i, en) - p * z;
                    }
                    for (int i = low; i <= igh; i++) {  // accumulate transformations
                        z = Z(i, na);
                        Z(i, na) = q * z + p * Z(i, en);
                        Z(i, en) = q * Z(i, en) - p * z;
                    }
                } else {  // complex pair
                    WR(na) = x + p;
                    WR(en) = x + p;
                    WI(na) = z;
                    WI(en) = -z;
                }
                en = enm2;
                break;
            }
            if (itn == 0) halterror("B");
            if (its == 10 || its == 20) {  // exceptional shift
                t += x;
                for (int i = low; i <= en; i++) H(i, i) -= x;
                s = std::fabs(H(en, na)) + std::fabs(H(na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }
            its++;
            itn--;
            // Look for two consecutive small sub-diagonal elements.
            int m = enm2;
            for (; m >= l; m--) {
                z = H(m, m);
                r = x - z;
                s = y - z;
                p = (r * s - w) / H(m + 1, m) + H(m, m + 1);
                q = H(m + 1, m + 1) - z - r - s;
                r = H(m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                const double tst1 = std::fabs(p) * (std::fabs(H(m - 1, m - 1)) + std::fabs(z) + std::fabs(H(m + 1, m + 1)));
                const double tst2 = tst1 + std::fabs(H(m, m - 1)) * (std::fabs(q) + std::fabs(r));
                if (tst2 == tst1) break;
            }
            const int mp2 = m + 2;
            for (int i = mp2; i <= en; i++) {
                H(i, i - 2) = 0.0;
                if (i != mp2) H(i, i - 3) = 0.0;
            }
            // Double QR step on rows l..en and columns m..en.
            for (int kk = m; kk <= na; kk++) {
                const bool notlast = kk != na;
                if (kk != m) {
                    p = H(kk, kk - 1);
                    q = H(kk + 1, kk - 1);
                    r = notlast ? H(kk + 2, kk - 1) : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x == 0.0) continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                s = dsign(std::sqrt(p * p + q * q + r * r), p);
                if (kk != m) H(kk, kk - 1) = -s * x;
                else if (l != m) H(kk, kk - 1) = -H(kk, kk - 1);
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                const int jmax = std::min(en, kk + 3);
                if (!notlast) {
                    for (int j = kk; j <= n; j++) {
                        p = H(kk, j) + q * H(kk + 1, j);
                        H(kk, j) -= p * x;
                        H(kk + 1, j) -= p * y;
                    }
                    for (int i = 1; i <= jmax; i++) {
                        p = x * H(i, kk) + y * H(i, kk + 1);
                        H(i, kk) -= p;
                        H(i, kk + 1) -= p * q;
                    }
                    for (int i = low; i <= igh; i++) {
                        p = x * Z(i, kk) + y * Z(i, kk + 1);
                        Z(i, kk) -= p;
                        Z(i, kk + 1) -= p * q;
                    }
                } else {
                    for (int j = kk; j <= n; j++) {
                        p = H(kk, j) + q * H(kk + 1, j) + r * H(kk + 2, j);
                        H(kk, j) -= p * x;
                        H(kk + 1, j) -= p * y;
                        H(kk + 2, j) -= p * z;
                    }
                    for (int i = 1; i <= jmax; i++) {
                        p = x * H(i, kk) + y * H(i, kk + 1) + z * H(i, kk + 2);
                        H(i, kk) -= p;
                        H(i, kk + 1) -= p * q;
                        H(i, kk + 2) -= p * r;
                    }
                    for (int i = low; i <= igh; i++) {
                        p = x * Z(i, kk) + y * Z(i, kk + 1) + z * Z(i, kk + 2);
                        Z(i, kk) -= p;
                        Z(i, kk + 1) -= p * q;
                        Z(i, kk + 2) -= p * r;
                    }
                }
            }
        }
    }

    // All roots found: back-substitute for the vectors of the upper triangular form.
    if (norm == 0.0) return;
    for (en = n; en >= 1; en--) {
        p = WR(en);
        q = WI(en);
        const int na = en - 1;
        if (q == 0.0) {  // real vector
            int m = en;
            H(en, en) = 1.0;
            for (int i = na; i >= 1; i--) {
                w = H(i, i) - p;
                r = 0.0;
                for (int j = m; j <= en; j++) r += H(i, j) * H(j, en);
                if (WI(i) < 0.0) {
                    z = w;
                    s = r;
                    continue;
                }
                m = i;
                if (WI(i) == 0.0) {
                    t = w;
                    if (t == 0.0) {
                        const double tst1 = norm;
                        t = tst1;
                        double tst2;
                        do {
                            t *= 0.01;
                            tst2 = norm + t;
                        } while (tst2 > tst1);
                    }
                    H(i, en) = -r / t;
                } else {  // solve the real 2 x 2 equations
                    x = H(i, i + 1);
                    y = H(i + 1, i);
                    q = (WR(i) - p) * (WR(i) - p) + WI(i) * WI(i);
                    t = (x * s - z * r) / q;
                    H(i, en) = t;
                    if (std::fabs(x) > std::fabs(z)) H(i + 1, en) = (-r - w * t) / x;
                    else H(i + 1, en) = (-s - y * t) / z;
                }
                // Overflow control.
                t = std::fabs(H(i, en));
                if (t == 0.0) continue;
                const double tst1 = t;
                const double tst2 = tst1 + 1.0 / tst1;
                if (tst2 > tst1) continue;
                for (int j = i; j <= en; j++) H(j, en) /= t;
            }
        } else if (q < 0.0) {  // complex vector, real part in column na, imaginary part in en
            int m = na;
            // The last component is chosen imaginary so that the eigenvector matrix is triangular.
            if (std::fabs(H(en, na)) > std::fabs(H(na, en))) {
                H(na, na) = q / H(en, na);
                H(na, en) = -(H(en, en) - p) / H(en, na);
            } else {
                mcdiv(0.0, -H(na, en), H(na, na) - p, q, H(na, na), H(na, en));
            }
            H(en, na) = 0.0;
            H(en, en) = 1.0;
            for (int i = na - 1; i >= 1; i--) {
                w = H(i, i) - p;
                double ra = 0.0, sa = 0.0;
                for (int j = m; j <= en; j++) {
                    ra += H(i, j) * H(j, na);
                    sa += H(i, j) * H(j, en);
                }
                if (WI(i) < 0.0) {
                    z = w;
                    r = ra;
                    s = sa;
                    continue;
                }
                m = i;
                if (WI(i) == 0.0) {
                    mcdiv(-ra, -sa, w, q, H(i, na), H(i, en));
                } else {  // solve the complex 2 x 2 equations
                    x = H(i, i + 1);
                    y = H(i + 1, i);
                    double vr = (WR(i) - p) * (WR(i) - p) + WI(i) * WI(i) - q * q;
                    const double vi = (WR(i) - p) * 2.0 * q;
                    if (vr == 0.0 && vi == 0.0) {
                        const double tst1 = norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
                        vr = tst1;
                        double tst2;
                        do {
                            vr *= 0.01;
                            tst2 = tst1 + vr;
                        } while (tst2 > tst1);
                    }
                    mcdiv(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, H(i, na), H(i, en));
                    if (std::fabs(x) > std::fabs(z) + std::fabs(q)) {
                        H(i + 1, na) = (-ra - w * H(i, na) + q * H(i, en)) / x;
                        H(i + 1, en) = (-sa - w * H(i, en) - q * H(i, na)) / x;
                    } else {
                        mcdiv(-r - y * H(i, na), -s - y * H(i, en), z, q, H(i + 1, na), H(i + 1, en));
                    }
                }
                // Overflow control.
                t = std::max(std::fabs(H(i, na)), std::fabs(H(i, en)));
                if (t == 0.0) continue;
                const double tst1 = t;
                const double tst2 = tst1 + 1.0 / tst1;
                if (tst2 > tst1) continue;
                for (int j = i; j <= en; j++) {
                    H(j, na) /= t;
                    H(j, en) /= t;
                }
            }
        }
    }

    // Vectors of isolated roots.
    for (int i = 1; i <= n; i++) {
        if (i >= low && i <= igh) continue;
        for (int j = i; j <= n; j++) Z(i, j) = H(i, j);
    }
    // Multiply by the transformation matrix to obtain the vectors of the original matrix.
    for (int j = n; j >= low; j--) {
        const int m = std::min(j, igh);
        for (int i = low; i <= igh; i++) {
            z = 0.0;
            for (int kk = low; kk <= m; kk++) z += Z(i, kk) * H(kk, j);
            Z(i, j) = z;
        }
    }
}

}  // namespace zandel
