// The plain tree files of -nwk: every evaluated tree in PREFIX.nwk, the clock trees in
// PREFIX.clock.nwk, one tree per line.
#pragma once

namespace zandel {

// Writes outnwkname (unrooted trees, marked [&U]) and, when trees were fitted under the clock,
// outclocknwkname (rooted trees, marked [&R]). Without evaluated trees the consensus tree is
// written as it was built, with its supports and without lengths.
void writeplaintreefiles();

}  // namespace zandel
