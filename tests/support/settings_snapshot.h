// Test support: the program-wide settings and data sizes that tests change by hand, saved when a
// snapshot is made and put back when it goes, so one test's model never leaks into the next.
#pragma once

#include <utility>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "run/settings.h"

namespace zandel::testsupport {

class SettingsSnapshot {
public:
    SettingsSnapshot() {
        for (int* v : {&data_optn, &nuc_optn, &SH_optn, &sym_optn, &codon_optn, &HKY_optn, &TN_optn, &GTR_optn,
                       &optim_optn, &print_GTR_optn, &Dayhf_optn, &Jtt_optn, &mtrev_optn, &cprev_optn,
                       &blosum62_optn, &vtmv_optn, &wag_optn, &printrmatr_optn, &rhetmode, &numcats,
                       &approxp_optn, &gtrrate_optim, &zandelmode, &typ_optn, &seqnumcheck, &approxqp_optn, &usebestq_optn,
                       &readsubset_optn, &numclust, &tpmradix, &Maxspc, &Maxsite, &Maxbrnch})
            ints_.emplace_back(v, *v);
        for (double* v : {&TSparam, &YRparam, &tstvf84, &GTR_ACrate, &GTR_AGrate, &GTR_ATrate, &GTR_CGrate,
                          &GTR_CTrate, &GTR_GTrate, &Geta, &fracinv})
            doubles_.emplace_back(v, *v);
        lmqts_ = lmqts;
    }
    ~SettingsSnapshot() {
        for (auto& [v, value] : ints_) *v = value;
        for (auto& [v, value] : doubles_) *v = value;
        lmqts = lmqts_;
    }
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

private:
    std::vector<std::pair<int*, int>> ints_;
    std::vector<std::pair<double*, double>> doubles_;
    uli lmqts_ = 0;
};

}  // namespace zandel::testsupport
