#include "quartets/quartet_files.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "data/alignment.h"
#include "quartets/evaluation.h"
#include "util/errors.h"
#include "util/version.h"

namespace zandel {

namespace {

// Header lines, names and text records are kept to 127 characters, as the reading buffers of
// the file format hold 128; longer lines count as damaged or mismatching, never as overflow.
constexpr std::size_t maxlinelength = 127;

// Visits the quartets a < b < c < d of n taxa in quartet-number order.
template <class Visit>
void forallquartets(int n, Visit visit) {
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) visit(a, b, c, d);
}

unsigned char tablecode(const quartettable& table, std::uint64_t q) {
    return static_cast<unsigned char>((table[q / 2] >> ((q & 1) * 4)) & 0x0F);
}

std::string quartettext(int a, int b, int c, int d) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", a, b, c, d);
    return text;
}

// Reads one line without its newline, keeping at most maxlinelength characters (too long is
// set when more followed). False when the file ends before a newline.
bool readline(FILE* fp, std::string& line, bool& toolong) {
    line.clear();
    toolong = false;
    for (;;) {
        const int c = std::fgetc(fp);
        if (c == EOF) return false;
        if (c == '\n') return true;
        if (line.size() < maxlinelength) line.push_back(static_cast<char>(c));
        else toolong = true;
    }
}

