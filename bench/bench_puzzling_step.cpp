// One puzzling step on a random table of quartet codes: the time per quartet look-up of a whole
// step (C(n,4) look-ups for n taxa) and of the look-ups alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "data/alignment.h"
#include "puzzling/puzzling_step.h"
#include "util/random.h"
#include "quartets/numbering.h"

namespace {

// A table of n taxa with random codes: fully resolved ones only, or with partlyresolved in
// 100 of them two or three topologies (resolved at random in the steps).
void randomtable(int n, int partlyresolved) {
    std::fprintf(stderr, "table of %d taxa\n", n);
    zandel::Maxspc = n;
    zandel::Maxbrnch = 2 * n - 3;
    zandel::initrandom(1);
    zandel::quartetinfo = zandel::callocquartets(n);
    const unsigned char resolved[3] = {1, 2, 4}, unresolved[4] = {3, 5, 6, 7};
    const zandel::uli count = zandel::numquarts(n);
    unsigned long long x = 88172645463325252ULL;  // xorshift: quick and independent of the stream
    for (zandel::uli q = 0; q < count; q++) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const unsigned char code =
            static_cast<int>(x % 100) < partlyresolved ? unresolved[(x >> 8) % 4] : resolved[(x >> 8) % 3];
        unsigned char& byte = zandel::quartetinfo[q / 2];
        byte = (q & 1) ? static_cast<unsigned char>(byte | (code << 4)) : static_cast<unsigned char>(byte | code);
    }
}

// A table of n taxa with the quartet codes of a random tree (leaf distances counted in branches,
// the four-point condition decides), and noise percent of the quartets given a random code
// instead, as real data give tables of much structure and some conflict.
void treetable(int n, int noise) {
    std::fprintf(stderr, "tree table of %d taxa\n", n);
    zandel::Maxspc = n;
    zandel::Maxbrnch = 2 * n - 3;
    zandel::initrandom(1);
    // Random rooted tree: groups joined pairwise at random; parent of every node.
    std::vector<int> parent(2 * n - 1, -1), groups(n);
    for (int i = 0; i < n; i++) groups[i] = i;
    unsigned long long x = 88172645463325252ULL;
    auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
    for (int node = n; groups.size() > 1; node++) {
        const std::size_t i = next() % groups.size();
        std::swap(groups[i], groups.back());
        const int left = groups.back();
        groups.pop_back();
        const std::size_t j = next() % groups.size();
        parent[left] = parent[groups[j]] = node;
        groups[j] = node;
    }
    auto distance = [&parent](int a, int b) {
        std::vector<int> up;
        for (int v = a; v >= 0; v = parent[v]) up.push_back(v);
        int steps = 0;
        for (int v = b; v >= 0; v = parent[v], steps++) {
            for (std::size_t k = 0; k < up.size(); k++)
                if (up[k] == v) return steps + static_cast<int>(k);
        }
        return steps;
    };
    std::vector<int> d(static_cast<std::size_t>(n) * n);
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) d[a * n + b] = distance(a, b);
    zandel::quartetinfo = zandel::callocquartets(n);
    const unsigned char others[4] = {3, 5, 6, 7};
    for (int dd = 3; dd < n; dd++)
        for (int c = 2; c < dd; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    const int s1 = d[a * n + b] + d[c * n + dd], s2 = d[a * n + c] + d[b * n + dd],
                              s3 = d[a * n + dd] + d[b * n + c];
                    unsigned char code = s1 < s2 && s1 < s3 ? 1 : (s2 < s3 ? 2 : 4);
                    if (static_cast<int>(next() % 100) < noise) code = others[next() % 4];
                    zandel::writequartet(a, b, c, dd, code);
                }
}

// Puzzling steps with random insertion orders on the table in quartetinfo, and the time per
// quartet look-up.
void runsteps(benchmark::State& state, int n) {
    std::vector<int> permut(n);
    for (auto _ : state) {
        zandel::chooser(n, n, permut.data());
        zandel::pstree tree;
        zandel::onepstep_recur(tree, n, permut.data());
        benchmark::DoNotOptimize(tree.edge.data());
    }
    state.counters["per_lookup"] = benchmark::Counter(static_cast<double>(zandel::numquarts(n)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    zandel::freequartets();
}

// One step on a random table, without and with 10 percent partly resolved or unresolved quartets.
void BM_onepstep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    randomtable(n, static_cast<int>(state.range(1)));
    runsteps(state, n);
}
BENCHMARK(BM_onepstep)->ArgsProduct({{50, 100, 200}, {0, 10}})->Unit(benchmark::kMillisecond);
// Past the default limit of 257 sequences (-qplimit): a table of 165 MB, far beyond the caches.
BENCHMARK(BM_onepstep)->Args({300, 0})->Args({300, 10})->Iterations(2)->Unit(benchmark::kMillisecond);

// One step on the table of a tree, without and with 5 percent partly resolved or unresolved
// quartets.
void BM_onepstep_treetable(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    treetable(n, static_cast<int>(state.range(1)));
    runsteps(state, n);
}
BENCHMARK(BM_onepstep_treetable)->ArgsProduct({{50, 100, 200}, {0, 5}})->Unit(benchmark::kMillisecond);

// The look-ups of the last insertion alone: C(n-1,3) quartets with the inserted taxon.
void BM_lastinsertionlookups(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    randomtable(n, 0);
    std::vector<int> permut(n);
    zandel::chooser(n, n, permut.data());
    zandel::pstepwork work = zandel::newpstepwork(n);
    for (auto _ : state) {
        zandel::countquartetneighbours(permut.data(), n - 1, permut[n - 1], work);
        benchmark::DoNotOptimize(work.neighbormatr.data());
    }
    const double lookups = static_cast<double>(n - 1) * (n - 2) * (n - 3) / 6.0;
    state.counters["per_lookup"] = benchmark::Counter(
        lookups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    zandel::freequartets();
}
BENCHMARK(BM_lastinsertionlookups)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
