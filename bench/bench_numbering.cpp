// Access to the packed quartet table, as made by the quartet evaluation and the puzzling steps.
#include <benchmark/benchmark.h>

#include "quartets/numbering.h"

namespace {

constexpr int taxa = 60;  // 487635 quartets

// Writes the code of every quartet in quartet-number order.
void BM_writequartet(benchmark::State& state) {
    zandel::quartetinfo = zandel::callocquartets(taxa);
    for (auto _ : state) {
        for (int d = 3; d < taxa; d++)
            for (int c = 2; c < d; c++)
                for (int b = 1; b < c; b++)
                    for (int a = 0; a < b; a++)
                        zandel::writequartet(a, b, c, d, static_cast<unsigned char>((a + b + c + d) & 7));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * zandel::numquarts(taxa));
    zandel::freequartets();
}
BENCHMARK(BM_writequartet);

// Reads every quartet with the largest taxon varying fastest, so consecutive reads jump through the
// table as they do in the puzzling steps.
void BM_readquartet(benchmark::State& state) {
    zandel::quartetinfo = zandel::callocquartets(taxa);
    for (auto _ : state) {
        unsigned sum = 0;
        for (int a = 0; a < taxa; a++)
            for (int b = a + 1; b < taxa; b++)
                for (int c = b + 1; c < taxa; c++)
                    for (int d = c + 1; d < taxa; d++) sum += zandel::readquartet(a, b, c, d);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * zandel::numquarts(taxa));
    zandel::freequartets();
}
BENCHMARK(BM_readquartet);

// Inverse numbering over a spread of quartet numbers of 257 taxa.
void BM_num2quart(benchmark::State& state) {
    const zandel::uli count = zandel::numquarts(257);
    zandel::uli q = 0;
    for (auto _ : state) {
        int a, b, c, d;
        zandel::num2quart(q, a, b, c, d);
        benchmark::DoNotOptimize(a + b + c + d);
        q = (q + 2654435761u) % count;
    }
}
BENCHMARK(BM_num2quart);

}  // namespace