// A whole line of decimal digits behind the given label.
bool parsenumber(const std::string& line, const std::string& label, unsigned long& value) {
    if (line.compare(0, label.size(), label) != 0 || line.size() == label.size()) return false;
    const char* first = line.data() + label.size();
    const char* last = line.data() + line.size();
    if (*first < '0' || *first > '9') return false;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// What the header of a quartet file announces.
struct quartetfileheader {
    int kind = 0;          // header kind: 0, 1 (packed codes) or 2 (codes as text)
    std::string version;   // program version that wrote the file
    unsigned long species = 0, quartets = 0, bytes = 0;
};

class quartetfilereader {
public:
    quartetfilereader(FILE* fp, const char* filename) : fp_(fp), filename_(filename) {}

    // Stops with "Unable to proceed (quartet file <name> <what>)".
    [[noreturn]] void fault(const std::string& what) const {
        unabletoproceed(std::string("quartet file ") + filename_ + " " + what);
    }
    // A header whose numbers do not fit the data; the detail says which.
    [[noreturn]] void mismatch(const std::string& detail) const {
        std::fprintf(messagestream(), "ERROR: Parameters in quartet file %s do not match!!!\n       (%s)\n", filename_, detail.c_str());
        endprogram(1);
    }
    [[noreturn]] void damagedheader() const { fault("has a damaged header"); }
    [[noreturn]] void invalidcode(int code, int a, int b, int c, int d) const {
        fault("holds the code " + std::to_string(code) + " for quartet " + quartettext(a, b, c, d) +
              "; quartet codes are 0 to 7");
    }

    std::string headerline() {
        std::string line;
        bool toolong;
        if (!readline(fp_, line, toolong) || toolong) damagedheader();
        return line;
    }

    // The lines up to the taxon list: the kind-0 header, or the short kind-1/2 one.
    quartetfileheader readheader() {
        quartetfileheader h;
        const std::string first = headerline();
        if (first == "VELDRIX") {
            h.kind = 0;
            h.version = headerline();
            if (h.version.empty() || !headerline().empty()) damagedheader();
            if (!parsenumber(headerline(), "species: ", h.species)) damagedheader();
            if (!parsenumber(headerline(), "quartets: ", h.quartets)) damagedheader();
            if (!parsenumber(headerline(), "bytes: ", h.bytes)) damagedheader();
            if (!headerline().empty()) damagedheader();
            return h;
        }
        // "##VDRX-BB (VELDRIX <version>)" or "##VDRX-BA (VELDRIX <version>)"
        const std::string tag = "##VDRX-B", middle = " (VELDRIX ";
        const std::size_t versionstart = tag.size() + 1 + middle.size();
        const bool tagmatches = first.size() > versionstart + 1 && first.compare(0, tag.size(), tag) == 0 &&
                                (first[tag.size()] == 'B' || first[tag.size()] == 'A') &&
                                first.compare(tag.size() + 1, middle.size(), middle) == 0 && first.back() == ')';
        if (!tagmatches) damagedheader();
        h.kind = first[tag.size()] == 'B' ? 1 : 2;
        h.version = first.substr(versionstart, first.size() - versionstart - 1);
        if (!parsenumber(headerline(), "", h.species)) damagedheader();
        return h;
    }

    // Reads the packed table of a kind-0 or kind-1 file.
    void readpacked(quartettable& table, std::uint64_t nbytes) {
        const std::size_t got = std::fread(table.data(), 1, nbytes, fp_);
        if (got < nbytes)
            fault("ends after " + std::to_string(got) + " of its " + std::to_string(nbytes) + " table bytes");
        if (std::fgetc(fp_) != EOF) fault("goes on after its " + std::to_string(nbytes) + " table bytes");
    }

    // Reads the text records of a kind-2 file into the zero-filled table.
    void readtext(quartettable& table, int nspec, std::uint64_t nquartets) {
        std::uint64_t q = 0;
        forallquartets(nspec, [&](int a, int b, int c, int d) {
            std::string line;
            bool toolong;
            if (!readline(fp_, line, toolong) && line.empty())
                fault("ends after " + std::to_string(q) + " of its " + std::to_string(nquartets) + " quartet records");
            int t[4], code, used = 0;
            const bool parsed = !toolong &&
                                std::sscanf(line.c_str(), "(%d,%d,%d,%d)%d %n", &t[0], &t[1], &t[2], &t[3], &code,
                                            &used) == 5 &&
                                static_cast<std::size_t>(used) == line.size();
            if (!parsed || t[0] != a || t[1] != b || t[2] != c || t[3] != d)
                fault("has no valid line for quartet " + quartettext(a, b, c, d) + " at record " + std::to_string(q + 1));
            if (code < 0 || code > 7) invalidcode(code, a, b, c, d);
            table[q / 2] |= static_cast<unsigned char>(code << ((q & 1) * 4));
            q++;
        });
        for (int c = std::fgetc(fp_); c != EOF; c = std::fgetc(fp_))
            if (c != '\n' && c != ' ' && c != '\t' && c != '\r')
                fault("goes on after its " + std::to_string(nquartets) + " quartet records");
    }

    // Every code must be one of the program's: 1-7, or 0 where a taxon subset matrix leaves a
    // quartet without data. Anything else would stop a puzzling step long after the file was read.
    void checkcodes(const quartettable& table, std::uint64_t nquartets, int allowmissing) const {
        for (std::uint64_t q = 0; q < nquartets; q++) {
            const unsigned char code = tablecode(table, q);
            if (code >= 1 && code <= 7) continue;
            int a, b, c, d;
            num2quart(q, a, b, c, d);
            if (code > 7) invalidcode(code, a, b, c, d);
            if (!allowmissing)
                fault("has no information on quartet " + quartettext(a, b, c, d) +
                      ", which only a taxon subset matrix allows");
        }
    }

private:
    FILE* fp_;
    const char* filename_;
};

}  // namespace

void writevdrxheader(int nspec, FILE* ofp, int flag) {
    if (flag >= 1 && flag <= 4) {
        static const char* const kinds[4] = {"BB", "BA", "LB", "LA"};
        std::fprintf(ofp, "##VDRX-%s (VELDRIX %s)\n%d\n", kinds[flag - 1], programversion, nspec);
    } else {
        std::fprintf(ofp, "VELDRIX\n%s\n\n", programversion);
        std::fprintf(ofp, "species: %d\n", nspec);
        std::fprintf(ofp, "quartets: %llu\n", static_cast<unsigned long long>(quartetcount(nspec)));
        std::fprintf(ofp, "bytes: %llu\n\n", static_cast<unsigned long long>(quartettablebytes(nspec)));
    }
    for (int i = 0; i < nspec; i++) {
        fputid(ofp, i);
        std::fputc('\n', ofp);
    }
    std::fputc('\n', ofp);
}

void fwriteallquarts(int nspec, FILE* ofp, const quartettable& table) {
    writevdrxheader(nspec, ofp, 0);
    std::fwrite(table.data(), 1, quartettablebytes(nspec), ofp);
}

