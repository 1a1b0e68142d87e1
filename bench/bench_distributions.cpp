// The category rates are recomputed at every trial value of the Gamma parameter during its
// estimation; the chi-square test runs once per sequence.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/distributions.h"
#include "model/rates.h"
#include "run/settings.h"

static void BM_updaterates(benchmark::State& state) {
    zandel::numcats = static_cast<int>(state.range(0));
    zandel::fracinv = 0.1;
    double eta = 0.05;
    for (auto _ : state) {
        zandel::Geta = eta;
        zandel::updaterates();
        benchmark::DoNotOptimize(zandel::Rates.data());
        eta = eta < 0.95 ? eta + 0.01 : 0.05;
    }
}
BENCHMARK(BM_updaterates)->Arg(4)->Arg(8)->Arg(16);

static void BM_chi2test(benchmark::State& state) {
    const int numcat = static_cast<int>(state.range(0));
    std::vector<double> ef(numcat, 1.0 / numcat);
    std::vector<int> of(numcat);
    for (int j = 0; j < numcat; j++) of[j] = 100 + 7 * (j % 5);
    int fail = 0;
    for (auto _ : state) benchmark::DoNotOptimize(zandel::chi2test(ef.data(), of.data(), numcat, fail));
}
BENCHMARK(BM_chi2test)->Arg(4)->Arg(20);
