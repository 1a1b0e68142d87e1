/*
 * Gives the options their starting values in two stages and trims them to what the number of
 * sequences allows. setdefaults has to run before the command line is read, since a later call
 * would wipe the switches given there. menustart depends on Maxspc, so the data must be known
 * first. The functions share global variables, and the guessed amino-acid model is kept in a
 * second set of them.
 */
#include "run/settings.h"

#include "data/alignment.h"
#include "run/cmdline.h"

namespace zandel {

void setdefaults() {
    setdefaultfilenames();
    usebestq_optn = 0;
    savequartlh_optn = 0;
    saveqlhbin_optn = 0;
    savequart_optn = 0;
    readquart_optn = 0;
    savesitelh_optn = 0;
    savesiterate_optn = 0;
    savesvg_optn = 0;
    savejson_optn = 0;
    saveplaintrees_optn = 0;
    savenexus_optn = 0;
    savenexusjoin_optn = 1;
    savenexusptsplits_optn = 0;
    savenexusptorder_optn = 0;
    printrmatr_optn = 0;
    fixedorder_optn = 0;
    conssub50_optn = 0;
    qsupport_optn = 0;
    readsubset_optn = 0;
    consensus_optn = 0;
    usebranch_optn = 0;
    dotreetest_optn = 1;
    dotreelh_optn = 1;
    randseed = -1;
    setprefix_optn = prefixsource::none;
    batch_optn = 0;
    quiet_optn = 0;
}

namespace {

// Each amino-acid model flag with its saved guess.
struct aaflag {
    int* flag;
    int* guess;
};
// Saving and restoring both walk this table, so a model missing here would keep a stale flag.
const aaflag aaflags[] = {
    {&Dayhf_optn, &guessDayhf_optn}, {&Jtt_optn, &guessJtt_optn},           {&mtrev_optn, &guessmtrev_optn},
    {&cprev_optn, &guesscprev_optn}, {&blosum62_optn, &guessblosum62_optn}, {&vtmv_optn, &guessvtmv_optn},
    {&wag_optn, &guesswag_optn},
};

}  // namespace

void saveguessedaminoacidmodel() {
    for (const aaflag& a : aaflags) *a.guess = *a.flag;
}

// Needs an earlier save: the copies start at 0, so restoring first would clear every flag in the
// table.
void restoreguessedaminoacidmodel() {
    for (const aaflag& a : aaflags) *a.flag = *a.guess;
}

void menustart() {
    Geta = 0.05;
    fracinv = 0.0;
    // A negative value makes evaluateclock search for the root branch.
    locroot = -1;
    rhetmode = 0;
    numcats = 1;
    grate_optim = 0;
    fracinv_optim = 0;
    compclock = 0;
    qcalg_optn = 0;
    approxp_optn = 1;
    listqptrees_optn = 0;
    if (Maxspc <= 6) {
        approxqp_optn = 0;
        quartcrit_optn = 1;
    } else {
        approxqp_optn = 1;
        quartcrit_optn = 0;
    }
    codon_optn = 0;
    // The bounds are inclusive: 50 sequences get 10000 steps, 51 get 25000.
    if (Maxspc <= 25) Numtrial = 1000;
    else if (Maxspc <= 50) Numtrial = 10000;
    else if (Maxspc <= 75) Numtrial = 25000;
    else Numtrial = 50000;
    tstvf84 = 0.0;
    outgroup = 0;
    sym_optn = 0;
    show_optn = 0;
    typ_optn = analysistype::tree;
    lmqts = 0;
    utree_optn = 1;
    numclust = 1;
    compnumqts();
    // lmqts is still 0 here, meaning all quartets; a larger count is capped at 10000 and
    // compnumqts runs again to match.
    if (Numquartets > 10000) {
        lmqts = 10000;
        compnumqts();
    }
    applyseqnumcheck();
}

void applyseqnumcheck() {
    if (seqnumcheck != 0 && zandelmode == treesearch::puzzling) zandelmode = treesearch::usertrees;
    if (seqnumcheck == 1 && typ_optn == analysistype::mapping) typ_optn = analysistype::tree;
}

}  // namespace zandel