void fprintfquartetcodes(FILE* ofp, int nspec, const quartettable& table) {
    writevdrxheader(nspec, ofp, 2);
    std::uint64_t q = 0;
    forallquartets(nspec, [&](int a, int b, int c, int d) {
        std::fprintf(ofp, "(%d,%d,%d,%d)\t%d\n", a, b, c, d, static_cast<int>(tablecode(table, q++)));
    });
}

void freadallquarts(int nspec, FILE* fp, const char* filename, quartettable& table, int allowmissing) {
    const std::uint64_t nquartets = quartetcount(nspec);
    const std::uint64_t nbytes = quartettablebytes(nspec);
    quartetfilereader reader(fp, filename);

    const quartetfileheader h = reader.readheader();
    if (h.species != static_cast<unsigned long>(nspec))
        reader.mismatch("made for " + std::to_string(h.species) + " sequences, the data have " +
                     std::to_string(nspec));
    if (h.kind == 0 && (h.quartets != nquartets || h.bytes != nbytes))
        reader.mismatch("announces " + std::to_string(h.quartets) + " quartets in " + std::to_string(h.bytes) +
                     " bytes, " + std::to_string(nspec) + " sequences have " + std::to_string(nquartets) + " in " +
                     std::to_string(nbytes));

    std::printf("Reading quartet file: %s\n", filename);
    std::printf("   generated by: VELDRIX %s\n", h.version.c_str());
    std::printf("   current:      VELDRIX %s\n", programversion);
    std::printf("   %d species, %llu quartets, %llu bytes\n", nspec, static_cast<unsigned long long>(nquartets),
                static_cast<unsigned long long>(nbytes));
    for (int i = 0; i < nspec; i++) {
        std::string name;
        bool toolong;
        if (!readline(fp, name, toolong)) reader.damagedheader();
        if (toolong || name != Namestr[i]) {
            std::fprintf(messagestream(), "\n\n\nUnable to proceed (species in quartet file does not match: '%s' != '%s')\n\n",
                        name.c_str(), Namestr[i]);
            endprogram(1);
        }
        std::printf("   %3d. %s\n", i + 1, Namestr[i]);
    }
    std::printf("\n");
    if (!reader.headerline().empty()) reader.damagedheader();

    if (table.size() != nbytes) table = quartettable(nbytes, "quartetinfo in readallquarts");
    if (h.kind == 2) {
        std::fill(table.begin(), table.end(), 0);
        reader.readtext(table, nspec, nquartets);
    } else {
        reader.readpacked(table, nbytes);
    }
    reader.checkcodes(table, nquartets, allowmissing);
    // The unused high nibble after an odd number of quartets stays 0, as in a table the
    // evaluation filled.
    if (nquartets % 2 == 1) table[nbytes - 1] &= 0x0F;
}

void fprintfquartlh(FILE* fp, int a, int b, int c, int d, const double* loglkl, int binary) {
    if (binary) std::fwrite(loglkl, sizeof(double), 3, fp);
    else std::fprintf(fp, "(%d,%d,%d,%d)\t%f\t%f\t%f\n", a, b, c, d, loglkl[0], loglkl[1], loglkl[2]);
}

void fprintfunresolvedheading(FILE* fp) { std::fprintf(fp, "List of all completely unresolved quartets:\n\n"); }

void fprintfunresolvedquartet(FILE* fp, int a, int b, int c, int d) {
    for (int t : {a, b, c}) {
        fputid10(fp, t);
        std::fputs("  ", fp);
    }
    fputid(fp, d);
    std::fputc('\n', fp);
}

void recountquartets(FILE* unresolved) {
    qinfomatr = new_ulimatrix(9, static_cast<std::size_t>(Maxspc));
    badtaxon = new_ulivector(static_cast<std::size_t>(Maxspc));
    badqs = missingqs = partresqs = fullresqs = unresqs = 0;
    forallquartets(Maxspc, [&](int a, int b, int c, int d) {
        const unsigned char code = readquartet(a, b, c, d);
        countquartet(a, b, c, d, code);
        if (code == 7 && unresolved != nullptr) fprintfunresolvedquartet(unresolved, a, b, c, d);
    });
}

}  // namespace zandel
