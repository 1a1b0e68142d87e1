// Program driver: the fixed sequence of stages of one run.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "data/alignment.h"
#include "data/alignment_input.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "data/sequence_names.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/partials.h"
#include "likelihood/site_likelihood.h"
#include "model/ratematrix.h"
#include "puzzling/tree_list.h"
#include "quartets/likelihood_mapping.h"
#include "quartets/numbering.h"
#include "report/distance_output.h"
#include "report/names_section.h"
#include "report/report_head.h"
#include "report/usertree_sections.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/json_run.h"
#include "run/mapping_run.h"
#include "run/nexus_run.h"
#include "run/plain_trees_run.h"
#include "run/puzzling_run.h"
#include "run/result_files.h"
#include "run/menu.h"
#include "run/model_test.h"
#include "run/settings.h"
#include "run/setters.h"
#include "run/tree_drawing_run.h"
#include "usertrees/estimation_cycles.h"
#include "usertrees/evaluation.h"
#include "usertrees/newick.h"
#include "usertrees/nexus_trees.h"
#include "usertrees/tree_tests.h"
#include "util/errors.h"
#include "util/output_files.h"
#include "util/progress.h"
#include "util/random.h"
#include "util/timing.h"
#include "util/version.h"

#ifdef ZANDEL_MPI
#include "cluster/processes.h"
#endif

