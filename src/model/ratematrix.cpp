/*
 * Builds the relative rate matrix for amino-acid, two-state, nucleotide and doublet data, and
 * derives or picks the settings behind it. rtfdata clears the matrix, lets one builder fill it and
 * then mirrors the upper triangle, so whatever a builder leaves below the diagonal is overwritten.
 * Parameters and model flags are shared globals: makeF84model and guessmodel write TSparam and
 * YRparam, which the builders and computeexpectations read. Freqtpm has to be filled beforehand,
 * and symdoublets changes it, so expectations computed earlier no longer match afterwards.
 */
#include "model/ratematrix.h"

#include <cstdio>

#include "data/alignment.h"
#include "data/options.h"
#include "data/patterns.h"
#include "model/aminoacid_tables.h"
#include "model/options.h"

namespace zandel {
namespace {

constexpr int A = 0, C = 1, G = 2, T = 3;  // nucleotide codes

// HKY, TN and F84: purine transitions k = 4 ts / (yr + 1), pyrimidine transitions yr * k, so
// TSparam is a quarter of the two transition rates together and YRparam is their ratio.
double purinetransitionrate() { return 4.0 * TSparam / (YRparam + 1.0); }

// The first flag that is set wins, and WAG is what remains when the other six are 0; wag_optn
// itself is not read here.
void aminoacidmatrix(dmatrix& q, double* f) {
    if (Dayhf_optn) dyhfdata(q, f);
    else if (Jtt_optn) jttdata(q, f);
    else if (blosum62_optn) blosum62data(q, f);
    else if (mtrev_optn) mtrevdata(q, f);
    else if (cprev_optn) cprev45data(q, f);
    else if (vtmv_optn) vtmvdata(q, f);
    else wagdata(q, f);
}

void nucleotidematrix(dmatrix& q, double* f) {
    if (GTR_optn) {
        q[A][C] = GTR_ACrate;
        q[A][G] = GTR_AGrate;
        q[A][T] = GTR_ATrate;
        q[C][G] = GTR_CGrate;
        q[C][T] = GTR_CTrate;
        q[G][T] = GTR_GTrate;
    } else {
        const double k = purinetransitionrate();
        q[A][G] = k;
        q[C][T] = YRparam * k;
        q[A][C] = q[A][T] = q[C][G] = q[G][T] = 1.0;
        // Copying back keeps the GTR variables in step with the matrix: TSparam 2 and YRparam 1
        // give k = 8 / 2 = 4, so the AG and CT rates become 4 and the others 1. Earlier GTR
        // settings are overwritten.
        GTR_ACrate = q[A][C];
        GTR_AGrate = q[A][G];
        GTR_ATrate = q[A][T];
        GTR_CGrate = q[C][G];
        GTR_CTrate = q[C][T];
        GTR_GTrate = q[G][T];
    }
    for (int i = 0; i < 4; i++) f[i] = 0.25;
}

bool istransition(int a, int b) { return (a == A && b == G) || (a == G && b == A) || (a == C && b == T) || (a == T && b == C); }

// Doublets differing at exactly one position: the two nucleotides there, else false.
bool singlechange(int i, int j, int& a, int& b) {
    // A doublet code is 4 * first + second. Codes 6 (CG) and 14 (TG) share the second position and
    // differ in the first, so a = C and b = T, a transition.
    const int i1 = i / 4, i2 = i % 4, j1 = j / 4, j2 = j % 4;
    if (i1 != j1 && i2 == j2) { a = i1; b = j1; return true; }
    if (i1 == j1 && i2 != j2) { a = i2; b = j2; return true; }
    return false;
}

void doubletmatrix(dmatrix& q, double* f) {
    for (int i = 0; i < 16; i++) {
        for (int j = i + 1; j < 16; j++) {
            int a, b;
            // Doublets change one position at a time, so AA and CC (0 and 5) get rate 0. YRparam
            // plays no part in the doublet rates.
            if (!singlechange(i, j, a, b)) q[i][j] = 0.0;
            else if (istransition(a, b)) q[i][j] = 2.0 * TSparam;
            else q[i][j] = 1.0;
        }
        f[i] = 1.0 / 16.0;
    }
}

void f84failure(const char* reason) {
    std::printf("\n\n\nF84 model not possible ");
    std::printf("%s", reason);
    tstvf84 = 0.0;
}

double squareddistance(const double* f) {
    double d = 0.0;
    for (int i = 0; i < 20; i++) d += (Freqtpm[i] - f[i]) * (Freqtpm[i] - f[i]);
    return d;
}

}  // namespace

void rtfdata(dmatrix& q, double* f) {
    const int n = tpmradix;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) q[i][j] = 0.0;

