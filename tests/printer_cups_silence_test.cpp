// A print server that stops answering: a TCP server that takes the connection and never
// answers, and the private cupsd stopped with SIGSTOP. Every request gives up at its limit,
// naming the server, and gives way to a cancel long before the limit.
#include <cups/cups.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "cups_printer.h"
#include "print_file.h"
#include "private_cupsd.h"
#include "silent_server.h"

namespace rivarad {
namespace {

using namespace std::chrono_literals;
using testing::PrivateCupsd;
using testing::SilentServer;
using Clock = std::chrono::steady_clock;

// Points this thread's CUPS client at a server for the length of a case.
class UsingServer {
  public:
    explicit UsingServer(const std::string& server) : saved_(std::getenv("CUPS_SERVER")) {
        setenv("CUPS_SERVER", server.c_str(), 1);
        cupsSetServer(nullptr);
    }
    ~UsingServer() {
        setenv("CUPS_SERVER", saved_.c_str(), 1);
        cupsSetServer(nullptr);
    }

  private:
    std::string saved_;
};

// The private cupsd held stopped for the length of a case.
class StoppedScheduler {
  public:
    explicit StoppedScheduler(const PrivateCupsd& cupsd) {
        std::ifstream(cupsd.dir() + "/cupsd.pid") >> pid_;
        EXPECT_GT(pid_, 0);
        EXPECT_EQ(kill(pid_, SIGSTOP), 0);
    }
    ~StoppedScheduler() { kill(pid_, SIGCONT); }

  private:
    pid_t pid_ = 0;
};

class ServerSilenceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { cupsd_ = new PrivateCupsd(); }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }

    // A silent server of each kind, as the messages name it, with the case run while it is
    // silent.
    static void ForEachSilence(const std::function<void(const std::string& server)>& run) {
        {
            SCOPED_TRACE("a server that never answers");
            SilentServer silent;
            UsingServer using_(silent.Name());
            run(silent.Name());
        }
        {
            SCOPED_TRACE("a stopped cupsd");
            // A first job makes sure the scheduler has taken its queue before it stops.
            ASSERT_TRUE(PrintRaw(PrivateCupsd::kDefaultQueue, "before\r\n", 8));
            StoppedScheduler stopped(*cupsd_);
            run(std::getenv("CUPS_SERVER"));
        }
    }

    static inline PrivateCupsd* cupsd_ = nullptr;
};

SpoolerPatience Limited(std::chrono::milliseconds limit) {
    SpoolerPatience patience;
    patience.answerLimit = limit;
    return patience;
}

TEST_F(ServerSilenceTest, ALineThatGetsNoAnswerStopsThePrintAtTheLimitNamingTheServer) {
    ForEachSilence([](const std::string& server) {
        PrintFile file(DefaultPrintFilePath());
        file.Create();
        file.AppendLine("row 1");
        CupsPrinter printer(Limited(1000ms), PrivateCupsd::kDefaultQueue);
        const auto start = Clock::now();
        try {
            file.Submit(printer);
            ADD_FAILURE() << "the print succeeded";
        } catch (const PrintStopped& stopped) {
            EXPECT_EQ(std::string(stopped.what()),
                      "The printer did not accept line 1 of 7: the print server " + server +
                          " stopped answering: no answer for 1 s");
        }
        const auto took = Clock::now() - start;
        EXPECT_GE(took, 1s);
        EXPECT_LT(took, 10s);  // one limit, not one per request nor the library's retries
    });
}

TEST_F(ServerSilenceTest, ACancelEndsTheWaitLongBeforeTheLimit) {
    ForEachSilence([](const std::string&) {
        PrintFile file(DefaultPrintFilePath());
        file.Create();
        file.AppendLine("row 1");
        CupsPrinter printer(Limited(60s), PrivateCupsd::kDefaultQueue);
        std::atomic<bool> cancelled = false;
        std::thread user([&] {
            std::this_thread::sleep_for(300ms);
            cancelled = true;
        });
        const auto start = Clock::now();
        try {
            file.Submit(printer, {}, [&] { return cancelled.load(); });
            ADD_FAILURE() << "the print succeeded";
        } catch (const PrintCancelled& stopped) {
            EXPECT_STREQ(stopped.what(), "Print cancelled after line 0 of 7");
        }
        user.join();
        EXPECT_LT(Clock::now() - start, 10s);  // far from the 60 s limit
    });
}

TEST_F(ServerSilenceTest, TheDestinationCheckHasTheLimitAndGivesWayToACancel) {
    ForEachSilence([](const std::string& server) {
        EXPECT_EQ(DestinationProblem(PrivateCupsd::kDefaultQueue, Limited(1000ms)),
                  "the print server " + server + " stopped answering: no answer for 1 s");
        const auto start = Clock::now();
        const auto cancelAfter = start + 300ms;
        EXPECT_THROW(
            DestinationProblem({}, Limited(60s), [&] { return Clock::now() > cancelAfter; }),
            PrintCancelled);
        EXPECT_LT(Clock::now() - start, 10s);
    });
}

}  // namespace
}  // namespace rivarad
