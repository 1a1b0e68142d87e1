#include "usertrees/estimation_cycles.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "likelihood/distances.h"
#include "likelihood/minimise.h"
#include "likelihood/neighbor_joining.h"
#include "likelihood/options.h"
#include "likelihood/parameters.h"
#include "likelihood/tree.h"
#include "model/options.h"
#include "usertrees/newick.h"
#include "usertrees/tree_print.h"
#include "util/errors.h"

namespace zandel {

namespace {

// The GTR rates relative to G-T.
std::array<double, 5> gtrrates() { return {GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate}; }

// Cycles end when no parameter moved by more than the minimisations resolve.
bool moved(double from, double to) { return unsettled(estimationtolerance(), from, to); }
constexpr int maxcycles = 10;

// The NJ tree leaves its internal leaf sets unset; written and read back it becomes a complete
// user tree on which likelihoods can be computed. The text stays in memory (names quoted where
// Newick needs it), so no file can fail on the way.
void loadnjtree(int clockmode, Treetrials& trials) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) maerror("the neighbor-joining tree in loadnjtree");
    njtree(out, clockmode);
    if (std::fclose(out) != 0) maerror("the neighbor-joining tree in loadnjtree");
    FILE* in = fmemopen(text, size, "r");
    if (in == nullptr) maerror("the neighbor-joining tree in loadnjtree");
    readusertree(in, 0);
    std::fclose(in);
    std::free(text);
    trials.starttree();
}

enum class Treesource { neighborjoining, usertree };

// The estimates stay in the model variables.
void estimationcycles(Treesource source, int clockmode) {
    const bool subst = estimatesubstgroup(), rate = estimaterategroup();
    // Quartets sample TSparam and YRparam; GTR rates are estimated on the NJ tree.
    const bool quartetsampled = source == Treesource::neighborjoining && qcalg_optn && !estimategtr();
    const int groups = (subst ? 1 : 0) + (rate ? 1 : 0);
    // The user tree stays the same through all cycles: each minimisation starts from the lengths
    // the one before found.
    Treetrials trials;
    for (int cycle = 1; cycle <= maxcycles; cycle++) {
        bool changed = false;
        if (subst) {
            const double oldts = TSparam, oldyr = YRparam;
            const std::array<double, 5> oldgtr = gtrrates();
            std::printf("Optimizing missing substitution process parameters\n");
            std::fflush(stdout);
            if (source == Treesource::usertree) {
                optimseqevolparamstree(trials);
            } else if (quartetsampled) {
                optimseqevolparamsquart();
            } else {
                loadnjtree(clockmode, trials);
                optimseqevolparamstree(trials);
            }
            computedistan();
            if (moved(oldts, TSparam) || moved(oldyr, YRparam)) changed = true;
            const std::array<double, 5> newgtr = gtrrates();
            for (int k = 0; k < 5; k++)
                if (moved(oldgtr[k], newgtr[k])) changed = true;
        }
        if (rate) {
            const double oldfi = fracinv, oldgeta = Geta;
            std::printf("Optimizing missing rate heterogeneity parameters\n");
            std::fflush(stdout);
            if (source == Treesource::neighborjoining) loadnjtree(clockmode, trials);
            optimrateparams(trials);
            computedistan();
            if (moved(oldfi, fracinv) || moved(oldgeta, Geta)) changed = true;
        }
        if (groups != 2 || !changed) break;
    }
    // The exact estimation works with the branch lengths fixed during each minimisation: the
    // standard errors are measured on the last tree with the lengths optimised at every point.
    profileerrors(trials, subst && !quartetsampled, rate);
}

}  // namespace

void njtree(FILE* fp, int clockmode) {
    njctree();
    fputphylogeny(fp, clockmode);
}

void estimateparametersnotree(int clockmode) { estimationcycles(Treesource::neighborjoining, clockmode); }

void estimateparameterstree() { estimationcycles(Treesource::usertree, 0); }

}  // namespace zandel
