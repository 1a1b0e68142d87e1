/*
 * Changes the program-wide settings and keeps those that depend on each other consistent. A setter
 * that changes how characters are read recodes the alignment and, where needed, estimates the
 * frequencies again; one that changes the model resets the parameters to starting values. Model
 * setters must therefore run before the setters of single parameters, which they would overwrite.
 * Predicates and problem functions report what the present data and settings allow without
 * changing them, except setclusters, which sets first and then reports.
 */
#include "run/setters.h"

#include <cstdio>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "run/settings.h"

namespace zandel {

bool treereconstruction() { return typ_optn == analysistype::tree; }
bool quartetpuzzling() { return typ_optn == analysistype::tree && zandelmode == treesearch::puzzling; }
bool likelihoodmapping() { return typ_optn == analysistype::mapping; }
// The comparison relies on the numeric order of the treesearch constants: a search mode added
// before consensus would count as allowing a clock.
bool clockpossible() { return typ_optn == analysistype::tree && zandelmode <= treesearch::consensus; }
bool usertreemode() {
    return typ_optn == analysistype::tree && (zandelmode == treesearch::usertrees || zandelmode == treesearch::consensus);
}
bool singlesitenucleotides() { return data_optn == 0 && nuc_optn != 0; }
bool shdoublets() { return data_optn == 0 && SH_optn != 0; }
bool codonpositionspossible() { return data_optn == 0 && SH_optn == 0 && Maxseqc % 3 == 0; }
// rhetmode is 0 for uniform rates, 1 for gamma rates, 2 for invariable sites and 3 for both, hence
// the overlap of these two tests in mode 3.
bool invariablesites() { return rhetmode == 2 || rhetmode == 3; }
bool gammarates() { return rhetmode == 1 || rhetmode == 3; }

void recode() { translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar); }

void setanalysis(int type, int search) {
    typ_optn = type;
    // For other analyses search is ignored, and the tree search chosen last stays in zandelmode.
    if (type == analysistype::tree) zandelmode = search;
}

void setdatatype(int type) {
    // Saved only on leaving automatic mode, so a second manual choice cannot overwrite it. With a
    // guess of 0, choosing 1, then 2, then automatic gives 0 again.
    if (auto_datatype == 1) guessdata_optn = data_optn;  // the guess, to return to later
    if (type == automaticdatatype) {
        data_optn = guessdata_optn;
        auto_datatype = 1;
    } else {
        data_optn = type;
        auto_datatype = 0;
    }
    recode();
    // Estimated whatever Frequ_optn says, since frequencies entered for the old data type do not
    // fit the new states.
    estimatebasefreqs();
}

void setcodonpositions(int positions) {
    codon_optn = positions;
    recode();
    // Frequ_optn is 0 after fixfrequencies; entered frequencies then survive the recoding.
    if (Frequ_optn) estimatebasefreqs();
}

// Lists the values setdoublets can take: 1 needs a length divisible by three, 0 an even length. So
// 9 sites give {1}, 8 give {0}, 12 give {1, 0} and 7 give an empty list.
std::vector<int> possibledoublets() {
    const bool odd = Maxseqc % 2 == 1;
    const bool bythree = Maxseqc % 3 == 0;
    if (odd && bythree) return {1};
    if (!odd && !bythree) return {0};
    if (!odd && bythree) return {1, 0};
    return {};
}

void setdoublets(int fromcodons) {
    if (SHcodon == fromcodons) return;
    SHcodon = fromcodons;
    recode();
    if (Frequ_optn) estimatebasefreqs();
}

// False exactly when possibledoublets() is empty, as for 7 sites.
bool shpossible() { return !(Maxseqc % 2 == 1 && Maxseqc % 3 != 0); }

namespace {

// The single-site HKY model with its starting parameters.
void sethkymodel() {
    tstvf84 = 0.0;
    TSparam = 2.0;
    YRparam = 1.0;
    nuc_optn = 1;
    SH_optn = 0;
    HKY_optn = 1;
    TN_optn = 0;
    GTR_optn = 0;
    optim_optn = 1;
}

}  // namespace

