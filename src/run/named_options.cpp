/*
 * Turns command line options of the form -name or -name=value into the settings of a run.
 * Recognition and application are separate steps: takenamedoption checks only the name and whether
 * a value is present and stores the option, and applynamedoptions later passes each stored value
 * to its handler, once the alignment data that the handlers consult are there. The handlers run in
 * the order of the definitions table, not of the command line, because many test settings that
 * earlier ones made. A value that does not fit ends the program with the option named. In the
 * other direction, effectivesettings writes the current settings in the same notation.
 */
#include "run/named_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/sequence_names.h"
#include "likelihood/parameters.h"
#include "run/cmdline.h"
#include "run/settings.h"
#include "run/setters.h"
#include "util/errors.h"

namespace zandel {

// Flushes standard output first, so that text already printed appears before the error when both
// streams go to the same place. Control must not come back from here: fail is declared noreturn
// and relies on endprogram ending the process.
void optionerror(const std::string& option, const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: %s: %s\n", option.c_str(), reason.c_str());
    endprogram(1);
}

namespace {

// An option as given: with "=value" or as a bare switch. A repeated option keeps its last value.
struct givenoption {
    // Tells -name from -name=value; takenamedoption compares it with takesvalue of the definition,
    // and applynamedoptions uses it to rebuild the option's text for messages.
    bool hasvalue = false;
    // The text after the first equals sign, in its original case; empty for a bare switch.
    std::string value;
};
// Keyed by the name without its dash. takenamedoption fills it; applynamedoptions, isgiven and
// checktnpair read it, so a handler can ask about options other than its own.
std::map<std::string, givenoption> given;

// Works on its own copy of the text. The cast to unsigned char is needed because tolower is
// undefined for negative values, which a plain char above 127 can have.
std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The option currently applied, for the messages.
std::string current;

// Ends the run with the option held in current. Being noreturn, it lets choice and the number
// readers finish on a failed check without returning a value, and the code after a failed check
// can rely on the condition.
[[noreturn]] void fail(const std::string& reason) { optionerror(current, reason); }

// A real number filling the whole text; anything else stops with the allowed values.
double realvalue(const std::string& text, double low, double high, const std::string& allowed) {
    // strtod sets end to the first character it could not use, so "2.5x" leaves end at the x and
    // is refused. Empty text needs its own test, since there end points at the terminating zero
    // just as after a complete number. "inf" and "nan" are read by strtod without complaint and
    // are turned away by isfinite. Both bounds are themselves allowed.
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < low || value > high)
        fail("allowed values: " + allowed);
    return value;
}

// A whole number filling the whole text, in [low, high].
unsigned long long countvalue(const std::string& text, unsigned long long low, unsigned long long high,
                              const std::string& allowed) {
    // strtoull accepts a leading minus sign and wraps the number around, so "-1" would become the
    // largest value; demanding a digit as first character excludes signs and blanks. Too many
    // digits also yield the largest value and are told apart only by ERANGE, which is why errno is
    // cleared beforehand.
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, 10);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || errno == ERANGE ||
        value < low || value > high)
        fail("allowed values: " + allowed);
    return value;
}

// The index of the text among the choices (case-insensitive); stops with the choices otherwise.
std::size_t choice(const std::string& text, const std::vector<std::string>& choices) {
    // The position in the list is the result, and the callers convert it directly to an enum or an
    // option value. The order of the names in each list is therefore part of its meaning.
    const std::string wanted = lowercase(text);
    for (std::size_t i = 0; i < choices.size(); i++)
        if (lowercase(choices[i]) == wanted) return i;
    std::string allowed;
    for (const std::string& c : choices) allowed += (allowed.empty() ? "" : ", ") + c;
    fail("allowed values: " + allowed);
}

// Comma-separated real numbers.
std::vector<double> reallist(const std::string& text, const std::string& allowed) {
    // Cuts at each comma and hands every piece to realvalue. For "10,20" the first comma is at 2,
    // giving "10", then from is 3 and the rest "20" ends the list. An empty piece, as in "1,,2" or
    // after a trailing comma, is refused by realvalue, so the result has at least one number. The
    // infinite bounds admit every finite number; ranges and the expected count are left to the
    // caller.
    std::vector<double> values;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        values.push_back(realvalue(item, -HUGE_VAL, HUGE_VAL, allowed));
        if (comma == std::string::npos) return values;
        from = comma + 1;
    }
}

// Looks at what stood on the command line, not at the current settings, and uses count so that
// asking does not add an entry to the map.
bool isgiven(const char* name) { return given.count(name) != 0; }

