// The likelihood mapping analysis of a run: its diagram file and its quartets.
#pragma once

namespace zandel {

// The whole analysis: checks the clusters, counts the quartets, writes the diagram file outlmname
// (its head stamped with the computation start), and with -svg the same diagram as SVG into
// outlmsvgname, with one point per quartet; the counters stay for the report.
void map_lklhd();

}  // namespace zandel
