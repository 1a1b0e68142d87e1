// Fitting the molecular clock to the 47-sequence laurasiatherian tree (3179 sites, HKY with 8
// Gamma rate categories): the n - 1 = 46 heights optimised one move at a time with the
// one-dimensional minimiser, the root given; and the automatic root search, one quick clock
// likelihood per branch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "laurasiatherian_setup.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "usertrees/clock.h"
#include "usertrees/newick.h"

namespace {

using namespace zandel;

// The data set with ML distances and its tree as the tree under work; false when a file is missing.
bool startclocktree(benchmark::State& state) {
    if (!bench::startlaurasiatherian()) {
        state.SkipWithError("alignment not found");
        return false;
    }
    computedistan();
    const std::string path = std::string(ZANDEL_FIXTURES) + "/trees/laurasiatherian.tre";
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) {
        state.SkipWithError("tree not found");
        mlfinish();
        return false;
    }
    readusertree(fp, 0);
    std::fclose(fp);
    return true;
}

// The full clock fit with the root on the external branch of the first sequence.
void BM_clock_lklhd_laurasiatherian(benchmark::State& state) {
    if (!startclocktree(state)) return;
    ClockFit fit(*Ctree, Numspc, Numibrnch);
    for (auto _ : state) benchmark::DoNotOptimize(fit.clock_lklhd(0));
    state.counters["passes"] = fit.Numitc;
    state.counters["converged"] = fit.Convergc;
    state.counters["heights"] = fit.Numhts;
    state.counters["lnL"] = Ctree->lklhdc;
    clockmode = 0;
    mlfinish();
}
BENCHMARK(BM_clock_lklhd_laurasiatherian)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_findrootedge_laurasiatherian(benchmark::State& state) {
    if (!startclocktree(state)) return;
    ClockFit fit(*Ctree, Numspc, Numibrnch);
    for (auto _ : state) benchmark::DoNotOptimize(fit.findrootedge());
    state.counters["branches"] = Numspc + Numibrnch;
    clockmode = 0;
    mlfinish();
}
BENCHMARK(BM_findrootedge_laurasiatherian)->Unit(benchmark::kMillisecond);

}  // namespace