// A value as the options take it: ten significant digits, so that values derived from the stored
// ones (alpha from Geta, percentages from fractions) read as they were typed.
std::string number(double value) {
    // Rounding hides the noise of the conversions: 100 * 0.29 is slightly below 29 in binary and
    // still prints as 29. Ten digits with sign, point and exponent fit well within the 32
    // characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The first four positions are the values of zandelmode. Mapping is a separate analysis type and
// must stay last, at the index 4 that applyanalysis tests.
const std::vector<std::string> analysisnames = {"puzzling", "usertrees", "consensus", "distances", "mapping"};
// The first three positions are the values of data_optn; "auto" at 3 is a request and is
// translated to automaticdatatype.
const std::vector<std::string> datatypenames = {"nucleotides", "aminoacids", "binary", "auto"};
// By the value of codon_optn.
const std::vector<std::string> codonnames = {"all", "1st", "2nd", "3rd", "1st2nd"};
// In the order of the enum nucleotidemodel, to which applymodel casts the index.
const std::vector<std::string> nucleotidemodelnames = {"HKY", "TN", "GTR", "SH"};
// In the order of the enum aminoacidmodel, and also of the flags array in effectivesettings; a new
// model has to be added at the same place in all three.
const std::vector<std::string> aminoacidmodelnames = {"Dayhoff", "JTT", "mtREV24", "cpREV45", "BLOSUM62", "VT", "WAG"};
// By the value of rhetmode, which setratemodel takes as well.
const std::vector<std::string> ratenames = {"uniform", "gamma", "inv", "mixed"};
// Approximate has to be first: applyestimation tests for index 0 and effectivesettings picks index
// 0 when approxp_optn is set.
const std::vector<std::string> estimationnames = {"approximate", "exact"};
// In the order of the enum estimationtree.
const std::vector<std::string> estimationtreenames = {"usertree", "nj", "sampling"};
// By the value of listqptrees_optn.
const std::vector<std::string> treelistnames = {"none", "unique", "both", "chronological"};
const std::vector<std::string> doubletnames = {"consecutive", "codon"};  // by the value of SHcodon

// Used for the lists of allowed or possible values in the error messages.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// ---------------------------------------------------------------------------------------------
// One handler per option, called with its value when the option was given.

void needs(bool condition, const std::string& what) {
    // The text in what completes the sentence "applies only ...", so callers begin it with a word
    // such as "to" or "with".
    if (!condition) fail("applies only " + what);
}

// Checks the choice against the number of sequences and the user tree file before anything is set.
// A seqnumcheck of 1 rules out both quartet methods, any other nonzero value rules out only
// puzzling.
void applyanalysis(const std::string& v) {
    const std::size_t k = choice(v, analysisnames);
    // The analyses that this number of sequences permits, needed only for the messages below.
    std::vector<std::string> possible;
    for (const std::string& name : analysisnames) {
        const bool quartets = name == "puzzling" || name == "mapping";
        if (name == "puzzling" && seqnumcheck != 0) continue;
        if (quartets && seqnumcheck == 1) continue;
        possible.push_back(name);
    }
    const std::string sequences = "the alignment has " + std::to_string(Maxspc) + " sequences";
    if (k == 0 && seqnumcheck != 0)
        fail("quartet puzzling needs 4 to " + std::to_string(qplimit) + " sequences, " + sequences + "; possible: " +
             joined(possible));
    if (k == 4 && seqnumcheck == 1)
        fail("likelihood mapping needs at least 4 sequences, " + sequences + "; possible: " + joined(possible));
    // User trees and consensus both take their trees from the user tree file, so an unreadable one
    // is reported here, before the analysis is set.
    if ((k == 1 || k == 2) && !readablefile(intreename))
        fail(std::string("no user tree file '") + intreename + "' to read (give it as the second file name)");
    // Mapping passes zandelmode through unchanged, so the tree mode set before is kept; for the
    // other choices the index itself is the new mode.
    if (k == 4) setanalysis(analysistype::mapping, zandelmode);
    else setanalysis(analysistype::tree, static_cast<int>(k));
}

// The type is set first and the alignment examined afterwards. If for every sequence the gaps and
// the characters foreign to the type add up to Maxsite, nothing usable is left and the run ends; a
// single sequence with one fitting character is enough to pass.
void applydatatype(const std::string& v) {
    const std::size_t k = choice(v, datatypenames);
    setdatatype(k == 3 ? automaticdatatype : static_cast<int>(k));
    // Automatic detection names no type to check against. It also keeps k at 2 or below for the
    // types array further down.
    if (k == 3) return;
    // Not one character of the type in the whole alignment: the run would stop after the menu
    // with every sequence named; the message names the option instead.
    for (int i = 0; i < Maxspc; i++)
        if (Seqgapchar[static_cast<std::size_t>(i)] + Seqotherchar[static_cast<std::size_t>(i)] != Maxsite) return;
    static const char* const types[] = {"nucleotides", "amino acids", "binary states (0 and 1)"};
    fail(std::string("the alignment holds no ") + types[k] + "; allowed values: " + joined(datatypenames));
}

// The test comes after applydatatype has run, since whether codon positions are possible depends
// on the data being nucleotides.
void applycodon(const std::string& v) {
    needs(codonpositionspossible(), "to nucleotides in single sites whose length is a multiple of 3");
    setcodonpositions(static_cast<int>(choice(v, codonnames)));
}

// Looks the name up among the nucleotide and then the amino-acid models. A known name of the wrong
// data type leaves its loop by break and reaches the messages at the end, so -model=WAG with
// nucleotides lists the nucleotide models.
void applymodel(const std::string& v) {
    const std::string name = lowercase(v);
    for (std::size_t k = 0; k < nucleotidemodelnames.size(); k++) {
        if (lowercase(nucleotidemodelnames[k]) != name) continue;
        // The name is known but the data are not nucleotides; going on to the other loops ends in
        // the message for the actual data type.
        if (data_optn != 0) break;
        const auto model = static_cast<nucleotidemodel>(k);
        if (model == nucleotidemodel::sh && !shpossible())
            fail("no doublets can be formed from " + std::to_string(Maxseqc) + " sites; possible: HKY, TN, GTR");
        setnucleotidemodel(model);
        return;
    }
    for (std::size_t k = 0; k < aminoacidmodelnames.size(); k++) {
        if (lowercase(aminoacidmodelnames[k]) != name) continue;
        if (data_optn != 1) break;
        setaminoacidmodel(static_cast<aminoacidmodel>(k));
        return;
    }
    // The only binary model, by the name the options print or the one of the menu and report.
    if ((name == "twostate" || name == "two-state") && data_optn == 2) return;
    // Reached by unknown names and by models of another data type alike; the message lists what
    // the current type allows.
    if (data_optn == 0) fail("allowed values for nucleotides: " + joined(nucleotidemodelnames));
    if (data_optn == 1) fail("allowed values for amino acids: " + joined(aminoacidmodelnames));
    fail("allowed value for binary states: twostate (or two-state)");
}

// The position in doubletnames is the value given to setdoublets: 0 for consecutive sites, 1 for
// codon positions.
void applydoublets(const std::string& v) {
    needs(shdoublets(), "to the SH model (-model=SH)");
    const int fromcodons = static_cast<int>(choice(v, doubletnames));
    const std::vector<int> possible = possibledoublets();
    // With only two names in the list, a refused choice leaves the other as the one possibility,
    // so the message needs only the first entry of possible.
    if (std::find(possible.begin(), possible.end(), fromcodons) == possible.end())
        fail("with " + std::to_string(Maxseqc) + " sites the only possible value is " +
             doubletnames[static_cast<std::size_t>(possible[0])]);
    setdoublets(fromcodons);
}

// Takes one percentage per state and stores all but the last as fractions, the last being fixed by
// the sum. For four states, 10,20,30,40 gives the fractions 0.1, 0.2 and 0.3 with sum 0.6, and the
// remainder 40 agrees with the last number; 10,20,30,39 is refused.
void applyfrequencies(const std::string& v) {
    const int states = gettpmradix();
    std::string order;
    // The state codes in the internal order, so that the message shows which percentage belongs to
    // which state.
    for (int i = 0; i < states; i++) order += std::string(i == 0 ? "" : ",") + int2code(i);
    const std::string allowed = "estimate, or " + std::to_string(states) +
                                " percentages summing to 100 in the order " + order;
    if (lowercase(v) == "estimate") {
        // Called only when the frequencies are not already being estimated.
        if (Frequ_optn == 0) estimatebasefreqs();
        return;
    }
    const std::vector<double> percentages = reallist(v, allowed);
    if (static_cast<int>(percentages.size()) != states) fail("allowed values: " + allowed);
    std::vector<double> fractions;
    double sum = 0.0;
    // Each fraction is judged by frequencyproblem together with the sum of those before it, so sum
    // must be increased only after the check.
    for (int i = 0; i < states - 1; i++) {
        const double fraction = percentages[static_cast<std::size_t>(i)] / 100.0;
        if (frequencyproblem(fraction, sum) != nullptr) fail("allowed values: " + allowed);
        sum += fraction;
        fractions.push_back(fraction);
    }
    // The tolerance of 1e-6 is in percent. It absorbs rounding in typed values and in percentages
    // printed with ten significant digits, while a real gap in the sum is still refused.
    if (percentages.back() < 0.0 || std::fabs(100.0 * (1.0 - sum) - percentages.back()) > 1e-6)
        fail("allowed values: " + allowed);
    fixfrequencies(fractions);
}

// A switch without a value, hence the unnamed parameter; it can turn the symmetrizing on but not
// off.
void applysymfreqs(const std::string&) {
    needs(shdoublets(), "to the SH model (-model=SH)");
    sym_optn = 1;
}

// Comes after the frequencies in the table because the conversion of the ratio depends on them.
// Since the ratio determines both ts and yr, giving either of them as well would be contradictory
// and is refused.
void applyf84(const std::string& v) {
    needs(singlesitenucleotides() && TN_optn, "to the TN model (-model=TN)");
    if (isgiven("ts") || isgiven("yr")) fail("the F84 ratio sets ts and yr; give -f84 without -ts and -yr");
    // realvalue includes its lower bound, so the tiny 1e-300 stands in for "larger than 0" and
    // excludes zero itself.
    setf84ratio(realvalue(v, 1e-300, HUGE_VAL, "a number larger than 0"));
    // A tstvf84 of 0 after the call is the sign that no F84 model was set; effectivesettings
    // likewise takes only a positive value as an F84 constraint.
    if (tstvf84 == 0.0) fail("these nucleotide frequencies give no F84 model with this ratio");
}

// TN estimates ts and yr together or fixes both.
void checktnpair() {
    // For the other models ts stands alone and there is nothing to compare.
    if (!(singlesitenucleotides() && TN_optn)) return;
    // The lookup by given[name] would create a missing entry. It is reached only once both options
    // are known to be given, because the condition below tests presence first and stops there when
    // the two differ.
    const auto fixed = [](const char* name) { return lowercase(given[name].value) != "estimate"; };
    if (isgiven("ts") != isgiven("yr") || (isgiven("ts") && fixed("ts") != fixed("yr")))
        fail("TN estimates ts and yr together or takes both values: give -ts and -yr both as numbers or both as estimate");
}

// The condition lets SH through although it is not a single-site model, and refuses GTR, whose
// rates have their own option.
void applyts(const std::string& v) {
    needs(data_optn == 0 && !(singlesitenucleotides() && GTR_optn), "to the HKY, TN and SH models");
    // Checked from applyyr too, so that the pair is examined even when only one of the two options
    // was given and only one handler runs.
    checktnpair();
    if (lowercase(v) == "estimate") estimatetransitionparameter();
    else fixtransitionparameter(realvalue(v, tsmin, tsmax, "a number from 0.2 to 30, or estimate"));
}

void applyyr(const std::string& v) {
    needs(singlesitenucleotides() && TN_optn, "to the TN model (-model=TN)");
    checktnpair();
    if (lowercase(v) == "estimate") estimateyrparameter();
    else fixyrparameter(realvalue(v, yrmin, yrmax, "a number from 0.1 to 6, or estimate"));
}

// The rates are set one by one by their index in the order of the message, and only when all six
// are in place does gtrrateproblem judge them as a whole. An empty text from it means that the
// combination is acceptable.
void applygtrrates(const std::string& v) {
    needs(singlesitenucleotides() && GTR_optn, "to the GTR model (-model=GTR)");
    if (lowercase(v) == "estimate") return estimategtrrates(true);
    const std::string allowed = "six rates A-C,A-G,A-T,C-G,C-T,G-T, none negative, or estimate";
    const std::vector<double> rates = reallist(v, allowed);
    if (rates.size() != 6) fail("allowed values: " + allowed);
    for (int k = 0; k < 6; k++)
        if (!setgtrrate(k, rates[static_cast<std::size_t>(k)])) fail("allowed values: " + allowed);
    if (const std::string problem = gtrrateproblem(); !problem.empty()) fail(problem);
}

// The handlers for pinv, alpha, ncat and estimation depend on this choice and therefore follow it
// in the table.
void applyrates(const std::string& v) { setratemodel(static_cast<int>(choice(v, ratenames))); }

// An estimated fraction and a fixed one exclude each other; the value 0 is allowed as a fixed
// fraction.
void applypinv(const std::string& v) {
    needs(invariablesites(), "with invariable sites (-rates=inv or -rates=mixed)");
    if (lowercase(v) == "estimate") estimateinvariablefraction();
    else fixinvariablefraction(realvalue(v, 0.0, pinvmax, "a number from 0 to 0.99, or estimate"));
}

// The shape is given as alpha, while the program keeps it as Geta; effectivesettings converts it
// back for printing.
void applyalpha(const std::string& v) {
    needs(gammarates(), "with Gamma rates (-rates=gamma or -rates=mixed)");
    if (lowercase(v) == "estimate") estimategammashape();
    else fixgammashape(realvalue(v, alphamin, alphamax, "a number from 0.0102 to 99, or estimate"));
}

// The cast to int loses nothing because countvalue has already confined the number to the range of
// the categories.
void applyncat(const std::string& v) {
    needs(gammarates(), "with Gamma rates (-rates=gamma or -rates=mixed)");
    setcategories(static_cast<int>(countvalue(v, mincategories, maxcategories, "a whole number from 4 to 16")));
}

// setapproximateestimates returns false when it refuses the request, which happens with invariable
// sites; the rate model must therefore be set before.
void applyestimation(const std::string& v) {
    if (!setapproximateestimates(choice(v, estimationnames) == 0))
        fail("invariable sites estimation needs to be exact; allowed value: exact");
}

// Depends on the analysis chosen earlier: a user tree exists only in the user tree modes, and
// sampling quartets needs four sequences. The second message offers usertree only where it would
// be accepted.
void applyestimationtree(const std::string& v) {
    const auto tree = static_cast<estimationtree>(choice(v, estimationtreenames));
    if (tree == estimationtree::usertree && !usertreemode())
        fail("usertree applies only to -analysis=usertrees or consensus; possible: nj, sampling");
    if (tree == estimationtree::sampling && seqnumcheck == 1)
        fail("quartet sampling needs at least 4 sequences; possible: " +
             std::string(usertreemode() ? "usertree, nj" : "nj"));
    setestimationtree(tree);
}

const std::string forpuzzling = "to quartet puzzling (-analysis=puzzling)";

void applyexactquartets(const std::string&) {
    needs(quartetpuzzling(), forpuzzling);
    setexactquartets(1);
}

void applyapproxquartets(const std::string&) {
    needs(quartetpuzzling(), forpuzzling);
    setexactquartets(0);
}

void applyunresolved(const std::string&) {
    needs(quartetpuzzling(), forpuzzling);
    show_optn = 1;
}

// Zero steps are refused by the lower bound of 1.
void applysteps(const std::string& v) {
    needs(quartetpuzzling(), forpuzzling);
    setpuzzlingsteps(countvalue(v, 1, maxcount, "a whole number from 1 to 4294967295"));
}

void applytreelists(const std::string& v) {
    needs(quartetpuzzling(), forpuzzling);
    listqptrees_optn = static_cast<int>(choice(v, treelistnames));
}

// The names of the sequences, as the allowed values of an option that takes one.
std::string sequencenames() {
    // idlength gives the length of each identifier explicitly, so the text does not depend on a
    // terminating zero in Identif.
    std::string names;
    for (int i = 0; i < Maxspc; i++) names += std::string(i == 0 ? "" : ", ") + std::string(Identif[i], idlength(i));
    return names;
}

// A sequence is named by its identifier or, where the alignment gave longer names, its full name.
void applyoutgroup(const std::string& v) {
    needs(quartetpuzzling(), forpuzzling);
    for (int i = 0; i < Maxspc; i++) {
        if (std::string(Identif[i], idlength(i)) == v || sequencename(i) == v) {
            // Stored as the index counted from 0.
            outgroup = i;
            return;
        }
    }
    fail("no such sequence; allowed values: " + sequencenames());
}

// Must run before applyroot, which accepts a root only when compclock is set.
void applyclock(const std::string&) {
    needs(clockpossible(), "to quartet puzzling, user trees and their consensus");
    compclock = 1;
}

void applyroot(const std::string& v) {
    needs(compclock != 0, "with the clock (-clock)");
    // An unrooted binary tree of n sequences has 2n - 3 branches, for example 7 for 5 sequences.
    const int branches = 2 * Maxspc - 3;
    if (lowercase(v) == "auto") {
        locroot = -1;
        return;
    }
    const std::string allowed = "auto, or a branch number from 1 to " + std::to_string(branches);
    // Branches are counted from 1 in the option and from 0 in locroot, where -1 means automatic.
    // With 5 sequences -root=7 is the last branch and gives 6.
    locroot = static_cast<int>(countvalue(v, 1, static_cast<unsigned long long>(branches), allowed)) - 1;
}

// The letter at position i puts sequence i into a cluster, so there must be exactly Maxspc
// letters.
void applyclusters(const std::string& v) {
    needs(likelihoodmapping(), "to likelihood mapping (-analysis=mapping)");
    const std::string letters = lowercase(v);
    const std::string allowed = "one letter a, b, c, d or x (excluded) for each of the " + std::to_string(Maxspc) +
                                " sequences in order, with a and b used";
    if (static_cast<int>(letters.size()) != Maxspc || letters.find_first_not_of("abcdx") != std::string::npos)
        fail("allowed values: " + allowed);
    // The number of clusters follows from the highest letter used: "aabx" gives 2, and "aabd"
    // gives 4 although c does not occur. Whether the clusters themselves are acceptable is for
    // setclusters to say.
    int clusters = 0;
    for (char c : letters)
        if (c != 'x') clusters = std::max(clusters, c - 'a' + 1);
    if (clusters < 2) fail("allowed values: " + allowed);
    std::string reasons;
    // The problems are joined into a single line of message, so newlines at the start of each text
    // and one at its end are removed. A text of newlines alone becomes empty, since erasing up to
    // npos removes everything.
    for (std::string problem : setclusters(clusters, letters)) {
        problem.erase(0, problem.find_first_not_of('\n'));
        if (!problem.empty() && problem.back() == '\n') problem.pop_back();
        reasons += (reasons.empty() ? "" : "; ") + problem;
    }
    if (!reasons.empty()) fail(reasons);
}

// Zero is the stored form of "all", so it cannot be typed as a number; the range begins at 1.
void applyquartets(const std::string& v) {
    needs(likelihoodmapping(), "to likelihood mapping (-analysis=mapping)");
    if (lowercase(v) == "all") setmappingquartets(0);
    else setmappingquartets(countvalue(v, 1, maxcount, "all, or a whole number from 1 to 4294967295"));
}

void applynothing(const std::string&) {}  // switches that act before the menu (-batch, -quiet)

// One row of the options table; the same rows serve for recognising an option and for applying it.
struct namedoptiondef {
    // Without the leading dash, compared exactly and in lower case.
    const char* name;
    // True demands a nonempty value and false forbids one; takenamedoption enforces both.
    bool takesvalue;
    // Receives an empty text for switches. It either makes the setting or ends the run through
    // fail, so there is no result to check.
    void (*apply)(const std::string& value);
};

// In the order they are applied: what a setting depends on comes before it.
const namedoptiondef definitions[] = {
    {"analysis", true, applyanalysis},
    {"datatype", true, applydatatype},
    {"codon", true, applycodon},
    {"model", true, applymodel},
    {"doublets", true, applydoublets},
    {"freqs", true, applyfrequencies},
    {"symfreqs", false, applysymfreqs},
    {"f84", true, applyf84},
    {"ts", true, applyts},
    {"yr", true, applyyr},
    {"gtrrates", true, applygtrrates},
    {"rates", true, applyrates},
    {"pinv", true, applypinv},
    {"alpha", true, applyalpha},
    {"ncat", true, applyncat},
    {"estimation", true, applyestimation},
    {"estimationtree", true, applyestimationtree},
    {"exactquartets", false, applyexactquartets},
    {"approxquartets", false, applyapproxquartets},
    {"unresolved", false, applyunresolved},
    {"steps", true, applysteps},
    {"treelists", true, applytreelists},
    {"outgroup", true, applyoutgroup},
    {"clock", false, applyclock},
    {"root", true, applyroot},
    {"clusters", true, applyclusters},
    {"quartets", true, applyquartets},
    {"batch", false, applynothing},
    {"quiet", false, applynothing},
};

// The pointer leads into the static table and stays valid; nullptr means that the name is not a
// named option.
const namedoptiondef* finddefinition(const std::string& name) {
    for (const namedoptiondef& d : definitions)
        if (name == d.name) return &d;
    return nullptr;
}

}  // namespace

