// The pairwise ML distances of a real alignment: all 1081 pairs of 47 mammal mitochondrial
// sequences (3179 sites) under HKY with 8 Gamma rate categories, as computed at set-up and again
// at every trial value of a model parameter during estimation.
#include <benchmark/benchmark.h>

#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "model/eigen.h"
#include "laurasiatherian_setup.h"
#include "run/settings.h"

namespace {

using namespace zandel;

using bench::startlaurasiatherian;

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
