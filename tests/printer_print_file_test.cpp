// The print file: what it holds, how it is read back into jobs, and its failures.
#include <dirent.h>
#include <sys/mount.h>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "print_file.h"
#include "raw_printer.h"

#include "support/test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using Jobs = std::vector<std::string>;

// The line that Create puts at the head of the file and that Submit sends as the first job, before
// the lines appended.
const std::string kFirst("\x0f\r\n", 3);
// Five jobs of one LF each, sent after the lines. They are not in the file, so comparisons with
// the file's content leave them out.
const Jobs kFiveLF(5, "\n");

int OpenDescriptors() {
    int count = 0;
    // The iterator's own descriptor is counted too. It is there in every call, so two counts can
    // still be compared.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Both ways of making a print's own file.
const std::vector<std::pair<const char*, PrintFile::OwnFile>> kOwnFiles = {
    {"unnamed", PrintFile::OwnFile::UnnamedWherePossible}, {"named", PrintFile::OwnFile::Named}};

// The first list is taken by value and extended, so the constants passed in stay as they are.
Jobs Concat(Jobs a, const Jobs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test a directory of its own with nothing at the print file's path, and checks
// afterwards that no descriptor leaked. Tests that count directory entries rely on that directory
// holding only what they put there.
class PrintFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = (dir_ / "ToPrint.txt").string();
        descriptors_ = OpenDescriptors();
    }
    void TearDown() override {
        // Runs after the test body's locals are gone, so a PrintFile closed by its destructor does
        // not count as a leak.
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "a file was left open";
    }

    // Writes the lines through the print file and submits it.
    Jobs Print(const std::vector<std::string>& lines,
               PrintFile::OwnFile own = PrintFile::OwnFile::UnnamedWherePossible) {
        // Goes through the whole order of calls a print needs: Create, the lines, Submit. The
        // print file is destroyed on return, so callers can look at the path at once.
        PrintFile file(path_, own);
        file.Create();
        for (const auto& line : lines)
            file.AppendLine(line);
        RecordingPrinter printer;
        file.Submit(printer);
        return printer.jobs;
    }

    // Must stay declared before dir_, which is initialised from it.
    TempDir temp_{"rivarad-printfile."};
    fs::path dir_ = temp_.Path();
    std::string path_;
    int descriptors_ = 0;
};

struct ReadBackCase {
    const char* name;
    std::vector<std::string> lines;
    Jobs expected;  // between the first line's job and the five LFs
};

// PrintFileTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReadBackTest : public PrintFileTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBackTest, PrinterReceivesTheseJobs) {
    const auto& c = GetParam();
    EXPECT_EQ(Print(c.lines), Concat(Concat({kFirst}, c.expected), kFiveLF));
}

const std::string kSeparator(20, '\xc4');  // byte 196, the separator line
// "Итого" in CP866
const std::string kCp866("\x88\xe2\xae\xa3\xae", 5);

