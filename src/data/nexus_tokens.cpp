/*
 * Cuts NEXUS text into words and walks its blocks and commands with one forward cursor, pos_, and
 * a line counter for messages. Characters are taken through get() alone, which keeps line_ in
 * step; the other methods read text_ directly just to look ahead. A caller loops over nextblock()
 * and, inside a block, nextcommand() until they return an empty string, and reads a command's own
 * words with word() or expect(). nextcommand() takes the next word as a command name, so the
 * previous command must first be read up to or through its ';'.
 */
#include "data/nexus_tokens.h"

#include <cstdio>
#include <cstring>

#include "util/errors.h"

namespace zandel {

namespace {
bool isspaceascii(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool islineendascii(int c) { return c == '\n' || c == '\r'; }
}  // namespace

std::string uppercaseword(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// strchr also finds the terminating NUL, so without the test for 0 a NUL byte in the text would
// count as punctuation.
bool isnexuspunctuation(int c) { return c != 0 && std::strchr("()[]{}/\\,;:=*'\"`<>", c) != nullptr; }

nexustokens::nexustokens(std::string text, std::string what) : text_(std::move(text)), what_(std::move(what)) {}

void nexustokens::fail(const std::string& reason) const {
    unabletoproceed(what_ + ", line " + std::to_string(line_) + ": " + reason);
}

int nexustokens::get() {
    if (pos_ >= text_.size()) return EOF;
    // The cast keeps byte 0xFF apart from EOF, which is negative.
    const int c = static_cast<unsigned char>(text_[pos_++]);
    // A line ends with LF, CR LF or a lone CR; each counts once.
    if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) line_++;
    return c;
}

// The cursor must stand on the '[': the first pass takes it and raises depth to 1. For "[a[b]c]"
// depth goes 1, 2, 1, 0.
void nexustokens::skipcomment() {
    const int startline = line_;
    int depth = 0;
    do {
        const int c = get();
        if (c == EOF) {
            // By now line_ is at the end of the text, so the message is pointed back to where the
            // comment opened.
            line_ = startline;
            fail("comment in '[' without its closing ']'");
        }
        if (c == '[') depth++;
        if (c == ']') depth--;
    } while (depth > 0);
}

void nexustokens::skipspace(bool stopatlineend) {
    while (pos_ < text_.size()) {
        const int c = static_cast<unsigned char>(text_[pos_]);
        // Comments are skipped whole even with stopatlineend, so a line break inside one does not
        // count as a line end.
        if (c == '[') {
            skipcomment();
        } else if (isspaceascii(c) && !(stopatlineend && islineendascii(c))) {
            get();
        } else {
            return;
        }
    }
}

int nexustokens::peek(bool stopatlineend) {
    skipspace(stopatlineend);
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : EOF;
}

bool nexustokens::atlineend() {
    const int c = peek(true);
    return c == EOF || islineendascii(c);
}

std::string nexustokens::word() {
    // quoted_ describes the latest word alone, so it has to be read before the next call.
    quoted_ = false;
    const int first = peek();
    if (first == EOF) return {};
    std::string w;
    if (first == '\'') {
        quoted_ = true;
        const int startline = line_;
        get();
        for (;;) {
            const int c = get();
            if (c == EOF) {
                line_ = startline;
                fail("quoted name without its closing quote");
            }
            if (c == '\'') {
                // A doubled quote stands for one: the second is dropped and the first appended
                // below, so 'it''s' gives it's.
                if (pos_ < text_.size() && text_[pos_] == '\'') {
                    get();
                } else {
                    return w;
                }
            }
            w += static_cast<char>(c);
        }
    }
    if (first == '"') {  // a double-quoted value, such as SYMBOLS="0 1"
        get();
        for (int c = get(); c != '"'; c = get()) {
            if (c == EOF) fail("text in '\"' without its closing '\"'");
            w += static_cast<char>(c);
        }
        return w;
    }
    if (isnexuspunctuation(first)) {
        w += static_cast<char>(get());
        return w;
    }
    while (pos_ < text_.size()) {
        const int c = static_cast<unsigned char>(text_[pos_]);
        // '[' is punctuation too, so a comment splits a bare word: ab[x]cd gives ab, then cd.
        if (isspaceascii(c) || isnexuspunctuation(c)) break;
        w += static_cast<char>(get());
    }
    return w;
}

void nexustokens::skipcommand() {
    for (;;) {
        const std::string w = word();
        if (w.empty()) fail("command without its closing ';'");
        if (w == ";" && !quoted_) return;
    }
}

std::string nexustokens::nextblock() {
    for (;;) {
        const std::string w = uppercaseword(word());
        if (w.empty()) return w;
        if (w == "BEGIN") break;
        // A lone ';' is already a complete command; passing it to skipcommand() would swallow the
        // command after it. The leading #NEXUS must be taken before the first call, since it has
        // no ';' and the skip would run through the first BEGIN.
        if (w != ";") skipcommand();
    }
    const std::string block = uppercaseword(word());
    expect(";", "';' after BEGIN " + block);
    return block;
}

std::string nexustokens::nextcommand(const std::string& block) {
    for (;;) {
        const std::string command = uppercaseword(word());
        if (command.empty()) fail(block + " block without END;");
        if (command == "END" || command == "ENDBLOCK") {
            skipcommand();
            return std::string();
        }
        if (command != ";") return command;
    }
}

void nexustokens::expect(const std::string& text, const std::string& expected) {
    const std::string w = word();
    // Only the word read is upper-cased, so text must be given in upper case.
    if (uppercaseword(w) != text || quoted_) fail(expected + " expected, found '" + w + "'");
}

}  // namespace zandel
