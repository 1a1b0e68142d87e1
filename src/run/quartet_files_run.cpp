/*
 * Connects the quartet readers and writers with the run's file names, options and shared streams.
 * For an evaluation, openquartetlists comes before the quartets are computed and closequartetlists
 * after; readquartetsfromfile instead loads a table, then the subsets, and recounts. Both paths
 * share unresolvedfp, which must be open before quartets are counted if the list is wanted.
 */
#include "run/quartet_files_run.h"

#include <cstdio>

#include "data/alignment.h"
#include "data/subsets.h"
#include "quartets/numbering.h"
#include "quartets/quartet_files.h"
#include "run/cmdline.h"
#include "run/settings.h"

namespace zandel {

void writeallquarts(int nspec, char* filename, const quartettable& table) {
    std::printf("Writing quartet file: %s\n", filename);
    FILE* fp = nullptr;
    openfiletowrite(&fp, filename, "all quartets");
    fwriteallquarts(nspec, fp, table);
    closefile(fp);
}

void readallquarts(int nspec, char* filename, quartettable& table) {
    FILE* fp = nullptr;
    openfiletoread(&fp, filename, "all quartets");
    freadallquarts(nspec, fp, filename, table, readsubset_optn);
    closefile(fp);
}

void openquartetlists() {
    if (savequartlh_optn) {
        openfiletowrite(&quartlhfp, outallquartlhname, "all quartet likelihoods");
        writevdrxheader(Maxspc, quartlhfp, saveqlhbin_optn ? 3 : 4);
    }
    openunresolvedlist();
}

void openunresolvedlist() {
    if (!show_optn) return;
    openfiletowrite(&unresolvedfp, outqlistname, "unresolved quartet trees");
    fprintfunresolvedheading(unresolvedfp);
}

void closequartetlists() {
    closefile(quartlhfp);
    closefile(unresolvedfp);
    // A run that evaluates, saves and reads back its table comes here twice. Clearing the streams
    // keeps the second call from closing the likelihood list again.
    quartlhfp = unresolvedfp = nullptr;
}

void readtaxonsubsets() {
    FILE* fp = nullptr;
    openfiletoread(&fp, insubsetmatrname, "taxon subsets");
    std::printf("Reading taxon subsets: %s\n", insubsetmatrname);
    readsubsetfile(fp, Maxspc, Namestr);
    // The check works on the subsets just stored, so it has to follow readsubsetfile; it also
    // precedes any recount that uses them.
    checkss(Maxsubset, ss_setovlgraph);
    closefile(fp);
}

void readquartetsfromfile() {
    readallquarts(Maxspc, outallquartname, quartetinfo);
    if (readsubset_optn) readtaxonsubsets();
    openunresolvedlist();
    recountquartets(unresolvedfp);
    closequartetlists();
}

}  // namespace zandel
