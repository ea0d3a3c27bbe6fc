// Raw jobs through a private cupsd with capture printers: what the printer receives, job by job.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cups_printer.h"
#include "print_file.h"
#include "private_cupsd.h"

namespace rivarad {
namespace {

using testing::PrivateCupsd;
using Jobs = std::vector<std::string>;

// The second queue. Jobs that turn up here rather than in the default queue show that an explicit
// destination or a changed default was followed.
const char kOther[] = "other";

// Drops the default set with lpoptions, by root or by a user.
void ForgetLpoptions() {
    // lpoptions writes the file under the server root when root runs it and the one in the home
    // otherwise, so both are removed. A file that is not there is no error for remove. Both
    // variables must be set, since getenv returns null for an unset one.
    std::filesystem::remove(std::string(std::getenv("CUPS_SERVERROOT")) + "/lpoptions");
    std::filesystem::remove(std::string(std::getenv("HOME")) + "/.cups/lpoptions");
}

// Returns the raw status of std::system, which is 0 when the command ran and succeeded, so callers
// compare with 0. The redirection binds to the last command of an && chain, and error output still
// reaches the test log.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null").c_str());
}

// The scheduler and its queues outlive a single test, so a test cannot expect an empty queue.
// SetUp notes how many jobs each queue already holds, and NewJobs returns what came after that
// mark.
class CupsPrinterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // gtest sets the suite up again when tests are repeated; the scheduler that already runs
        // is then kept, with its queues.
        if (cupsd_)
            return;
        cupsd_ = std::make_unique<PrivateCupsd>();
        cupsd_->AddQueue(kOther);
    }
    void SetUp() override {
        // CUPS takes the default destination from LPDEST or PRINTER before looking elsewhere, so a
        // value inherited from the shell would send the jobs to some other queue.
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        before_ = cupsd_->Jobs().size();
        beforeOther_ = cupsd_->Jobs(kOther).size();
    }
    void TearDown() override {
        // A test that a failed ASSERT ends early may leave these set, so they are cleared here as
        // well.
        unsetenv("LPDEST");
        unsetenv("PRINTER");
    }
    // The jobs a queue received since this test began, once count of them are there.
    Jobs NewJobs(std::size_t count, const std::string& queue = PrivateCupsd::kDefaultQueue) {
        // Marks exist for two queues only: a name other than kOther is measured against the
        // default queue's mark.
        std::size_t before = queue == kOther ? beforeOther_ : before_;
        Jobs all = cupsd_->WaitForJobs(before + count, queue);
        // With 4 jobs before and 6 now, the last 2 are returned. The result may hold more than
        // count jobs, which lets a comparison catch an extra one. If fewer than before came back,
        // min keeps the iterator within the vector and the result is empty.
        return Jobs(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    }

    // One scheduler for the whole process: libcups keeps the paths of the first one it saw.
    static inline std::unique_ptr<PrivateCupsd> cupsd_;
    std::size_t before_ = 0;
    std::size_t beforeOther_ = 0;
};

std::string AllBytes() {
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. Byte 0 comes first, so the result has to be handled by length, not as a C string.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

TEST_F(CupsPrinterTest, PrintRawSendsTheBytesUnchangedAsOneJob) {
    // An ordinary line, a lone LF, all byte values with NUL among them, and a job of over 2 MiB
    // whose size is not a round number.
    const Jobs buffers = {std::string("A\r\n", 3), "\n", AllBytes(),
                          std::string(2 * 1024 * 1024 + 5, '\xc4')};
    for (const auto& bytes : buffers)
        EXPECT_TRUE(PrintRaw(PrivateCupsd::kDefaultQueue, bytes.data(), bytes.size()));
    // Comparing the vectors checks the number of jobs, their order and their bytes at once: a
    // buffer split in two or two buffers joined would fail.
    EXPECT_EQ(NewJobs(buffers.size()), buffers);
}

TEST_F(CupsPrinterTest, PrintRawSendsOnlyTheFirstCountBytes) {
    const std::string bytes = "first\r\nnot this";
    // 7 is the length of "first\r\n", five letters and two control characters, so the cut falls
    // just before "not this".
    EXPECT_TRUE(PrintRaw(PrivateCupsd::kDefaultQueue, bytes.data(), 7));
    EXPECT_EQ(NewJobs(1), Jobs{"first\r\n"});
}

TEST_F(CupsPrinterTest, PrintRawToAQueueThatDoesNotExistFailsSilently) {
    EXPECT_FALSE(PrintRaw("no-such-queue", "x\r\n", 3));
    EXPECT_FALSE(PrintRaw("", "x\r\n", 3));
    // Shows that neither call fell back to the default queue, the empty name included.
    EXPECT_TRUE(NewJobs(0).empty());
}

TEST_F(CupsPrinterTest, EveryJobIsTitledAndRaw) {
    CupsPrinter printer;
    printer.SubmitJob("titled\r\n");
    // Waits for the job before the titles are read, so that there is at least this one to check.
    ASSERT_EQ(NewJobs(1), Jobs{"titled\r\n"});
    auto titles = cupsd_->JobTitles();
    ASSERT_FALSE(titles.empty());
    for (const auto& title : titles)
        EXPECT_EQ(title, "Dudo Zazir ad OZA");
}

TEST_F(CupsPrinterTest, AChosenDestinationGetsTheJobsAndAnEmptyOneMeansTheDefault) {
    CupsPrinter printer;
    printer.UseDestination(kOther);
    printer.SubmitJob("to other\r\n");
    EXPECT_EQ(NewJobs(1, kOther), Jobs{"to other\r\n"});
    printer.UseDestination("");
    printer.SubmitJob("to default\r\n");
    EXPECT_EQ(NewJobs(1), Jobs{"to default\r\n"});
    // Asked again after the second job: the other queue still holds just the first, so the second
    // went to one queue and not to both.
    EXPECT_EQ(NewJobs(1, kOther), Jobs{"to other\r\n"});
    const std::vector<std::string> names = DestinationNames();
    EXPECT_NE(std::find(names.begin(), names.end(), PrivateCupsd::kDefaultQueue), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), kOther), names.end());
}

