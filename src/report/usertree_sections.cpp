#include "report/usertree_sections.h"

namespace zandel {

void writecutree(FILE*, int, int) {}

void timestamp(FILE*) {}

}  // namespace zandel
