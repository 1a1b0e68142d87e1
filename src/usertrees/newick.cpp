#include "usertrees/newick.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/patterns.h"
#include "data/sequence_names.h"
#include "model/options.h"
#include "util/errors.h"

namespace zandel {

namespace {

constexpr int maxlabel = 20;      // characters kept of an inner vertex's label
constexpr std::size_t maxshownname = 111;  // characters of an unknown name shown in the message

bool isspacechar(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A NUL byte would end the compact text early, and a file of control bytes is no tree file (read
// from a device it would never end), so both stop the reading wherever they stand.
void checktextbyte(int c) {
    if (c == '\0') unabletoproceed("NUL character in tree");
    const bool control = (c > 0 && c < ' ' && !std::isspace(c)) || c == 127;
    if (control) unabletoproceed("control character " + std::to_string(c) + " in tree file");
}

// The next byte of the tree file; a control byte stops the program.
int nextbyte(FILE* itfp) {
    const int c = std::getc(itfp);
    if (c != EOF) checktextbyte(c);
    return c;
}

// Appends one character of the compact text, with the length limit of the tree buffer.
void storechar(std::string& tr, int c, int maxlen) {
    tr.push_back(static_cast<char>(c));
    if (static_cast<long>(tr.size()) >= static_cast<long>(maxlen) - 1) {
        std::fprintf(messagestream(), "\n\n\nUnable to proceed (tree description too long)\n\n\n");
        std::fprintf(messagestream(), ">>");
        std::fwrite(tr.data(), 1, tr.size(), messagestream());
        std::fprintf(messagestream(), "<<\n\n\n");
        endprogram(1);
    }
}

// One inner vertex whose closing bracket has not been read yet: the ring of its elements so far.
struct OpenVertex {
    Node* first = nullptr;
    Node* last = nullptr;
    int count = 0;
};

// Links node into the ring after the last element (the last element links back to the first).
void addtoring(OpenVertex& v, Node* node) {
    if (v.count == 0) {
        node->isop = node;
        v.first = node;
    } else {
        node->isop = v.last->isop;
        v.last->isop = node;
    }
    v.last = node;
    v.count++;
}

[[noreturn]] void unexpectedend() { unabletoproceed("unexpected end of tree"); }

// Position just past the quoted name or label that opens at text[i]; a doubled quote inside stands
// for one quote. The compact text always closes its quotes; an unclosed one ends at the text's end.
std::size_t pastquoted(const std::string& text, std::size_t i) {
    for (i++; i < text.size(); i++) {
        if (text[i] != '\'') continue;
        if (i + 1 < text.size() && text[i + 1] == '\'') i++;
        else return i + 1;
    }
    return text.size();
}

// A name or label of the compact text from chp up to the next character of stops outside quotes,
// with its quotes taken away; chp ends on that character or on the end of the text.
std::string readword(const char*& chp, const char* stops) {
    std::string word;
    while (*chp != '\0' && std::strchr(stops, *chp) == nullptr) {
        if (*chp != '\'') {
            word.push_back(*chp++);
            continue;
        }
        for (chp++; *chp != '\0'; chp++) {
            if (*chp == '\'') {
                if (chp[1] != '\'') break;
                chp++;
            }
            word.push_back(*chp);
        }
        if (*chp == '\'') chp++;
    }
    return word;
}

// Whether name is sequence i's identifier as matched in trees (up to its first blank, at most
// 10 characters) or its full name, exactly and case-sensitively.
bool matchesidentifier(const std::string& name, int i) {
    const std::size_t length = idlength(i);
    return (name.size() == length && name.compare(0, length, Identif[i], length) == 0) || name == sequencename(i);
}

// A leaf: its name, its sequence, and its length when one follows.
Node* readleaf(Tree& tr, const char*& chp) {
    const std::string name = readword(chp, ",):");
    int found = -1;
    for (int i = 0; i < Maxspc && found < 0; i++)
        if (matchesidentifier(name, i)) found = i;
    if (found < 0) {
        // A name beyond the 112-character name buffer can never match: it is shown cut.
        std::string shown = name.size() > maxshownname ? name.substr(0, maxshownname) + "..." : name;
        unabletoproceed("unknown sequence '" + shown + "' in tree");
    }
    if (usedtaxa[found]) unabletoproceed("multiple occurence of sequence '" + name + "' in tree");
    usedtaxa[found] = 1;
    Node* leaf = tr.ebrnchp[found];
    if (*chp == ':') {
        leaf->lengthext = leaf->kinp->lengthext = sreadedgelength(chp);
        leaf->lengthset = leaf->kinp->lengthset = 1;
    }
    return leaf->kinp;
}

// The closing bracket of an inner vertex (chp on it): checks, takes the next internal branch,
// reads the label and length after the bracket, and returns the branch's upper node.
Node* closevertex(Tree& tr, OpenVertex& v, const char*& chp, int& ninode) {
    if (v.count < 2) unabletoproceed("only one OTU inside pair of brackets");
    if (ninode >= static_cast<int>(tr.ibrnchp.size())) unabletoproceed("no unrooted tree");
    Node* lower = tr.ibrnchp[ninode];
    Node* upper = lower->kinp;
    // The leaf set of the branch is the union of those of the vertex's elements.
    Node* element = v.first;
    for (int e = 0; e < v.count; e++, element = element->isop)
        for (int t = 0; t < Maxspc; t++)
            if (element->paths[t]) lower->paths[t] = 1;
    lower->isop = v.last->isop;
    v.last->isop = lower;
    ninode++;

    chp++;  // past ")"
    if (*chp == ',' || *chp == ')') return upper;
    if (*chp == '\0') unexpectedend();
    if (*chp != ':') {
        const std::string label = readword(chp, ",):");
        if (*chp == '\0') unexpectedend();
        // On the lower node alone, where the writers read it; the upper node is in the parent's
        // ring and, for the last top element, is rootp, whose label is the root's own.
        lower->label = label.substr(0, maxlabel);
    }
    if (*chp == ':') {
        lower->lengthext = upper->lengthext = sreadedgelength(chp);
        lower->lengthset = upper->lengthset = 1;
    }
    return upper;
}

// Forgets everything an earlier tree left in the record: rings, leaf sets of internal branches,
// labels, and the user lengths with their flags (so a tree without lengths cannot inherit them).
void clearusertree(Tree& tr) {
    for (Node& node : tr.nodestore) {
        node.isop = nullptr;
        node.lengthext = 0.0;
        node.lengthset = 0;
        node.label.clear();
    }
    for (Node* lower : tr.ibrnchp)
        for (int t = 0; t < Maxspc; t++) lower->paths[t] = 0;
    tr.rootp = nullptr;
}

// Position of the ")" that closes the "(" at the start of element; npos when it is not closed.
std::size_t matchingbracket(const std::string& element) {
    int depth = 0;
    for (std::size_t i = 0; i < element.size(); i++) {
        if (element[i] == '\'') i = pastquoted(element, i) - 1;
        else if (element[i] == '(') depth++;
        else if (element[i] == ')' && --depth == 0) return i;
    }
    return std::string::npos;
}

// Position of the ":" of an element's own length (outside its brackets), from position from on.
std::size_t toplevelcolon(const std::string& element, std::size_t from) {
    int depth = 0;
    for (std::size_t i = from; i < element.size(); i++) {
        if (element[i] == '\'') i = pastquoted(element, i) - 1;
        else if (element[i] == '(') depth++;
        else if (element[i] == ')') depth--;
        else if (element[i] == ':' && depth == 0) return i;
    }
    return std::string::npos;
}

// A length in stored units (per 100 sites) written back as tree text: plain decimals, no
// exponent, as the reader accepts them.
std::string lengthastext(double stored) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12f", stored / 100.0);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

int treetextlimit() {
    long limit = 106L * Maxspc;
    for (int t = 0; t < Maxspc; t++) {
        const long size = static_cast<long>(sequencename(t).size());
        if (size > idwidth) limit += 2 * size + 2 - idwidth;
    }
    return static_cast<int>(std::min<long>(limit, INT_MAX));
}

void fremovecomment(FILE* itfp, int& ci) {
    while (ci == '[') {
        do {
            ci = nextbyte(itfp);
            if (ci == EOF) unabletoproceed("missing ';' or ',' in tree");
        } while (ci != ']');
        ci = nextbyte(itfp);
    }
}

namespace {

// Stores a quoted name or label whose opening quote has just been read, quotes included (a
// doubled quote stays doubled); everything between the quotes is kept as it stands.
void storequoted(FILE* itfp, std::string& tr, int maxlen) {
    storechar(tr, '\'', maxlen);
    for (;;) {
        const int ci = nextbyte(itfp);
        if (ci == EOF) unabletoproceed("missing closing quote in tree");
        storechar(tr, ci, maxlen);
        if (ci != '\'') continue;
        const int after = nextbyte(itfp);
        if (after == '\'') {
            storechar(tr, after, maxlen);
            continue;
        }
        if (after != EOF) std::ungetc(after, itfp);
        return;
    }
}

// Reads a length after its ":" up to the "," or ")" that ends it, which is returned; the length's
// characters are stored only with usebranch. A ";" ends it too (the brackets are then left open),
// and a "(" in it means a separator is missing.
int readlength(FILE* itfp, std::string& tr, int maxlen, int usebranch) {
    if (usebranch) storechar(tr, ':', maxlen);
    for (;;) {
        int ci = nextbyte(itfp);
        if (ci == '[') fremovecomment(itfp, ci);
        if (ci == EOF || ci == '(') unabletoproceed("missing ';' or ',' in tree");
        if (ci == ',' || ci == ')' || ci == ';') return ci;
        if (usebranch && !isspacechar(ci)) storechar(tr, ci, maxlen);
    }
}

// Skips the length of the root (after the outermost ")") up to the ";", which is returned. An
// unrooted tree has no root branch, so the length is dropped; the first one of a run is noted.
int skiprootlength(FILE* itfp) {
    for (;;) {
        int ci = nextbyte(itfp);
        if (ci == '[') fremovecomment(itfp, ci);
        if (ci == EOF || ci == '(') unabletoproceed("missing ';' or ',' in tree");
        if (ci == ',' || ci == ')') unabletoproceed("brackets don't match in tree");
        if (ci != ';') continue;
        if (!rootlengthnoted) std::fprintf(stderr, "NOTE: length of the root ignored in tree (an unrooted tree has no root branch)\n");
        rootlengthnoted = true;
        return ci;
    }
}

}  // namespace

void getusertree(FILE* itfp, std::string& tr, int maxlen, int usebranch) {
    tr.clear();
    int ci = nextbyte(itfp);
    for (;;) {
        if (ci == '[') {
            fremovecomment(itfp, ci);
            continue;
        }
        if (ci == EOF) unabletoproceed("missing start bracket in tree");
        if (ci == '(') break;
        ci = nextbyte(itfp);
    }
    tr.push_back('(');
    int brackets = 1;
    char previous = '(';  // the last character stored, to tell where a "(" may stand
    for (;;) {
        ci = nextbyte(itfp);
        if (ci == '[') fremovecomment(itfp, ci);
        if (ci == EOF) unabletoproceed("no more characters in tree");
        if (isspacechar(ci)) continue;
        if (ci == '\'') {
            storequoted(itfp, tr, maxlen);
            previous = '\'';
            continue;
        }
        if (ci == ':') ci = brackets == 0 ? skiprootlength(itfp) : readlength(itfp, tr, maxlen, usebranch);
        // A "(" opens an element, so only "(" or "," stand before it: after the outermost ")" the
        // ";" of the tree is missing, elsewhere a ",".
        if (ci == '(' && previous != '(' && previous != ',') unabletoproceed("missing ';' or ',' in tree");
        if (brackets == 0 && (ci == ',' || ci == ')')) unabletoproceed("brackets don't match in tree");
        storechar(tr, ci, maxlen);
        previous = static_cast<char>(ci);
        if (ci == '(') brackets++;
        if (ci == ')') brackets--;
        if (ci == ';') {
            if (brackets != 0) unabletoproceed("brackets don't match in tree");
            return;
        }
    }
}

int countusertrees(FILE* fp) {
    int count = 0;
    bool intree = false;  // between the "(" that begins a tree and its ";"
    for (int c = nextbyte(fp); c != EOF; c = nextbyte(fp)) {
        if (c == '[') {
            while (c != ']' && c != EOF) c = nextbyte(fp);
        } else if (!intree) {
            intree = c == '(';
        } else if (c == '\'') {
            // A doubled quote closes and reopens the quoted text, which skips it the same way.
            do c = nextbyte(fp);
            while (c != '\'' && c != EOF);
        } else if (c == ';') {
            count++;
            intree = false;
        }
        if (c == EOF) break;
    }
    // A tree begun after the last ";" would never be read: the run would end without it. (A file
    // without any ";" keeps the caller's message that it holds no tree.)
    if (intree && count > 0) unabletoproceed("missing ';' or ',' in tree");
    std::rewind(fp);
    return count;
}

void removebasalbif(std::string& strtree) {
    const std::size_t size = strtree.size();
    int depth = 0;
    int commas = 0;
    for (std::size_t i = 0; i < size; i++) {
        const char c = strtree[i];
        if (c == '\'') {
            i = pastquoted(strtree, i) - 1;
        } else if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            commas++;
        }
    }
    if (commas == 0) unabletoproceed("Only 1 OTU inside outer bracket in tree");
    if (commas >= 2) return;

    // A bifurcating root: dissolve the first bracketed element of the outermost bracket. Its two
    // root edges are one branch of the unrooted tree, so its length joins the other element's.
    std::size_t comma = std::string::npos, outerclose = std::string::npos;
    depth = 0;
    for (std::size_t i = 0; i < size && outerclose == std::string::npos; i++) {
        const char c = strtree[i];
        if (c == '\'') i = pastquoted(strtree, i) - 1;
        if (c == '(') depth++;
        if (c == ')' && --depth == 0) outerclose = i;
        if (c == ',' && depth == 1) comma = i;
    }
    if (outerclose == std::string::npos || strtree[0] != '(') return;
    std::string first = strtree.substr(1, comma - 1);
    std::string second = strtree.substr(comma + 1, outerclose - comma - 1);
    const bool dissolvefirst = !first.empty() && first[0] == '(';
    if (!dissolvefirst && (second.empty() || second[0] != '(')) return;  // two names: rejected later
    std::string& dissolved = dissolvefirst ? first : second;
    std::string& other = dissolvefirst ? second : first;
    const std::size_t close = matchingbracket(dissolved);
    if (close == std::string::npos) return;
    // Its label and length go with the bracket; the length is added to the other element's.
    const std::size_t dissolvedcolon = toplevelcolon(dissolved, close + 1);
    if (dissolvedcolon != std::string::npos) {
        const char* lengthtext = dissolved.c_str() + dissolvedcolon;
        const double dissolvedlength = sreadedgelength(lengthtext);
        const std::size_t othercolon = toplevelcolon(other, 0);
        double otherlength = 0.0;
        if (othercolon != std::string::npos) {
            const char* othertext = other.c_str() + othercolon;
            otherlength = sreadedgelength(othertext);
            other.erase(othercolon);
        }
        other += ':';
        other += lengthastext(dissolvedlength + otherlength);
    }
    dissolved = dissolved.substr(1, close - 1);
    std::string unrooted(1, '(');
    unrooted += first;
    unrooted += ',';
    unrooted += second;
    unrooted += strtree.substr(outerclose);
    strtree = unrooted;
}

Node* internalnode(Tree& tr, const char*& chp, int& ninode) {
    std::vector<OpenVertex> open;  // inner vertices entered and not yet closed, innermost last
    chp++;                         // the separator before the element
    for (;;) {
        // Each "(" opens a vertex and is at the same time the separator before its first element.
        while (*chp == '(') {
            open.emplace_back();
            chp++;
        }
        Node* element = readleaf(tr, chp);
        // Hand the finished element to its vertex; a ")" finishes that vertex in turn.
        for (;;) {
            if (open.empty()) return element;
            addtoring(open.back(), element);
            if (*chp == ')') {
                element = closevertex(tr, open.back(), chp, ninode);
                open.pop_back();
                continue;
            }
            if (*chp == '\0') unexpectedend();
            chp++;  // the separator before the next element
            break;
        }
    }
}

void constructtree(Tree& tr, const char* strtree) {
    clearusertree(tr);
    usedtaxa = new_ivector(Maxspc);
    int ninode = 0;
    const char* chp = strtree;  // on the outermost "("
    OpenVertex basal;
    addtoring(basal, internalnode(tr, chp, ninode));
    while (*chp != ')') {
        if (*chp == '\0') unexpectedend();
        addtoring(basal, internalnode(tr, chp, ninode));
    }
    for (int i = 0; i < Maxspc; i++)
        if (!usedtaxa[i]) unabletoproceed("sequences missing in tree");
    if (basal.count < 3) unabletoproceed("no unrooted tree");
    tr.rootp = basal.last;
    Numibrnch = ninode;
    Numbrnch = Numibrnch + Numspc;

    chp++;  // past the final ")"
    if (*chp != ';' && *chp != '\0') tr.rootp->label = readword(chp, ";").substr(0, maxlabel);
}

double sreadedgelength(const char*& chp) {
    if (*chp == ':') chp++;
    double value = 0.0, divisor = 1.0;
    bool afterpoint = false, negative = false;
    for (;; chp++) {
        const char c = *chp;
        if (c >= '0' && c <= '9') {
            value = 10.0 * value + (c - '0');
            if (afterpoint) divisor *= 10.0;
        } else if (c == '.') {
            afterpoint = true;
        } else if (c == '-') {
            negative = true;
        } else {
            break;
        }
    }
    const double length = 100.0 * value / divisor;
    return negative ? -length : length;
}

void makeusertree(FILE* itfp, int usebranchlen) {
    const int maxlen = treetextlimit();
    std::string text;
    text.reserve(maxlen);
    getusertree(itfp, text, maxlen, usebranchlen);
    removebasalbif(text);
    constructtree(*Ctree, text.c_str());
}

void readusertree(FILE* ifp, int usebranch) {
    makefullctree(treekind::user);
    makeusertree(ifp, usebranch);
}

}  // namespace zandel
