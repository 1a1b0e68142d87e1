// Transition probabilities P(t) from the eigen system: the inner step of every likelihood and
// distance evaluation, for nucleotides (4 states) and amino acids (20 states).
#include <benchmark/benchmark.h>

#include <vector>

#include "data/patterns.h"
#include "model/eigen.h"
#include "run/settings.h"

namespace {

void setupmodel(int states) {
    using namespace zandel;
    tpmradix = states;
    Freqtpm = new_dvector(states);
    double sum = 0.0;
    for (int i = 0; i < states; i++) sum += Freqtpm[i] = 1.0 + 0.1 * ((i * 7) % 11);
    for (int i = 0; i < states; i++) Freqtpm[i] /= sum;
    if (states == 4) {
        data_optn = 0;
        nuc_optn = 1;
        HKY_optn = 0;
        TN_optn = 1;
        TSparam = 3.0;
        YRparam = 1.7;
    } else {
        data_optn = 1;
        wag_optn = 1;
    }
    tranprobmat();
}

void BM_tprobmtrx(benchmark::State& state) {
    const int states = static_cast<int>(state.range(0));
    setupmodel(states);
    std::vector<double> p(states * states);
    double t = 0.5;
    for (auto _ : state) {
        zandel::tprobmtrx(t, p.data());
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
        t = t < 300.0 ? t * 1.1 : 0.5;  // a spread of branch lengths as in a minimisation
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_tprobmtrx)->Arg(4)->Arg(20);

}  // namespace
