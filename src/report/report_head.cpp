#include "report/report_head.h"

namespace zandel {

void writeoutputfile(FILE*, int, int) {}

}  // namespace zandel
