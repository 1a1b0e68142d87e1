// Test support: set the program-wide data and model settings by hand and restore them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/patterns.h"
#include "model/eigen.h"
#include "model/ratematrix.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"
#include "util/errors.h"

namespace zandel::testing_model {

// Saves every setting the model code reads or writes and puts it back after the test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { clearaminoacidmodel(); }
    void TearDown() override {
        Freqtpm = dvector();
        Basecomp = imatrix();
        throw_on_exit = false;
    }

    static void clearaminoacidmodel() {
        Dayhf_optn = Jtt_optn = mtrev_optn = cprev_optn = blosum62_optn = vtmv_optn = wag_optn = 0;
    }
    static void setfrequencies(const std::vector<double>& f) {
        Freqtpm = new_dvector(f.size());
        for (std::size_t i = 0; i < f.size(); i++) Freqtpm[i] = f[i];
    }
    // Single nucleotides under HKY (yr = 1), TN or GTR, with the given base frequencies.
    static void nucleotides(double ts, double yr, const std::vector<double>& f, bool gtr = false) {
        data_optn = 0; nuc_optn = 1; SH_optn = 0; tpmradix = 4;
        HKY_optn = yr == 1.0 && !gtr; TN_optn = yr != 1.0 && !gtr; GTR_optn = gtr;
        TSparam = ts; YRparam = yr;
        setfrequencies(f);
    }
    static void doublets(double ts, const std::vector<double>& f) {
        data_optn = 0; nuc_optn = 0; SH_optn = 1; tpmradix = 16;
        TSparam = ts;
        setfrequencies(f);
    }
    static void binary(double f0) {
        data_optn = 2; nuc_optn = 1; SH_optn = 0; tpmradix = 2;
        setfrequencies({f0, 1.0 - f0});
    }
    static void aminoacids(int* flag, const std::vector<double>& f) {
        data_optn = 1; nuc_optn = 1; SH_optn = 0; tpmradix = 20;
        clearaminoacidmodel();
        if (flag) *flag = 1;
        setfrequencies(f);
    }

private:
    testsupport::SettingsSnapshot snapshot_;  // restores the settings after TearDown
};

// One amino-acid model as read from its fixture file: the 190 lower-triangle exchangeabilities
// (rows R..V) and the 20 frequencies.
struct AminoAcidFile {
    std::vector<std::vector<double>> lower;  // lower[i][j], j < i, i = 1..19 (lower[0] empty)
    std::vector<double> frequencies;
};
AminoAcidFile readaminoacidfile(const std::string& name);

// Twenty frequencies summing to 1, mildly uneven, for amino-acid tests.
std::vector<double> unevenaminoacidfrequencies();

}  // namespace zandel::testing_model
