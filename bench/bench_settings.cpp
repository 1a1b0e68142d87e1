// The exact quartet count used by every quartet analysis.
#include <benchmark/benchmark.h>

#include "run/settings.h"

static void BM_countquartets(benchmark::State& state) {
    unsigned long long n = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zandel::countquartets(1, 0, 0, 0, 0, n));
        n = n % 1000 + 1;
    }
}
BENCHMARK(BM_countquartets);
