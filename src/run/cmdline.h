// Command line, output file names and the file helpers through which every file is opened.
#pragma once

#include <cstdio>
#include <string>

namespace zandel {

constexpr int FILENAMELENGTH = 2048;  // characters of a file-name array, terminator included

inline char fileprefixname[FILENAMELENGTH];    // prefix of all derived names
inline char infilename[FILENAMELENGTH];        // alignment input
inline char intreename[FILENAMELENGTH];        // user trees input
inline char outfilename[FILENAMELENGTH];       // report file
inline char outtreename[FILENAMELENGTH];       // tree file
inline char outdistname[FILENAMELENGTH];       // distance matrix
inline char outlmname[FILENAMELENGTH];         // likelihood mapping diagram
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

// Copies the fixed default names into the name arrays (called by setdefaults).
void setdefaultfilenames();

// Applies every command-line argument in order, then derives the names from the prefix.
void scancmdline(int argc, char** argv);

// Derives every output name as "<prefix>.<extension>"; infiletype 1 takes the alignment name as
// prefix, 2 the user tree name, anything else keeps the prefix.
void setfilenames(int infiletype, int nexusjoin);

[[noreturn]] void printusage(const char* progname);
[[noreturn]] void printusagehhh(const char* progname);
[[noreturn]] void printversion(const char* progname);

// Open helpers: prompt for another name until a file opens (eleven failures end the run).
// Return 1 when a typed name was used (copied into name), 0 when the given name opened.
int openfiletoread(FILE** fp, char* name, const char* descr);
int openfiletowrite(FILE** fp, char* name, const char* descr);
int openfiletoappend(FILE** fp, char* name, const char* descr);
void closefile(FILE* fp);

// Reads one line of at most 99 characters from standard input; empty at end of input.
std::string mygets();

}  // namespace zandel
