// The run record of -json: one JSON file with every number of the run, in the layout of the
// published schema doc/zandel-record.schema.json.
#pragma once

namespace zandel {

// Writes outjsonname: the program and its version, the command line and the menu answers, the
// seed, threads and processes, the analysis, the data, the model, the evaluated trees and their
// tests, the analysis results, the time of each stage and the files written (this one last).
void writejsonrecord(int processes);

}  // namespace zandel
