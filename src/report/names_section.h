// The section of the report that maps the 10-character identifiers back to the full names of the
// sequences, and the translation table file; both only when some identifier differs from its name.
#pragma once

#include <cstdio>

namespace zandel {

// Appends the section "SEQUENCE NAMES" to the report; namesfile is the table's file name.
void fprintfnamessection(FILE* ofp, const char* namesfile);

}  // namespace zandel
