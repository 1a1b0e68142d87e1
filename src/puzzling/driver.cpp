#include "puzzling/driver.h"

namespace zandel {

void recon_tree() {}

}  // namespace zandel
