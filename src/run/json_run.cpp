/*
 * Gathers the results a run leaves in global variables into one JSON object and writes it as
 * indented text. Local helpers name the analysis and compute the stage times, while other sections
 * come from functions of the report and run modules. stopruntimers has to run first, because the
 * computation and whole-run times use values it sets.
 */
#include "run/json_run.h"

#include <cstdio>
#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "report/json_record.h"
#include "report/model_test_table.h"
#include "report/options.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/menu.h"
#include "run/model_test.h"
#include "run/named_options.h"
#include "run/settings.h"
#include "util/output_files.h"
#include "util/parallel.h"
#include "util/version.h"

namespace zandel {

using json = nlohmann::ordered_json;

namespace {

const char* analysisname() {
    if (modeltest_optn == modeltestmode::only) return "model test";
    if (typ_optn == analysistype::mapping) return "likelihood mapping";
    static const char* const searches[] = {"quartet puzzling", "user trees", "consensus", "distances"};
    // zandelmode indexes the table directly, so it must lie in 0 to 3 and the names must keep its
    // order; 2 gives "consensus".
    return searches[zandelmode];
}

json stagetimes() {
    return {{"parameter_estimation", std::difftime(PEstStoptime, PEstStarttime)},
            {"ml_step", std::difftime(MLstepStoptime, MLstepStarttime)},
            {"puzzling_step", std::difftime(PStepStoptime, PStepStarttime)},
            {"computation", std::difftime(Stoptime, Starttime)},
            {"whole_run", fulltime},
            {"jobs", jsonjobtimes()}};
}

}  // namespace

void writejsonrecord(int processes) {
    // The ordered type keeps insertion order, so the assignments below fix the order of the keys
    // in the file.
    json record;
    record["schema_version"] = recordschemaversion;
    record["program"] = {{"name", "zandel"}, {"product", "VELDRIX"}, {"version", programversion}};
    record["command_line"] = commandlinewords;
    record["menu_answers"] = menuanswers;
    record["settings"] = effectivesettings();
    record["seed"] = randseed;
    record["threads"] = threadcount();
    record["processes"] = processes;
    record["analysis"] = analysisname();
    record["data"] = jsondata();
    record["model"] = jsonmodel();
    record["distances"] = jsondistances();
    record["trees"] = jsontrees();
    record["tree_tests"] = jsontreetests();
    record["quartet_puzzling"] = jsonpuzzling();
    record["consensus"] = jsonconsensus();
    record["likelihood_mapping"] = jsonmapping();
    // Without a model test the key is absent rather than null.
    if (lastmodeltest) record["model_test"] = jsonmodeltest();
    record["times"] = stagetimes();

    FILE* fp = nullptr;
    openfiletowrite(&fp, outjsonname, "run record");
    record["files"] = resultfilenames();  // this file included, as it is open now
    // Non-ASCII text stays as UTF-8, and invalid bytes, possible in command-line words, become
    // replacement characters; the strict handler would throw here with the file already open.
    const std::string text = record.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), fp);
    closefile(fp);
}

}  // namespace zandel
