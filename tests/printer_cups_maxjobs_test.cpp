// A spooler that holds too many jobs already: jobs wait for room instead of being lost.
#include <gtest/gtest.h>

#include <memory>
#include <string>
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

}  // namespace
}  // namespace rivarad