// An instance of a queue, as the printer choice lists it from lpoptions: the jobs go to its
// queue with its options (two copies: the printer receives the bytes twice), named directly
// or as the default; an instance lpoptions does not define is refused.
TEST_F(CupsPrinterTest, AnInstanceGoesToItsQueueWithItsOptions) {
    // CUPS writes an instance as queue/instance, here "capture/twice".
    const std::string instance = std::string(PrivateCupsd::kDefaultQueue) + "/twice";
    ASSERT_EQ(Shell("lpoptions -p " + instance + " -o copies=2"), 0);
    const std::vector<std::string> names = DestinationNames();
    EXPECT_NE(std::find(names.begin(), names.end(), instance), names.end());
    CupsPrinter printer;
    printer.UseDestination(instance);
    const JobResult named = printer.SubmitJob("named\r\n");
    EXPECT_TRUE(named.Accepted()) << named.reason;
    // Makes the instance the default, so the empty destination below has to resolve to it and pick
    // up its copies option too.
    ASSERT_EQ(Shell("lpoptions -d " + instance), 0);
    EXPECT_EQ(DefaultDestinationName(), instance);
    printer.UseDestination("");
    const JobResult byDefault = printer.SubmitJob("default\r\n");
    EXPECT_TRUE(byDefault.Accepted()) << byDefault.reason;
    printer.UseDestination(std::string(PrivateCupsd::kDefaultQueue) + "/nosuch");
    const JobResult lost = printer.SubmitJob("lost\r\n");
    EXPECT_EQ(lost.reason, "printer \"capture/nosuch\": no such printer instance");
    // Without this the default would stay "capture/twice" and later tests that print to the
    // default would see their bytes doubled.
    ForgetLpoptions();
    // Two jobs, not four: the copies are inside one job, as its bytes repeated. The refused "lost"
    // is absent.
    EXPECT_EQ(NewJobs(2), (Jobs{"named\r\nnamed\r\n", "default\r\ndefault\r\n"}));
}

TEST_F(CupsPrinterTest, PrintFileReachesThePrinterByteForByte) {
    const std::string separator(30, '\xc4');
    const std::string cp866("\x88\xe2\xae\xa3\xae", 5);  // "Итого"
    PrintFile file(DefaultPrintFilePath());
    file.Create();
    for (const std::string& line :
         {std::string("abc"), std::string(), std::string("ab\r\ncd"), std::string("x\ny"),
          separator, cp866, std::string("q\x1a z"), std::string("never")})
        file.AppendLine(line);
    CupsPrinter printer;
    int sent = 0;
    file.Submit(printer, [&](int jobs) { sent = jobs; });
    // Fourteen jobs: the first line, eight from the lines, five LFs. "ab\r\ncd" makes two jobs,
    // while "x\ny" stays one because a lone LF ends no line. Byte 26 ends the reading, so "q" is
    // sent without what follows it and "never" is not sent at all.
    const Jobs expected = {std::string("\x0f\r\n"),
                           "abc\r\n",
                           "\r\n",
                           "ab\r\n",
                           "cd\r\n",
                           "x\ny\r\n",
                           separator + "\r\n",
                           cp866 + "\r\n",
                           "q\r\n",
                           "\n",
                           "\n",
                           "\n",
                           "\n",
                           "\n"};
    EXPECT_EQ(NewJobs(expected.size()), expected);
    // The callback receives a running count, so its last value is the total.
    EXPECT_EQ(sent, static_cast<int>(expected.size()));
}

