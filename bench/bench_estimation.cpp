// The costs inside the parameter estimation on the laurasiatherian data (47 sequences, 3179
// sites, HKY with 8 Gamma categories). An approximate trial value of a parameter recomputes all
// pairwise ML distances and the likelihood of the tree at least-squares lengths; the exact
// estimation evaluates its trial values with the branch lengths fixed and optimises all lengths
// between such rounds. The whole exact estimation of ts and alpha on the tree is timed here too;
// with invariable sites and 4 categories, as a process beside IQ-TREE, by estimation_vs_iqtree.sh.
#include <benchmark/benchmark.h>

#include <string>

#include "laurasiatherian_setup.h"
#include "likelihood/distances.h"
#include "likelihood/parameters.h"
#include "likelihood/partials.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"
#include "usertrees/estimation_cycles.h"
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
    Treetrials trials;
    for (auto _ : state) {
        if (mode == 1) trials.starttree();
        const double alpha = 0.8 + 0.01 * (trial++ % 2);
        benchmark::DoNotOptimize(trials.optge(1.0 / (1.0 + alpha)));
    }
    state.SetLabel(mode == 0 ? "approximate" : mode == 1 ? "exact from least squares" : "exact from the best lengths so far");
}
BENCHMARK(BM_TreeObjective)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One trial value of the exact estimation: the Gamma parameter changed, the likelihood of the
// tree at the branch lengths it has.
void BM_FixedLengthsTrial(benchmark::State& state) {
    if (!prepared()) return state.SkipWithError("laurasiatherian data not found");
    approxp_optn = 0;
    int trial = 0;
    for (auto _ : state) {
        Geta = 1.0 / (1.0 + 0.8 + 0.01 * (trial++ % 2));
        updaterates();
        benchmark::DoNotOptimize(treelkl(*Ctree, 0));
    }
}
BENCHMARK(BM_FixedLengthsTrial)->Unit(benchmark::kMillisecond);

// The whole exact estimation of ts and alpha on the tree, from ts 3 and alpha 0.8.
void BM_ExactEstimationOnTree(benchmark::State& state) {
    if (!prepared()) return state.SkipWithError("laurasiatherian data not found");
    approxp_optn = 0;
    optim_optn = 1;
    grate_optim = 1;
    fracinv_optim = 0;
    for (auto _ : state) {
        TSparam = 3.0;
        Geta = 1.0 / (1.0 + 0.8);
        tranprobmat();
        updaterates();
        computedistan();
        estimateparameterstree();  // prints its progress messages
    }
    state.SetLabel("ts " + std::to_string(TSparam) + ", alpha " + std::to_string((1.0 - Geta) / Geta));
}
BENCHMARK(BM_ExactEstimationOnTree)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zandel
