// Quartet and tree likelihoods of a real alignment: 47 mammal mitochondrial sequences (3179 sites)
// under HKY with 8 Gamma rate categories. Quartet likelihoods are the main workload of quartet
// puzzling and likelihood mapping (three per quartet); optlkl is the evaluation of a full tree.
#include <benchmark/benchmark.h>

#include "data/patterns.h"
#include "laurasiatherian_setup.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "likelihood/quartet_likelihood.h"
#include "likelihood/tree.h"
#include "run/settings.h"
#include "usertrees/newick.h"
#include "util/parallel.h"

namespace {

using namespace zandel;

// The benchmark data set with the distances refined to maximum likelihood.
bool startlaurasiatherian() {
    if (!bench::startlaurasiatherian()) return false;
    computedistan();
    return true;
}

// Walks through quartets of different sequences, one per call.
struct QuartetCycle {
    int a = 0, b = 1, c = 2, d = 3;
    void next() {
        a = (a + 1) % Maxspc;
        b = (a + 1 + (b * 7) % (Maxspc - 1)) % Maxspc;
        c = (b + 1 + (c * 11) % (Maxspc - 2)) % Maxspc;
        d = (c + 1 + (d * 13) % (Maxspc - 3)) % Maxspc;
        if (b == a || c == a || c == b || d == a || d == b || d == c) {
            b = (a + 1) % Maxspc;
            c = (a + 2) % Maxspc;
            d = (a + 3) % Maxspc;
        }
    }
};

template <double (*quartetfunction)(int, int, int, int)>
void quartetbenchmark(benchmark::State& state) {
    if (!startlaurasiatherian()) {
        state.SkipWithError("alignment not found");
        return;
    }
    QuartetCycle q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quartetfunction(q.a, q.b, q.c, q.d));
        q.next();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["patterns"] = Numptrn;
    mlfinish();
}

// Likelihood at the least-squares lengths: one pruning pass.
void BM_quartet_alklhd(benchmark::State& state) { quartetbenchmark<quartet_alklhd>(state); }
BENCHMARK(BM_quartet_alklhd)->Unit(benchmark::kMicrosecond);

// Likelihood with all five lengths optimised.
void BM_quartet_lklhd(benchmark::State& state) { quartetbenchmark<quartet_lklhd>(state); }
BENCHMARK(BM_quartet_lklhd)->Unit(benchmark::kMicrosecond);

// The ML branch lengths of the 47-sequence tree, from least-squares starting lengths, as a user
// tree is evaluated, on as many threads as the argument (the blocks of patterns spread over them).
void BM_optlkl_laurasiatherian(benchmark::State& state) {
    const int threadsbefore = Numthreads;
    Numthreads = static_cast<int>(state.range(0));
    if (!startlaurasiatherian()) {
        Numthreads = threadsbefore;
        state.SkipWithError("alignment not found");
        return;
    }
    const std::string path = std::string(ZANDEL_FIXTURES) + "/trees/laurasiatherian.tre";
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) {
        state.SkipWithError("tree not found");
        Numthreads = threadsbefore;
        mlfinish();
        return;
    }
    readusertree(fp, 0);
    std::fclose(fp);
    int passes = 0;
    for (auto _ : state) {
        changedistan(Distanmat, Distanvec, Numspc);
        lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
        benchmark::DoNotOptimize(optlkl(*Ctree));
        passes = Numit - 1;
    }
    state.counters["passes"] = passes;
    Numthreads = threadsbefore;
    mlfinish();
}
BENCHMARK(BM_optlkl_laurasiatherian)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

}  // namespace
