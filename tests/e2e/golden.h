// Comparison of a written report with its golden file, line by line.
//
// A golden line is the expected text, except for three kinds of fields: "{n}" stands for any
// number the run computes, "{~X}" for a number within one unit of the last decimal of X (a value
// known from an independent computation), and "{*}" for the rest of the line (time stamps, and
// drawings that belong to other writers).
#pragma once

#include <string>
#include <vector>

namespace zandel::e2e {

// The lines of text, without their line ends; a last line without line end counts as a line.
std::vector<std::string> splitlines(const std::string& text);

// Whether one written line matches one golden line; why not in reason.
bool matchesgoldenline(const std::string& golden, const std::string& line, std::string& reason);

// Every difference between a report and its golden text, as "line N: ..." messages; empty when
// they agree line by line and in the number of lines.
std::vector<std::string> goldendifferences(const std::string& golden, const std::string& report);

// The numbers after each occurrence of label in text, in the order they stand.
std::vector<double> valuesafter(const std::string& text, const std::string& label);

}  // namespace zandel::e2e
