// The benchmark data set: 47 mammal mitochondrial sequences (3179 sites) under HKY (ts/tv
// parameter 3) with 8 Gamma rate categories (alpha 0.8), read, coded and with the likelihood
// engine started (quick distances in Distanmat).
#pragma once

#include <cstdio>
#include <string>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/engine_start.h"
#include "run/settings.h"

namespace zandel::bench {

// Returns false when the alignment cannot be opened.
inline bool startlaurasiatherian() {
    const std::string path = std::string(ZANDEL_FIXTURES) + "/alignments/laurasiatherian.phy";
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) return false;
    readsequencefile(fp, Maxspc, Maxseqc, Identif, Namestr, Seqchars);
    std::fclose(fp);
    data_optn = 0;
    nuc_optn = 1;
    SH_optn = 0;
    HKY_optn = 1;
    TN_optn = GTR_optn = 0;
    TSparam = 3.0;
    YRparam = 1.0;
    rhetmode = 1;
    numcats = 8;
    Geta = 1.0 / (1.0 + 0.8);  // alpha 0.8
    fracinv = 0.0;
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    tpmradix = gettpmradix();
    estimatebasefreqs();
    mlstart();
    return true;
}

}  // namespace zandel::bench
