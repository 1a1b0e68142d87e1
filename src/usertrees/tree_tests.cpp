#include "usertrees/tree_tests.h"

namespace zandel {

void printtreestats(FILE*, const dvector&, const dvector&, int, const dmatrix&, const dmatrix&, const ivector&, int,
                    int, const ivector&, int) {}

}  // namespace zandel
