/*
 * Turns the TREES blocks of a NEXUS file into Newick text and hands it on as a stream that takes
 * the place of the file. One token reader is shared throughout: readtranslate fills a table and
 * readtree applies it, each consuming its command through the closing ';'. A TRANSLATE therefore
 * affects only the trees after it in the same block.
 */
#include "usertrees/nexus_trees.h"

#include <map>

#include "data/nexus_tokens.h"
#include "usertrees/newick_names.h"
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

// The tree description after "TREE name =", up to its ";", as Newick with translated leaves.
std::string readtree(nexustokens& in, const translation& table) {
    std::string tree;
    std::string previous;  // the token before, unquoted punctuation only
    for (;;) {
        const std::string w = in.word();
        if (w.empty()) in.fail("TREE without its closing ';'");
        // A quoted token is text even when it is a single ':' or ')', so it cannot alter the
        // structure.
        const bool punctuation = !in.wasquoted() && w.size() == 1 && isnexuspunctuation(w[0]);
        if (punctuation && w == ";") return tree + ";\n";
        if (punctuation) {
            tree += w;
        } else if (previous == ":") {
            tree += w;  // a branch length
        } else if (previous == ")") {
            // Not looked up in the table: with 1 standing for Homo, "(1:1,2)1;" becomes
            // "(Homo:1,2)1;", leaving the length and the inner label alone.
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
    // The loop has already read one character past the six; dropping it could join or damage the
    // following word.
    if (c != EOF) text += static_cast<char>(c);
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, fp)) > 0;) text.append(buffer, got);
    const std::string trees = newicktreesofnexus(text);
    FILE* newick = std::tmpfile();
    if (newick == nullptr) unabletoproceed("no temporary file for the trees of the NEXUS tree file");
    std::fwrite(trees.data(), 1, trees.size(), newick);
    // The stream stands at its end after the write, so the reader would otherwise find no trees.
    std::rewind(newick);
    // The caller must go on with the returned stream only, as fp is no longer valid.
    std::fclose(fp);
    return newick;
}

}  // namespace zandel
