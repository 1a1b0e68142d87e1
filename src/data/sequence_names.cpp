#include "data/sequence_names.h"

#include <map>
#include <set>

#include "data/alignment.h"

namespace zandel {

std::string sequencename(int t) {
    if (static_cast<std::size_t>(t) < Seqname.size()) return Seqname[t];
    return std::string(Identif[t], idlength(t));
}

namespace {

// The first idwidth characters of a name, blanks replaced so that the identifier prints as one word.
std::string truncatedname(const std::string& name) {
    std::string id = name.substr(0, idwidth);
    for (char& c : id)
        if (c == ' ' || c == '\t') c = '_';
    return id;
}

}  // namespace

std::vector<std::string> makeidentifiers(const std::vector<std::string>& names) {
    std::map<std::string, int> sharing;  // how many names give the same truncated form
    for (const std::string& name : names) sharing[truncatedname(name)]++;

    // No identifier made here may equal another sequence's full name, so a tree names one sequence.
    std::set<std::string> used(names.begin(), names.end());
    std::vector<std::string> ids(names.size());
    for (std::size_t t = 0; t < names.size(); t++) {
        const std::string base = truncatedname(names[t]);
        if (sharing[base] == 1) {
            ids[t] = base;
            used.insert(base);
        }
    }
    std::map<std::string, int> counter;  // the last number given to each shared form
    for (std::size_t t = 0; t < names.size(); t++) {
        if (!ids[t].empty()) continue;
        const std::string base = truncatedname(names[t]);
        std::string id;
        do {
            const std::string number = std::to_string(++counter[base]);
            id = base.substr(0, idwidth - number.size()) + number;
        } while (used.count(id) != 0);
        ids[t] = id;
        used.insert(id);
    }
    for (std::string& id : ids) id.resize(idwidth, ' ');
    return ids;
}

bool identifiersdifferfromnames() {
    for (int t = 0; t < Maxspc; t++)
        if (sequencename(t) != std::string(Identif[t], idlength(t))) return true;
    return false;
}

void fprintftranslationtable(FILE* fp) {
    for (int t = 0; t < Maxspc; t++) {
        fputid10(fp, t);
        std::fprintf(fp, "  %s\n", sequencename(t).c_str());
    }
}

}  // namespace zandel