// Returns false for anything that is not in the table, leaving the argument to the caller, and
// ends the run for a known option with a missing or superfluous value. Whether the value itself
// makes sense is decided later by its handler.
bool takenamedoption(const char* arg) {
    if (arg[0] != '-') return false;
    const std::string text(arg + 1);
    const std::size_t equals = text.find('=');
    // Without an equals sign the position is npos and the whole text is the name. Only the first
    // sign separates, so a value may contain further ones: "-ts=2.5" gives "ts" and "2.5".
    const std::string name = text.substr(0, equals);
    const namedoptiondef* d = finddefinition(name);
    if (d == nullptr) return false;
    givenoption option;
    option.hasvalue = equals != std::string::npos;
    if (option.hasvalue) option.value = text.substr(equals + 1);
    if (d->takesvalue && (!option.hasvalue || option.value.empty()))
        optionerror("-" + name, "needs a value, as in -" + name + "=VALUE (see -hhh)");
    if (!d->takesvalue && option.hasvalue) optionerror(arg, "takes no value");
    given[name] = option;
    // These two take effect at once, because they are needed before the stored options are
    // applied; their handler in the table does nothing.
    if (name == "batch") batch_optn = 1;
    if (name == "quiet") quiet_optn = 1;
    return true;
}

// Drops the stored options only; batch_optn and quiet_optn keep their values.
void forgetnamedoptions() { given.clear(); }

