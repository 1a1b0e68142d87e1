#include "data/patterns.h"

#include <algorithm>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "util/errors.h"

namespace zandel {

void estimatebasefreqs() {
    const int n = gettpmradix();
    Freqtpm = new_dvector(n);
    Basecomp = new_imatrix(Maxspc, n);
    // Counters of every code, the ambiguous one last; 64 bits since Maxspc x Maxsite may exceed int.
    Vector<long long> gene(n + 1, "gene in estimatebasefreqs");

    for (int i = 0; i < Maxspc; i++) {
        const char* row = Seqchar[i];
        int* comp = Basecomp[i];
        for (int j = 0; j < Maxsite; j++) {
            int code = static_cast<unsigned char>(row[j]);
            if (code >= n) {  // codes beyond the table cannot occur; they count as unknown
                gene[n]++;
                continue;
            }
            gene[code]++;
            comp[code]++;
        }
    }

    const long long total = static_cast<long long>(Maxspc) * Maxsite;
    if (gene[n] == total) {
        for (int i = 0; i < n; i++) Freqtpm[i] = 1.0 / n;
    } else {
        const double known = static_cast<double>(total - gene[n]);
        for (int i = 0; i < n; i++) Freqtpm[i] = static_cast<double>(gene[i]) / known;
    }
    Frequ_optn = 1;
}

void convfreq(dvector& freqemp) {
    const int n = static_cast<int>(freqemp.size());
    if (n == 0) return;
    int maxi = 0;
    double maxfreq = freqemp[0];
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        if (freqemp[i] > maxfreq) {  // the value before raising; the first maximum wins
            maxfreq = freqemp[i];
            maxi = i;
        }
        if (freqemp[i] < 0.0001) freqemp[i] = 0.0001;
        sum += freqemp[i];
    }
    freqemp[maxi] += 1.0 - sum;

    // Separate exactly equal values. One pass over the pairs is not always enough: with four
    // equal values it leaves two new equal pairs (0.25001, 0.24999, 0.25001, 0.24999), so the
    // pass repeats until all values differ. Where one pass suffices the result is that pass's.
    // The bound only guards against a pathological cycle; real vectors need a few passes.
    for (int pass = 0; pass < 1000; pass++) {
        bool separated = false;
        for (int j = 0; j < n - 1; j++)
            for (int k = j + 1; k < n; k++)
                if (freqemp[j] == freqemp[k]) {
                    freqemp[j] += 0.00001;
                    freqemp[k] -= 0.00001;
                    separated = true;
                }
        if (!separated) break;
    }
}

void vx_radixsort(const cmatrix& seqchar, ivector& ali, int maxspc, int maxsite, int& numptrn) {
    ensuresize(ali, static_cast<std::size_t>(maxsite), "step 1 in new_ivector");
    for (int j = 0; j < maxsite; j++) ali[j] = j;
    if (maxsite == 0) {  // nothing to sort (e.g. doublets of a one-site alignment)
        numptrn = 0;
        return;
    }

    const int nbuckets = tpmradix + 1;
    // A code outside 0 ... tpmradix means Seqchar and tpmradix disagree: an internal error.
    for (int i = 0; i < maxspc; i++)
        for (int j = 0; j < maxsite; j++)
            if (static_cast<unsigned char>(seqchar[i][j]) >= nbuckets) halterror("A");

    ivector scratch = new_ivector(maxsite);
    ivector count = new_ivector(nbuckets);
    for (int i = maxspc - 1; i >= 0; i--) {
        const char* row = seqchar[i];
        for (int b = 0; b < nbuckets; b++) count[b] = 0;
        for (int j = 0; j < maxsite; j++) count[static_cast<unsigned char>(row[ali[j]])]++;
        for (int b = 1; b < nbuckets; b++) count[b] += count[b - 1];
        // From the last column to the first, each just below its bucket's running sum: stable.
        for (int j = maxsite - 1; j >= 0; j--) scratch[--count[static_cast<unsigned char>(row[ali[j]])]] = ali[j];
        for (int j = 0; j < maxsite; j++) ali[j] = scratch[j];
    }

    numptrn = 1;
    for (int j = 1; j < maxsite; j++) {
        for (int i = 0; i < maxspc; i++) {
            if (seqchar[i][ali[j - 1]] != seqchar[i][ali[j]]) {
                numptrn++;
                break;
            }
        }
    }
}

