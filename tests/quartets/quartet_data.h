// Test support for quartet evaluation and likelihood mapping on real alignments: reads a fixture
// alignment, sets its model, starts the engine with ML distances, and puts every setting back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "data/reader_helpers.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "quartets/evaluation.h"
#include "quartets/likelihood_mapping.h"
#include "quartets/numbering.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"
#include "util/errors.h"
#include "util/random.h"

namespace zandel::testing_quartets {

// The models of the fixture alignments (the parameters of their reference rows).
enum class fixturemodel {
    hky_gamma4,  // nucleotides, HKY ts/tv 2, Gamma alpha 0.5 with 4 categories
    jtt,         // amino acids, JTT, uniform rates
};

class QuartetData : public ::testing::Test {
protected:
    void TearDown() override {
        if (started_) mlfinish();
        clusterA = clusterB = clusterC = clusterD = ivector();
        clustA = clustB = clustC = clustD = 0;
        Numquartets = 0;
        Freqtpm = dvector();
        Basecomp = imatrix();
        Seqchar = cmatrix();
        freequartets();
        qweight = dvector();
        badtaxon = ulivector();
        qinfomatr = ulimatrix();
        fullresqs = partresqs = unresqs = missingqs = badqs = 0;
        resetlmcounters();
        throw_on_exit = false;
    }

    // Reads alignments/<name>.phy, sets the model and starts the engine with ML distances.
    void load(const std::string& name, fixturemodel model) {
        const auto r = testing_data::readtext(testing_data::fixturefile("alignments/" + name + ".phy"));
        ASSERT_FALSE(r.stopped) << r.output;
        Maxbrnch = 2 * Maxspc - 3;
        nuc_optn = 1, SH_optn = 0, codon_optn = 0;
        HKY_optn = TN_optn = GTR_optn = 0;
        Dayhf_optn = Jtt_optn = mtrev_optn = cprev_optn = blosum62_optn = vtmv_optn = wag_optn = 0;
        fracinv = 0.0;
        if (model == fixturemodel::hky_gamma4) {
            data_optn = 0;
            HKY_optn = 1, TSparam = 2.0, YRparam = 1.0;
            rhetmode = 1, numcats = 4, Geta = 1.0 / 1.5;
        } else {
            data_optn = 1;
            Jtt_optn = 1;
            rhetmode = 0, numcats = 1, Geta = 0.05;
        }
        translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
        tpmradix = gettpmradix();
        estimatebasefreqs();
        mlstart();
        started_ = true;
        computedistan();
    }

    static void seedstream(int seed) {
        testing::internal::CaptureStderr();
        initrandom(seed);
        testing::internal::GetCapturedStderr();
    }

private:
    testsupport::SettingsSnapshot snapshot_;  // restores the settings after TearDown
    bool started_ = false;
};

}  // namespace zandel::testing_quartets
