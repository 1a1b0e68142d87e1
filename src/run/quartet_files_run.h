// The quartet files, the quartet lists and the taxon subset matrix of a quartet puzzling run,
// opened under the run's file names through the file helpers.
#pragma once

#include "quartets/numbering.h"

namespace zandel {

// Announces and writes the quartet file (the name may be replaced at the file prompt).
void writeallquarts(int nspec, char* filename, const quartettable& table);

// Reads the quartet file into the table; quartets without information are accepted only when a
// taxon subset matrix is read (readsubset_optn). Every fault of the file stops the run.
void readallquarts(int nspec, char* filename, quartettable& table);

// Opens the lists requested for the evaluation of all quartets with their header or heading:
// the likelihood list (savequartlh_optn, binary with saveqlhbin_optn) into quartlhfp and the
// unresolved list (show_optn) into unresolvedfp.
void openquartetlists();

// Opens the unresolved list with its heading into unresolvedfp when show_optn is set (for the
// recount of a table read from a quartet file).
void openunresolvedlist();

// Closes the lists that are open (a failed write stops the run) and clears the streams.
void closequartetlists();

// The quartet table from the quartet file outallquartname instead of an evaluation: reads it
// into quartetinfo, reads and checks the taxon subset matrix when readsubset_optn is set, then
// recounts the statistics, writing the unresolved list when show_optn is set. The list is opened
// only after both files passed their checks, so a run stopped by a bad file leaves no list.
void readquartetsfromfile();

// Opens the taxon subset file insubsetmatrname, announces it, reads and checks it into the
// program-wide subset matrix and closes it.
void readtaxonsubsets();

}  // namespace zandel