void setnucleotidemodel(nucleotidemodel model) {
    const bool fromdoublets = SH_optn != 0;
    switch (model) {
        case nucleotidemodel::hky:
            sethkymodel();
            break;
        case nucleotidemodel::tn:
            HKY_optn = 0;
            TN_optn = 1;
            tstvf84 = 0.0;
            TSparam = 2.0;
            // Starts away from 1.0, the value at which fixyrparameter turns TN into HKY.
            YRparam = 0.9;
            nuc_optn = 1;
            SH_optn = 0;
            GTR_optn = 0;
            optim_optn = 1;
            break;
        case nucleotidemodel::gtr:
            tstvf84 = 0.0;
            TSparam = 2.0;
            YRparam = 0.9;
            GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
            // Equal rates are only a start: they are used as they stand until setgtrrate changes
            // them or their estimation is switched on.
            gtrrate_optim = 0;
            SH_optn = 0;
            nuc_optn = 1;
            HKY_optn = 0;
            TN_optn = 0;
            GTR_optn = 1;
            optim_optn = 0;
            break;
        case nucleotidemodel::sh:
            // Expects shpossible(). An odd length leaves only codons, as with 9 sites; an even one
            // takes 0, also where both would fit, as with 12.
            SHcodon = (Maxseqc % 2 == 1) ? 1 : 0;
            // Has to come before the next two lines, because it sets nuc_optn to 1 and SH_optn to
            // 0. HKY_optn stays 1 for doublets.
            sethkymodel();
            nuc_optn = 0;
            SH_optn = 1;
            recode();
            estimatebasefreqs();
            // Returns here because the recoding is done; the step after the switch is for going
            // back to single sites.
            return;
    }
    // Leaving doublets: back to single sites.
    if (fromdoublets) {
        recode();
        estimatebasefreqs();
    }
}

void setaminoacidmodel(aminoacidmodel model) {
    selectaminoacidmodel(model);
    auto_aamodel = 0;
}

void fixtransitionparameter(double ts) {
    // A nonzero tstvf84 means that the parameters came from an F84 ratio. Setting a parameter
    // directly ends that, so the ratio is cleared here and in the setters that follow.
    tstvf84 = 0.0;
    TSparam = ts;
    optim_optn = 0;
}

void estimatetransitionparameter() {
    tstvf84 = 0.0;
    optim_optn = 1;
    TSparam = 2.0;
}

void fixyrparameter(double yr) {
    tstvf84 = 0.0;
    YRparam = yr;
    // With exactly 1.0 the model becomes HKY and optim_optn is kept, so the transition parameter
    // may still be estimated, from 2.0. With 0.8, say, the model stays as it is and estimation
    // stops for both parameters, which share this one flag.
    if (YRparam == 1.0) {  // equal transition rates: TN reduces to HKY
        TN_optn = 0;
        HKY_optn = 1;
        if (optim_optn) TSparam = 2.0;
    } else {
        optim_optn = 0;
    }
}

void estimateyrparameter() {
    tstvf84 = 0.0;
    // The shared flag also turns on estimation of TSparam, which keeps its present value.
    optim_optn = 1;
    YRparam = 0.9;
}

void setf84ratio(double ratio) {
    tstvf84 = ratio;
    // Zero or a negative ratio switches F84 off; TSparam and YRparam then keep the values they
    // have.
    if (tstvf84 > 0.0) makeF84model();
    else tstvf84 = 0.0;
}

namespace {

// Indexed by the same k as gtrpairs and setgtrrate; the three must keep one order.
double* const gtrrates[6] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate, &GTR_CGrate, &GTR_CTrate, &GTR_GTrate};
// The two nucleotides (A 0, C 1, G 2, T 3) that each GTR rate exchanges.
constexpr int gtrpairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

}  // namespace

// k runs from 0 to 5. A negative rate is refused with nothing changed, while zero is accepted
// here, because only the six rates together show whether it does harm; gtrrateproblem() judges
// that.
bool setgtrrate(int k, double rate) {
    if (rate < 0.0) return false;
    *gtrrates[k] = rate;
    gtrrate_optim = 0;  // rates entered are used as entered
    return true;
}

