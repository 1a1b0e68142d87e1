// Command line, output file names and the file helpers through which every file is opened.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/options.h"  // FILENAMELENGTH and the input file names

namespace zandel {

inline char fileprefixname[FILENAMELENGTH];    // prefix of all derived names
inline char outfilename[FILENAMELENGTH];       // report file
inline char outtreename[FILENAMELENGTH];       // tree file
inline char outdistname[FILENAMELENGTH];       // distance matrix
inline char outlmname[FILENAMELENGTH];         // likelihood mapping diagram
inline char outlmsvgname[FILENAMELENGTH];      // likelihood mapping diagram as SVG (-svg)
inline char outtreesvgname[FILENAMELENGTH];    // drawing of the consensus tree (-svg)
inline char outjsonname[FILENAMELENGTH];       // run record (-json)
inline char outnwkname[FILENAMELENGTH];        // plain unrooted trees (-nwk)
inline char outclocknwkname[FILENAMELENGTH];   // plain clock trees (-nwk)
inline char outmodeltestname[FILENAMELENGTH];  // table of the model test (-modeltest)
inline char outqlistname[FILENAMELENGTH];      // unresolved quartets
inline char outallquartname[FILENAMELENGTH];   // quartet file
inline char outallquartlhname[FILENAMELENGTH]; // quartet likelihood list
inline char outsitelhname[FILENAMELENGTH];     // site likelihoods
inline char outsiteratename[FILENAMELENGTH];   // site rates
inline char insubsetmatrname[FILENAMELENGTH];  // taxon subset matrix input
inline char outpstepname[FILENAMELENGTH];      // chronological puzzling-step trees
inline char outptordername[FILENAMELENGTH];    // unique puzzling-step trees
inline char nexallname[FILENAMELENGTH];        // joint NEXUS file
inline char nexptordername[FILENAMELENGTH];    // NEXUS trees file
inline char nexptsplitsname[FILENAMELENGTH];   // NEXUS splits file
inline char outnamesname[FILENAMELENGTH];      // translation table of identifiers and full names
inline char outlockname[FILENAMELENGTH];       // lock file of a running run (run/result_files.h)

inline short infilearg = 0;    // 1 once the alignment file name came from the command line
inline short intreearg = 0;    // 1 once the user tree file name came from the command line

inline std::vector<std::string> commandlinewords;  // the command line as given, program name first

inline FILE* promptinput = nullptr;  // stream the file prompts read from; null = standard input
inline std::string commandlinetext;  // the command line of the run, its words joined by blanks

// Copies the fixed default names into the name arrays (called by setdefaults).
void setdefaultfilenames();

// Applies every command-line argument in order (argv[0] is the program name), then derives the
// names from the prefix when one was set. Usage and version requests end the program.
void scancmdline(int argc, char** argv);

// -quiet anywhere on the command line: standard output is silenced from the start (before the
// welcome line), and the stops and console warnings go to standard error.
void silenceconsoleifquiet(int argc, char** argv);

// Derives every output name as "<prefix>.<extension>". prefixsource 1 takes the alignment name as
// prefix, 2 the user tree name, anything else keeps fileprefixname. With nexusjoin set the NEXUS
// trees and splits files share the joint name "<prefix>.nex".
void setfilenames(int prefixsource, int nexusjoin);

// Usage texts and version on standard error; they end the program with status 1, 2 and 0.
[[noreturn]] void printusage(const char* progname);
[[noreturn]] void printusagehhh(const char* progname);
[[noreturn]] void printversion(const char* progname);

// File openers: when the given name does not open, prompt for another name until a file opens
// (eleven failed typed names end the run). Return 1 when a typed name was used (it is then
// copied into name, which must hold FILENAMELENGTH characters), 0 when the given name opened.
int openfiletoread(FILE** fp, char* name, const char* descr);
int openfiletowrite(FILE** fp, char* name, const char* descr);
int openfiletoappend(FILE** fp, char* name, const char* descr);
// True when name opens for reading as the file openers see it: a directory is no readable file.
bool readablefile(const char* name);
// Closes a file; a failed write to an output file stops the run (util/output_files.h).
void closefile(FILE* fp);

// Reads one line of at most 99 characters (CR or LF ends it, neither is kept) from promptinput
// or standard input; empty at end of input or on a read error.
std::string mygets();

}  // namespace zandel
