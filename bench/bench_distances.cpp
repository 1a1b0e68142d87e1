// The pairwise ML distances of a real alignment: all 1081 pairs of 47 mammal mitochondrial
// sequences (3179 sites) under HKY with 8 Gamma rate categories, as computed at set-up and again
// at every trial value of a model parameter during estimation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "model/eigen.h"
#include "run/settings.h"

namespace {

using namespace zandel;

// Reads and codes the alignment, sets the model and starts the engine (quick distances in
// Distanmat). Returns false when the alignment cannot be opened.
bool startlaurasiatherian() {
    const std::string path = std::string(ZANDEL_FIXTURES) + "/alignments/laurasiatherian.phy";
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) return false;
    readsequencefile(fp, Maxspc, Maxseqc, Identif, Namestr, Seqchars);
    std::fclose(fp);
    data_optn = 0;
    nuc_optn = 1;
    SH_optn = 0;
    HKY_optn = 1;
    TN_optn = GTR_optn = 0;
    TSparam = 3.0;
    YRparam = 1.0;
    rhetmode = 1;
    numcats = 8;
    Geta = 1.0 / (1.0 + 0.8);  // alpha 0.8
    fracinv = 0.0;
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    tpmradix = gettpmradix();
    estimatebasefreqs();
    mlstart();
    return true;
}

// All pairs from the quick distances, as at set-up.
void BM_computedistan_fromquick(benchmark::State& state) {
    if (!startlaurasiatherian()) {
        state.SkipWithError("alignment not found");
        return;
    }
    const dmatrix quick = Distanmat;
    for (auto _ : state) {
        Distanmat = quick;
        computedistan();
        benchmark::DoNotOptimize(Distanmat.data());
    }
    state.SetItemsProcessed(state.iterations() * Maxspc * (Maxspc - 1) / 2);
    mlfinish();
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

}  // namespace
