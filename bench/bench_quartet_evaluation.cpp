// Cost of evaluating one quartet (its three topology likelihoods), the dominant cost of quartet
// puzzling and likelihood mapping, on the laurasiatherian alignment (47 sequences, 3179 sites)
// under HKY with uniform rates or 8 Gamma categories, approximate and exact; and the likelihood
// mapping of all its quartets (run alone with --benchmark_filter=map_lklhd; it takes minutes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "quartets/evaluation.h"
#include "quartets/likelihood_mapping.h"
#include "quartets/numbering.h"
#include "run/cmdline.h"
#include "run/mapping_run.h"
#include "run/settings.h"
#include "util/random.h"

namespace zandel {
namespace {

int loadedcats = 0;  // rate categories of the engine now started, 0 before the first start

// Reads and codes the alignment once; (re)starts the engine with ML distances under HKY
// (ts/tv 2) with the given number of Gamma categories (alpha 0.5), 1 meaning uniform rates.
void prepare(int cats) {
    if (loadedcats == cats) return;
    if (loadedcats == 0) {
        FILE* fp = std::fopen(ZANDEL_FIXTURES "/alignments/laurasiatherian.phy", "r");
        if (fp == nullptr) {
            std::fprintf(stderr, "alignment missing\n");
            std::exit(1);
        }
        readsequencefile(fp, Maxspc, Maxseqc, Identif, Namestr, Seqchars);
        std::fclose(fp);
        data_optn = 0, nuc_optn = 1, SH_optn = 0, codon_optn = 0;
        translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
        estimatebasefreqs();
    } else {
        mlfinish();
    }
    HKY_optn = 1, TN_optn = 0, GTR_optn = 0, TSparam = 2.0, YRparam = 1.0;
    rhetmode = cats > 1 ? 1 : 0;
    numcats = cats;
    Geta = 1.0 / (1.0 + 0.5);
    fracinv = 0.0;
    mlstart();
    computedistan();
    loadedcats = cats;
}

// Arguments: approximate (1) or exact (0); rate categories.
void BM_compute_quartlklhds(benchmark::State& state) {
    const int approx = static_cast<int>(state.range(0));
    prepare(static_cast<int>(state.range(1)));
    const uli nquartets = numquarts(Maxspc);
    uli q = 0;
    double sum = 0.0;
    for (auto _ : state) {
        int a, b, c, d;
        num2quart(q, a, b, c, d);
        double d1, d2, d3;
        compute_quartlklhds(a, b, c, d, d1, d2, d3, approx);
        sum += d1 + d2 + d3;
        q = (q + 7919) % nquartets;  // spread over the data set, not one corner of it
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    state.counters["sites"] = Maxsite;
    state.counters["patterns"] = Numptrn;
}
BENCHMARK(BM_compute_quartlklhds)
    ->ArgNames({"approx", "cats"})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Unit(benchmark::kMicrosecond);

// The same over a fixed number of quartets, so that instruction counts (valgrind --tool=callgrind)
// of two builds compare directly: run alone with --benchmark_filter=fixedcount.
BENCHMARK(BM_compute_quartlklhds)
    ->Name("BM_compute_quartlklhds_fixedcount")
    ->ArgNames({"approx", "cats"})
    ->Args({1, 8})
    ->Args({0, 8})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// Likelihood mapping of all 178 365 quartets under HKY with 8 Gamma categories, the diagram
// written to /dev/null: the analysis stage of a whole run, without input and estimation.
void BM_map_lklhd_allquartets(benchmark::State& state) {
    prepare(8);
    initrandom(1);
    numclust = 1;
    lmqts = 0;
    std::snprintf(outlmname, FILENAMELENGTH, "%s", "/dev/null");
    for (auto _ : state) map_lklhd();
    state.counters["quartets"] = static_cast<double>(Numquartets);
    state.counters["centre"] = reg7;
}
BENCHMARK(BM_map_lklhd_allquartets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zandel
