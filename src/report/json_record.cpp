/*
 * Turns the global results of a run into JSON values, one function for each section of the record.
 * The functions take no arguments and read the state the analysis left behind, so they give
 * sensible numbers once the stages they describe have finished. Small helpers in the unnamed
 * namespaces build the repeated shapes: a parameter with its error, a list of names, the rows of a
 * tree comparison. The ordered JSON type keeps keys in the order they are inserted, so the order
 * of statements here is the order in the file. Sections that do not apply to the chosen analysis
 * are returned as null.
 */
#include "report/json_record.h"

#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/options.h"
#include "data/patterns.h"
#include "data/sequence_names.h"
#include "likelihood/distances.h"
#include "likelihood/options.h"
#include "likelihood/parameters.h"
#include "model/composition.h"
#include "model/options.h"
#include "model/ratematrix.h"
#include "model/rates.h"
#include "puzzling/consensus.h"
#include "quartets/evaluation.h"
#include "quartets/likelihood_mapping.h"
#include "quartets/options.h"
#include "report/options.h"
#include "usertrees/options.h"
#include "usertrees/plain_trees.h"
#include "usertrees/tree_tests.h"
#include "util/timing.h"

namespace zandel {

using json = nlohmann::ordered_json;

namespace {

// SH_optn matters only after the amino acid and binary cases are ruled out, so a leftover SH_optn
// cannot turn protein data into doublets.
const char* datatype() {
    if (data_optn == 1) return "amino acid";
    if (data_optn == 2) return "binary";
    return SH_optn ? "doublet" : "nucleotide";
}

}  // namespace

// The order of the tests decides when several flags are set: SH wins over GTR, and GTR over TN.
// HKY is the nucleotide fallback and WAG the amino acid one; neither flag is tested here.
const char* currentmodelname() {
    if (data_optn == 0 && SH_optn) return "SH";
    if (data_optn == 0) return GTR_optn ? "GTR" : (TN_optn ? "TN" : "HKY");
    if (data_optn == 2) return "two-state";
    if (Dayhf_optn) return "Dayhoff";
    if (Jtt_optn) return "JTT";
    if (mtrev_optn) return "mtREV24";
    if (cprev_optn) return "cpREV45";
    if (blosum62_optn) return "BLOSUM62";
    if (vtmv_optn) return "VT";
    return "WAG";
}

namespace {

// A parameter with its standard error when it was estimated from the data.
json parameter(double value, bool estimated, double se) {
    json p = {{"value", value}, {"estimated", estimated}};
    // The key se is present in both cases, with null for a value that was fixed, so a reader can
    // tell "not estimated" from an error of 0.
    p["se"] = estimated ? json(se) : json(nullptr);
    return p;
}

// Takes sequence indices counted from 0. Starting from json::array() makes an empty list come out
// as [] where a default-constructed value would be null.
json names(const std::vector<int>& taxa) {
    json list = json::array();
    for (int t : taxa) list.push_back(sequencename(t));
    return list;
}

// The cluster's size is passed separately and limits the loop; entries of members beyond it are
// ignored.
json clustermembers(int size, const ivector& members) {
    std::vector<int> taxa;
    for (int i = 0; i < size; i++) taxa.push_back(members[static_cast<std::size_t>(i)]);
    return names(taxa);
}

// The tree number is the row's position plus one, so rows must arrive in the order of the user
// trees. The best tree has no standard error of a difference to itself, hence null there.
json comparisonrows(const std::vector<treetestrow>& rows) {
    json list = json::array();
    for (std::size_t t = 0; t < rows.size(); t++) {
        const treetestrow& r = rows[t];
        list.push_back({{"tree", t + 1}, {"log_likelihood", r.lnl}, {"difference", r.difference},
                        {"se", r.best ? json(nullptr) : json(r.se)}, {"best", r.best},
                        {"p_1skh", r.p1skh}, {"in_1skh", r.in1skh}, {"p_sh", r.psh}, {"in_sh", r.insh},
                        {"elw", r.elw}, {"in_elw", r.inelw}, {"in_2skh", r.in2skh}});
    }
    return list;
}

}  // namespace

json jsondata() {
    json sequences = json::array();
    bool mayfail = false;
    for (int t = 0; t < Maxspc; t++) {
        // chi2fail is read straight after the homogentest call it belongs to and collected in
        // mayfail, so one flagged sequence marks the whole test as possibly invalid. The level
        // 0.05 is inclusive (p = 0.05 passes) and is written again in composition_test below; the
        // two must agree.
        const double p = homogentest(t);
        mayfail = mayfail || chi2fail;
        sequences.push_back({{"number", t + 1}, {"name", sequencename(t)}, {"composition_p", p},
                             {"composition_passed", p >= 0.05}});
    }
    return {{"type", datatype()},
            {"sequences", sequences},
            {"sites", Maxsite},
            {"patterns", Numptrn},
            {"constant_sites", Numconst},
            {"constant_patterns", Numconstpat},
            {"composition_test", {{"level", 0.05}, {"may_be_invalid", mayfail}}}};
}

// Optional nucleotide keys are left out when the model lacks them, while the rate heterogeneity
// keys stay present and become null.
json jsonmodel() {
    json model = {{"name", currentmodelname()}};
    json parameters = json::object();
    if (data_optn == 0 && (SH_optn || HKY_optn || TN_optn))
        parameters["ts_tv"] = parameter(TSparam, optim_optn != 0, tserr);
    if (data_optn == 0 && !SH_optn && TN_optn) parameters["yr"] = parameter(YRparam, optim_optn != 0, yrerr);
    if (data_optn == 0 && !SH_optn && GTR_optn) {
        // Five rates are parameters; the sixth, GT, is the reference the others are relative to.
        // The order of rates, names and gtrerr must match, since one index k runs through all
        // three.
        const double rates[5] = {GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate};
        static const char* const names[5] = {"rate_AC", "rate_AG", "rate_AT", "rate_CG", "rate_CT"};
        for (int k = 0; k < 5; k++) parameters[names[k]] = parameter(rates[k], estimategtr(), gtrerr[k]);
    }
    model["parameters"] = parameters;
    // print_GTR_optn adds the six rates for simpler nucleotide models too, such as HKY written in
    // GTR form; they are then not listed as parameters.
    if (data_optn == 0 && !SH_optn && (GTR_optn || print_GTR_optn))
        model["gtr_rates"] = {{"AC", GTR_ACrate}, {"AG", GTR_AGrate}, {"AT", GTR_ATrate},
                              {"CG", GTR_CGrate}, {"CT", GTR_CTrate}, {"GT", GTR_GTrate}};
    if (data_optn == 0 && !GTR_optn) {
        model["expected_ts_tv_ratio"] = tstvratio;
        model["expected_yr_ratio"] = yrtsratio;
    }
    json frequencies = json::array();
    for (int s = 0; s < tpmradix; s++)
        frequencies.push_back({{"state", int2code(s)}, {"frequency", Freqtpm[static_cast<std::size_t>(s)]}});
    model["frequencies"] = frequencies;
    model["frequencies_estimated"] = Frequ_optn != 0;

    // Indexed directly by rhetmode, which must therefore lie between 0 and 3. Modes 2 and 3 have
    // invariable sites, modes 1 and 3 have gamma rates.
    static const char* const heterogeneity[] = {"uniform", "gamma", "two rates", "mixed"};
    const bool invariable = rhetmode == 2 || rhetmode == 3;
    const bool gamma = rhetmode == 1 || rhetmode == 3;
    json rates = {{"model", heterogeneity[rhetmode]}};
    rates["invariable_sites"] = invariable ? parameter(fracinv, fracinv_optim != 0, fierr) : json(nullptr);
    // The stored parameter is Geta = 1 / (1 + alpha), so alpha = (1 - Geta) / Geta: 0.25 gives 3.
    // Its error is scaled by the size of the derivative, 1 / Geta^2: an error of 0.01 at Geta =
    // 0.25 becomes 0.16. The conditional keeps the divisions from being evaluated without gamma
    // rates.
    rates["alpha"] = gamma ? parameter((1.0 - Geta) / Geta, grate_optim != 0, geerr / (Geta * Geta)) : json(nullptr);
    rates["gamma_categories"] = gamma ? json(numcats) : json(nullptr);
    json categories = json::array();
    if (rhetmode != 0) {
        // Invariable sites form a class of rate 0 with probability f, and the numcats other
        // classes share the rest equally, so the probabilities add up to 1. With f = 0.2 and four
        // categories each of them gets 0.8 / 4 = 0.2. Uniform rates leave the list empty.
        const double f = invariable ? fracinv : 0.0;
        if (invariable) categories.push_back({{"rate", 0.0}, {"probability", f}});
        for (int k = 0; k < numcats; k++)
            categories.push_back({{"rate", Rates[static_cast<std::size_t>(k)]}, {"probability", (1.0 - f) / numcats}});
    }
    rates["categories"] = categories;
    model["rate_heterogeneity"] = rates;
    return model;
}

json jsondistances() {
    json rows = json::array();
    for (int i = 0; i < Maxspc; i++) {
        json row = json::array();
        // Distanmat is kept per 100 sites, so a stored 12.5 is written as 0.125 substitutions per
        // site. The full square is written, diagonal included.
        for (int j = 0; j < Maxspc; j++) row.push_back(Distanmat[i][j] / 100.0);
        rows.push_back(row);
    }
    return rows;
}

json jsontrees() {
    json list = json::array();
    for (const evaluatedtree& t : evaluatedtrees) {
        json tree = {{"kind", t.kind == evaluatedkind::consensus ? "consensus" : "user"},
                     {"number", t.number},
                     {"log_likelihood", t.lnl},
                     {"newick", t.unrooted}};
        // Set to null first so that the key exists for trees without a clock evaluation.
        // rootbranch counts from 0 and is written counting from 1.
        tree["clock"] = nullptr;
        if (t.clock)
            tree["clock"] = {{"log_likelihood", t.lnlclock},
                             {"newick", t.rooted},
                             {"root_branch", t.rootbranch + 1},
                             {"test", {{"delta", t.clockdelta}, {"df", t.clockdf}, {"p", t.clockp}}}};
        list.push_back(tree);
    }
    return list;
}

json jsontreetests() {
    // The comparison without clock decides whether the section exists at all; the one with clock
    // is optional within it and null when empty.
    if (treetestsnoclock.empty()) return nullptr;
    json tests = {{"resamplings", treetestboots}, {"level", treetestlevel}, {"no_clock", comparisonrows(treetestsnoclock)}};
    tests["clock"] = treetestsclock.empty() ? json(nullptr) : comparisonrows(treetestsclock);
    return tests;
}

json jsonpuzzling() {
    if (typ_optn != analysistype::tree || zandelmode != treesearch::puzzling) return nullptr;
    return {{"steps", Numtrial},
            {"quartets", Numquartets},
            {"approximate", approxqp_optn != 0},
            {"fully_resolved", fullresqs},
            {"partly_resolved", partresqs},
            {"unresolved", unresqs}};
}

json jsonconsensus() {
    const bool consensus = zandelmode == treesearch::puzzling || zandelmode == treesearch::consensus;
    if (typ_optn != analysistype::tree || !consensus || splitfreqs.empty()) return nullptr;
    // The support is relative to the number of trees that went into the consensus: puzzling steps
    // in one mode, user trees in the other.
    const uli numtrees = zandelmode == treesearch::puzzling ? Numtrial : static_cast<uli>(numutrees);
    json splits = json::array();
    for (int k = 0; k < consincluded; k++) {
        // splitfreqs holds two entries per split: its count at 2k and the number of its pattern at
        // 2k + 1. Patterns lie one after another in splitpatterns, splitlength words each, so
        // pattern 7 with two words per pattern starts at word 14.
        const uli count = splitfreqs[2 * static_cast<std::size_t>(k)];
        const uli* p = splitpatterns.data() + static_cast<std::size_t>(splitfreqs[2 * static_cast<std::size_t>(k) + 1]) * splitlength;
        std::vector<int> side;
        // Sequence t is bit t % 32 of word t / 32; sequence 40 is bit 8 of word 1. The sequences
        // whose bit is set are listed, and the other side of the split is the remainder.
        for (int t = 0; t < Maxspc; t++)
            if ((p[t / 32] >> (t % 32)) & 1u) side.push_back(t);
        splits.push_back({{"sequences", names(side)}, {"count", count}, {"support", splitsupport(count, numtrees)}});
    }
    return {{"trees", numtrees},
            {"outgroup", sequencename(consoutgroup)},
            {"relative_majority", conssub50_optn != 0},
            {"resolved", consincluded == Maxspc - 3},
            {"splits", splits}};
}

json jsonmapping() {
    if (typ_optn != analysistype::mapping) return nullptr;
    json clusters = json::array();
    // With a single cluster the list stays empty, since the sequences are then not grouped.
    if (numclust >= 2) {
        clusters.push_back({{"name", "a"}, {"sequences", clustermembers(clustA, clusterA)}});
        clusters.push_back({{"name", "b"}, {"sequences", clustermembers(clustB, clusterB)}});
    }
    if (numclust >= 3) clusters.push_back({{"name", "c"}, {"sequences", clustermembers(clustC, clusterC)}});
    if (numclust == 4) clusters.push_back({{"name", "d"}, {"sequences", clustermembers(clustD, clusterD)}});
    // Regions 1 to 6 are each divided in two, named by direction as in the text report; region 7
    // has no halves, so region_halves has one entry fewer than regions.
    const auto halves = [](const char* a, uli x, const char* b, uli y) { return json{{a, x}, {b, y}}; };
    return {{"quartets", Numquartets},
            {"random", lmqts != 0},
            {"clusters", clusters},
            {"areas", {ar1, ar2, ar3}},
            {"regions", {reg1, reg2, reg3, reg4, reg5, reg6, reg7}},
            {"region_halves",
             {halves("left", reg1l, "right", reg1r), halves("bottom", reg2d, "top", reg2u),
              halves("bottom", reg3d, "top", reg3u), halves("bottom", reg4d, "top", reg4u),
              halves("left", reg5l, "right", reg5r), halves("bottom", reg6d, "top", reg6u)}}};
}

json jsonjobtimes() {
    // Pairs the wall-clock and processor time of one kind of job, so both must be passed from the
    // same stage.
    const auto job = [](double wall, double cpu) { return json{{"wall", wall}, {"cpu", cpu}}; };
    return {{"general", job(tarr.generaltime, tarr.generalcpu)},
            {"options", job(tarr.optionstime, tarr.optionscpu)},
            {"parameter_estimation", job(tarr.paramesttime, tarr.paramestcpu)},
            {"quartets", job(tarr.quarttime, tarr.quartcpu)},
            {"puzzling", job(tarr.puzztime, tarr.puzzcpu)},
            {"trees", job(tarr.treetime, tarr.treecpu)},
            {"overall", job(tarr.fulltime, tarr.fullcpu)}};
}

}  // namespace zandel