// A CR ends a line and takes an LF right behind it along: "ab\r\ncd" gives two jobs, "ab\r\rcd"
// three with an empty one between. An LF without a CR is ordinary text. Byte 26 ends the reading:
// "bc" before it still goes out with CR LF, but nothing is sent if the line starts with it. The
// literals around \x1a are split because a hex escape would swallow the letters "de" or "b" as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadBackTest,
    ::testing::Values(ReadBackCase{"NoLines", {}, {}},
                      ReadBackCase{"OneLine", {"abc"}, {"abc\r\n"}},
                      ReadBackCase{"EmptyLineIsCrLf", {"a", "", "b"}, {"a\r\n", "\r\n", "b\r\n"}},
                      ReadBackCase{"BlankLineOfOneSpace", {" "}, {" \r\n"}},
                      ReadBackCase{"InnerCrSplits", {"ab\rcd"}, {"ab\r\n", "cd\r\n"}},
                      ReadBackCase{"LfAfterInnerCrIsLost", {"ab\r\ncd"}, {"ab\r\n", "cd\r\n"}},
                      ReadBackCase{
                          "TwoCrsGiveAnEmptyLine", {"ab\r\rcd"}, {"ab\r\n", "\r\n", "cd\r\n"}},
                      ReadBackCase{"InnerLfStays", {"ab\ncd"}, {"ab\ncd\r\n"}},
                      ReadBackCase{"LeadingLfStays", {"\nab"}, {"\nab\r\n"}},
                      ReadBackCase{"Byte26EndsTheFile",
                                   {"a",
                                    "bc\x1a"
                                    "de",
                                    "f"},
                                   {"a\r\n", "bc\r\n"}},
                      ReadBackCase{"Byte26AtLineStartSendsNothing",
                                   {"a",
                                    "\x1a"
                                    "b",
                                    "c"},
                                   {"a\r\n"}},
                      ReadBackCase{"SeparatorAndCp866Unchanged",
                                   {kSeparator, kCp866},
                                   {kSeparator + "\r\n", kCp866 + "\r\n"}},
                      ReadBackCase{"EveryOtherByteUnchanged",
                                   {[] {
                                       // Leaves out LF, CR and 26, which have cases of their own,
                                       // so 253 bytes remain, NUL among them. The expected side
                                       // builds the same string and adds CR LF.
                                       std::string all;
                                       for (int b = 0; b < 256; ++b)
                                           if (b != 10 && b != 13 && b != 26)
                                               all += static_cast<char>(b);
                                       return all;
                                   }()},
                                   {[] {
                                       std::string all;
                                       for (int b = 0; b < 256; ++b)
                                           if (b != 10 && b != 13 && b != 26)
                                               all += static_cast<char>(b);
                                       return all + "\r\n";
                                   }()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintFileTest, FileHoldsFirstLineThenEveryLineWithCrLf) {
    PrintFile file(path_);
    file.Create();
    file.AppendLine("one");
    file.AppendLine("");
    file.AppendLine(kCp866);
    // The file is read only after Close, which writes out what is buffered and puts the file at
    // the path.
    file.Close();
    EXPECT_EQ(ReadAll(path_), kFirst + "one\r\n\r\n" + kCp866 + "\r\n");
}

TEST_F(PrintFileTest, SecondPrintOverwritesTheFirst) {
    // Longer than the second print on purpose: if the old file were written over without being
    // cut, its tail would show in the last check.
    Print({"first print, a long line", "more"});
    EXPECT_EQ(Print({"x"}), Concat({kFirst, "x\r\n"}, kFiveLF));
    EXPECT_EQ(ReadAll(path_), kFirst + "x\r\n");
}

TEST_F(PrintFileTest, FileStaysOnDiskAfterSubmit) {
    Print({"kept"});
    EXPECT_EQ(ReadAll(path_), kFirst + "kept\r\n");
}

TEST_F(PrintFileTest, LongPrintArrivesWholeAndInOrder) {
    const int lines = 300000;
    PrintFile file(path_);
    file.Create();
    for (int i = 0; i < lines; ++i)
        file.AppendLine(std::to_string(i));
    RecordingPrinter printer;
    int lastReported = 0;
    file.Submit(printer, [&](int sent) {
        // The count must rise by exactly one a call, so a job reported twice or skipped fails
        // here.
        EXPECT_EQ(sent, lastReported + 1);
        lastReported = sent;
    });
    // An ASSERT, because the loop below indexes the jobs. The 6 are the first line and the five
    // LFs.
    ASSERT_EQ(printer.jobs.size(), static_cast<std::size_t>(lines + 6));
    EXPECT_EQ(lastReported, lines + 6);
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(printer.jobs[i + 1], std::to_string(i) + "\r\n");
}

TEST_F(PrintFileTest, LineLongerThanTheBuffersArrivesInOnePiece) {
    std::string line(3 * 1024 * 1024 + 17, 'x');
    // An LF far inside the line, which must not split it even when the line spans several buffers.
    line[1024 * 1024] = '\n';
    EXPECT_EQ(Print({line, "y"}), Concat({kFirst, line + "\r\n", "y\r\n"}, kFiveLF));
}

TEST_F(PrintFileTest, CrLfSplitAcrossReadChunksIsOneLineEnd) {
    // The first line's three bytes shift the CR of this line to the end of a read chunk.
    std::string line(256 * 1024 - 3 - 1, 'z');
    EXPECT_EQ(Print({line, "next"}), Concat({kFirst, line + "\r\n", "next\r\n"}, kFiveLF));
}

// The path is a function because the test directory is known only when the test runs, and because
// some cases must first create what stands in the way.
struct CreateFailure {
    const char* name;
    std::function<std::string(const fs::path&)> path;  // the print file's path in a test dir
    int code;
    const char* message;
};

class CreateFailureTest : public PrintFileTest,
                          public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(CreateFailureTest, RaisesTheErrorAndLeavesNothingOpen) {
    const auto& c = GetParam();
    // Called once, before the print file is made, since it may create a file or directory as a
    // side effect.
    const std::string path = c.path(dir_);
    PrintFile file(path);
    try {
        file.Create();
        FAIL() << "Create succeeded";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.what(), "The print file " + path + " cannot be created: " + c.message);
    }
    // The next print can start afresh once the cause is gone.
    RecordingPrinter printer;
    // After a failed Create there is nothing to submit: Submit throws too, and no job reaches the
    // printer, not even the first line.
    EXPECT_THROW(file.Submit(printer), IoError);
    EXPECT_TRUE(printer.jobs.empty());
}

// A missing parent gives 2; a parent that is a plain file, or a name too long, gives 3; a
// directory at the path, or one that takes no new files, gives 5. The 300 letters exceed the 255
// bytes Linux file systems commonly allow in a name.
INSTANTIATE_TEST_SUITE_P(
    Paths, CreateFailureTest,
    ::testing::Values(
        CreateFailure{"MissingDirectory",
                      [](const fs::path& d) { return (d / "missing" / "ToPrint.txt").string(); }, 2,
                      "File not found"},
        CreateFailure{"UnderARegularFile",
                      [](const fs::path& d) {
                          // The temporary stream creates an empty file and closes it at the end of
                          // the statement.
                          std::ofstream(d / "plain");
                          return (d / "plain" / "ToPrint.txt").string();
                      },
                      3, "Invalid filename"},
        CreateFailure{"NameTooLong",
                      [](const fs::path& d) { return (d / std::string(300, 'n')).string(); }, 3,
                      "Invalid filename"},
        CreateFailure{"PathIsADirectory",
                      [](const fs::path& d) {
                          fs::create_directory(d / "ToPrint.txt");
                          return (d / "ToPrint.txt").string();
                      },
                      5, "File access denied"},
        // sysfs lets nobody create files, not even root.
        CreateFailure{"DirectoryNobodyMayWriteTo",
                      [](const fs::path&) { return std::string("/sys/ToPrint.txt"); }, 5,
                      "File access denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintFileTest, DirectoryWithoutWriteRightIsAccessDenied) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root; the sysfs case covers it";
    fs::create_directory(dir_ / "locked");
    // Read and execute let the path be resolved, so what fails is creating the file and not
    // finding the directory.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    PrintFile file((dir_ / "locked" / "ToPrint.txt").string());
    try {
        file.Create();
        ADD_FAILURE() << "Create succeeded";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 5);
        EXPECT_EQ(e.what(), "The print file " + (dir_ / "locked" / "ToPrint.txt").string() +
                                " cannot be created: File access denied");
    }
    // Put back so that the directory can be used normally again. The test above uses ADD_FAILURE
    // and not FAIL so that this line is reached.
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(PrintFileTest, TooManyOpenFiles) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // dup returns the lowest free number. If 0 to 4 are open it returns 5, and a limit of 5
    // permits only the numbers 0 to 4, which are all taken, so the next open fails.
    int lowestFree = dup(0);  // the descriptor the next open would get
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    low.rlim_cur = static_cast<rlim_t>(lowestFree);  // so no descriptor is free
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    PrintFile file(path_);
    // The code and the text are kept and checked later, once the limit is lifted; the descriptor
    // count in TearDown needs a free descriptor too.
    int code = 0;
    std::string message;
    try {
        file.Create();
    } catch (const IoError& e) {
        code = e.code();
        message = e.what();
    }
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(message, "The print file " + path_ + " cannot be created: Too many open files");
}

// A file size limit for the process stands in for a full disk: a write past it fails as a
// write to a full disk does (EFBIG instead of ENOSPC, the same "Disk full").
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the process
        rlimit low = old_;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit() {
        // The limit goes first and the signal handler second: the other way round, a write between
        // the two could still raise SIGXFSZ with its default action, which ends the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// A print whose file could not be written leaves the last print's file as it was, says so, and
// leaves nothing of its own behind; without a last print's file it says nothing of one.
TEST_F(PrintFileTest, DiskFullWhenALineIsWrittenKeepsTheLastPrintFile) {
    for (const auto& [kind, own] : kOwnFiles) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::string(kind) + (before ? ", a print before" : ", the first print"));
            // Clears what the pass before left, so that "the first print" really finds nothing at
            // the path.
            fs::remove(path_);
            if (before) {
                std::ofstream(path_, std::ios::binary) << "the print before\r\n";
            }
            PrintFile file(path_, own);
            file.Create();
            const std::string big(1024 * 1024, 'b');  // larger than the write buffer
            {
                // The limit lasts for this block only, so the checks after it run with normal
                // writes. The line of 1 MiB is far over the 64 KiB allowed, so AppendLine itself
                // has to fail.
                FileSizeLimit full(64 * 1024);
                try {
                    file.AppendLine(big);
                    ADD_FAILURE() << "AppendLine succeeded on a full disk";
                } catch (const IoError& e) {
                    EXPECT_EQ(e.code(), 101);
                    EXPECT_EQ(
                        e.what(),
                        "The print file " + path_ + " could not be written: Disk full" +
                            (before ? "; the print file of the last print is kept as it was" : ""));
                }
            }
            // Checked before Close: the failed write must already have given up its descriptor.
            EXPECT_EQ(OpenDescriptors(), descriptors_);
            // The print stays failed even though there is room again; otherwise a file with a gap
            // in it could be completed.
            EXPECT_THROW(file.AppendLine("x"), IoError);
            // Close normally puts the file at the path; after a failed write it must not, which
            // the checks below confirm.
            file.Close();
            if (before) {
                EXPECT_EQ(ReadAll(path_), "the print before\r\n");
            } else {
                EXPECT_FALSE(fs::exists(path_));
            }
            // Counts the entries of the directory, which would show a leftover file of the print
            // under another name.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
                      before ? 1 : 0);
        }
    }
}

