// The model test (-modeltest): every candidate model fitted on one neighbor-joining tree, one
// forked worker process per candidate, the table by AIC, AICc and BIC on the console and in
// PREFIX.modeltest; with -modeltest=continue the run goes on with the best model by BIC.
#pragma once

namespace zandel {

// -modeltest: the model test alone, or followed by the chosen analysis under the best model.
namespace modeltestmode {
inline constexpr int off = 0;
inline constexpr int only = 1;
inline constexpr int continuing = 2;
}  // namespace modeltestmode

// Runs the model test on the distances of the run (computed under the model of its settings):
// their neighbor-joining tree, the fits of the candidates on it on up to threadcount() worker
// processes, the table on standard output and in outmodeltestname, the result in lastmodeltest.
// With modeltestmode::continuing the best model by BIC becomes the model of the run, its
// parameters to be estimated (exactly) from the model test's estimates, and the distances are
// computed anew under it.
void runmodeltest();

// The end of a run of the model test alone: the run record (-json), the result files put in
// place and the files written listed on the console.
void endmodeltestrun();

}  // namespace zandel
