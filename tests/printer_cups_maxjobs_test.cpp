// A spooler that holds too many jobs already: jobs wait for room instead of being lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cups_printer.h"
#include "print_file.h"
#include "private_cupsd.h"

namespace rivarad {
namespace {

using namespace std::chrono_literals;
using testing::PrivateCupsd;
using Jobs = std::vector<std::string>;

constexpr int kMaxJobs = 3;
const char kSlow[] = "slow";

class SpoolerFullTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (cupsd_)
            return;
        // The capture printer takes a job every 50 ms; "slow" one every 800 ms.
        cupsd_ = std::make_unique<PrivateCupsd>(PrivateCupsd::Options{kMaxJobs, 0.05});
        cupsd_->AddQueue(kSlow, 0.8);
    }

    // One scheduler for the whole process: libcups keeps the paths of the first one it saw.
    static inline std::unique_ptr<PrivateCupsd> cupsd_;
};

TEST_F(SpoolerFullTest, JobWaitsForRoomAndGivesUpWhenPatienceRunsOut) {
    for (int i = 0; i < kMaxJobs; ++i)
        ASSERT_TRUE(PrintRaw(kSlow, "fill\r\n", 6));
    // The spooler is full for the next 800 ms at least.
    EXPECT_FALSE(PrintRaw(PrivateCupsd::kDefaultQueue, "impatient\r\n", 11, {0ms}));
    EXPECT_FALSE(PrintRaw(PrivateCupsd::kDefaultQueue, "impatient\r\n", 11, {200ms}));
    EXPECT_TRUE(PrintRaw(PrivateCupsd::kDefaultQueue, "patient\r\n", 9));
    EXPECT_EQ(cupsd_->WaitForJobs(1), Jobs{"patient\r\n"});
    EXPECT_EQ(cupsd_->WaitForJobs(kMaxJobs, kSlow), Jobs(kMaxJobs, "fill\r\n"));
}

TEST_F(SpoolerFullTest, LongPrintToASlowPrinterArrivesWholeAndInOrder) {
    const std::size_t before = cupsd_->Jobs().size();
    PrintFile file(DefaultPrintFilePath());
    file.Create();
    Jobs expected = {"\x0f\r\n"};
    for (int i = 0; i < 40; ++i) {
        file.AppendLine("row " + std::to_string(i));
        expected.push_back("row " + std::to_string(i) + "\r\n");
    }
    expected.insert(expected.end(), 5, "\n");
    CupsPrinter printer;
    file.Submit(printer);
    Jobs all = cupsd_->WaitForJobs(before + expected.size());
    EXPECT_EQ(Jobs(all.begin() + static_cast<long>(before), all.end()), expected);
}

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Waits until the scheduler holds no active job, so that a test starts with room.
void WaitForRoom() {
    for (int i = 0; i < 300 && Shell("test -z \"$(lpstat -o)\"") != 0; ++i)
        std::this_thread::sleep_for(100ms);
}

// A stopped queue holds its jobs: once they fill the spooler, waiting cannot help.
TEST_F(SpoolerFullTest, StoppedQueueEndsThePrintWithItsState) {
    WaitForRoom();
    cupsd_->AddQueue("stopped");
    ASSERT_EQ(Shell("cupsdisable -r 'paper jam' stopped"), 0);
    PrintFile file(DefaultPrintFilePath());
    file.Create();
    for (int i = 0; i < 28; ++i)
        file.AppendLine("row " + std::to_string(i));
    CupsPrinter printer(SpoolerPatience{}, "stopped");
    const auto start = std::chrono::steady_clock::now();
    try {
        file.Submit(printer);
        ADD_FAILURE() << "the print succeeded";
    } catch (const PrintStopped& stopped) {
        EXPECT_STREQ(stopped.what(),
                     "The printer did not accept line 4 of 34: the printer queue \"stopped\" is "
                     "stopped (paper jam)");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(Shell("cancel -a stopped && cupsenable stopped"), 0);
}

// Jobs held by another stopped queue fill the spooler for good: the wait ends once no job has
// completed for the patience, and Cancel ends it at once.
TEST_F(SpoolerFullTest, WaitWithoutProgressEndsAfterThePatienceOrOnCancel) {
    WaitForRoom();
    cupsd_->AddQueue("held");
    ASSERT_EQ(Shell("cupsdisable held"), 0);
    for (int i = 0; i < kMaxJobs; ++i)
        ASSERT_TRUE(PrintRaw("held", "held\r\n", 6));
    const std::size_t before = cupsd_->Jobs().size();

    PrintFile file(DefaultPrintFilePath());
    file.Create();
    file.AppendLine("row");
    CupsPrinter printer(SpoolerPatience{1000ms, 20ms, 200ms});
    std::vector<std::pair<int, int>> waiting;
    auto queueFull = [&](int line, int total) { waiting.emplace_back(line, total); };
    const auto start = std::chrono::steady_clock::now();
    try {
        file.Submit(printer, {}, {}, queueFull);
        ADD_FAILURE() << "the print succeeded";
    } catch (const PrintStopped& stopped) {
        EXPECT_STREQ(stopped.what(),
                     "The printer did not accept line 1 of 7: the printer queue \"capture\" is "
                     "full and no job has completed for 1 s");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 5s);
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(waiting.front(), std::make_pair(1, 7));

    file.Create();
    bool cancel = false;
    try {
        file.Submit(
            printer, {}, [&] { return cancel; }, [&](int, int) { cancel = true; });
        ADD_FAILURE() << "the print succeeded";
    } catch (const PrintCancelled& cancelled) {
        EXPECT_STREQ(cancelled.what(), "Print cancelled after line 0 of 6");
    }
    EXPECT_EQ(Shell("cancel -a held && cupsenable held"), 0);
    EXPECT_EQ(cupsd_->Jobs().size(), before);
}

}  // namespace
}  // namespace rivarad
