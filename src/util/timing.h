// Job-time accounting of the run and the progress line of long loops.
#pragma once

#include <cstdint>
#include <ctime>

#include "util/arrays.h"

namespace zandel {

// Accounting record: marks of the running job block and of the whole run, and the sums per job
// kind (0 overall, 1 general, 2 options, 3 parameter estimation, 4 quartets, 5 puzzling steps,
// 6 tree evaluation). Times in seconds unless the type is a clock value.
// The job kinds of the accounting (jobtype, currentjob).
namespace jobkind {
inline constexpr int overall = 0;    // the whole run (closes the accounting)
inline constexpr int general = 1;    // general work: input, distances, file output
inline constexpr int options = 2;    // the menu
inline constexpr int paramest = 3;   // parameter estimation
inline constexpr int quartets = 4;   // quartet evaluation
inline constexpr int puzzling = 5;   // puzzling steps
inline constexpr int trees = 6;      // tree evaluation
}  // namespace jobkind

// Stamps of the computation shown in the report's time stamp.
inline std::time_t Starttime = 0;  // computation start, once the menu is done
inline std::time_t Stoptime = 0;   // computation end
inline double fulltime = 0.0;      // wall-clock seconds of the whole run, from the job-time record

struct timearray_t {
    int currentjob;                                     // job kind of the block now running
    std::clock_t tempcpu, tempfullcpu, tempcpustart;    // last job mark, last overall mark, block start
    std::time_t temptime, tempfulltime, temptimestart;  // the same marks in wall-clock time
    std::clock_t maxcpu, mincpu;                        // clock range, for wrap-around correction
    std::time_t maxtime, mintime;                       // kept at 0
    double maxcpublock, mincpublock;                    // longest and shortest accounted block
    double mincputick, mincputicktime;                  // smallest clock step in ticks and seconds
    double maxtimeblock, mintimeblock;
    double generalcpu, optionscpu, paramestcpu;
    double quartcpu, quartblockcpu, quartmaxcpu, quartmincpu;
    double puzzcpu, puzzblockcpu, puzzmaxcpu, puzzmincpu;
    double treecpu, treeblockcpu, treemaxcpu, treemincpu;
    double cpu, fullcpu;                                // sum over job blocks; whole run
    double generaltime, optionstime, paramesttime;
    double quarttime, quartblocktime, quartmaxtime, quartmintime;
    double puzztime, puzzblocktime, puzzmaxtime, puzzmintime;
    double treetime, treeblocktime, treemaxtime, treemintime;
    double time, fulltime;
};

inline timearray_t tarr{};          // the run's job-time record
inline const char* jtype[7] = {};   // labels of the job kinds, filled by inittimearr

inline std::time_t systemwalltime() { return std::time(nullptr); }
inline std::clock_t systemcputime() { return std::clock(); }

// Clock readers of the run; tests install fakes so no test has to wait.
inline std::time_t (*readwalltime)() = systemwalltime;  // wall clock
inline std::clock_t (*readcputime)() = systemcputime;   // processor clock

// Starts the record at program start: labels, clock step, marks at now, extreme values.
void inittimearr(timearray_t& ta);

// Closes the accounting at a phase boundary; jobtype is the kind of the phase that just ended,
// 0 at the end of the run (then ta.fulltime and ta.fullcpu hold the run's totals).
void addtimes(int jobtype, timearray_t& ta);

// Adds the block [c1, c2] x [t1, t2] to job kind jobtype; returns its wall-clock seconds.
double addup(int jobtype, std::clock_t c1, std::clock_t c2, std::time_t t1, std::time_t t2, timearray_t& ta);

// Progress line of long loops: at most one line every five minutes with the share done and the
// estimated remaining time. Sets mflag to 1 once a line was printed.
void checktime(std::time_t& starttime, std::time_t& lasttime, std::time_t& nowtime, std::uint64_t done,
               std::uint64_t sumtodo, int& mflag);

}  // namespace zandel
