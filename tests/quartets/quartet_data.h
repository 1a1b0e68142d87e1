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
#include "puzzling/random.h"
#include "quartets/evaluation.h"
#include "quartets/likelihood_mapping.h"
#include "quartets/numbering.h"
#include "run/settings.h"
#include "util/errors.h"

namespace zandel::testing_quartets {

// The models of the fixture alignments (the parameters of their reference rows).
enum class fixturemodel {
    hky_gamma4,  // nucleotides, HKY ts/tv 2, Gamma alpha 0.5 with 4 categories
    jtt,         // amino acids, JTT, uniform rates
};

class QuartetData : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Saved{data_optn, nuc_optn, SH_optn, codon_optn, HKY_optn, TN_optn, GTR_optn, Dayhf_optn,
                       Jtt_optn, mtrev_optn, cprev_optn, blosum62_optn, vtmv_optn, wag_optn, rhetmode,
                       numcats, Geta, fracinv, TSparam, YRparam, tpmradix, Maxspc, Maxsite, Maxbrnch,
                       approxqp_optn, usebestq_optn, readsubset_optn, numclust, lmqts};
    }
    void TearDown() override {
        if (started_) mlfinish();
        const Saved& s = saved_;
        data_optn = s.data_optn; nuc_optn = s.nuc_optn; SH_optn = s.SH_optn; codon_optn = s.codon_optn;
        HKY_optn = s.HKY_optn; TN_optn = s.TN_optn; GTR_optn = s.GTR_optn;
        Dayhf_optn = s.dayhf; Jtt_optn = s.jtt; mtrev_optn = s.mtrev; cprev_optn = s.cprev;
        blosum62_optn = s.blosum62; vtmv_optn = s.vtmv; wag_optn = s.wag;
        rhetmode = s.rhetmode; numcats = s.numcats; Geta = s.Geta; fracinv = s.fracinv;
        TSparam = s.TSparam; YRparam = s.YRparam;
        tpmradix = s.tpmradix; Maxspc = s.Maxspc; Maxsite = s.Maxsite; Maxbrnch = s.Maxbrnch;
        approxqp_optn = s.approxqp; usebestq_optn = s.usebestq; readsubset_optn = s.readsubset;
        numclust = s.numclust; lmqts = s.lmqts;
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
    struct Saved {
        int data_optn, nuc_optn, SH_optn, codon_optn, HKY_optn, TN_optn, GTR_optn;
        int dayhf, jtt, mtrev, cprev, blosum62, vtmv, wag, rhetmode, numcats;
        double Geta, fracinv, TSparam, YRparam;
        int tpmradix, Maxspc, Maxsite, Maxbrnch;
        int approxqp, usebestq, readsubset, numclust;
        uli lmqts;
    };
    Saved saved_{};
    bool started_ = false;
};

}  // namespace zandel::testing_quartets
