// Work spread over forked worker processes: each item is computed by a process of its own, which
// sends its result back through a pipe. The program-wide model settings are one per process, so
// items that each need another model (the candidates of the model test) run side by side this
// way, where threads of one process could not.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zandel {

// Computes work(i) for every i in [0, count) in forked processes, at most inflight of them at a
// time, and returns the results in item order. A worker runs with one thread, restores the
// default action of the stopping signals and never runs the exit handlers of the program (which
// would remove the run's temporaries), so it only computes and reports. Every fork waits until
// the helper threads of the pool sleep (waitforidlepool), so that none holds a lock the worker
// would need; must not be called from inside the items of a parallel stage. A worker that stops (an error of the program, an
// exception, a signal, a result cut short) ends the run: the other workers are killed, the
// message "Unable to proceed (<describe(i)> failed: <reason>)" is printed and the status is 1.
// finished, when given, is called with the number of results received after each of them.
std::vector<std::string> runinworkers(std::size_t count, std::size_t inflight,
                                      const std::function<std::string(std::size_t)>& work,
                                      const std::function<std::string(std::size_t)>& describe,
                                      const std::function<void(std::size_t)>& finished = {});

}  // namespace zandel