namespace zandel {
namespace {

// Set-up half of the run: input, data preparation, menu, distances, parameter estimation.
void inputandinit(int& argc, char**& argv) {
    silenceconsoleifquiet(argc, argv);
    std::printf("\n\n\nWELCOME TO VELDRIX %s!\n\n\n\n", programversion);
    setdefaults();
    scancmdline(argc, argv);

    if (randseed >= 0) std::fprintf(stderr, "WARNING: random seed set to %d for debugging!\n", randseed);
    randseed = initrandom(randseed);
    std::printf("RANDOM SEED: %d\n", randseed);

    // The alignment; a name typed at the prompt re-derives the output names.
    if (openfiletoread(&seqfp, infilename, "sequence data") == 1 && setprefix_optn <= prefixsource::alignment) {
        setprefix_optn = prefixsource::alignment;
        setfilenames(1, savenexusjoin_optn);
    }
    lockresultfiles();
    readalignmentfile(seqfp);
    std::printf("\nInput data set (%s) contains %d sequences of length %d\n", infilename, Maxspc, Maxseqc);
    for (int i = 0; i < Maxspc; i++) {
        std::printf("%4d. ", i + 1);
        fputid(stdout, i);
        std::printf("\n");
    }
    Maxbrnch = 2 * Maxspc - 3;
    closefile(seqfp);
    seqfp = nullptr;

    data_optn = guessdatatype(Seqchars, Maxspc, Maxseqc);
    SH_optn = 0;
    nuc_optn = 1;
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    estimatebasefreqs();
    guessmodel();

    // Remember the guessed amino-acid model; the menu's model cycle returns to it.
    auto_datatype = 1;
    auto_aamodel = (data_optn == 1) ? 1 : 2;
    saveguessedaminoacidmodel();
    guessauto_aamodel = auto_aamodel;

    // A readable user tree file selects its evaluation as the default analysis; a directory of
    // that name is none, else the run would stop at the file prompt instead of puzzling.
    if (readablefile(intreename)) {
        zandelmode = consensus_optn ? treesearch::consensus : treesearch::usertrees;
    } else {
        zandelmode = treesearch::puzzling;
    }
    clusterA = new_ivector(Maxspc);
    clusterB = new_ivector(Maxspc);
    clusterC = new_ivector(Maxspc);
    clusterD = new_ivector(Maxspc);

    setoptions();
    // The model test alone evaluates no user tree.
    const bool readusertrees = usertreemode() && modeltest_optn != modeltestmode::only;

    if (readusertrees) {
        if (openfiletoread(&utfp, intreename, "user trees") == 1 && setprefix_optn < prefixsource::option) {
            setprefix_optn = prefixsource::usertrees;
            setfilenames(2, savenexusjoin_optn);
            lockresultfiles();
        }
        utfp = newickfromnexustrees(utfp);  // a NEXUS tree file becomes Newick text
    }

    Starttime = readwalltime();
    Startcpu = readcputime();
    addtimes(jobkind::options, tarr);

    symdoublets();
    mlstart();

    if (readusertrees) {
        numutrees = countusertrees(utfp);
        if (numutrees <= 0) {
            std::fprintf(messagestream(), "Unable to proceed (no tree in input tree file)\n\n\n");
            endprogram(1);
        }
    }

    addtimes(jobkind::general, tarr);
    PEstStarttime = readwalltime();
    computedistan();

    if ((rhetmode == 2 || rhetmode == 3) && !fracinv_optim && fracinv > 0.99) fracinv = 0.99;

    if (modeltest_optn != modeltestmode::off) {
#ifdef ZANDEL_MPI
        unabletoproceed("-modeltest runs in zandel, not in zandel-mpi");
#endif
        runmodeltest();  // with -modeltest=continue the run goes on under the best model by BIC
        if (modeltest_optn == modeltestmode::only) return;
    }

    // Restart the clock so the parameter estimation time excludes the distances.
    addtimes(jobkind::general, tarr);
    PEstStarttime = readwalltime();

    if (usertreemode() && utree_optn) {
        readusertree(utfp, usebranch_optn);
        std::rewind(utfp);
        estimateparameterstree();
    } else {
        estimateparametersnotree(clockmode);
    }

    PEstStoptime = readwalltime();
    addtimes(jobkind::paramest, tarr);

    if (data_optn == 0) computeexpectations();
}

// Per-tree results of the tree evaluation: likelihoods only with two or more user trees, one row of
// pattern log-likelihoods per user tree (one row otherwise); the clock copies only with the clock.
void allocatetreeresults() {
    const bool manytrees = zandelmode == treesearch::usertrees && numutrees >= 2;
    const int rows = manytrees ? numutrees : 1;
    if (manytrees) ulkl = new_dvector(numutrees);
    allsites = new_dmatrix(rows, Numptrn);
    if (compclock) {
        if (manytrees) ulklc = new_dvector(numutrees);
        allsitesc = new_dmatrix(rows, Numptrn);
    }
}

void releasetreeresults() {
    free_array(ulkl);
    free_array(ulklc);
    free_array(allsites);
    free_array(allsitesc);
}

// Tree evaluation and the rest of the report, by the tree search procedure; the report file is
// left open for the tree tests and the time stamp.
void evaluatetrees(int& oldlocroot) {
    switch (zandelmode) {
        case treesearch::puzzling:
            if (dotreelh_optn && tmpfp != nullptr) {
                std::rewind(tmpfp);
                openfiletowrite(&tfp, outtreename, "output tree(s)");
                evaluatetree(tmpfp, tfp, 0, 0, 1, oldlocroot);
                addtimes(jobkind::trees, tarr);
                closefile(tmpfp);
                tmpfp = nullptr;
                closefile(tfp);
                tfp = nullptr;
            }
            openfiletoappend(&ofp, outfilename, "general output");
            writeoutputfile(ofp, 2, clockmode);
            appendnexussplits(Numtrial);
            break;
        case treesearch::usertrees:
            openfiletoappend(&ofp, outfilename, "general output");
            openfiletowrite(&tfp, outtreename, "output tree(s)");
            progressupdate(0, static_cast<std::uint64_t>(numutrees));
            for (int i = 0; i < numutrees; i++) {
                progresshide();  // the evaluation names each tree on the console
                evaluatetree(utfp, tfp, 1, i, numutrees, oldlocroot);
                progressupdate(static_cast<std::uint64_t>(i) + 1, static_cast<std::uint64_t>(numutrees));
                if (i == 0) writeoutputfile(ofp, 2, clockmode);
                writecutree(ofp, i + 1, clockmode);
                addtimes(jobkind::trees, tarr);
            }
            progressend();
            closefile(tfp);
            tfp = nullptr;
            closefile(utfp);
            utfp = nullptr;
            break;
        case treesearch::consensus:
            openfiletoappend(&ofp, outfilename, "general output");
            usertreeconsensus(utfp, ofp, oldlocroot);
            utfp = nullptr;  // closed by the consensus
            writeoutputfile(ofp, 2, clockmode);
            appendnexussplits(static_cast<unsigned long>(numutrees));
            break;
        default:
            openfiletoappend(&ofp, outfilename, "general output");
            writeoutputfile(ofp, 2, clockmode);
            break;
    }
}

// The site log-likelihoods of the evaluated trees.
void writesitelikelihoodfile() {
    const int rows = zandelmode == treesearch::usertrees ? numutrees : (zandelmode == treesearch::distances ? 0 : 1);
    FILE* fp = nullptr;
    openfiletowrite(&fp, outsitelhname, "write site likelihood");
    writesitelklmatrixphy(fp, rows, Maxsite, allsites, allsitesc, compclock);
    closefile(fp);
}

// The best rate category of every site, found on the first evaluated tree.
void writesiteratefile() {
    if (rhetmode != 0 && !bestratefound) findbestratecombination();
    FILE* fp = nullptr;
    openfiletowrite(&fp, outsiteratename, "site rates");
    printbestratecombinationtofile(fp, rhetmode);
    closefile(fp);
}

// The list of distinct puzzling-step trees, by frequency.
void writeuniquepsteptrees() {
    openfiletowrite(&qptorder, outptordername, "puzzling step trees (unique)");
    fprintfsortedpstrees(qptorder, psteptreelist, psteptreenum, psteptreesum, 3, 0.0f);
    closefile(qptorder);
    qptorder = nullptr;
}

// Releases what is left of the run-wide arrays at the end.
void memcleanup() {
    free_array(Identif);
    free_array(Namestr);
    free_array(Freqtpm);
    free_array(Basecomp);
    free_array(clusterA);
    free_array(clusterB);
    free_array(clusterC);
    free_array(clusterD);
    freetreelist(psteptreelist, psteptreenum, psteptreesum);
    freequartets();
}

// The translation table of identifiers and full names.
void writenamesfile() {
    FILE* fp = nullptr;
    openfiletowrite(&fp, outnamesname, "sequence names");
    fprintftranslationtable(fp);
    closefile(fp);
}

// The pairwise distance file, written completely before the analysis proper.
void writedistancefile() {
    std::printf("Writing pairwise distances to file %s\n", outdistname);
    openfiletowrite(&dfp, outdistname, "pairwise distances");
    putdistance(dfp);
    closefile(dfp);
    dfp = nullptr;
}

void printduration(const char* format, double seconds) {
    std::printf(format, seconds, seconds / 60.0, seconds / 3600.0);
}

// The closing console summary: the files written and the time of each stage.
void printsummary() {
    std::printf("\nAll results written to disk:\n");
    std::printf("       Zandel report file:         %s\n", outfilename);
    std::printf("       Likelihood distances:       %s\n", outdistname);
    if (typ_optn == analysistype::tree && zandelmode != treesearch::distances) std::printf("       Phylip tree file:           %s\n", outtreename);
    if (typ_optn == analysistype::tree && zandelmode == treesearch::puzzling) {
        if (listqptrees_optn == 1 || listqptrees_optn == 2)
            std::printf("       Unique puzzling step trees: %s\n", outptordername);
        if (listqptrees_optn == 2 || listqptrees_optn == 3)
            std::printf("       Puzzling step tree list:    %s\n", outpstepname);
    }
    if (dotreelh_optn && typ_optn == analysistype::tree && zandelmode != treesearch::distances) {
        if (savesitelh_optn) std::printf("       Site likelihoods (PHYLIP):  %s\n", outsitelhname);
        if (savesiterate_optn) std::printf("       Site rates (PHYLIP):        %s\n", outsiteratename);
    }
    if (show_optn && typ_optn == analysistype::tree && zandelmode == treesearch::puzzling)
        std::printf("       Unresolved quartets:        %s\n", outqlistname);
    if (identifiersdifferfromnames()) std::printf("       Identifiers and names:      %s\n", outnamesname);
    if (typ_optn == analysistype::mapping) std::printf("       Likelihood mapping diagram: %s\n", outlmname);
    if (typ_optn == analysistype::mapping && savesvg_optn)
        std::printf("       Likelihood mapping SVG:     %s\n", outlmsvgname);
    for (const std::string& name : resultfilenames()) {
        if (name == outtreesvgname) std::printf("       Tree drawing (SVG):         %s\n", outtreesvgname);
        if (name == outnwkname) std::printf("       Plain trees (Newick):       %s\n", outnwkname);
        if (name == outclocknwkname) std::printf("       Plain clock trees (Newick): %s\n", outclocknwkname);
        if (name == outjsonname) std::printf("       Run record (JSON):          %s\n", outjsonname);
    }
    std::printf("\n");

    printduration("The parameter estimation took %.2f seconds (= %.2f minutes = %.2f hours)\n",
                  std::difftime(PEstStoptime, PEstStarttime));
    printduration("The ML step took              %.2f seconds (= %.2f minutes = %.2f hours)\n",
                  std::difftime(MLstepStoptime, MLstepStarttime));
    printduration("The puzzling step took        %.2f seconds (= %.2f minutes = %.2f hours)\n",
                  std::difftime(PStepStoptime, PStepStarttime));
    printduration("The computation took %.2f seconds (= %.2f minutes = %.2f hours)\n",
                  std::difftime(Stoptime, Starttime));
    printduration("     including input %.2f seconds (= %.2f minutes = %.2f hours)\n", fulltime);
}

}  // namespace
}  // namespace zandel