    if (data_optn == 1) aminoacidmatrix(q, f);
    else if (data_optn == 2) {
        q[0][1] = 1.0;
        f[0] = f[1] = 0.5;
    } else if (nuc_optn) nucleotidematrix(q, f);
    else if (SH_optn) doubletmatrix(q, f);

    for (int i = 0; i < n; i++) {
        q[i][i] = 0.0;
        for (int j = i + 1; j < n; j++) q[j][i] = q[i][j];
    }
}

// All checks come before the two parameters are assigned, so a failure cannot leave only one of
// them changed. With four frequencies of 0.25 and a ratio of 2, d is 0.0625 and k = 0.25 * (0.5 -
// 0.125) / 0.0625 = 1.5, which gives ts = 0.5 + 0.375 * 4 = 2 and yr = 1.
void makeF84model() {
    // Without four nucleotide frequencies there is nothing to convert.
    if (Freqtpm.size() < 4) {
        f84failure("(bad combination of base frequencies)\n");
        return;
    }
    const double pa = Freqtpm[A], pc = Freqtpm[C], pg = Freqtpm[G], pt = Freqtpm[T];
    const double pr = pa + pg, py = pc + pt, ratio = tstvf84;

    const double d = pc * pt * pr + pa * pg * py;
    if (d == 0.0) {
        f84failure("(bad combination of base frequencies)\n");
        return;
    }
    const double k = pr * py * (pr * py * ratio - (pa * pg + pc * pt)) / d;
    if (pr == 0.0 || py == 0.0 || pr + k == 0.0) {
        f84failure("(bad combination of base frequencies)\n");
        return;
    }
    const double ts = 0.5 + 0.25 * k * (1.0 / pr + 1.0 / py);
    const double yr = ((py + k) / py) * pr / (pr + k);
    if (ts < 0.2 || ts > 30.0) {
        f84failure("(bad Ts/Tv parameter)\n");
        return;
    }
    if (yr < 0.1 || yr > 6.0) {
        f84failure("(bad Y/R transition parameter)\n");
        return;
    }
    TSparam = ts;
    YRparam = yr;
    // The parameters now follow from the requested ratio; estimating them from the data would
    // override it.
    optim_optn = 0;
}

void symdoublets() {
    if (data_optn != 0 || !SH_optn || !sym_optn) return;
    if (Freqtpm.size() < 16) return;  // frequencies of single nucleotides: nothing to pair
    // In codes of 4 * first + second, 1 (AC) pairs with 4 (CA) and 11 (GT) with 14 (TG). AA, CC,
    // GG and TT equal their own reverse and need no entry.
    static constexpr int reversepairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (const auto& p : reversepairs) {
        const double mean = (Freqtpm[p[0]] + Freqtpm[p[1]]) / 2.0;
        Freqtpm[p[0]] = Freqtpm[p[1]] = mean;
    }
    if (Basecomp.cols() < 16) return;
    for (int s = 0; s < Maxspc && s < static_cast<int>(Basecomp.rows()); s++)
        for (const auto& p : reversepairs) {
            // Counts stay whole numbers: the division drops a half, so 3 and 4 both become 3.
            const int mean = (Basecomp[s][p[0]] + Basecomp[s][p[1]]) / 2;
            Basecomp[s][p[0]] = Basecomp[s][p[1]] = mean;
        }
}

