#include "likelihood/parameters.h"

namespace zandel {

void estimateparameterstree() {}

void estimateparametersnotree(int) {}

}  // namespace zandel
