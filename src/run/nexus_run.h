// The NEXUS files of a run under the run's file names: started before the analysis with the taxa
// and distances blocks, the trees and splits blocks appended when the analysis has made them.
#pragma once

namespace zandel {

// With savenexus_optn: the joint file, or in separate mode (quartet puzzling and the consensus
// of user trees only) the splits file and the trees file that are requested, each with
// "#NEXUS", the taxa block and the distances block.
void writenexuspreamble();

// With savenexusptorder_optn: the trees block of the distinct puzzling-step trees appended to
// the trees file (the joint file in joint mode).
void appendnexustrees();

// With savenexusptsplits_optn, after a consensus of numtrees trees: the splits block appended to
// the splits file (the joint file in joint mode).
void appendnexussplits(unsigned long numtrees);

}  // namespace zandel
