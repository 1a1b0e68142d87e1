// A small simulator of alignments on known trees for whole-run tests: a random binary tree with
// clear internal branches, and sequences evolved along it under the equal-rates model of k states
// (Jukes-Cantor for nucleotides, its 20-state analogue for amino acids). Its own generator makes
// the same seed give the same files on every machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zandel::simulate {

class Generator {
public:
    explicit Generator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {  // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    int below(int n) { return static_cast<int>((next() >> 11) % static_cast<std::uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

struct SimulatedData {
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    std::set<std::set<std::string>> splits;  // internal splits of the true tree, by the side without names[0]
    std::string newick;                        // the true tree with its branch lengths, rooted where it was built
    std::string phylip() const {
        std::string text = "  ";
        text += std::to_string(names.size());
        text += "  ";
        text += std::to_string(sequences[0].size());
        text += "\n";
        for (std::size_t i = 0; i < names.size(); i++) {
            std::string name = names[i];
            name.resize(10, ' ');
            text += name + sequences[i] + "\n";
        }
        return text;
    }
};

// n taxa, `sites` sites over the alphabet; every branch has the given length (substitutions per
// site), so every internal branch is clearly supported.
inline SimulatedData simulate(int n, int sites, const std::string& alphabet, double internal, double external,
                              std::uint64_t seed) {
    Generator rnd(seed);
    SimulatedData data;
    for (int i = 0; i < n; i++) {
        std::string name = "sq";
        name += std::to_string(100 + i);
        data.names.push_back(name);
    }

    // The tree: random pairs of groups joined until one remains; node k >= n joins two groups.
    struct Joined {
        int left, right;
        std::set<int> taxa;
    };
    std::vector<Joined> nodes;
    std::vector<int> groups;  // node numbers: < n leaves, else n + index into nodes
    for (int i = 0; i < n; i++) groups.push_back(i);
    auto taxaof = [&](int g) { return g < n ? std::set<int>{g} : nodes[g - n].taxa; };
    while (groups.size() > 1) {
        const int i = rnd.below(static_cast<int>(groups.size()));
        int j = rnd.below(static_cast<int>(groups.size()) - 1);
        if (j >= i) j++;
        Joined node{groups[i], groups[j], taxaof(groups[i])};
        const std::set<int> right = taxaof(groups[j]);
        node.taxa.insert(right.begin(), right.end());
        groups.erase(groups.begin() + std::max(i, j));
        groups.erase(groups.begin() + std::min(i, j));
        nodes.push_back(node);
        groups.push_back(n + static_cast<int>(nodes.size()) - 1);
    }
    for (std::size_t k = 0; k + 1 < nodes.size(); k++) {  // the root gives no split
        std::set<int> side = nodes[k].taxa;
        if (side.count(0)) {
            std::set<int> other;
            for (int t = 0; t < n; t++)
                if (!side.count(t)) other.insert(t);
            side = other;
        }
        if (side.size() < 2 || static_cast<int>(side.size()) > n - 2) continue;
        std::set<std::string> named;
        for (int t : side) named.insert(data.names[t]);
        data.splits.insert(named);
    }

    std::vector<std::string> text(nodes.size());  // each joined node's subtree, built in joining order
    auto lengthof = [&](int g) { return g < n ? external : internal; };
    auto subtree = [&](int g, double length) {
        return (g < n ? data.names[g] : text[g - n]) + ":" + std::to_string(length);
    };
    for (std::size_t k = 0; k < nodes.size(); k++) {
        const int l = nodes[k].left, r = nodes[k].right;
        std::string& t = text[k];
        t = "(";
        t += subtree(l, lengthof(l));
        t += ",";
        t += subtree(r, lengthof(r));
        t += ")";
    }
    // Unrooted: the root's two branches become one, so that the root vertex has three branches.
    const Joined& top = nodes.back();
    const int inner = top.left >= n ? top.left : top.right, outer = inner == top.left ? top.right : top.left;
    if (inner < n) {
        data.newick = text.back() + ";";  // two taxa only
    } else {
        const std::string& t = text[inner - n];
        data.newick = t.substr(0, t.size() - 1) + "," + subtree(outer, lengthof(inner) + lengthof(outer)) + ");";
    }

    // Sequences from the root down: along a branch of length b a site is redrawn uniformly
    // with probability 1 - exp(-k b / (k - 1)).
    const int k = static_cast<int>(alphabet.size());
    auto evolve = [&](const std::string& parent, double b) {
        const double redraw = 1.0 - std::exp(-k * b / (k - 1));
        std::string child = parent;
        for (char& c : child)
            if (rnd.unit() < redraw) c = alphabet[rnd.below(k)];
        return child;
    };
    data.sequences.assign(n, "");
    std::vector<std::pair<int, std::string>> pending;  // (node, its sequence)
    std::string root(sites, ' ');
    for (char& c : root) c = alphabet[rnd.below(k)];
    pending.emplace_back(n + static_cast<int>(nodes.size()) - 1, root);
    while (!pending.empty()) {
        auto [node, sequence] = pending.back();
        pending.pop_back();
        for (int child : {nodes[node - n].left, nodes[node - n].right}) {
            if (child < n) data.sequences[child] = evolve(sequence, external);
            else pending.emplace_back(child, evolve(sequence, internal));
        }
    }
    return data;
}

}  // namespace zandel::simulate
