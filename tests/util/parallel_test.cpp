#include "util/parallel.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zandel {
namespace {

class Parallel : public ::testing::Test {
protected:
    void TearDown() override { Numthreads = saved; }
    int saved = Numthreads;
};

TEST_F(Parallel, EveryItemRunsOnceWhateverTheThreads) {
    for (int threads : {1, 2, 4, 7}) {
        Numthreads = threads;
        std::vector<int> runs(1000, 0);
        parallelfor(runs.size(), [&runs](std::size_t i) { runs[i]++; });
        for (std::size_t i = 0; i < runs.size(); i++) ASSERT_EQ(runs[i], 1) << threads << " threads, item " << i;
    }
}

TEST_F(Parallel, OneThreadRunsEverythingOnTheCallerInOrder) {
    Numthreads = 1;
    std::vector<std::size_t> order;
    std::set<std::thread::id> ids;
    parallelfor(50, [&](std::size_t i) {
        order.push_back(i);
        ids.insert(std::this_thread::get_id());
    });
    ASSERT_EQ(order.size(), 50u);
    for (std::size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i], i);
    EXPECT_EQ(ids, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(Parallel, AnItemsExceptionReachesTheCaller) {
    Numthreads = 4;
    EXPECT_THROW(parallelfor(200, [](std::size_t i) {
                     if (i == 77) throw std::runtime_error("item 77");
                 }),
                 std::runtime_error);
    // The pool is usable again afterwards.
    std::vector<int> runs(64, 0);
    parallelfor(runs.size(), [&runs](std::size_t i) { runs[i] = static_cast<int>(i); });
    for (std::size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i], static_cast<int>(i));
}

// The side task runs once, on the calling thread, beside the items; with one thread before them.
// Its exception reaches the caller, and the pool works again afterwards.
TEST_F(Parallel, TheSideTaskRunsOnceOnTheCaller) {
    for (int threads : {1, 4}) {
        Numthreads = threads;
        std::vector<int> runs(500, 0);
        int sides = 0;
        std::size_t donebeforeside = 0;
        const std::thread::id caller = std::this_thread::get_id();
        parallelforbeside(
            runs.size(), [&runs](std::size_t i) { runs[i]++; },
            [&] {
                sides++;
                EXPECT_EQ(std::this_thread::get_id(), caller);
                // Only alone may the side task look at the items: beside them it would race.
                if (threads == 1)
                    for (int r : runs) donebeforeside += static_cast<std::size_t>(r);
            });
        EXPECT_EQ(sides, 1) << threads;
        for (std::size_t i = 0; i < runs.size(); i++) ASSERT_EQ(runs[i], 1) << threads << " threads, item " << i;
        if (threads == 1) {
            EXPECT_EQ(donebeforeside, 0u);
        }
    }
    Numthreads = 4;
    EXPECT_THROW(parallelforbeside(200, [](std::size_t) {}, [] { throw std::runtime_error("side"); }),
                 std::runtime_error);
    std::vector<int> runs(64, 0);
    parallelfor(runs.size(), [&runs](std::size_t i) { runs[i] = static_cast<int>(i); });
    for (std::size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i], static_cast<int>(i));
}

// Blocks that do not divide the items, and a last partial block taken by flush: every item is
// consumed once, in the order of adding, with its own result; each block is consumed beside the
// computing of the next.
TEST_F(Parallel, BatchConsumesInTheOrderOfAdding) {
    Numthreads = 4;
    std::vector<int> consumed;
    std::vector<std::size_t> consumedbeside;  // per computed block: items consumed by its side task
    auto compute = [&](const std::vector<int>& items, std::vector<int>& results, const std::function<void()>& side) {
        const std::size_t before = consumed.size();
        parallelforbeside(
            items.size(), [&](std::size_t i) { results[i] = items[i] * items[i]; }, side);
        consumedbeside.push_back(consumed.size() - before);
    };
    auto consume = [&consumed](const int& item, const int& result) {
        EXPECT_EQ(result, item * item);
        consumed.push_back(item);
    };
    OrderedBatch<int, int, decltype(compute), decltype(consume)> batch(7, compute, consume);
    int blocks = 0;
    for (int i = 0; i < 30; i++) blocks += batch.add(i) ? 1 : 0;
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(consumed.size(), 21u);  // the fourth block waits for the next
    batch.flush();
    ASSERT_EQ(consumed.size(), 30u);
    for (int i = 0; i < 30; i++) EXPECT_EQ(consumed[i], i);
    EXPECT_EQ(consumedbeside, (std::vector<std::size_t>{0, 7, 7, 7, 7}));
}

}  // namespace
}  // namespace zandel
