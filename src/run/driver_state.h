// Time stamps and open streams of the program driver.
#pragma once

#include <cstdio>
#include <ctime>

#include "util/timing.h"  // Starttime, Stoptime and fulltime

namespace zandel {

// Wall-clock stamps; stamps no stage sets stay 0, so their differences print as 0.00.
inline std::time_t walltimestart = 0;    // program start
inline std::time_t walltimestop = 0;     // program end
inline std::time_t PEstStarttime = 0;    // parameter estimation start (after the distances)
inline std::time_t PEstStoptime = 0;     // parameter estimation end
inline std::time_t MLstepStarttime = 0;  // quartet evaluation start
inline std::time_t MLstepStoptime = 0;   // quartet evaluation end
inline std::time_t PStepStarttime = 0;   // puzzling steps start
inline std::time_t PStepStoptime = 0;    // puzzling steps end

// Processor clock readings.
inline std::clock_t cputimestart = 0;    // program start
inline std::clock_t cputimestop = 0;     // program end
inline std::clock_t Startcpu = 0;        // computation start
inline std::clock_t Stopcpu = 0;         // computation end

inline double fullcpu = 0.0;   // processor seconds of the whole run, from the job-time record

// Marks the end of the run: the end stamps, the overall job time and the totals the report prints.
inline void stopruntimers() {
    walltimestop = readwalltime();
    cputimestop = readcputime();
    addtimes(jobkind::overall, tarr);
    fullcpu = tarr.fullcpu;
    fulltime = tarr.fulltime;
    Stoptime = readwalltime();
    Stopcpu = readcputime();
}

// Streams of the run.
inline FILE* seqfp = nullptr;     // alignment
inline FILE* utfp = nullptr;      // user trees
inline FILE* ofp = nullptr;       // report file
inline FILE* dfp = nullptr;       // distance file
inline FILE* tfp = nullptr;       // tree file
inline FILE* tmpfp = nullptr;     // carries the quartet puzzling consensus tree to its evaluation (read from memory)
inline FILE* qptorder = nullptr;  // list of unique puzzling-step trees

}  // namespace zandel