// A home on a tmpfs that fills up: the print stops with "Disk full" naming the print file, and
// the last print's file is still there, whole.
TEST_F(PrintFileTest, FullTmpfsHomeKeepsTheLastPrintFile) {
    const fs::path home = dir_ / "home";
    fs::create_directory(home);
    // Mounting needs privileges, so the test is skipped without them. 256 KiB are quick to fill.
    if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); the file size limit stands in for a full disk above";
    }
    const std::string path = (home / "ToPrint.txt").string();
    {
        PrintFile last(path);
        last.Create();
        last.AppendLine("the last print");
        RecordingPrinter printer;
        last.Submit(printer);
    }
    const std::string before = ReadAll(path);
    {
        // Whatever room is left, taken.
        std::ofstream filler(home / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // The stream turns false at the first write that fails, which ends the loop when the tmpfs
        // is full.
        while (filler.write(block.data(), block.size())) {
        }
    }
    PrintFile file(path);
    std::string message;
    try {
        file.Create();
        // About 1 MiB in all, four times what the tmpfs holds even when empty. Submit is inside
        // the try as well, since buffered lines may fail only when they are written out there.
        for (int i = 0; i < 1000; ++i) {
            file.AppendLine(std::string(1024, 'x'));
        }
        RecordingPrinter printer;
        file.Submit(printer);
    } catch (const IoError& e) {
        message = e.what();
    }
    // A file still open below the mount would make the umount at the end fail as busy.
    file.Close();
    EXPECT_EQ(message, "The print file " + path +
                           " could not be written: Disk full; the print file of the last print "
                           "is kept as it was");
    EXPECT_EQ(ReadAll(path), before);
    // The last print's file and the filler; a third entry would be a remnant of the failed print.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);
    EXPECT_EQ(umount(home.c_str()), 0);
}