int main(int argc, char** argv) {
    using namespace zandel;
#ifdef ZANDEL_MPI
    // Processes other than the first only compute.
    if (!startprocesses(argc, argv)) return 0;
#endif

    walltimestart = readwalltime();
    cputimestart = readcputime();
    inittimearr(tarr);

    inputandinit(argc, argv);
    if (modeltest_optn == modeltestmode::only) {
        endmodeltestrun();
        return 0;
    }

    std::printf("Writing parameters to file %s\n", outfilename);
    openfiletowrite(&ofp, outfilename, "general output");
    writeoutputfile(ofp, 1, clockmode);
    closefile(ofp);

    writedistancefile();
    writenexuspreamble();
    psteptreestrlen = Maxspc * (static_cast<int>(std::log10(static_cast<double>(Maxspc)) + 1.0) + 3);

    // The analysis proper.
    if (typ_optn == analysistype::tree && zandelmode == treesearch::puzzling) recon_tree();
    if (typ_optn == analysistype::mapping) map_lklhd();

    // From here on only the site patterns are used.
    free_array(Seqchar);
    free_array(Seqchars);

    if (typ_optn == analysistype::tree) allocatetreeresults();
    if (typ_optn == analysistype::tree && zandelmode == treesearch::puzzling &&
        (listqptrees_optn == 1 || listqptrees_optn == 2))
        writeuniquepsteptrees();
    if (typ_optn == analysistype::tree && zandelmode == treesearch::puzzling) appendnexustrees();
    int oldlocroot = 0;  // root branch of the first user tree, reused for the later ones
    if (typ_optn == analysistype::tree) {
        addtimes(jobkind::general, tarr);
        evaluatetrees(oldlocroot);
    } else {
        openfiletoappend(&ofp, outfilename, "general output");
        writeoutputfile(ofp, 2, clockmode);
    }

    if (typ_optn == analysistype::tree && zandelmode == treesearch::usertrees && numutrees >= 2 && dotreetest_optn)
        printtreestats(ofp, ulkl, ulklc, numutrees, allsites, allsitesc, Alias, Maxsite, Numptrn, Weight, compclock);
    if (savesvg_optn && typ_optn == analysistype::tree && consensusevaluated) writetreedrawing();
    if (saveplaintrees_optn && typ_optn == analysistype::tree && zandelmode != treesearch::distances) writeplaintreefiles();
    if (savesitelh_optn && typ_optn == analysistype::tree) {
        // Without the tree likelihood of quartet puzzling or the consensus there is no site
        // log-likelihood to write.
        const bool evaluated = dotreelh_optn || zandelmode == treesearch::usertrees || zandelmode == treesearch::distances;
        if (evaluated) writesitelikelihoodfile();
        else std::fprintf(stderr, "NOTE: -wsl writes no site log-likelihoods with -notreelh\n");
    }
    if (savesiterate_optn && dotreelh_optn && typ_optn == analysistype::tree && zandelmode != treesearch::distances)
        writesiteratefile();
    releasetreeresults();

    stopruntimers();

    timestamp(ofp);
    if (identifiersdifferfromnames()) {
        fprintfnamessection(ofp, outnamesname);
        writenamesfile();
    }
    closefile(ofp);
    ofp = nullptr;
#ifdef ZANDEL_MPI
    if (savejson_optn) writejsonrecord(processcount);
#else
    if (savejson_optn) writejsonrecord(1);
#endif
    commitresultfiles();
    mlfinish();

    printsummary();
    memcleanup();
    return 0;
}