std::string gtrrateproblem() {
    if (!singlesitenucleotides() || !GTR_optn) return "";
    bool anypositive = false;
    for (const double* r : gtrrates) anypositive = anypositive || *r > 0.0;
    if (!anypositive) return "At least one of the six substitution rates must be larger than zero!";
    // Nucleotides reachable from A through positive rates; a state that cannot be reached (or left)
    // makes some transition probabilities zero for ever, and the likelihood of the data zero.
    bool reached[4] = {true, false, false, false};
    // Three rounds are enough, as a path from A to any other nucleotide has at most three steps.
    // With only AT, CG and GT positive, the first round reaches T and G and the second C. With
    // only AC and GT positive, G and T stay unreached and the rates are refused.
    for (int round = 0; round < 3; round++)
        for (int k = 0; k < 6; k++)
            if (*gtrrates[k] > 0.0 && (reached[gtrpairs[k][0]] || reached[gtrpairs[k][1]]))
                reached[gtrpairs[k][0]] = reached[gtrpairs[k][1]] = true;
    if (reached[0] && reached[1] && reached[2] && reached[3]) return "";
    return "The substitution rates larger than zero must connect all four nucleotides!";
}

const char* frequencyproblem(double fraction, double sumbefore) {
    if (fraction < 0.0) return "\n\n\nNegative frequency not possible\n";
    if (sumbefore + fraction > 1.0) return "\n\n\nThe sum of all frequencies exceeds 100%\n";
    return nullptr;
}

// Takes the frequencies of all states but the last, which gets the rest: 0.1, 0.2 and 0.3 give a
// fourth of 0.4. The fractions must have passed frequencyproblem, or the rest could be negative.
void fixfrequencies(const std::vector<double>& fractions) {
    Frequ_optn = 0;
    tstvf84 = 0.0;
    const std::size_t states = fractions.size() + 1;
    ensuresize(Freqtpm, states, "step 1 in new_dvector");
    double sum = 0.0;
    for (std::size_t i = 0; i < fractions.size(); i++) {
        sum += fractions[i];
        Freqtpm[i] = fractions[i];
    }
    Freqtpm[states - 1] = 1.0 - sum;
}

// Each mode sets the gamma and invariable-site parameters back to their starts, so values fixed
// earlier are lost and the mode must be set first. Any mode but 0, 1 and 2 is handled as 3.
void setratemodel(int mode) {
    rhetmode = mode;
    switch (rhetmode) {
        case 0:
            numcats = 1;
            Geta = 0.05;
            fracinv = 0.0;
            grate_optim = 0;
            fracinv_optim = 0;
            break;
        case 1:
            numcats = 8;
            Geta = 0.05;
            fracinv = 0.0;
            fracinv_optim = 0;
            grate_optim = 1;
            break;
        case 2:
            Geta = 0.05;
            grate_optim = 0;
            fracinv = 0.0;
            fracinv_optim = 1;
            // Approximate estimates are switched off along with the estimation of invariable
            // sites, the combination that setapproximateestimates refuses.
            approxp_optn = 0;
            numcats = 1;
            break;
        default:
            numcats = 8;
            approxp_optn = 0;
            Geta = 0.05;
            fracinv = 0.0;
            fracinv_optim = 1;
            grate_optim = 1;
            break;
    }
}

void fixinvariablefraction(double fraction) {
    fracinv = fraction;
    fracinv_optim = 0;
}

void estimateinvariablefraction() {
    fracinv = 0.0;
    fracinv_optim = 1;
}

void fixgammashape(double alpha) {
    grate_optim = 0;
    // The shape is stored as 1 / (alpha + 1), so alpha 1 becomes 0.5 and large alphas come near 0.
    // The start of 0.05 used for estimation corresponds to alpha 19.
    Geta = 1.0 / (alpha + 1.0);
}

void estimategammashape() {
    grate_optim = 1;
    Geta = 0.05;
}

void setcategories(int categories) { numcats = categories; }

bool setapproximateestimates(int approximate) {
    // Only approximate estimates are refused with invariable sites estimated; exact ones always do.
    if (approximate && invariablesites() && fracinv_optim) return false;
    approxp_optn = approximate;
    return true;
}

void setestimationtree(estimationtree tree) {
    switch (tree) {
        case estimationtree::usertree:
            utree_optn = 1;
            break;
        case estimationtree::neighborjoining:
            // utree_optn is cleared only where user trees are in use; elsewhere it keeps its
            // value, which currentestimationtree() ignores there.
            if (usertreemode()) utree_optn = 0;
            qcalg_optn = 0;
            break;
        case estimationtree::sampling:
            if (usertreemode()) utree_optn = 0;
            qcalg_optn = 1;
            break;
    }
}

