#include "util/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "util/progress.h"

namespace zandel {

namespace {

constexpr double ticks = static_cast<double>(CLOCKS_PER_SEC);
constexpr double largest = std::numeric_limits<double>::max();

// Ticks from one clock value to a later one. Taken in unsigned arithmetic, which is exact for
// any non-negative distance between two values of the clock type.
double tickdistance(std::clock_t from, std::clock_t to) {
    return static_cast<double>(static_cast<std::uintmax_t>(to) - static_cast<std::uintmax_t>(from));
}

// Processor seconds from c1 to c2; a clock that wrapped in between ran up to maxcpu and then on
// from mincpu.
double cpuseconds(std::clock_t c1, std::clock_t c2, const timearray_t& ta) {
    if (c2 >= c1) return tickdistance(c1, c2) / ticks;
    return tickdistance(ta.mincpu, c2) / ticks + tickdistance(c1, ta.maxcpu) / ticks;
}

void accountblock(double p, double s, double& blockcpu, double& blocktime, double& maxcpu, double& mincpu,
                  double& maxtime, double& mintime) {
    blockcpu += p;
    blocktime += s;
    maxcpu = std::max(maxcpu, p);
    mincpu = std::min(mincpu, p);
    maxtime = std::max(maxtime, s);
    mintime = std::min(mintime, s);
}

}  // namespace

void inittimearr(timearray_t& ta) {
    ta = timearray_t{};
    jtype[0] = "OVERALL";
    jtype[1] = "GENERAL";
    jtype[2] = "OPTIONS";
    jtype[3] = "PARAMeter ESTimation";
    jtype[4] = "QUARTETS";
    jtype[5] = "PUZZLING steps";
    jtype[6] = "TREE EVALuation";
    ta.currentjob = 1;

    // The smallest step of the processor clock. A clock that is not available reads as -1 and
    // never moves; then no step is measured.
    const std::clock_t unavailable = static_cast<std::clock_t>(-1);
    const std::clock_t first = readcputime();
    std::clock_t next = first;
    while (next == first && first != unavailable) next = readcputime();
    if (first != unavailable && next != unavailable && next > first) {
        ta.mincputick = tickdistance(first, next);
        ta.mincputicktime = ta.mincputick / ticks;
    }

    const std::clock_t c = readcputime();
    const std::time_t t = readwalltime();
    ta.tempcpu = ta.tempfullcpu = ta.tempcpustart = c;
    ta.temptime = ta.tempfulltime = ta.temptimestart = t;

    // The largest value of the form 2^k - 1 the clock type holds: its maximum.
    ta.maxcpu = std::numeric_limits<std::clock_t>::max();
    ta.mincpu = 0;
    ta.maxtime = ta.mintime = 0;

    ta.mincpublock = ta.mintimeblock = largest;
    ta.quartmintime = ta.puzzmintime = ta.treemintime = largest;
    ta.quartmincpu = ta.puzzmincpu = ta.treemincpu = static_cast<double>(ta.maxcpu) / ticks;
}

double addup(int jobtype, std::clock_t c1, std::clock_t c2, std::time_t t1, std::time_t t2, timearray_t& ta) {
    const double s = (t1 == t2) ? 0.0 : std::difftime(t2, t1);
    const double p = cpuseconds(c1, c2, ta);

    if (jobtype == jobkind::overall) {
        ta.fullcpu += p;
        ta.fulltime += s;
        return s;
    }

    ta.mincpublock = std::min(ta.mincpublock, p);
    ta.maxcpublock = std::max(ta.maxcpublock, p);
    ta.mintimeblock = std::min(ta.mintimeblock, s);
    ta.maxtimeblock = std::max(ta.maxtimeblock, s);
    switch (jobtype) {
        case jobkind::general: ta.generalcpu += p; ta.generaltime += s; break;
        case jobkind::options: ta.optionscpu += p; ta.optionstime += s; break;
        case jobkind::paramest: ta.paramestcpu += p; ta.paramesttime += s; break;
        case jobkind::quartets:
            accountblock(p, s, ta.quartblockcpu, ta.quartblocktime, ta.quartmaxcpu, ta.quartmincpu, ta.quartmaxtime,
                         ta.quartmintime);
            break;
        case jobkind::puzzling:
            accountblock(p, s, ta.puzzblockcpu, ta.puzzblocktime, ta.puzzmaxcpu, ta.puzzmincpu, ta.puzzmaxtime,
                         ta.puzzmintime);
            break;
        case jobkind::trees:
            accountblock(p, s, ta.treeblockcpu, ta.treeblocktime, ta.treemaxcpu, ta.treemincpu, ta.treemaxtime,
                         ta.treemintime);
            break;
        default: break;
    }
    ta.cpu += p;
    ta.time += s;
    return s;
}

void addtimes(int jobtype, timearray_t& ta) {
    const std::clock_t c = readcputime();
    const std::time_t t = readwalltime();

    if (c < ta.tempfullcpu || jobtype == jobkind::overall) {
        addup(jobkind::overall, ta.tempfullcpu, c, ta.tempfulltime, t, ta);
        ta.tempfullcpu = c;
        ta.tempfulltime = t;
        if (jobtype == jobkind::overall) {
            addup(ta.currentjob, ta.tempcpustart, c, ta.temptimestart, t, ta);
            ta.tempcpustart = ta.tempcpu;
            ta.temptimestart = ta.temptime;
            ta.tempcpu = c;
            ta.temptime = t;
        }
    }

    // Leaving the work of a long stage (quartets, puzzling steps, trees), or the end, ends its
    // progress line.
    if (jobtype == jobkind::overall || (jobtype != ta.currentjob && ta.currentjob >= jobkind::quartets)) progressend();

    if (jobtype != 0 && jobtype != ta.currentjob) {
        // The block up to the last mark belongs to the running job; from there on to now it is
        // counted as a block of the new kind.
        addup(ta.currentjob, ta.tempcpustart, ta.tempcpu, ta.temptimestart, ta.temptime, ta);
        ta.tempcpustart = ta.tempcpu;
        ta.temptimestart = ta.temptime;
        ta.tempcpu = c;
        ta.temptime = t;
        ta.currentjob = jobtype;
    }

    // The clock wrapped inside the block. At the final call every block up to now has been
    // accounted above already; accounting it again would count the overall time twice.
    if (jobtype != 0 && c < ta.tempcpustart) {
        addup(jobtype, ta.tempcpustart, c, ta.temptimestart, t, ta);
        ta.tempcpustart = ta.tempcpu;
        ta.temptimestart = ta.temptime;
        ta.tempcpu = c;
        ta.temptime = t;
    }
}

void checktime(std::time_t& starttime, std::time_t& lasttime, std::time_t& nowtime, std::uint64_t done,
               std::uint64_t sumtodo, int& mflag) {
    progressupdate(done, sumtodo);
    nowtime = readwalltime();
    if (std::difftime(nowtime, lasttime) <= 300.0) return;

    // Nothing done yet, or nothing to do: no estimate can be given, so no line is printed.
    if (done == 0 || sumtodo == 0) return;
    const double perc = static_cast<double>(done) * 100.0 / static_cast<double>(sumtodo);

    progresshide();  // the line of the terminal gives way to the report of the progress
    if (mflag == 0) {
        std::printf("\n");
        mflag = 1;
    }
    const double minutes = (100.0 - perc) * std::difftime(nowtime, starttime) / 60.0 / perc;
    const double hours = std::floor(minutes / 60.0);
    std::printf("%2.2f%%", perc);
    std::printf(" completed (remaining");
    std::printf(" time: %.0f", hours);
    std::printf(" hours %.0f", minutes - 60.0 * hours);
    std::printf(" minutes)\n");
    std::fflush(stdout);
    lasttime = nowtime;
}

}  // namespace zandel
