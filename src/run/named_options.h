// Named command-line options, one per menu setting (-model=GTR, -rates=gamma, -batch, ...).
// The scan only collects them; they are applied once the data are read, right after the menu
// start, through the setters the menu keys use (run/setters.h). A value that does not fit the
// data or the other settings stops the run before any computation.
#pragma once

#include <string>
#include <vector>

namespace zandel {

// Takes one argument when it is a named option and returns true; false for any other argument.
// A named option that needs a value and has none stops with status 1.
bool takenamedoption(const char* arg);

// Forgets the options of an earlier scan (the scan starts with it).
void forgetnamedoptions();

// True when any named option was given (the run then shows its effective settings).
bool namedoptionsgiven();

// Applies the collected options in a fixed order (data type before model, model before its
// parameters, rate model before alpha, analysis before its settings); the first value that does
// not fit stops with status 1, naming the option and the values allowed.
void applynamedoptions();

// The effective settings of the run as named options, in the order they are applied.
std::vector<std::string> effectivesettings();

// The list of the named options for the extended usage, on standard error.
void printnamedoptionsusage();

// Prints the whole command line and the effective settings on standard output.
void printeffectivesettings();

// Stops with status 1: "ERROR: <option>: <reason>" on standard error.
[[noreturn]] void optionerror(const std::string& option, const std::string& reason);

}  // namespace zandel