estimationtree currentestimationtree() {
    if (usertreemode() && utree_optn) return estimationtree::usertree;
    return qcalg_optn == 1 ? estimationtree::sampling : estimationtree::neighborjoining;
}

void setexactquartets(int exact) {
    // The two flags are kept opposite, so they should be changed only together.
    quartcrit_optn = exact ? 1 : 0;
    approxqp_optn = exact ? 0 : 1;
}

void setpuzzlingsteps(unsigned long long steps) { Numtrial = static_cast<uli>(steps); }

void setmappingquartets(unsigned long long quartets) {
    lmqts = static_cast<uli>(quartets);
    compnumqts();
}

void setnexusoutput(int on) {
    if (on) {
        savenexus_optn = 1;
        savenexusjoin_optn = 1;
        savenexusptorder_optn = 1;
        savenexusptsplits_optn = 1;
    } else {
        savenexus_optn = 0;
    }
}

namespace {

// The violated size rules of the chosen number of clusters.
std::vector<std::string> clustersizeproblems(int clusters) {
    // A quartet takes one sequence from each of four clusters, one from a and b and two from c
    // with three clusters, and two from each with two; the minimum sizes follow from this. Any
    // number other than 3 or 4 is held to the two-cluster rule.
    std::vector<std::string> problems;
    if (clusters == 4) {
        if (clustA == 0) problems.push_back("\n\n\nNo sequence in cluster a\n");
        if (clustB == 0) problems.push_back("\n\n\nNo sequence in cluster b\n");
        if (clustC == 0) problems.push_back("\n\n\nNo sequence in cluster c\n");
        if (clustD == 0) problems.push_back("\n\n\nNo sequence in cluster d\n");
    } else if (clusters == 3) {
        if (clustA == 0) problems.push_back("\n\n\nNo sequence in cluster a\n");
        if (clustB == 0) problems.push_back("\n\n\nNo sequence in cluster b\n");
        if (clustC == 0) problems.push_back("\n\n\nNo sequence in cluster c\n");
        if (clustC == 1) problems.push_back("\n\n\nOnly one sequence in cluster c\n");
    } else {
        if (clustA == 0) problems.push_back("\n\n\nNo sequence in cluster a\n");
        if (clustA == 1) problems.push_back("\n\n\nOnly one sequence in cluster a\n");
        if (clustB == 0) problems.push_back("\n\n\nNo sequence in cluster b\n");
        if (clustB == 1) problems.push_back("\n\n\nOnly one sequence in cluster b\n");
    }
    return problems;
}

}  // namespace

// letters holds one letter per sequence in alignment order. With five sequences, two clusters and
// "aabbx", clusterA gets 0 and 1, clusterB 2 and 3, and sequence 4 is left out, as is a sequence
// beyond the end of letters.
std::vector<std::string> setclusters(int clusters, const std::string& letters) {
    clustA = clustB = clustC = clustD = 0;
    numclust = clusters;
    const std::size_t needed = static_cast<std::size_t>(Maxspc);
    // Each array has room for every sequence, since all may be put in one cluster, and is replaced
    // only when too small.
    if (clusterA.size() < needed) clusterA = new_ivector(needed);
    if (clusterB.size() < needed) clusterB = new_ivector(needed);
    if (clusterC.size() < needed) clusterC = new_ivector(needed);
    if (clusterD.size() < needed) clusterD = new_ivector(needed);
    for (int i = 0; i < Maxspc && i < static_cast<int>(letters.size()); i++) {
        switch (letters[static_cast<std::size_t>(i)]) {
            case 'a': clusterA[clustA++] = i; break;
            case 'b': clusterB[clustB++] = i; break;
            case 'c': clusterC[clustC++] = i; break;
            case 'd': clusterD[clustD++] = i; break;
            default: break;  // x: excluded
        }
    }
    std::vector<std::string> problems = clustersizeproblems(clusters);
    // A bad grouping falls back to one cluster. This has to precede compnumqts(), which counts the
    // quartets for the grouping in force.
    if (!problems.empty()) numclust = 1;
    compnumqts();
    return problems;
}

void clearclusters() {
    // Zero counts are enough to empty the clusters; the arrays stay allocated for the next
    // grouping.
    clustA = clustB = clustC = clustD = 0;
    numclust = 1;
    compnumqts();
}

}  // namespace zandel
