// The words of a NEXUS file: white space and comments in square brackets (which may nest) separate
// them; a word is either quoted ('...' with '' standing for a quote), a single punctuation
// character, or a run of other characters. Shared by the alignment reader and the tree-file reader.
#pragma once

#include <string>

namespace zandel {

class nexustokens {
public:
    // what names the file in messages ("NEXUS alignment", "NEXUS tree file").
    nexustokens(std::string text, std::string what);

    // Skips white space and comments; with stopatlineend it stops in front of a line end.
    void skipspace(bool stopatlineend = false);
    // The next character after skipspace(stopatlineend), or EOF at the end of the text; not taken.
    int peek(bool stopatlineend = false);
    // Takes one character as it stands (no skipping); EOF at the end.
    int get();
    bool atlineend();  // the next character is a line end (after blanks and comments on this line)

    // The next word; empty at the end of the text. wasquoted() tells whether it stood in quotes.
    std::string word();
    bool wasquoted() const { return quoted_; }
    // Reads words up to and including the next ";" (the rest of a command).
    void skipcommand();
    // The name of the next block, upper-cased, once its BEGIN and ';' are read; what stands outside
    // blocks is skipped. Empty at the end of the text.
    std::string nextblock();
    // The next command of the block named block, upper-cased (empty commands ";" are passed over);
    // empty once the block's END or ENDBLOCK and its ';' are read. Stops the program when the text
    // ends first.
    std::string nextcommand(const std::string& block);
    // The next word must be text (case-insensitive), else the program stops naming expected.
    void expect(const std::string& text, const std::string& expected);

    // Stops the program: "Unable to proceed (<what>, line <n>: <reason>)".
    [[noreturn]] void fail(const std::string& reason) const;

private:
    void skipcomment();
    std::string text_;
    std::string what_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool quoted_ = false;
};

// Upper-cased copy of text (ASCII letters only), for the keywords of NEXUS, which ignore case.
std::string uppercaseword(const std::string& text);

// True for the characters that end a bare NEXUS word.
bool isnexuspunctuation(int c);

}  // namespace zandel
