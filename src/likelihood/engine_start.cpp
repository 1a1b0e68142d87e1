/*
 * Builds the engine's program-wide state in dependency order, state count first and quartet tree
 * last; mlfinish releases it, tree first.
 */
#include "likelihood/engine_start.h"

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"

namespace zandel {

void mlstart() {
    tpmradix = gettpmradix();
    alloceigensystem();

    Alias = new_ivector(Maxsite);
    evaluateseqs();

    bestrate = new_ivector(Numptrn);

    tranprobmat();

    Rates = new_dvector(numcats);
    updaterates();

    allocltprobr();

    Distanmat = new_dmatrix(Maxspc, Maxspc);
    // Compares the rows of Seqpat using Weight and tpmradix, so the patterns must exist by now;
    // the category rates play no part.
    initdistan();

    mlmode = treekind::quartet;
    Ctree = new_quartet(Numptrn, Seqpat);
    // Four leaves give four external branches plus one internal: 4 + 1 = 5.
    Numibrnch = 1;
    Numbrnch = 5;
    Numspc = 4;
}

void mlfinish() {
    free_tree(Ctree);
    free_array(bestrate);
    free_array(Alias);
    free_array(Seqpat);
    free_array(constpat);
    free_array(Weight);
    free_array(Distanmat);
    free_array(Eval);
    free_array(Evec);
    free_array(Ievc);
    free_array(Rates);
    free_array(ltprobr);
    free_array(iexp);
}

}  // namespace zandel