// Also true when only -batch or -quiet was given, since both are stored like the rest.
bool namedoptionsgiven() { return !given.empty(); }

// Needs the alignment to be read, as the handlers consult the number of sequences, the sites and
// the names. The first value that does not fit ends the run, so later handlers can rely on the
// earlier settings.
void applynamedoptions() {
    // Walking through the table instead of the map fixes the order; the map would give the options
    // alphabetically, with alpha before the rates it depends on.
    for (const namedoptiondef& d : definitions) {
        const auto it = given.find(d.name);
        if (it == given.end()) continue;
        // Rebuilds the option as it was typed, since fail names it in the message.
        current = std::string("-").append(d.name);
        if (it->second.hasvalue) current.append("=").append(it->second.value);
        d.apply(it->second.value);
    }
    current.clear();
}

// Reads the program-wide settings, not the stored options, so defaults and changes made elsewhere
// show up too. Settings that do not apply to the current analysis or model are left out, with
// conditions matching those of the handlers.
std::vector<std::string> effectivesettings() {
    std::vector<std::string> s;
    if (likelihoodmapping()) s.push_back("-analysis=mapping");
    else s.push_back("-analysis=" + analysisnames[static_cast<std::size_t>(zandelmode)]);
    // Under automatic detection "auto" is written instead of the type held in data_optn.
    s.push_back("-datatype=" + (auto_datatype == 1 ? std::string("auto") : datatypenames[static_cast<std::size_t>(data_optn)]));
    if (codonpositionspossible()) s.push_back("-codon=" + codonnames[static_cast<std::size_t>(codon_optn)]);
    // One flag, optim_optn, decides for ts and yr together, in agreement with the rule of
    // checktnpair.
    const std::string ts = optim_optn ? "estimate" : number(TSparam);
    if (singlesitenucleotides()) {
        if (HKY_optn) s.insert(s.end(), {"-model=HKY", "-ts=" + ts});
        if (TN_optn) s.insert(s.end(), {"-model=TN", "-ts=" + ts, "-yr=" + (optim_optn ? "estimate" : number(YRparam))});
        if (TN_optn && tstvf84 > 0.0) s.push_back("-f84=" + number(tstvf84));
        if (GTR_optn)
            s.insert(s.end(), {"-model=GTR", "-gtrrates=" + (gtrrate_optim ? std::string("estimate")
                                                                              : number(GTR_ACrate) + "," + number(GTR_AGrate) + "," +
                                                                                    number(GTR_ATrate) + "," + number(GTR_CGrate) + "," +
                                                                                    number(GTR_CTrate) + "," + number(GTR_GTrate))});
    } else if (shdoublets()) {
        s.insert(s.end(), {"-model=SH", "-ts=" + ts, "-doublets=" + doubletnames[SHcodon ? 1u : 0u]});
        if (sym_optn) s.push_back("-symfreqs");
    } else if (data_optn == 1) {
        // Parallel to aminoacidmodelnames: the flag at position k belongs to the name at position
        // k.
        const int flags[] = {Dayhf_optn, Jtt_optn, mtrev_optn, cprev_optn, blosum62_optn, vtmv_optn, wag_optn};
        for (std::size_t k = 0; k < aminoacidmodelnames.size(); k++)
            if (flags[k]) s.push_back("-model=" + aminoacidmodelnames[k]);
    } else if (data_optn == 2) {
        s.push_back("-model=twostate");
    }
    if (Frequ_optn) {
        s.push_back("-freqs=estimate");
    } else {
        std::string freqs;
        // The second bound keeps the loop inside Freqtpm when it holds fewer entries than the
        // model has states.
        for (int i = 0; i < gettpmradix() && i < static_cast<int>(Freqtpm.size()); i++)
            freqs.append(i == 0 ? "" : ",").append(number(100.0 * Freqtpm[i]));
        s.push_back("-freqs=" + freqs);
    }
    s.push_back("-rates=" + ratenames[static_cast<std::size_t>(rhetmode)]);
    if (invariablesites()) s.push_back("-pinv=" + (fracinv_optim ? std::string("estimate") : number(fracinv)));
    if (gammarates()) {
        // Geta is 1 / (1 + alpha), solved here for alpha: a Geta of 0.8 gives 0.2 / 0.8 = 0.25.
        s.push_back("-alpha=" + (grate_optim ? std::string("estimate") : number((1.0 - Geta) / Geta)));
        s.push_back("-ncat=" + std::to_string(numcats));
    }
    s.push_back("-estimation=" + estimationnames[approxp_optn ? 0u : 1u]);
    s.push_back("-estimationtree=" + estimationtreenames[static_cast<std::size_t>(currentestimationtree())]);
    if (quartetpuzzling()) {
        // A quartcrit_optn other than 0 or 1 prints neither switch.
        if (quartcrit_optn == 0) s.push_back("-approxquartets");
        if (quartcrit_optn == 1) s.push_back("-exactquartets");
        if (show_optn) s.push_back("-unresolved");
        s.push_back("-steps=" + std::to_string(Numtrial));
        s.push_back("-treelists=" + treelistnames[static_cast<std::size_t>(listqptrees_optn)]);
        s.push_back("-outgroup=" + std::string(Identif[outgroup], idlength(outgroup)));
    }
    if (clockpossible() && compclock) {
        s.push_back("-clock");
        // Undoes the shift of applyroot: a negative locroot is automatic, otherwise the branch
        // number counts from 1.
        s.push_back("-root=" + (locroot < 0 ? std::string("auto") : std::to_string(locroot + 1)));
    }
    if (likelihoodmapping()) {
        if (numclust > 1) {
            // Starts with every sequence excluded and then overwrites the members of each cluster.
            // With 5 sequences, cluster a holding 0 and 1 and cluster b holding 3, the result is
            // "aaxbx".
            std::string letters(static_cast<std::size_t>(Maxspc), 'x');
            for (int i = 0; i < clustA; i++) letters[static_cast<std::size_t>(clusterA[i])] = 'a';
            for (int i = 0; i < clustB; i++) letters[static_cast<std::size_t>(clusterB[i])] = 'b';
            for (int i = 0; i < clustC; i++) letters[static_cast<std::size_t>(clusterC[i])] = 'c';
            for (int i = 0; i < clustD; i++) letters[static_cast<std::size_t>(clusterD[i])] = 'd';
            s.push_back("-clusters=" + letters);
        }
        s.push_back("-quartets=" + (lmqts == 0 ? std::string("all") : std::to_string(lmqts)));
    }
    return s;
}

