// The candidate models of the model test and the fit of one candidate: the model set into the
// program-wide model variables, every free parameter estimated exactly on a given tree, the
// branch lengths optimised.
#pragma once

#include <string>
#include <vector>

#include "model/ratematrix.h"
#include "report/model_test_table.h"
#include "run/setters.h"

namespace zandel {

enum class ratechoice { uniform, invariable, gamma, invariablegamma };

struct modelcandidate {
    int datatype = 0;  // data_optn: 0 nucleotides, 1 amino acids, 2 binary
    nucleotidemodel nucleotide = nucleotidemodel::hky;
    aminoacidmodel aminoacid = aminoacidmodel::wag;
    bool datafrequencies = true;  // amino acids: the data's frequencies (+F) or the model's own
    ratechoice rates = ratechoice::uniform;
};

// The Gamma candidates have this many categories (+G4).
inline constexpr int modeltestcategories = 4;

// The candidates of the data type data_optn, models before rate choices: for nucleotides HKY, TN
// and GTR; for amino acids every model, without and with +F; for binary data the two-state model;
// each uniform, +I, +G4 and +I+G4.
std::vector<modelcandidate> modelcandidates(int datatype);

// The name in the usual notation: HKY, TN+I, GTR+G4, WAG+F+I+G4, GTR2+I (binary).
std::string candidatename(const modelcandidate& candidate);

// Free parameters with the 2n - 3 branch lengths of n sequences: the exchangeabilities (HKY 1,
// TN 2, GTR 5, the fixed amino-acid matrices 0), the frequencies taken from the data (states - 1:
// always for nucleotides and binary data, with +F for amino acids), +I and +G4 one each.
int freeparameters(const modelcandidate& candidate, int sequences);

// Sets the candidate as the model of the run, its free parameters to be estimated exactly from
// their starting values, the frequencies those of the data or of the amino-acid model, and
// rebuilds the eigen system and the category rates. datafrequencies are the data's frequencies.
void applycandidate(const modelcandidate& candidate, const std::vector<double>& datafrequencies);

// The fit in this process: the candidate applied, tree (Newick text) read as Ctree, its parameters
// estimated on it in the cycles of the estimation (exact, the branch lengths optimised), and the
// log-likelihood at the estimates with the lengths optimised.
modelfit fitcandidate(const modelcandidate& candidate, const std::vector<double>& datafrequencies,
                      const std::string& tree);

// The estimates of a fit put back as the starting values of the program-wide parameters (after
// applycandidate of the same candidate).
void startfromestimates(const modelfit& fit);

// A fit as text, exactly, and back.
std::string encodefit(const modelfit& fit);
modelfit decodefit(const std::string& text);

}  // namespace zandel
