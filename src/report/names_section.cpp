/*
 * Writes a heading, a short explanation that points to the names file, and the table itself, which
 * fprintftranslationtable appends to the same stream.
 */
#include "report/names_section.h"

#include "data/sequence_names.h"

namespace zandel {

void fprintfnamessection(FILE* ofp, const char* namesfile) {
    std::fprintf(ofp, "\n\nSEQUENCE NAMES\n\n");
    std::fprintf(ofp, "The sequences are shown by identifiers of 10 characters; tree files and NEXUS\n");
    std::fprintf(ofp, "files carry the full names. Identifier and full name (also in file %s):\n\n", namesfile);
    fprintftranslationtable(ofp);
}

}  // namespace zandel