TEST_F(PrintFileTest, DiskFullWhenTheFileIsClosedSendsNothing) {
    PrintFile file(path_);
    file.Create();
    file.AppendLine("small");  // still in the buffer
    RecordingPrinter printer;
    {
        // Two bytes are fewer than the first line's three, so writing out the buffer fails as soon
        // as Submit tries it.
        FileSizeLimit full(2);
        try {
            file.Submit(printer);
            ADD_FAILURE() << "Submit succeeded on a full disk";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), 101);
        }
    }
    // The file is written out completely before the first job goes, so a full disk costs no half
    // print on paper.
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_FALSE(fs::exists(path_));  // nothing half written took the place
}

TEST_F(PrintFileTest, SubmitWithoutCreateIsAnError) {
    PrintFile file(path_);
    RecordingPrinter printer;
    try {
        file.Submit(printer);
        FAIL() << "Submit succeeded";
    } catch (const IoError& e) {
        // Submit before Create has a code of its own, 103, and the message has no path in it.
        EXPECT_EQ(e.code(), 103);
        EXPECT_STREQ(e.what(), "I/O error 103");
    }
    EXPECT_TRUE(printer.jobs.empty());
}

// What another print, or the user, does at the path during a print does not reach it: the
// print reads back its own lines, then its file replaces whatever is at the path.
TEST_F(PrintFileTest, PathChangedDuringThePrintDoesNotReachIt) {
    // The path is deleted, overwritten or appended to, between the last line and Submit. In later
    // passes the file of the pass before is at the path, and the change then hits that one.
    const std::vector<std::function<void(const fs::path&)>> changes = {
        [](const fs::path& p) { fs::remove(p); },
        [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "another print\r\n"; },
        [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; },
    };
    for (const auto& [kind, own] : kOwnFiles) {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(i));
            PrintFile file(path_, own);
            file.Create();
            file.AppendLine("mine");
            changes[i](path_);
            RecordingPrinter printer;
            file.Submit(printer);
            // The jobs show that the lines were read from the print's own file, and the next check
            // that this file then took the path whatever was there.
            EXPECT_EQ(printer.jobs, Concat({kFirst, "mine\r\n"}, kFiveLF));
            EXPECT_EQ(ReadAll(path_), kFirst + "mine\r\n");
        }
    }
}

