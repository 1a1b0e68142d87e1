// The parts of the run record (the -json file) that describe results: the data, the model with
// its estimates, the evaluated trees and their tests, quartet puzzling and its consensus,
// likelihood mapping and the stage times. Each is a JSON value built from the state the report
// reads, with the same numbers, unrounded. The layout is the schema doc/zandel-record.schema.json.
#pragma once

#include <nlohmann/json.hpp>

namespace zandel {

inline constexpr const char* recordschemaversion = "1.3";  // the version of doc/zandel-record.schema.json

// The name of the substitution model of the run's settings: HKY, TN, GTR, SH, two-state or an
// amino-acid model.
const char* currentmodelname();

nlohmann::ordered_json jsondata();       // data type, sequences with names and composition test, sites, patterns
nlohmann::ordered_json jsonmodel();      // substitution model, frequencies, rate heterogeneity, estimates with S.E.
nlohmann::ordered_json jsondistances();  // the pairwise distances per site, rows in input order
nlohmann::ordered_json jsontrees();      // every evaluated tree: log-likelihoods, plain trees, clock test
nlohmann::ordered_json jsontreetests();  // the comparison of user trees without and with clock; null without one
nlohmann::ordered_json jsonpuzzling();   // quartet puzzling: steps and quartets; null in other analyses
nlohmann::ordered_json jsonconsensus();  // the consensus splits with counts and support; null without a consensus
nlohmann::ordered_json jsonmapping();    // likelihood mapping: quartets, clusters, areas and regions; null otherwise
nlohmann::ordered_json jsonjobtimes();   // wall-clock and processor seconds of each kind of job

}  // namespace zandel