TEST_F(CupsPrinterTest, EmptyPrintSendsSixJobs) {
    PrintFile file(DefaultPrintFilePath());
    file.Create();
    CupsPrinter printer;
    file.Submit(printer);
    EXPECT_EQ(NewJobs(6), (Jobs{"\x0f\r\n", "\n", "\n", "\n", "\n", "\n"}));
}

TEST_F(CupsPrinterTest, DefaultChangedBetweenTwoCallsTakesTheNextJob) {
    CupsPrinter printer;
    printer.SubmitJob("1\r\n");
    // One printer object serves all six jobs, so the test fails if the default is looked up once
    // and kept. Each source of a default is removed before the next is tried, so that each acts
    // alone.
    setenv("LPDEST", kOther, 1);
    printer.SubmitJob("2\r\n");
    unsetenv("LPDEST");
    setenv("PRINTER", kOther, 1);
    printer.SubmitJob("3\r\n");
    unsetenv("PRINTER");
    printer.SubmitJob("4\r\n");
    ASSERT_EQ(Shell(std::string("lpoptions -d ") + kOther), 0);
    printer.SubmitJob("5\r\n");
    ForgetLpoptions();
    printer.SubmitJob("6\r\n");
    // Jobs 1, 4 and 6 were sent with no override in force; 2 followed LPDEST, 3 PRINTER and 5
    // lpoptions.
    EXPECT_EQ(NewJobs(3), (Jobs{"1\r\n", "4\r\n", "6\r\n"}));
    EXPECT_EQ(NewJobs(3, kOther), (Jobs{"2\r\n", "3\r\n", "5\r\n"}));
}

TEST_F(CupsPrinterTest, DefaultThatNamesNoQueueIsRefusedWithTheName) {
    setenv("LPDEST", "no-such-queue", 1);
    // A default that names no queue gives an empty name; it does not fall through to the server's
    // own default.
    EXPECT_EQ(DefaultDestinationName(), "");
    CupsPrinter printer;
    const JobResult lost = printer.SubmitJob("lost\r\n");
    EXPECT_FALSE(lost.Accepted());
    EXPECT_EQ(
        lost.reason,
        "LPDEST names no printer (\"no-such-queue\"; the printers there are: capture, other)");
    unsetenv("LPDEST");
    EXPECT_TRUE(printer.SubmitJob("next\r\n").Accepted());
    EXPECT_EQ(NewJobs(1), Jobs{"next\r\n"});
}

TEST_F(CupsPrinterTest, NoDefaultDestinationIsRefused) {
    ForgetLpoptions();
    // Deleting the server's default queue leaves the server without a default.
    cupsd_->AddQueue("doomed");
    // The queue must become the server's default first, since deleting another queue would leave
    // "capture" as the default.
    ASSERT_EQ(Shell("lpadmin -d doomed && lpadmin -x doomed"), 0);
    EXPECT_EQ(DefaultDestinationName(), "");
    CupsPrinter printer;
    const JobResult lost = printer.SubmitJob("lost\r\n");
    EXPECT_EQ(lost.outcome, JobResult::Outcome::Refused);
    EXPECT_EQ(lost.reason,
              "there is no default printer: choose a printer on the page \"Page\" of the "
              "settings (rivarad-print -d PRINTER) or make one the default with lpoptions -d "
              "PRINTER");
    // The default belongs to the shared scheduler, so it has to be put back for the tests that run
    // after this one.
    ASSERT_EQ(Shell(std::string("lpadmin -d ") + PrivateCupsd::kDefaultQueue), 0);
    EXPECT_EQ(DefaultDestinationName(), PrivateCupsd::kDefaultQueue);
    EXPECT_TRUE(printer.SubmitJob("next\r\n").Accepted());
    EXPECT_EQ(NewJobs(1), Jobs{"next\r\n"});
    EXPECT_TRUE(NewJobs(0, kOther).empty());
    EXPECT_TRUE(cupsd_->Jobs("doomed").empty());
}

TEST_F(CupsPrinterTest, UnreachableServerIsRefused) {
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string server = std::getenv("CUPS_SERVER");
    const std::string nobody = cupsd_->dir() + "/nobody-listens.sock";
    setenv("CUPS_SERVER", nobody.c_str(), 1);
    // libcups remembers the server name it has read; passing null makes it forget that name and
    // read CUPS_SERVER again. The same is needed after the variable is restored.
    cupsSetServer(nullptr);
    CupsPrinter printer;
    const JobResult byDefault = printer.SubmitJob("lost\r\n");
    const JobResult named = SubmitRawJob(PrivateCupsd::kDefaultQueue, "lost\r\n", 6);
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
    for (const auto& result : {byDefault, named}) {
        EXPECT_FALSE(result.Accepted());
        // rfind with position 0 is a test for a prefix. Only the start is compared, since the
        // system's own error text follows it.
        EXPECT_EQ(result.reason.rfind("the print server cannot be reached (" + nobody + "): ", 0),
                  0u)
            << result.reason;
    }
    EXPECT_TRUE(printer.SubmitJob("next\r\n").Accepted());
    EXPECT_EQ(NewJobs(1), Jobs{"next\r\n"});
}

