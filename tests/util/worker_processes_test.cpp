// Forked workers: results come back in item order for any number of workers at a time, and a
// worker that stops in any way ends the run with a message naming the item, never a hang.
#include "util/worker_processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "util/errors.h"

namespace zandel {
namespace {

std::string describe(std::size_t i) { return "item " + std::to_string(i); }

// Each result is long enough to need several reads of the pipe.
std::string longresult(std::size_t i) { return std::string(100000 + i, static_cast<char>('a' + i % 26)); }

TEST(WorkerProcesses, ResultsComeBackInItemOrder) {
    for (const std::size_t inflight : {1u, 3u, 16u}) {
        std::size_t reported = 0;
        const std::vector<std::string> results =
            runinworkers(10, inflight, longresult, describe, [&](std::size_t done) { reported = done; });
        ASSERT_EQ(results.size(), 10u);
        for (std::size_t i = 0; i < 10; i++) EXPECT_EQ(results[i], longresult(i)) << "inflight " << inflight;
        EXPECT_EQ(reported, 10u);
    }
}

TEST(WorkerProcesses, EmptyResultsAndNoItems) {
    EXPECT_TRUE(runinworkers(0, 4, longresult, describe).empty());
    const std::vector<std::string> results = runinworkers(3, 2, [](std::size_t) { return std::string(); }, describe);
    EXPECT_EQ(results, std::vector<std::string>(3));
}

// How a worker stops: a stop of the program, an exception, a signal.
void stopinworker(int how) {
    if (how == 0) unabletoproceed("no data in the worker");
    if (how == 1) throw std::runtime_error("broken in the worker");
    std::raise(SIGKILL);
}

TEST(WorkerProcesses, AStoppedWorkerEndsTheRunNamingItsItem) {
    const bool before = throw_on_exit;
    throw_on_exit = true;
    for (int how = 0; how < 3; how++) {
        testing::internal::CaptureStdout();
        int status = 0;
        try {
            runinworkers(6, 3, [how](std::size_t i) {
                if (i == 4) stopinworker(how);
                return longresult(i);
            }, describe);
        } catch (const ProgramExit& stop) {
            status = stop.status;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1) << "way " << how;
        EXPECT_NE(out.find("Unable to proceed (item 4 failed: "), std::string::npos) << out;
    }
    throw_on_exit = before;
}

}  // namespace
}  // namespace zandel
