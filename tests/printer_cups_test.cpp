// Raw jobs through a private cupsd with capture printers: what the printer receives, job by job.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cups_printer.h"
#include "private_cupsd.h"

namespace rivarad {
namespace {

using test::PrivateCupsd;

class CupsPrinterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { cupsd_ = std::make_unique<PrivateCupsd>(); }
    static void TearDownTestSuite() { cupsd_.reset(); }
    void SetUp() override {
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        before_ = cupsd_->Jobs().size();
    }
    // The jobs received since this test began.
    std::vector<std::string> NewJobs(std::size_t count) {
        auto all = cupsd_->WaitForJobs(before_ + count);
        return {all.begin() + static_cast<long>(std::min(before_, all.size())), all.end()};
    }

    static std::unique_ptr<PrivateCupsd> cupsd_;
    std::size_t before_ = 0;
};
std::unique_ptr<PrivateCupsd> CupsPrinterTest::cupsd_;

TEST_F(CupsPrinterTest, PrintRawSendsTheBytesUnchangedAsOneJob) {
    const std::string bytes("A\r\n", 3);
    EXPECT_TRUE(PrintRaw(PrivateCupsd::kDefaultQueue, bytes.data(), bytes.size()));
    EXPECT_EQ(NewJobs(1), std::vector<std::string>{bytes});
}

TEST_F(CupsPrinterTest, DefaultPrinterGetsEachCallAsAJob) {
    CupsPrinter printer;
    printer.PrintToDefaultPrinter("one\r\n");
    printer.PrintToDefaultPrinter("\n");
    EXPECT_EQ(NewJobs(2), (std::vector<std::string>{"one\r\n", "\n"}));
}

}  // namespace
}  // namespace rivarad