// Two prints at once on one path, their steps interleaved: each sends its own lines, and the
// path ends holding the whole of the one that ended last.
TEST_F(PrintFileTest, PrintsAtOnceNeverMix) {
    for (const auto& [kind, own] : kOwnFiles) {
        SCOPED_TRACE(kind);
        PrintFile first(path_, own);
        PrintFile second(path_, own);
        first.Create();
        second.Create();
        for (int i = 0; i < 1000; ++i) {
            first.AppendLine("first " + std::to_string(i));
            second.AppendLine("second " + std::to_string(i));
        }
        RecordingPrinter firstPrinter;
        RecordingPrinter secondPrinter;
        // Submitted in the opposite order to Create, so the path must follow the order of ending:
        // it holds the second print now and the first after the next Submit.
        second.Submit(secondPrinter);
        // 11 is the three bytes of the first line and the eight of "second 0".
        EXPECT_EQ(ReadAll(path_).substr(0, 11), kFirst + "second 0");
        first.Submit(firstPrinter);
        // The first line, 1000 lines and five LFs. ASSERT guards the indexing below.
        ASSERT_EQ(firstPrinter.jobs.size(), 1006u);
        ASSERT_EQ(secondPrinter.jobs.size(), 1006u);
        // Rebuilt as the whole file, so that a single byte of the second print left at the path
        // would be noticed.
        std::string firstFile = kFirst;
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(firstPrinter.jobs[i + 1], "first " + std::to_string(i) + "\r\n");
            EXPECT_EQ(secondPrinter.jobs[i + 1], "second " + std::to_string(i) + "\r\n");
            firstFile += "first " + std::to_string(i) + "\r\n";
        }
        EXPECT_EQ(ReadAll(path_), firstFile);
        // Nothing of either print is left beside the path.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
}

// A symlink, a named pipe or a socket at the path is replaced by the print's file; what a
// symlink points to is left alone.
TEST_F(PrintFileTest, NonFileAtThePathIsReplacedNotFollowed) {
    const fs::path target = dir_ / "letter.txt";
    // Each function puts one kind of entry at the path, which has to be free when it is called. A
    // failed ASSERT in the last one leaves only that function, not the test.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"symlink to a file", [&] { fs::create_symlink(target, path_); }},
        {"symlink to a directory", [&] { fs::create_directory_symlink(dir_, path_); }},
        {"dangling symlink", [&] { fs::create_symlink(dir_ / "nowhere", path_); }},
        {"named pipe", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }},
    };
    for (const auto& [kind, own] : kOwnFiles) {
        for (const auto& [name, make] : cases) {
            SCOPED_TRACE(std::string(kind) + " " + name);
            std::ofstream(target, std::ios::binary) << "the user's letter";
            // remove does not follow a symlink, so it would delete the link and spare the letter;
            // usually it takes away the file of the case before.
            fs::remove(path_);
            make();
            EXPECT_EQ(Print({"printed"}, own), Concat({kFirst, "printed\r\n"}, kFiveLF));
            // symlink_status looks at the entry itself. Plain status would follow a link that was
            // still there and accept the letter behind it.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
            EXPECT_EQ(ReadAll(path_), kFirst + "printed\r\n");
            EXPECT_EQ(ReadAll(target), "the user's letter");
            // Writing through the dangling link would have created this file.
            EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
        }
    }
}