void computeexpectations() {
    if (data_optn != 0) return;
    if (nuc_optn) {
        if (Freqtpm.size() < 4) return;
        const double pa = Freqtpm[A], pc = Freqtpm[C], pg = Freqtpm[G], pt = Freqtpm[T];
        const double k = purinetransitionrate();
        // Transversions have rate 1, so their four products add up to (pa + pg) * (pc + pt). Equal
        // frequencies and k = 4 give (0.25 + 0.25) / 0.25 = 2.
        tstvratio = (k * pa * pg + k * YRparam * pc * pt) / ((pa + pg) * (pc + pt));
        yrtsratio = (k * YRparam * pc * pt) / (k * pa * pg);
    } else if (SH_optn) {
        if (Freqtpm.size() < 16) return;
        double ctsum = 0.0, agsum = 0.0, tvsum = 0.0;  // C<->T, A<->G and transversion pairs
        for (int i = 0; i < 16; i++)
            for (int j = i + 1; j < 16; j++) {
                int a, b;
                if (!singlechange(i, j, a, b)) continue;
                const double pp = Freqtpm[i] * Freqtpm[j];
                if ((a == C && b == T) || (a == T && b == C)) ctsum += pp;
                else if (istransition(a, b)) agsum += pp;
                else tvsum += pp;
            }
        yrtsratio = ctsum / agsum;
        // Equal frequencies leave 16 transition and 32 transversion pairs, so TSparam 2 gives 4 *
        // 16 / 32 = 2, as for single nucleotides.
        tstvratio = 2.0 * TSparam * (ctsum + agsum) / tvsum;
    }
}

int closestaamodel(const double distance[5]) {
    const double dayhoff = distance[0], jtt = distance[1], mtrev = distance[2], vt = distance[3],
                 wag = distance[4];
    // Each model is compared only with the later ones, because the earlier ones are already ruled
    // out. With 0.02 for Dayhoff and JTT and 0.05 for the rest, the strict first test fails and
    // the second returns 1.
    if (dayhoff < jtt && dayhoff < mtrev && dayhoff < vt && dayhoff < wag) return 0;
    if (jtt < mtrev && jtt < vt && jtt < wag) return 1;
    if (mtrev < vt && mtrev < wag) return 2;
    if (vt < wag) return 3;
    return 4;
}

void selectaminoacidmodel(aminoacidmodel m) {
    Dayhf_optn = m == aminoacidmodel::dayhoff;
    Jtt_optn = m == aminoacidmodel::jtt;
    mtrev_optn = m == aminoacidmodel::mtrev24;
    cprev_optn = m == aminoacidmodel::cprev45;
    blosum62_optn = m == aminoacidmodel::blosum62;
    vtmv_optn = m == aminoacidmodel::vt;
    wag_optn = m == aminoacidmodel::wag;
}

// The defaults are set before the data type is looked at, so the early returns leave a complete
// model choice behind.
void guessmodel() {
    TSparam = 2.0;
    YRparam = 1.0;
    HKY_optn = 1;
    TN_optn = 0;
    GTR_optn = 0;
    optim_optn = 1;
    print_GTR_optn = 1;
    selectaminoacidmodel(aminoacidmodel::jtt);

    if (data_optn == 0) {
        std::printf("(consists very likely of nucleotides)\n");
        return;
    }
    if (data_optn == 2) {
        std::printf("(consists very likely of binary state data)\n");
        return;
    }
    // Amino acids. Frequencies of another length cannot be compared; keep the default JTT.
    if (Freqtpm.size() != 20) {
        std::printf("(consists very likely of amino acids encoded on nuclear DNA)\n");
        return;
    }
    // The matrix r is only scratch space for the table functions; the comparison uses f alone.
    // cpREV45 and BLOSUM62 are not candidates, so the guess never picks them.
    dmatrix r = new_dmatrix(20, 20);
    double f[20];
    double distance[5];
    dyhfdata(r, f);
    distance[0] = squareddistance(f);
    jttdata(r, f);
    distance[1] = squareddistance(f);
    mtrevdata(r, f);
    distance[2] = squareddistance(f);
    vtmvdata(r, f);
    distance[3] = squareddistance(f);
    wagdata(r, f);
    distance[4] = squareddistance(f);

    // The candidates in the order of the distances.
    constexpr aminoacidmodel candidates[5] = {aminoacidmodel::dayhoff, aminoacidmodel::jtt, aminoacidmodel::mtrev24,
                                              aminoacidmodel::vt, aminoacidmodel::wag};
    const int chosen = closestaamodel(distance);
    selectaminoacidmodel(candidates[chosen]);
    if (candidates[chosen] == aminoacidmodel::mtrev24) std::printf("(consists very likely of amino acids encoded on mtDNA)\n");
    else std::printf("(consists very likely of amino acids encoded on nuclear DNA)\n");
}

}  // namespace zandel