void condenceseq(const cmatrix& seqchar, const ivector& ali, cmatrix& seqconint, ivector& weight,
                 ivector& alias, int maxspc, int maxsite, int numptrn) {
    if (maxsite == 0) {
        if (numptrn != 0) halterror("A");
        return;
    }
    int j = 0;  // current pattern
    int site = ali[0];
    for (int i = 0; i < maxspc; i++) seqconint[i][0] = seqchar[i][site];
    weight[0] = 1;
    alias[site] = 0;
    for (int s = 1; s < maxsite; s++) {
        site = ali[s];
        bool same = true;
        for (int i = 0; i < maxspc; i++) {
            if (seqchar[i][site] != seqconint[i][j]) {
                same = false;
                break;
            }
        }
        if (same) {
            weight[j]++;
        } else {
            j++;
            if (j >= numptrn) halterror("A");  // more patterns than counted
            for (int i = 0; i < maxspc; i++) seqconint[i][j] = seqchar[i][site];
            weight[j] = 1;
        }
        alias[site] = j;
    }
    if (j + 1 != numptrn) halterror("A");
}

void countconstantsites(const cmatrix& seqpat, const ivector& weight, ivector& constpat, int maxspc,
                        int numptrn, int& numconst, int& numconstpat) {
    numconst = 0;
    numconstpat = 0;
    for (int k = 0; k < numptrn; k++) {
        const char code = seqpat[0][k];
        bool constant = (static_cast<unsigned char>(code) != tpmradix);
        for (int i = 1; constant && i < maxspc; i++)
            if (seqpat[i][k] != code) constant = false;
        constpat[k] = constant ? 1 : 0;
        if (constant) {
            numconstpat++;
            numconst += weight[k];
        }
    }
}

void evaluateseqs() {
    convfreq(Freqtpm);

    ivector ali = new_ivector(Maxsite);
    vx_radixsort(Seqchar, ali, Maxspc, Maxsite, Numptrn);

    Seqpat = new_cmatrix(Maxspc, Numptrn);
    constpat = new_ivector(Numptrn);
    Weight = new_ivector(Numptrn);
    // Alias belongs to the model start-up; it is sized here if that has not happened for this Maxsite.
    ensuresize(Alias, static_cast<std::size_t>(Maxsite), "step 1 in new_ivector");
    condenceseq(Seqchar, ali, Seqpat, Weight, Alias, Maxspc, Maxsite, Numptrn);
    free_array(ali);

    countconstantsites(Seqpat, Weight, constpat, Maxspc, Numptrn, Numconst, Numconstpat);
    // An empty alignment has no patterns: its fractions are 0 rather than a division by zero.
    fracconstpat = Numptrn > 0 ? static_cast<double>(Numconstpat) / Numptrn : 0.0;
    fracconst = Maxsite > 0 ? static_cast<double>(Numconst) / Maxsite : 0.0;
}

void findidenticals(FILE* ofp, const dmatrix& distanmat) {
    bool anyzero = false;
    for (int i = 0; i < Maxspc && !anyzero; i++)
        for (int j = i + 1; j < Maxspc; j++)
            if (distanmat[i][j] == 0.0) {
                anyzero = true;
                break;
            }
    if (!anyzero) {
        std::fputs(" All sequences are unique.\n", ofp);
        return;
    }

    std::vector<char> listed(Maxspc, 0);
    for (int i = 0; i < Maxspc; i++) {
        if (listed[i]) continue;
        bool group = false;
        for (int k = i + 1; k < Maxspc; k++) {
            if (distanmat[i][k] != 0.0) continue;
            if (!group) {
                fputid(ofp, i);
                listed[i] = 1;
                group = true;
            }
            std::fputs(", ", ofp);
            fputid(ofp, k);
            listed[k] = 1;
        }
        if (group) std::fputs(".\n", ofp);
    }
    std::fputs("\nNote: Identical sequences are identified by zero distance.\n", ofp);
    std::fputs("Hence, two 'identical' sequences might differ by gaps or\n", ofp);
    std::fputs("ambiguous characters.\n", ofp);
}

}  // namespace zandel
