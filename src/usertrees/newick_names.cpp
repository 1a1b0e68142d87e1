/*
 * Decides whether a name can stand bare in tree text and puts it between single quotes when it
 * cannot. The writers go through newickname, so one quoting rule serves names and labels alike.
 */
#include "usertrees/newick_names.h"

#include "data/alignment.h"
#include "data/sequence_names.h"

namespace zandel {

bool newickneedsquotes(std::string_view text) {
    if (text.empty()) return true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Without the cast, bytes above 127 would compare as negative where char is signed and
        // force quotes on every accented name.
        if (byte <= ' ' || byte == 127) return true;
        if (std::string_view("()[]{}'\",:;=\\").find(c) != std::string_view::npos) return true;
    }
    return false;
}

std::string quotedname(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string newickname(std::string_view text) {
    return newickneedsquotes(text) ? quotedname(text) : std::string(text);
}

std::string identifiertext(int t) { return std::string(Identif[t], static_cast<std::size_t>(idlength(t))); }

int fputnewickid(FILE* fp, int t) {
    const std::string name = newickname(sequencename(t));
    std::fwrite(name.data(), 1, name.size(), fp);
    return static_cast<int>(name.size());
}

}  // namespace zandel