// Refusals that no wait mends end the job at once, with CUPS's reason.
TEST_F(CupsPrinterTest, LastingRefusalsEndAtOnceWithTheReason) {
    // setUp and tearDown are shell commands that bring about the refusal and undo it; "true" does
    // nothing, for the case that needs no preparation. expected is the whole reason text.
    struct Case {
        std::string setUp;
        std::string expected;
        std::string tearDown;
    };
    const std::vector<Case> cases = {
        {"cupsreject -r 'out of paper' other",
         "the printer queue \"other\" rejects jobs (out of paper)", "cupsaccept other"},
        {"lpadmin -p other -o job-quota-period=3600 -o job-k-limit=1",
         "printer \"other\": Quota limit reached.",
         "lpadmin -p other -o job-quota-period=0 -o job-k-limit=0"},
        // Rivarad's own words, the printers to choose from and how.
        {"true",
         "there is no printer \"missing\" (the printers there are: capture, other); choose a "
         "printer on the page \"Page\" of the settings or with rivarad-print -d PRINTER",
         "true"},
    };
    for (const auto& [setUp, expected, tearDown] : cases) {
        SCOPED_TRACE(setUp);
        ASSERT_EQ(Shell(setUp), 0);
        // The case does not name its queue, so it is told from the expected text: a new case whose
        // reason contains "missing" would be sent to the queue that does not exist.
        const std::string queue =
            expected.find("missing") != std::string::npos ? "missing" : kOther;
        // A quota of 1 KB lets the first job through.
        SubmitRawJob(queue, "first\r\n", 7);
        const auto start = std::chrono::steady_clock::now();
        const JobResult result = SubmitRawJob(queue, "refused\r\n", 9);
        const auto took = std::chrono::steady_clock::now() - start;
        // Undone before the checks, so that the other queue takes jobs again for the next case.
        EXPECT_EQ(Shell(tearDown), 0);
        EXPECT_EQ(result.outcome, JobResult::Outcome::Refused);
        EXPECT_EQ(result.reason, expected);
        EXPECT_LT(took, std::chrono::seconds(10));  // no three minutes of patience
    }
    Jobs other = cupsd_->Jobs(kOther);
    // Counts "refused" and not the jobs, because the quota case does let "first" through to this
    // queue.
    EXPECT_EQ(std::count(other.begin(), other.end(), "refused\r\n"), 0);
}

// A print file that meets a refusing queue sends nothing after the refused line.
TEST_F(CupsPrinterTest, PrintStopsAtTheRefusedLineAndNamesIt) {
    PrintFile file(DefaultPrintFilePath());
    file.Create();
    for (int i = 1; i <= 3; ++i)
        file.AppendLine("row " + std::to_string(i));
    CupsPrinter printer;
    int sent = 0;
    ASSERT_EQ(Shell("cupsreject -r 'paper jam' " + std::string(PrivateCupsd::kDefaultQueue)), 0);
    try {
        file.Submit(printer, [&](int jobs) { sent = jobs; });
        // ADD_FAILURE lets the test go on, whereas FAIL would return here and leave the default
        // queue rejecting the jobs of later tests.
        ADD_FAILURE() << "the print succeeded";
    } catch (const PrintStopped& stopped) {
        EXPECT_STREQ(stopped.what(),
                     "The printer did not accept line 1 of 9: the printer queue \"capture\" "
                     "rejects jobs (paper jam)");
    }
    ASSERT_EQ(Shell("cupsaccept " + std::string(PrivateCupsd::kDefaultQueue)), 0);
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(NewJobs(0).empty());
}

TEST_F(CupsPrinterTest, TwoHundredOneLineJobsArriveInOrder) {
    CupsPrinter printer;
    Jobs expected;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        expected.push_back("line " + std::to_string(i) + "\r\n");
        printer.SubmitJob(expected.back());
    }
    // Taken before waiting for the printer, so the rate covers submission and not delivery.
    auto submitted = std::chrono::steady_clock::now();
    Jobs received = NewJobs(expected.size());
    std::chrono::duration<double> seconds = submitted - start;
    // Informational only: how fast a long sheet can print, one job a line.
    RecordProperty("jobs_per_second", std::to_string(200 / seconds.count()));
    std::printf("200 one-line jobs submitted in %.2f s: %.0f jobs/s\n", seconds.count(),
                200 / seconds.count());
    EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace rivarad
