// Helpers of the puzzling tests: taxa with names, trees given by their splits, and quartet tables
// that a tree determines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "util/random.h"
#include "quartets/numbering.h"
#include "usertrees/tree_helpers.h"
#include "util/arrays.h"

#include <gtest/gtest.h>

namespace zandel::psteptest {

// A split as the sorted taxa of the side without taxon `outside`.
using Side = std::set<int>;

// Taxa named t0, t1, ... (or the given names) as the program's identifiers.
inline void settaxa(const std::vector<std::string>& names) {
    treetest::setnames(names);
    Maxbrnch = 2 * Maxspc - 3;
}

inline std::vector<std::string> numberednames(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        std::string name = "t";
        name += std::to_string(i);
        names.push_back(name);
    }
    return names;
}

// A small deterministic generator of the tests' own (64-bit LCG, Knuth's constants).
struct TestRandom {
    std::uint64_t state;
    explicit TestRandom(std::uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    std::uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 0) * (1.0 / 9007199254740992.0); }
};

// The internal splits of a random binary tree of n taxa, each given by the side without taxon 0:
// the taxa are joined pairwise at random until three groups remain.
inline std::vector<Side> randomtreesplits(int n, std::uint64_t seed) {
    TestRandom rnd(seed);
    std::vector<Side> groups;
    for (int t = 0; t < n; t++) groups.push_back({t});
    std::vector<Side> splits;
    while (groups.size() > 3) {
        const int i = rnd.below(static_cast<int>(groups.size()));
        int j = rnd.below(static_cast<int>(groups.size()) - 1);
        if (j >= i) j++;
        Side joined = groups[i];
        joined.insert(groups[j].begin(), groups[j].end());
        groups.erase(groups.begin() + std::max(i, j));
        groups.erase(groups.begin() + std::min(i, j));
        groups.push_back(joined);
        splits.push_back(joined);
    }
    // Sides without taxon 0.
    for (Side& s : splits) {
        if (s.count(0)) {
            Side other;
            for (int t = 0; t < n; t++)
                if (!s.count(t)) other.insert(t);
            s = other;
        }
    }
    return splits;
}

// Whether the split (by one side) separates {a, b} from {c, d}.
inline bool separates(const Side& s, int a, int b, int c, int d) {
    const bool ia = s.count(a), ib = s.count(b), ic = s.count(c), id = s.count(d);
    return ia == ib && ic == id && ia != ic;
}

// The quartet table of a tree: every quartet gets the code of the topology the tree shows.
inline void filltablefromtree(const std::vector<Side>& splits, int n) {
    quartetinfo = callocquartets(n);
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    unsigned char code = 0;
                    for (const Side& s : splits) {
                        if (separates(s, a, b, c, d)) code = 1;
                        else if (separates(s, a, c, b, d)) code = 2;
                        else if (separates(s, a, d, b, c)) code = 4;
                        if (code) break;
                    }
                    ASSERT_NE(code, 0) << "the tree leaves quartet " << a << b << c << d << " unresolved";
                    writequartet(a, b, c, d, code);
                }
}

// Sides of '*'/'.' rows: the taxa marked '.' (the side without the outgroup).
inline std::set<Side> rowsides(const cmatrix& rows, int nrows, char mark = '.') {
    std::set<Side> sides;
    for (int r = 0; r < nrows; r++) {
        Side s;
        for (std::size_t t = 0; t < rows.cols(); t++)
            if (rows[r][t] == mark) s.insert(static_cast<int>(t));
        sides.insert(s);
    }
    return sides;
}

// The side of s that does not hold taxon outgroup.
inline Side awayfrom(const Side& s, int outgroup, int n) {
    if (!s.count(outgroup)) return s;
    Side other;
    for (int t = 0; t < n; t++)
        if (!s.count(t)) other.insert(t);
    return other;
}

inline void seedstream(int seed) {
    testing::internal::CaptureStderr();
    initrandom(seed);
    testing::internal::GetCapturedStderr();
}

}  // namespace zandel::psteptest