// The names and ranges are plain text here, tied neither to the table nor to constants such as
// tsmin, so a change to an option has to be made in this list and in the messages of its handler
// as well.
void printnamedoptionsusage() {
    static const char* const lines[] = {
        "Settings of the menu (applied after the data are read; a value that does not fit stops the run):\n",
        "  -batch           - run without the menu, reading nothing from standard input\n",
        "  -quiet           - print only warnings and errors, on standard error\n",
        "  -analysis=X      - puzzling, mapping, usertrees, consensus or distances        [b, k]\n",
        "  -datatype=X      - nucleotides, aminoacids, binary or auto                     [d]\n",
        "  -codon=X         - codon positions: all, 1st, 2nd, 3rd or 1st2nd               [h]\n",
        "  -model=NAME      - HKY, TN, GTR, SH, Dayhoff, JTT, mtREV24, cpREV45, BLOSUM62,\n",
        "                     VT, WAG or twostate (two-state; any case)                   [m]\n",
        "  -doublets=X      - SH doublets from codon positions 1+2 (codon) or consecutive [h]\n",
        "  -freqs=X         - estimate, or every state's percentage, comma-separated      [f]\n",
        "  -symfreqs        - symmetrize doublet frequencies                              [s]\n",
        "  -f84=X           - constrain TN to F84 with expected ts/tv ratio X             [p]\n",
        "  -ts=X            - transition/transversion parameter 0.2-30, or estimate       [t]\n",
        "  -yr=X            - Y/R transition parameter 0.1-6 (TN), or estimate            [r]\n",
        "  -gtrrates=A,B,C,D,E,F - GTR rates A-C,A-G,A-T,C-G,C-T,G-T, or estimate         [1-6]\n",
        "  -rates=X         - uniform, gamma, inv (two rates) or mixed                    [w]\n",
        "  -pinv=X          - fraction of invariable sites 0-0.99, or estimate            [i]\n",
        "  -alpha=X         - Gamma shape alpha 0.0102-99, or estimate                    [a]\n",
        "  -ncat=N          - number of Gamma rate categories 4-16                        [c]\n",
        "  -estimation=X    - parameter estimates approximate or exact                    [e]\n",
        "  -estimationtree=X - parameter estimation on usertree, nj or sampling           [x]\n",
        "  -exactquartets   - exact ML for the quartets of quartet puzzling               [v]\n",
        "  -approxquartets  - approximate ML for the quartets of quartet puzzling         [v]\n",
        "  -unresolved      - list unresolved quartets                                    [u]\n",
        "  -steps=N         - number of puzzling steps 1-4294967295                       [n]\n",
        "  -treelists=X     - puzzling step trees: none, unique, both or chronological    [j]\n",
        "  -outgroup=NAME   - sequence displayed as outgroup                              [o]\n",
        "  -clock           - compute clocklike branch lengths                            [z]\n",
        "  -root=N          - root branch of the clock 1-(2n-3), or auto                  [l]\n",
        "  -clusters=LETTERS - likelihood mapping clusters: a, b, c, d or x per sequence  [g]\n",
        "  -quartets=N      - likelihood mapping: N random quartets, or all               [n]\n",
        "  --help           - print usage (as -h)\n",
        "\n",
    };
    // fputs writes the lines literally, so a percent sign in the text would need no escaping.
    for (const char* line : lines) std::fputs(line, stderr);
}

// Puts all settings on one line of standard output, separated by blanks and without quoting.
void printeffectivesettings() {
    std::printf("Command line: %s\n", commandlinetext.c_str());
    std::printf("Settings:");
    for (const std::string& setting : effectivesettings()) std::printf(" %s", setting.c_str());
    std::printf("\n");
}

}  // namespace zandel
