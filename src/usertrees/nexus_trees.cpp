#include "usertrees/nexus_trees.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "data/nexus_tokens.h"
#include "usertrees/newick_names.h"
#include "usertrees/plain_trees.h"
#include "util/errors.h"

namespace zandel {

namespace {

using translation = std::map<std::string, std::string>;

void readtranslate(nexustokens& in, translation& table) {
    for (;;) {
        const std::string key = in.word();
        if (key.empty()) in.fail("TRANSLATE without its closing ';'");
        // Accepts an empty table and a comma before the closing ';'. A quoted ';' is an ordinary
        // key.
        if (key == ";" && !in.wasquoted()) return;
        const std::string label = in.word();
        if (label.empty() || ((label == ";" || label == ",") && !in.wasquoted()))
            in.fail("TRANSLATE: no label for '" + key + "'");
        // A key given twice keeps its last label.
        table[key] = label;
        const std::string next = in.word();
        if (next == ";" && !in.wasquoted()) return;
        if (next != ",") in.fail("TRANSLATE: ',' or ';' expected after '" + label + "'");
    }
}

// A branch length in exponent notation (1.5e-05, as many programs write NEXUS trees) as plain
// decimals, which the Newick reader takes; anything else as it stands, for the reader to judge.
std::string plaindecimals(const std::string& length) {
    if (length.find_first_of("eE") == std::string::npos) return length;
    char* end = nullptr;
    const double value = std::strtod(length.c_str(), &end);
    if (end != length.c_str() + length.size() || !std::isfinite(value)) return length;
    return plainlength(100.0 * value);
}

// The tree description after "TREE name =", up to its ";", as Newick with translated leaves.
std::string readtree(nexustokens& in, const translation& table) {
    std::string tree;
    std::string previous;  // the token before, unquoted punctuation only
    for (;;) {
        const std::string w = in.word();
        if (w.empty()) in.fail("TREE without its closing ';'");
        const bool punctuation = !in.wasquoted() && w.size() == 1 && isnexuspunctuation(w[0]);
        if (punctuation && w == ";") return tree + ";\n";
        if (punctuation) {
            tree += w;
        } else if (previous == ":") {
            tree += plaindecimals(w);  // a branch length
        } else if (previous == ")") {
            tree += newickname(w);  // the label of an inner node
        } else {
            const auto found = table.find(w);
            tree += newickname(found == table.end() ? w : found->second);
        }
        previous = punctuation ? w : std::string();
    }
}

}  // namespace

std::string newicktreesofnexus(const std::string& text) {
    nexustokens in(text, "NEXUS tree file");
    if (uppercaseword(in.word()) != "#NEXUS") in.fail("the file does not begin with #NEXUS");
    std::string trees;
    for (std::string block; !(block = in.nextblock()).empty();) {
        translation table;
        for (std::string command; !(command = in.nextcommand(block)).empty();) {
            if (block == "TREES" && command == "TRANSLATE") {
                readtranslate(in, table);
            } else if (block == "TREES" && (command == "TREE" || command == "UTREE")) {
                std::string name = in.word();
                // An unquoted '*' before the name marks the default tree in NEXUS.
                if (name == "*" && !in.wasquoted()) name = in.word();
                in.expect("=", "'=' after TREE " + name);
                trees += readtree(in, table);
            } else {
                in.skipcommand();
            }
        }
    }
    return trees;
}

FILE* newickfromnexustrees(FILE* fp) {
    // Only the first word decides; a file that is no NEXUS file is left to the tree reader
    // unread, as it may be endless (a device) or binary.
    int c;
    do c = std::getc(fp);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    std::string text;
    while (c != EOF && text.size() < 6) {
        text += static_cast<char>(c);
        c = std::getc(fp);
    }
    if (uppercaseword(text) != "#NEXUS") {
        std::rewind(fp);
        return fp;
    }
    if (c != EOF) text += static_cast<char>(c);
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, fp)) > 0;) text.append(buffer, got);
    // The Newick text is read from memory: a temporary file might be cut short unnoticed (a full
    // temporary folder), and the reader would find a tree missing or broken.
    static std::string trees;
    trees = newicktreesofnexus(text);
    if (trees.empty()) trees.push_back('\n');  // no tree: the caller says so
    FILE* newick = fmemopen(trees.data(), trees.size(), "r");
    if (newick == nullptr) unabletoproceed(std::string("cannot read the trees of the NEXUS tree file: ") + std::strerror(errno));
    std::fclose(fp);
    return newick;
}

}  // namespace zandel
