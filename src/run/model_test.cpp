/*
 * Ranks the candidate models on one shared neighbor-joining tree and, when asked, carries the best
 * one into the rest of the run. runmodeltest takes the name of the current settings, the tree and
 * the data's frequencies first, because a later step may replace the program-wide model. The fits
 * come back from worker processes as text, are decoded and scored, and go to the console and to
 * the result file. endmodeltestrun closes a run that consists of the model test alone, so it comes
 * after runmodeltest.
 */
#include "run/model_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/options.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/options.h"
#include "likelihood/parameters.h"
#include "model/options.h"
#include "report/json_record.h"
#include "report/model_test_table.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/json_run.h"
#include "run/model_candidates.h"
#include "run/result_files.h"
#include "run/settings.h"
#include "usertrees/estimation_cycles.h"
#include "util/errors.h"
#include "util/output_files.h"
#include "util/parallel.h"
#include "util/progress.h"
#include "util/timing.h"
#include "util/worker_processes.h"

namespace zandel {

namespace {

// The neighbor-joining tree of Distanmat as Newick text (Ctree becomes that tree).
std::string njtreetext() {
    // open_memstream lets njtree, which writes to a FILE, produce a string. Pointer and size are
    // settled only once the stream is flushed or closed, so fclose comes before they are read. The
    // buffer then belongs to this function and is freed after the copy.
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) maerror("the neighbor-joining tree in runmodeltest");
    njtree(out, 0);
    if (std::fclose(out) != 0) maerror("the neighbor-joining tree in runmodeltest");
    std::string tree(text, size);
    std::free(text);
    return tree;
}

// The model of the run's settings, with its rate heterogeneity, in the notation of the table.
std::string settingsmodel() {
    std::string name = currentmodelname();
    // rhetmode 2 stands for invariable sites, 1 for Gamma rates and 3 for both, so mode 3 with 8
    // categories appends +I+G8.
    if (rhetmode == 2 || rhetmode == 3) name += "+I";
    if (rhetmode == 1 || rhetmode == 3) name += "+G" + std::to_string(numcats);
    return name;
}

// Nothing is put in place of a removed break. The fits get the text as njtree wrote it; only the
// copy in the result is changed.
std::string oneline(std::string text) {
    std::string line;
    for (const char c : text)
        if (c != '\n' && c != '\r') line.push_back(c);
    return line;
}

void printheading(FILE* fp, const modeltestresult& result, std::size_t candidates) {
    std::fprintf(fp, "MODEL TEST\n\n");
    std::fprintf(fp, "%zu candidate models, each fitted on the neighbor-joining tree of the distances under %s\n",
                 candidates, result.basis.c_str());
    std::fprintf(fp, "(the same tree for all): parameters estimated exactly, branch lengths optimised,\n");
    std::fprintf(fp, "frequencies from the data (amino acids: the model's own, or the data's with +F).\n");
    std::fprintf(fp, "k free parameters (branch lengths included), n = %d sites; w- the weight of a criterion.\n\n",
                 result.sites);
}

void writemodeltestfile(const modeltestresult& result) {
    FILE* fp = nullptr;
    openfiletowrite(&fp, outmodeltestname, "model test");
    std::fprintf(fp, "Alignment: %s (%d sequences, %d sites)\n\n", infilename, Maxspc, Maxsite);
    printheading(fp, result, result.rows.size());
    fprintfmodeltest(fp, result);
    if (!result.continuedwith.empty()) std::fprintf(fp, "\nThe run went on with %s.\n", result.continuedwith.c_str());
    std::fprintf(fp, "\nEstimates:\n\n");
    fprintfmodelestimates(fp, result);
    std::fprintf(fp, "\nTree (neighbor-joining, branch lengths from the distances):\n\n%s\n", result.tree.c_str());
    closefile(fp);
}

}  // namespace

void runmodeltest() {
    if (data_optn == 0 && SH_optn) unabletoproceed("the model test fits models of single nucleotides, not of SH doublets");
    // The +F candidates and all nucleotide and binary ones take the data's frequencies.
    if (!Frequ_optn) {
        estimatebasefreqs();
        convfreq(Freqtpm);
    }
    // A copy, so that the data's frequencies stay at hand when applycandidate puts those of an
    // amino-acid model into the program-wide variables.
    const std::vector<double> datafrequencies(Freqtpm.begin(), Freqtpm.end());
    const std::string basis = settingsmodel();
    const std::string tree = njtreetext();
    const std::vector<modelcandidate> candidates = modelcandidates(data_optn);
    const int workers = threadcount();
    std::printf("\nModel test: fitting %zu candidate models on the neighbor-joining tree (%d at a time)\n",
                candidates.size(), workers);
    // Flushed before the workers are forked: they would inherit text still in the buffer and could
    // print it again.
    std::fflush(stdout);

    // A worker has its own memory, so the model variables set by fitcandidate stay with it and the
    // fit has to travel as text. best.candidate later indexes candidates, so the results must keep
    // the order of the candidates.
    const std::vector<std::string> results = runinworkers(
        candidates.size(), static_cast<std::size_t>(workers),
        [&](std::size_t i) { return encodefit(fitcandidate(candidates[i], datafrequencies, tree)); },
        [&](std::size_t i) { return "the fit of " + candidatename(candidates[i]) + " in the model test"; },
        [&](std::size_t done) { progressupdate(done, candidates.size()); });
    progressend();
    std::vector<modelfit> fits;
    for (const std::string& r : results) fits.push_back(decodefit(r));

    modeltestresult result = scoremodels(fits, Maxsite);
    result.basis = basis;
    result.tree = oneline(tree);
    if (modeltest_optn == modeltestmode::continuing && !result.rows.empty()) {
        // This process still holds the model of the settings. applycandidate comes before
        // startfromestimates, since it sets the starting values that the estimates are to replace,
        // and computedistan comes last so that the distances follow the new model.
        const modelscore& best = result.rows[result.bestbic];
        // Put back after the calls below, so the source of the parameter estimation chosen for the
        // run outlasts the change of model.
        const int estimationsource = qcalg_optn;
        applycandidate(candidates[best.candidate], datafrequencies);
        startfromestimates(best.fit);
        if (GTR_optn) estimategtrrates(true);
        qcalg_optn = estimationsource;
        computedistan();
        result.continuedwith = best.fit.name;
    }

    std::printf("\n");
    printheading(stdout, result, candidates.size());
    fprintfmodeltest(stdout, result);
    if (!result.continuedwith.empty())
        std::printf("\nGoing on with the best model by BIC, %s (parameters estimated anew, exactly)\n",
                    result.continuedwith.c_str());
    std::printf("\n");
    writemodeltestfile(result);
    lastmodeltest = result;
}

void endmodeltestrun() {
    // The model test is the run's parameter estimation.
    PEstStoptime = readwalltime();
    addtimes(jobkind::paramest, tarr);
    stopruntimers();
    // Written before commitresultfiles, so that the record is put in place together with the other
    // result files.
    if (savejson_optn) writejsonrecord(1);
    commitresultfiles();
    std::printf("All results written to disk:\n");
    std::printf("       Model test:                 %s\n", outmodeltestname);
    if (savejson_optn) std::printf("       Run record (JSON):          %s\n", outjsonname);
    std::printf("\n");
}

}  // namespace zandel
