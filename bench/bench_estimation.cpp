// The costs inside the parameter estimation on the laurasiatherian data (47 sequences, 3179
// sites, HKY with 8 Gamma categories): every trial value of a parameter recomputes all pairwise
// ML distances and then the likelihood of the tree, exactly (all branch lengths optimised) or
// approximately (least-squares lengths only). One tree objective evaluation is what the
// estimation repeats; a whole exact estimation is timed as a process by estimation_vs_iqtree.sh.
#include <benchmark/benchmark.h>

#include <string>

#include "laurasiatherian_setup.h"
#include "likelihood/distances.h"
#include "likelihood/parameters.h"
#include "usertrees/newick.h"

namespace zandel {
namespace {

bool loadtree() {
    const std::string path = std::string(ZANDEL_FIXTURES) + "/trees/laurasiatherian.tre";
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) return false;
    readusertree(fp, 0);
    std::fclose(fp);
    return true;
}

bool prepared() {
    static const bool ok = bench::startlaurasiatherian() && loadtree();
    return ok;
}

void BM_ComputeDistances(benchmark::State& state) {
    if (!prepared()) return state.SkipWithError("laurasiatherian data not found");
    for (auto _ : state) computedistan();
}
BENCHMARK(BM_ComputeDistances)->Unit(benchmark::kMillisecond);

// One trial value of the Gamma parameter: distances, then the likelihood at least-squares lengths
// (approximate), with the lengths optimised from least squares (exact, the first trial on a
// tree) or from the lengths of the best trial so far (exact, every later trial; here the trials
// alternate between two close values of alpha).
void BM_TreeObjective(benchmark::State& state) {
    if (!prepared()) return state.SkipWithError("laurasiatherian data not found");
    const int mode = static_cast<int>(state.range(0));
    approxp_optn = mode == 0 ? 1 : 0;
    int trial = 0;
    for (auto _ : state) {
        if (mode == 1) startestimationtree();
        const double alpha = 0.8 + 0.01 * (trial++ % 2);
        benchmark::DoNotOptimize(optge(1.0 / (1.0 + alpha)));
    }
    state.SetLabel(mode == 0 ? "approximate" : mode == 1 ? "exact from least squares" : "exact from the best lengths so far");
}
BENCHMARK(BM_TreeObjective)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zandel
