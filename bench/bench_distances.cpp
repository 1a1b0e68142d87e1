// The pairwise ML distances of a real alignment: all 1081 pairs of 47 mammal mitochondrial
// sequences (3179 sites) under HKY with 8 Gamma rate categories, as computed at set-up and again
// at every trial value of a model parameter during estimation; and all 79 800 pairs of 400
// simulated amino-acid sequences of 200 sites under JTT, the data of the whole-run comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "model/eigen.h"
#include "laurasiatherian_setup.h"
#include "run/settings.h"
#include "util/parallel.h"
#include "../tests/support/sequence_simulator.h"

namespace {

using namespace zandel;

using bench::startlaurasiatherian;

// All pairs of the data set up, each time from the quick distances of the set-up.
void timealldistances(benchmark::State& state) {
    const dmatrix quick = Distanmat;
    for (auto _ : state) {
        Distanmat = quick;
        computedistan();
        benchmark::DoNotOptimize(Distanmat.data());
    }
    state.SetItemsProcessed(state.iterations() * Maxspc * (Maxspc - 1) / 2);
    mlfinish();
}

// All pairs from the quick distances, as at set-up.
void BM_computedistan_fromquick(benchmark::State& state) {
    if (!startlaurasiatherian()) {
        state.SkipWithError("alignment not found");
        return;
    }
    timealldistances(state);
}
BENCHMARK(BM_computedistan_fromquick)->Unit(benchmark::kMillisecond);

// All pairs again after a change of the transition/transversion parameter, each started from its
// previous value, as during the estimation of the model parameters (includes the eigen rebuild).
void BM_computedistan_afterchange(benchmark::State& state) {
    if (!startlaurasiatherian()) {
        state.SkipWithError("alignment not found");
        return;
    }
    computedistan();
    bool up = false;
    for (auto _ : state) {
        TSparam = up ? 3.05 : 3.0;
        up = !up;
        tranprobmat();
        computedistan();
        benchmark::DoNotOptimize(Distanmat.data());
    }
    state.SetItemsProcessed(state.iterations() * Maxspc * (Maxspc - 1) / 2);
    mlfinish();
}
BENCHMARK(BM_computedistan_afterchange)->Unit(benchmark::kMillisecond);

// The alignment of bench/versus_iqtree.sh (write_simulated_alignment 400 200 1 aa), read and
// coded under JTT with the frequencies of the data and one rate, the engine started.
bool startaminoacids400() {
    const std::string text =
        simulate::simulate(400, 200, "ARNDCQEGHILKMFPSTWYV", 0.05, 0.05, 1).phylip();
    FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (fp == nullptr) return false;
    readsequencefile(fp, Maxspc, Maxseqc, Identif, Namestr, Seqchars);
    std::fclose(fp);
    data_optn = 1;
    SH_optn = 0;
    Dayhf_optn = mtrev_optn = cprev_optn = blosum62_optn = vtmv_optn = wag_optn = 0;
    Jtt_optn = 1;
    rhetmode = 0;
    numcats = 1;
    fracinv = 0.0;
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    tpmradix = gettpmradix();
    estimatebasefreqs();
    mlstart();
    return true;
}

// All pairs of the 400 sequences from the quick distances, as at set-up, on the given number of
// threads.
void BM_computedistan_aminoacids400(benchmark::State& state) {
    const int threads = Numthreads;
    Numthreads = static_cast<int>(state.range(0));
    if (!startaminoacids400()) {
        state.SkipWithError("alignment not made");
        return;
    }
    timealldistances(state);
    Numthreads = threads;
}
BENCHMARK(BM_computedistan_aminoacids400)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
