#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "util/timing.h"

namespace zandel {
namespace {

// Fake clocks: the wall clock shows whatever the test sets; the processor clock moves one tick
// per reading (so the clock-step measurement ends) from wherever the test puts it.
std::time_t fakewall = 0;
std::clock_t fakecpu = 0;
std::time_t readfakewall() { return fakewall; }
std::clock_t readfakecpu() { return fakecpu++; }

constexpr double ticks = static_cast<double>(CLOCKS_PER_SEC);
constexpr double tickslack = 1e-3;  // the few ticks the readings themselves add

class FakeClocks : public testing::Test {
protected:
    void SetUp() override {
        readwalltime = readfakewall;
        readcputime = readfakecpu;
    }
    void TearDown() override {
        readwalltime = systemwalltime;
        readcputime = systemcputime;
    }
    // Moves both clocks: wall clock to t seconds, processor clock to t seconds of work.
    static void at(std::time_t t) {
        fakewall = t;
        fakecpu = static_cast<std::clock_t>(t) * CLOCKS_PER_SEC;
    }
};

TEST_F(FakeClocks, StartMeasuresTheClockStepAndLabelsTheJobs) {
    at(100);
    timearray_t ta;
    inittimearr(ta);
    EXPECT_EQ(ta.currentjob, 1);
    EXPECT_DOUBLE_EQ(ta.mincputick, 1.0);
    EXPECT_DOUBLE_EQ(ta.mincputicktime, 1.0 / ticks);
    EXPECT_EQ(ta.tempfulltime, 100);
    EXPECT_EQ(ta.temptimestart, 100);
    const char* labels[7] = {"OVERALL", "GENERAL", "OPTIONS", "PARAMeter ESTimation", "QUARTETS",
                             "PUZZLING steps", "TREE EVALuation"};
    for (int k = 0; k < 7; ++k) EXPECT_STREQ(jtype[k], labels[k]) << k;
}

// Phase boundaries of a run: menu done at 1010, model start-up at 1030, estimation at 1100,
// end at 1200. Each boundary closes the running job's block up to the previous mark.
TEST_F(FakeClocks, PhaseBoundariesSumTheBlocksOfEachJob) {
    at(1000);
    timearray_t ta;
    inittimearr(ta);
    at(1010);
    addtimes(2, ta);
    at(1030);
    addtimes(1, ta);
    at(1100);
    addtimes(3, ta);
    at(1150);
    addtimes(3, ta);  // same job as the running one: nothing changes
    EXPECT_EQ(ta.temptime, 1100);
    EXPECT_EQ(ta.temptimestart, 1030);
    at(1200);
    addtimes(0, ta);

    EXPECT_DOUBLE_EQ(ta.fulltime, 200.0);
    EXPECT_DOUBLE_EQ(ta.optionstime, 10.0);   // 1000 .. 1010
    EXPECT_DOUBLE_EQ(ta.generaltime, 20.0);   // 1010 .. 1030
    EXPECT_DOUBLE_EQ(ta.paramesttime, 170.0); // 1030 .. 1200
    EXPECT_DOUBLE_EQ(ta.time, 200.0);
    EXPECT_DOUBLE_EQ(ta.maxtimeblock, 170.0);
    EXPECT_DOUBLE_EQ(ta.mintimeblock, 0.0);   // the empty general block before the menu
    EXPECT_NEAR(ta.fullcpu, 200.0, tickslack);
    EXPECT_NEAR(ta.paramestcpu, 170.0, tickslack);
}

TEST_F(FakeClocks, RunEndingAfterTheMenuTotalsItsStartAndEndStamps) {
    at(500);
    const std::time_t start = readwalltime();
    timearray_t ta;
    inittimearr(ta);
    at(530);
    addtimes(2, ta);
    at(545);
    const std::time_t stop = readwalltime();
    addtimes(0, ta);
    EXPECT_DOUBLE_EQ(ta.fulltime, std::difftime(stop, start));
}

TEST_F(FakeClocks, WrappedProcessorClockStillGivesPositiveTimes) {
    const std::clock_t top = std::numeric_limits<std::clock_t>::max();
    fakewall = 0;
    fakecpu = top - 3 * CLOCKS_PER_SEC;  // 3 s before the clock wraps
    timearray_t ta;
    inittimearr(ta);
    EXPECT_EQ(ta.maxcpu, top);
    fakewall = 10;
    fakecpu = 2 * CLOCKS_PER_SEC;        // 2 s after it wrapped
    addtimes(0, ta);
    EXPECT_NEAR(ta.fullcpu, 5.0, tickslack);
    EXPECT_NEAR(ta.generalcpu, 5.0, tickslack);
    EXPECT_DOUBLE_EQ(ta.fulltime, 10.0);
}

TEST_F(FakeClocks, WrapAtAPhaseBoundaryIsCountedOnce) {
    const std::clock_t top = std::numeric_limits<std::clock_t>::max();
    fakewall = 0;
    fakecpu = top - 3 * CLOCKS_PER_SEC;
    timearray_t ta;
    inittimearr(ta);
    fakewall = 10;
    fakecpu = 2 * CLOCKS_PER_SEC;  // wrapped during the menu
    addtimes(2, ta);
    fakewall = 20;
    fakecpu = 4 * CLOCKS_PER_SEC;
    addtimes(0, ta);
    EXPECT_NEAR(ta.fullcpu, 7.0, tickslack);
    EXPECT_NEAR(ta.optionscpu, 7.0, tickslack);
    EXPECT_NEAR(ta.cpu, 7.0, tickslack);
    EXPECT_DOUBLE_EQ(ta.fulltime, 20.0);
    EXPECT_DOUBLE_EQ(ta.optionstime, 20.0);
}

TEST_F(FakeClocks, QuartetBlocksKeepSumsAndExtremes) {
    at(0);
    timearray_t ta;
    inittimearr(ta);
    EXPECT_DOUBLE_EQ(addup(4, 0, 3 * CLOCKS_PER_SEC, 0, 4, ta), 4.0);
    EXPECT_DOUBLE_EQ(addup(4, 0, 1 * CLOCKS_PER_SEC, 10, 12, ta), 2.0);
    EXPECT_DOUBLE_EQ(ta.quartblockcpu, 4.0);
    EXPECT_DOUBLE_EQ(ta.quartblocktime, 6.0);
    EXPECT_DOUBLE_EQ(ta.quartmaxcpu, 3.0);
    EXPECT_DOUBLE_EQ(ta.quartmincpu, 1.0);
    EXPECT_DOUBLE_EQ(ta.quartmaxtime, 4.0);
    EXPECT_DOUBLE_EQ(ta.quartmintime, 2.0);
    EXPECT_DOUBLE_EQ(ta.cpu, 4.0);
    EXPECT_DOUBLE_EQ(ta.time, 6.0);
    EXPECT_DOUBLE_EQ(ta.fulltime, 0.0);  // job blocks do not touch the overall totals
}

struct ProgressCase {
    std::time_t start, last, now;
    std::uint64_t done, sumtodo;  // counts of quartets, beyond 32 bits from 569 sequences on
    int mflag;
    const char* expected;
};

TEST_F(FakeClocks, ProgressLineTextAndThrottle) {
    const ProgressCase cases[] = {
        {1000, 1000, 1300, 25, 100, 0, ""},  // five minutes exactly: still quiet
        {1000, 1000, 1600, 25, 100, 0, "\n25.00% completed (remaining time: 0 hours 30 minutes)\n"},
        {1000, 1000, 1600, 25, 100, 1, "25.00% completed (remaining time: 0 hours 30 minutes)\n"},
        {0, 0, 3600, 1, 100, 1, "1.00% completed (remaining time: 99 hours 0 minutes)\n"},
        {0, 0, 1200, 2, 3, 1, "66.67% completed (remaining time: 0 hours 10 minutes)\n"},
        {0, 900, 1201, 2, 3, 1, "66.67% completed (remaining time: 0 hours 10 minutes)\n"},
        {0, 0, 1000, 0, 100, 1, ""},         // nothing done yet: no estimate to show
        // All quartets of 570 sequences, half of them done; then counts past 32 bits on both sides.
        {0, 0, 1200, 2176092135, 4352184270, 1, "50.00% completed (remaining time: 0 hours 20 minutes)\n"},
        {0, 0, 1200, 6442450944, 8589934592, 1, "75.00% completed (remaining time: 0 hours 7 minutes)\n"},
    };
    for (const auto& c : cases) {
        std::time_t start = c.start, last = c.last, now = 0;
        int mflag = c.mflag;
        fakewall = c.now;
        testing::internal::CaptureStdout();
        checktime(start, last, now, c.done, c.sumtodo, mflag);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.expected) << c.now << " " << c.done;
        EXPECT_EQ(now, c.now);
        const bool printed = !out.empty();
        EXPECT_EQ(last, printed ? c.now : c.last);
        EXPECT_EQ(mflag, printed ? 1 : c.mflag);
    }
}

TEST_F(FakeClocks, LongLoopPrintsOneLineEveryFiveMinutes) {
    struct Case { int seconds; int lines; };
    const Case cases[] = {{240, 0}, {300, 0}, {301, 1}, {720, 2}};
    for (const auto& c : cases) {
        std::time_t start = 0, last = 0, now = 0;
        int mflag = 0;
        testing::internal::CaptureStdout();
        for (int second = 1; second <= c.seconds; ++second) {  // one unit of work per second
            fakewall = second;
            checktime(start, last, now, static_cast<uli>(second), 10000, mflag);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        int lines = 0;
        for (std::size_t pos = out.find("completed"); pos != std::string::npos; pos = out.find("completed", pos + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines) << c.seconds;
        EXPECT_EQ(mflag, c.lines > 0 ? 1 : 0) << c.seconds;
    }
}

}  // namespace
}  // namespace zandel
