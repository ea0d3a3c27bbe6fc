// A scheduler that stops in the middle of a print: the print ends at the first line it could
// not take, naming it, and the lines before it are what the printer got.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cups_printer.h"
#include "print_file.h"
#include "private_cupsd.h"

namespace rivarad {
namespace {

using namespace std::chrono_literals;
using test::PrivateCupsd;
using Jobs = std::vector<std::string>;

// The real printer, with the scheduler stopped right after job stopAfter.
class StoppingPrinter : public RawPrinter {
  public:
    StoppingPrinter(PrivateCupsd& cupsd, int stopAfter) : cupsd_(cupsd), stopAfter_(stopAfter) {}
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& keepWaiting) override {
        JobResult result = printer_.SubmitJob(bytes, keepWaiting);
        if (++jobs_ == stopAfter_)
            StopScheduler();
        return result;
    }

  private:
    void StopScheduler() {
        cupsd_.WaitForFirstJobs(static_cast<std::size_t>(stopAfter_));
        pid_t pid = 0;
        std::ifstream(cupsd_.dir() + "/cupsd.pid") >> pid;
        ASSERT_GT(pid, 0);
        kill(pid, SIGTERM);
        for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(50ms);
    }

    PrivateCupsd& cupsd_;
    int stopAfter_;
    int jobs_ = 0;
    CupsPrinter printer_;
};

TEST(SchedulerStopTest, PrintEndsAtTheFirstLineAfterTheSchedulerStopped) {
    PrivateCupsd cupsd;
    PrintFile file(DefaultPrintFilePath());
    file.Create();
    Jobs expected = {"\x0f\r\n"};
    for (int i = 1; i <= 40; ++i) {
        file.AppendLine("row " + std::to_string(i));
        expected.push_back("row " + std::to_string(i) + "\r\n");
    }
    StoppingPrinter printer(cupsd, 10);
    int sent = 0;
    try {
        file.Submit(printer, [&](int jobs) { sent = jobs; });
        ADD_FAILURE() << "the print succeeded";
    } catch (const PrintStopped& stopped) {
        const std::string message = stopped.what();
        // The server named, never the status of the last request that was answered
        // ("successful-ok").
        EXPECT_EQ(message.rfind("The printer did not accept line 11 of 46: the print server "
                                "cannot be reached (" +
                                    cupsd.dir() + "/cupsd.sock): ",
                                0),
                  0u)
            << message;
        EXPECT_EQ(message.find("successful-ok"), std::string::npos);
        EXPECT_EQ(message.find("Bad file descriptor"), std::string::npos);
    }
    EXPECT_EQ(sent, 10);
    expected.resize(10);
    EXPECT_EQ(cupsd.Jobs(), expected);
}

}  // namespace
}  // namespace rivarad
