/*
 * Brackets the output of a run: lockresultfiles turns staging on, takes the lock and clears
 * leftovers, and commitresultfiles ends it by renaming and unlocking. Nothing may be removed
 * before the lock is held.
 */
#include "run/result_files.h"

#include <cstdio>
#include <string>

#include "run/cmdline.h"
#include "util/result_lock.h"
#include "util/staged_files.h"
#include "util/stop_signals.h"

namespace zandel {

void lockresultfiles() {
    stageoutputs = true;
    catchstopsignals();
    if (!lockresults(outlockname)) return;  // without the lock the temporaries may be another run's
    const char* outputs[] = {outfilename,    outtreename,     outdistname,       outlmname,       outlmsvgname,
                             outtreesvgname, outjsonname,     outnwkname,        outclocknwkname, outqlistname,
                             outallquartname, outallquartlhname, outsitelhname,  outsiteratename, outpstepname,
                             outptordername, nexallname,      nexptordername,    nexptsplitsname, outnamesname,
                             outmodeltestname};
    for (const char* name : outputs) {
        const std::string temporary = temporaryname(name);
        if (!temporary.empty()) std::remove(temporary.c_str());
    }
}

void commitresultfiles() {
    // The renaming comes first: with the lock gone, another run of the same names could delete
    // temporaries not yet renamed.
    commitstaged();
    releaseresults();
}

}  // namespace zandel