// A print that fails while its lines are laid out leaves what it wrote at the path, as a
// print always did; the print file before it is replaced whole.
TEST_F(PrintFileTest, UnsubmittedFileIsPutInPlaceWhenClosed) {
    for (const auto& [kind, own] : kOwnFiles) {
        SCOPED_TRACE(kind);
        std::ofstream(path_, std::ios::binary) << "the print before, longer than this one";
        PrintFile file(path_, own);
        file.Create();
        file.AppendLine("half");
        // Until Close the path keeps the old content; the lines gather in the print's own file.
        EXPECT_EQ(ReadAll(path_), "the print before, longer than this one");
        file.Close();
        EXPECT_EQ(ReadAll(path_), kFirst + "half\r\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
}

// A printer that fails in the middle of a print.
class BrokenPrinter : public RawPrinter {
  public:
    JobResult SubmitJob(std::string_view, const KeepWaiting&) override {
        // Counts the failing call as well: two jobs are taken, the third throws, and calls ends at
        // 3.
        if (++calls == 3)
            throw std::runtime_error("broken");
        // A default JobResult counts as accepted, so Submit goes on to the next job.
        return {};
    }
    int calls = 0;
};

TEST_F(PrintFileTest, FailureDuringSubmitClosesTheFile) {
    PrintFile file(path_);
    file.Create();
    for (int i = 0; i < 10; ++i)
        file.AppendLine("line");
    BrokenPrinter printer;
    EXPECT_THROW(file.Submit(printer), std::runtime_error);
    EXPECT_EQ(printer.calls, 3);
    // The print file is still in scope, so it was Submit that released the descriptor on its way
    // out and not the destructor.
    EXPECT_EQ(OpenDescriptors(), descriptors_);
    // The next print creates the file afresh.
    EXPECT_EQ(Print({"again"}), Concat({kFirst, "again\r\n"}, kFiveLF));
}

TEST_F(PrintFileTest, DestructorClosesAnOpenFile) {
    {
        PrintFile file(path_);
        file.Create();
        file.AppendLine("unsent");
        // Shows that the count does see an open print file; without this the equal counts
        // afterwards would prove little.
        EXPECT_GT(OpenDescriptors(), descriptors_);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors_);
    // The destructor does what Close does: the lines are written out and the file takes its place
    // at the path.
    EXPECT_EQ(ReadAll(path_), kFirst + "unsent\r\n");
}

// 103 and 29 have no text of their own and fall back to "I/O error" with the number.
TEST(IoErrorTest, MessagesOfTheCodes) {
    const std::vector<std::pair<int, std::string>> cases = {{2, "File not found"},
                                                            {3, "Invalid filename"},
                                                            {4, "Too many open files"},
                                                            {5, "File access denied"},
                                                            {100, "Read beyond end of file"},
                                                            {101, "Disk full"},
                                                            {106, "Invalid numeric input"},
                                                            {103, "I/O error 103"},
                                                            {29, "I/O error 29"}};
    for (const auto& [code, message] : cases) {
        IoError e(code);
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.what(), message);
    }
}

// These tests change HOME for the whole process, so it is saved and put back. hadHome_ tells an
// unset HOME from an empty one, which home_ alone could not.
class DefaultPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        hadHome_ = home != nullptr;
        // A string must not be built from a null pointer, so an unset HOME leaves home_ empty.
        if (home)
            home_ = home;
    }
    void TearDown() override {
        if (hadHome_)
            setenv("HOME", home_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    bool hadHome_ = false;
    std::string home_;
};

TEST_F(DefaultPathTest, IsToPrintTxtInHome) {
    setenv("HOME", "/home/somebody", 1);
    EXPECT_EQ(DefaultPrintFilePath(), "/home/somebody/ToPrint.txt");
    // With a slash already at the end, no second one may be added.
    setenv("HOME", "/home/somebody/", 1);
    EXPECT_EQ(DefaultPrintFilePath(), "/home/somebody/ToPrint.txt");
}

TEST_F(DefaultPathTest, WithoutHomeFallsBackToThePasswordEntry) {
    unsetenv("HOME");
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    // Copied, because getpwuid returns static storage that a later call, such as one made inside
    // DefaultPrintFilePath, may overwrite.
    std::string dir = pw->pw_dir;
    // Follows the rule for HOME: a home of "/" gives "/ToPrint.txt", and "/root" gives
    // "/root/ToPrint.txt".
    if (dir.back() != '/')
        dir += '/';
    EXPECT_EQ(DefaultPrintFilePath(), dir + "ToPrint.txt");
}

}  // namespace
}  // namespace rivarad
