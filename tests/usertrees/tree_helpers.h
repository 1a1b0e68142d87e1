// Helpers of the tree printing and evaluation tests: sequence names, trees read from text, and a
// small Newick parser of the tests' own that turns a tree into its splits with their lengths.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/least_squares.h"
#include "likelihood/tree.h"
#include "usertrees/newick.h"
#include "util/errors.h"

namespace zandel::treetest {

// Drops the tree under work and the sequence names, so the next test starts from nothing.
inline void releasetreestate() {
    free_tree(Ctree);
    mlmode = 0;
    Numspc = Numbrnch = Numibrnch = 0;
    Maxspc = 0;
    Identif = cmatrix();
    Namestr = cmatrix();
}

inline std::string fixture(const std::string& relative) { return std::string(ZANDEL_FIXTURES) + "/" + relative; }

inline std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The identifiers of a PHYLIP alignment (the 10-character name field of each sequence line,
// trailing blanks dropped).
inline std::vector<std::string> alignmentnames(const std::string& path) {
    std::ifstream in(path);
    int numseq = 0, numsites = 0;
    in >> numseq >> numsites;
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    for (int i = 0; i < numseq && std::getline(in, line); i++) {
        std::string name = line.substr(0, 10);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        names.push_back(name);
    }
    return names;
}

// Sequences with the given identifiers (blank-padded to 10 characters).
inline void setnames(const std::vector<std::string>& names) {
    Maxspc = static_cast<int>(names.size());
    Identif = new_cmatrix(Maxspc, 10);
    Namestr = new_cmatrix(Maxspc, 11);
    for (int i = 0; i < Maxspc; i++) {
        for (int k = 0; k < 10; k++) Identif[i][k] = k < static_cast<int>(names[i].size()) ? names[i][k] : ' ';
        for (int k = 0; k < 10 && k < static_cast<int>(names[i].size()); k++) Namestr[i][k] = names[i][k];
    }
}

// A temporary file holding text, positioned at its start; closed by the caller.
inline FILE* textfile(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Everything written into f, from its start.
inline std::string filetext(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    return text;
}

// Reads the tree text into Ctree with its lengths and makes them the branch lengths (length and
// lengthc).
inline void readwithlengths(const std::string& text) {
    FILE* f = textfile(text);
    readusertree(f, 1);
    std::fclose(f);
    setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 1);
}

// What a function writes into a stream, captured through a temporary file.
template <class F>
std::string written(F&& write) {
    FILE* f = std::tmpfile();
    write(f);
    std::string text = filetext(f);
    std::fclose(f);
    return text;
}

// ---- A Newick parser independent of the program's reader ----

struct ParsedNode {
    std::string name;   // leaves
    std::string label;  // inner nodes
    double length = 0.0;
    bool haslength = false;
    std::vector<int> children;
};

struct ParsedTree {
    std::vector<ParsedNode> nodes;  // node 0 is the root
};

// Parses one tree "(...)label;" with white space anywhere (line breaks included) and
// "[...]" comments skipped. Fails the test on malformed text.
inline ParsedTree parsenewick(const std::string& raw) {
    std::string text;
    int depth = 0;
    for (char c : raw) {
        if (c == '[') depth++;
        else if (c == ']') depth--;
        else if (depth == 0 && !std::isspace(static_cast<unsigned char>(c))) text.push_back(c);
    }
    ParsedTree tree;
    std::size_t pos = 0;
    auto readtext = [&](void) {
        std::string s;
        while (pos < text.size() && std::string(",():;").find(text[pos]) == std::string::npos) s.push_back(text[pos++]);
        return s;
    };
    // Iterative: a stack of open inner nodes.
    std::vector<int> open;
    EXPECT_EQ(text.substr(0, 1), "(") << raw;
    tree.nodes.emplace_back();
    open.push_back(0);
    pos = 1;
    int last = -1;  // the node just finished, which may receive a length
    while (pos < text.size() && !open.empty()) {
        const char c = text[pos];
        if (c == '(') {
            const int id = static_cast<int>(tree.nodes.size());
            tree.nodes.emplace_back();
            tree.nodes[open.back()].children.push_back(id);
            open.push_back(id);
            pos++;
        } else if (c == ',') {
            pos++;
        } else if (c == ')') {
            last = open.back();
            open.pop_back();
            pos++;
            tree.nodes[last].label = readtext();
        } else if (c == ':') {
            pos++;
            const std::string number = readtext();
            EXPECT_GE(last, 0) << raw;
            if (last >= 0) {
                tree.nodes[last].length = std::stod(number);
                tree.nodes[last].haslength = true;
            }
        } else {
            const int id = static_cast<int>(tree.nodes.size());
            tree.nodes.emplace_back();
            tree.nodes[id].name = readtext();
            tree.nodes[open.back()].children.push_back(id);
            last = id;
        }
    }
    EXPECT_TRUE(open.empty()) << raw;
    EXPECT_EQ(text.substr(pos), ";") << raw;
    return tree;
}

// A split as a string of '0'/'1' over the taxa in the order of names; the side holding taxon 0
// is written as '0', so both sides of a branch give the same string.
inline std::string canonicalsplit(std::vector<char> side) {
    if (side[0]) for (char& c : side) c = !c;
    std::string s;
    for (char c : side) s.push_back(c ? '1' : '0');
    return s;
}

struct Split {
    double length = 0.0;
    std::string label;
    int count = 0;  // edges giving this split: 2 for the two halves of a root edge
};

// The splits of every edge of the tree (leaves included) with their lengths and labels; the root
// label is returned in rootlabel.
inline std::map<std::string, Split> treesplits(const ParsedTree& tree, const std::vector<std::string>& names,
                                               std::string* rootlabel = nullptr) {
    const int n = static_cast<int>(names.size());
    std::map<std::string, Split> splits;
    // Leaf sets bottom-up: children always have larger ids than their parent.
    std::vector<std::vector<char>> below(tree.nodes.size(), std::vector<char>(n, 0));
    for (int id = static_cast<int>(tree.nodes.size()) - 1; id >= 0; id--) {
        const ParsedNode& node = tree.nodes[id];
        if (node.children.empty()) {
            const auto at = std::find(names.begin(), names.end(), node.name);
            EXPECT_NE(at, names.end()) << node.name;
            if (at != names.end()) below[id][at - names.begin()] = 1;
        }
        for (int child : node.children)
            for (int t = 0; t < n; t++) below[id][t] |= below[child][t];
        if (id == 0) continue;
        Split& split = splits[canonicalsplit(below[id])];
        split.length += node.length;
        split.count++;
        if (!node.label.empty()) split.label = node.label;
    }
    if (rootlabel) *rootlabel = tree.nodes[0].label;
    return splits;
}

}  // namespace zandel::treetest
