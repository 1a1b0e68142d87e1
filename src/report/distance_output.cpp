#include "report/distance_output.h"

#include <cmath>

#include "data/alignment.h"
#include "data/sequence_names.h"
#include "likelihood/distances.h"
#include "usertrees/newick_names.h"

namespace zandel {

namespace {

constexpr int valuesperline = 7;  // values on each line of a square-matrix row

}  // namespace

void putdistance(FILE* fp) {
    std::fprintf(fp, "  %d\n", Maxspc);
    for (int i = 0; i < Maxspc; i++) {
        fputid10(fp, i);
        for (int j = 0; j < Maxspc; j++) {
            std::fprintf(fp, "  %.5f", Distanmat[i][j] / 100.0);
            // Continuation lines line up under the values of the first line; a row that ends
            // exactly at a full line gets no empty continuation line.
            if ((j + 1) % valuesperline == 0 && j + 1 != Maxspc) std::fprintf(fp, "\n          ");
        }
        std::fprintf(fp, "\n");
    }
}

void putdistancenexus(FILE* nfp) {
    std::fprintf(nfp, "BEGIN Distances;\n");
    std::fprintf(nfp, "  DIMENSIONS NTAX=%d;\n", Maxspc);
    std::fprintf(nfp, "  FORMAT TRIANGLE=BOTH DIAGONAL LABELS;\n");
    std::fprintf(nfp, "  MATRIX\n");
    for (int i = 0; i < Maxspc; i++) {
        std::fprintf(nfp, "\t%s\t", quotedname(sequencename(i)).c_str());
        for (int j = 0; j < Maxspc; j++) std::fprintf(nfp, "  %.5f", Distanmat[i][j] / 100.0);
        std::fprintf(nfp, "\n");
    }
    std::fprintf(nfp, "  ;\n");
    std::fprintf(nfp, "  END; [Distances]\n");
}

double averagedist(int maxspc, const dmatrix& distanmat, double& meandist, double& mindist,
                   double& maxdist, double& stddevdist, double& vardist) {
    meandist = mindist = maxdist = stddevdist = vardist = 0.0;
    const long pairs = static_cast<long>(maxspc) * (maxspc - 1) / 2;
    // The program never runs with fewer than 3 sequences; without any pair all statistics stay 0
    // rather than dividing by zero.
    if (pairs < 1) return 0.0;

    double sum = 0.0;
    double least = distanmat[0][1];
    double most = distanmat[0][1];
    for (int i = 0; i < maxspc; i++) {
        for (int j = i + 1; j < maxspc; j++) {
            const double d = distanmat[i][j];
            sum += d;
            if (d > most) most = d;
            if (d < least) least = d;
        }
    }
    const double mean = sum / static_cast<double>(pairs);
    meandist = mean / 100.0;
    mindist = least / 100.0;
    maxdist = most / 100.0;

    // Sample variance; a single pair has no spread (and no divisor), so it stays 0.
    if (pairs > 1) {
        double squares = 0.0;
        for (int i = 0; i < maxspc; i++) {
            for (int j = i + 1; j < maxspc; j++) {
                const double dev = meandist - distanmat[i][j] / 100.0;
                squares += dev * dev;
            }
        }
        vardist = squares / static_cast<double>(pairs - 1);
        stddevdist = std::sqrt(vardist);
    }
    return mean;
}

}  // namespace zandel
