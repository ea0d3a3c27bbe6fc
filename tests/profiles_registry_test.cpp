// The registry file: its syntax, the typed registry operations, locking and atomic saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "registry.h"
#include "registry_file.h"

#include "support/test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;

// Exercises the settings file from its text syntax up to several processes writing at once.
// Registry keeps one open key and reads or writes typed values in it, while RegistryTextOf and
// ParseRegistryText convert between a document and its text. Writes go through a lock file, a
// temporary file and a rename, and the later tests break in at those points by fork and SIGKILL.
// Reads and writes are expected to look at the file on disk each time, so separate Registry
// objects see each other's changes.
const char* kKey = "\\Software\\Rudev\\Rivarad\\Settings\\list_1";

// Leaves even the parent folder uncreated, so the first write through Registry has to make it.
// Tests that put a file there by hand create the folder themselves.
class RegistryTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string file = (dir.path() / "Rudev" / "Rivarad.reg").string();
};

TEST_F(RegistryTest, WritesTheExportSyntax) {
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The value is A\"B. The file escapes both the backslash and the quote, giving A\\\"B, and the
    // expected literal doubles that once more for C++.
    reg.WriteString("startcol", "A\\\"B");
    reg.WriteInteger("startrow", 1);
    // Negative numbers are stored as their 32-bit two's complement: -2 becomes fffffffe.
    reg.WriteInteger("finrow", -2);
    // Text is held in memory as UTF-8 and written as UTF-16LE in hex data, so these four bytes
    // with the NUL become eight in the file. The length is given because a plain literal would end
    // at the NUL.
    reg.WriteValue("path", RegistryValue{REG_EXPAND_SZ, std::string("%H%\0", 4)});
    reg.WriteValue("blob", RegistryValue{REG_BINARY, "\x01\xff"});
    // A type without a form of its own is written with its number in hex: 11 becomes hex(b).
    reg.WriteValue("big", RegistryValue{11, std::string(8, '\0')});
    EXPECT_EQ(ReadAll(file),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
              "\"startcol\"=\"A\\\\\\\"B\"\n"
              "\"startrow\"=dword:00000001\n"
              "\"finrow\"=dword:fffffffe\n"
              "\"path\"=hex(2):25,00,48,00,25,00,00,00\n"
              "\"blob\"=hex:01,ff\n"
              "\"big\"=hex(b):00,00,00,00,00,00,00,00\n\n");
    // The folder created by the first write is open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(dir.path() / "Rudev").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(RegistryTest, EveryValueKeepsTypeAndDataThroughTheFile) {
    RegistryDocument doc;
    RegistryKey& key = doc.Create("HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_2");
    // The empty name stands for the default value of the key, which the syntax writes as @ instead
    // of a quoted name.
    key.Set("", RegistryValue::String("default"));
    key.Set("text", RegistryValue::String("\xD0\x96 \"q\" \\"));
    // The parser refuses \n as an escape in quoted text, so a text with a line feed tests that the
    // writer finds another form for it.
    key.Set("lines", RegistryValue::String("two\nlines"));
    key.Set("empty", RegistryValue::String(""));
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant either.
    key.Set("neg", RegistryValue::Dword(-2147483647 - 1));
    key.Set("multi", RegistryValue{REG_MULTI_SZ, std::string("a\0b\0\0", 5)});
    key.Set("none", RegistryValue{REG_NONE, ""});
    key.Set("long", RegistryValue{REG_BINARY, std::string(100, '\x5a')});
    // One byte is too short for the dword form with its eight digits. The value must come back
    // with this type and this length and not be padded to four bytes.
    key.Set("short", RegistryValue{REG_DWORD, "\x01"});
    const std::string text = RegistryTextOf(doc);
    // Compares whole documents, so names, types and data bytes all have to match.
    EXPECT_EQ(ParseRegistryText(text, "t"), doc) << text;
    // Long hex data is wrapped as the registry editor wraps it.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(RegistryTest, ReadsWhatItWrote) {
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("startcol", "AB");
    reg.WriteInteger("startrow", -5);
    EXPECT_TRUE(reg.ValueExists("startcol"));
    // Value names are matched without regard to case.
    EXPECT_TRUE(reg.ValueExists("STARTCOL"));
    EXPECT_FALSE(reg.ValueExists("fincol"));
    EXPECT_EQ(reg.ReadString("startcol"), "AB");
    EXPECT_EQ(reg.ReadInteger("startrow"), -5);
    // A second object has nothing of the first one's state, so these values must come from the
    // disk.
    Registry other(file);
    ASSERT_TRUE(other.OpenKey(kKey, false));
    EXPECT_EQ(other.ReadString("startcol"), "AB");
    EXPECT_EQ(other.ReadInteger("startrow"), -5);
}

struct TypeCase {
    std::string line;
    const char* stringMessage;   // ReadString's failure, or nullptr for success
    const char* integerMessage;  // ReadInteger's failure, or nullptr for success
};

TEST_F(RegistryTest, TypesAndSizesAsTheRegistryChecksThem) {
    // ReadInteger offers four bytes and fails on the size before it looks at the type. Text counts
    // with its NUL at one byte per Latin letter: "123" takes four bytes, fits and is refused for
    // its type, while "1234" takes five and fails to be read. Binary data follows the same rule,
    // with four bytes giving the type message and five the other one. ReadString looks at the type
    // alone and accepts plain and expandable text.
    const TypeCase cases[] = {
        {"\"v\"=\"5\"", nullptr, "Invalid data type for 'v'"},
        {"\"v\"=\"12345\"", nullptr, "Failed to get data for 'v'"},
        {"\"v\"=\"123\"", nullptr, "Invalid data type for 'v'"},
        {"\"v\"=\"1234\"", nullptr, "Failed to get data for 'v'"},
        {"\"v\"=dword:00000005", "Invalid data type for 'v'", nullptr},
        {"\"v\"=hex(2):35,00,00,00", nullptr, "Invalid data type for 'v'"},
        {"\"v\"=hex:01,02,03,04", "Invalid data type for 'v'", "Invalid data type for 'v'"},
        {"\"v\"=hex:01,02,03,04,05", "Invalid data type for 'v'", "Failed to get data for 'v'"},
        {"\"v\"=hex(7):61,00,00,00,00,00", "Invalid data type for 'v'",
         "Invalid data type for 'v'"},
        {"\"v\"=hex(b):01,00,00,00,00,00,00,00", "Invalid data type for 'v'",
         "Failed to get data for 'v'"},
    };
    for (const TypeCase& c : cases) {
        fs::create_directories(fs::path(file).parent_path());
        WriteAll(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER" +
                           std::string(kKey) + "]\n" + c.line + "\n");
        Registry reg(file);
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        // A value of an unsuitable type still exists; only reading it fails.
        EXPECT_TRUE(reg.ValueExists("v"));
        EXPECT_EQ(MessageOf([&] { reg.ReadString("v"); }),
                  c.stringMessage ? c.stringMessage : "(no failure)")
            << c.line;
        EXPECT_EQ(MessageOf([&] { reg.ReadInteger("v"); }),
                  c.integerMessage ? c.integerMessage : "(no failure)")
            << c.line;
    }
}

TEST_F(RegistryTest, ExpandStringReadsUnexpandedAndCutAtNul) {
    fs::create_directories(fs::path(file).parent_path());
    WriteAll(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER" +
                       std::string(kKey) +
                       "]\n\"v\"=hex(2):25,00,48,00,25,00,00,00,78,00,00,00\n"
                       "\"w\"=hex(1):61,00,00,00,62,00,00,00\n");
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // The data is %H%, a NUL, then x and a NUL. The text ends at the first NUL, and %H% is not
    // replaced by an environment variable.
    EXPECT_EQ(reg.ReadString("v"), "%H%");
    EXPECT_EQ(reg.ReadString("w"), "a");
    // A missing text reads as empty, whereas a missing number is a failure, since no integer could
    // stand for "not there".
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_EQ(MessageOf([&] { reg.ReadInteger("missing"); }), "Failed to get data for 'missing'");
}

TEST_F(RegistryTest, OneOpenKeyAndAFailedOpenKeepsIt) {
    Registry reg(file);
    // No key has been opened yet, so there is nowhere to write and the write throws.
    EXPECT_EQ(MessageOf([&] { reg.WriteString("startcol", "A"); }),
              "Failed to set data for 'startcol'");
    // Without the create flag a missing key gives false, not an exception.
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.HasCurrentKey());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("a", "1");
    EXPECT_FALSE(reg.OpenKey("\\Software\\Rudev\\Rivarad\\Settings\\list_2", false));
    EXPECT_EQ(reg.CurrentPath(), "HKEY_CURRENT_USER" + std::string(kKey));
    EXPECT_TRUE(reg.OpenKey("Sub", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "HKEY_CURRENT_USER" + std::string(kKey) + "\\Sub");
    // The value was written to the parent key; a lookup does not climb from Sub to it.
    EXPECT_FALSE(reg.ValueExists("a"));
    // The leading backslash makes the path start from the root even though Sub is open. Key names,
    // like value names, ignore case.
    ASSERT_TRUE(reg.OpenKey("\\software\\rudev\\rivarad\\settings\\LIST_1", false));
    EXPECT_EQ(reg.ReadString("a"), "1");
}

TEST_F(RegistryTest, UnwritableDirectoryFailsToSetAndLeavesKeyUnopened) {
    // A regular file in the place of a folder fails for every user, while permission bits would
    // not stop a test run as root.
    WriteAll(dir.path() / "plain", "a regular file");
    const std::string path = (dir.path() / "plain" / "Rudev" / "Rivarad.reg").string();
    Registry reg(path);
    // A path that runs through a file is no missing file: the reason is named.
    EXPECT_EQ(MessageOf([&] { reg.OpenKey(kKey, true); }),
              "Cannot read '" + path + "': Not a directory");
    // The failed open left no current key, so this is the same failure as writing before any open.
    EXPECT_EQ(MessageOf([&] { reg.WriteString("startcol", "A"); }),
              "Failed to set data for 'startcol'");
}

TEST_F(RegistryTest, ACreatedKeyStaysOpenWhenTheNextCannotBeCreated) {
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    fs::permissions(fs::path(file).parent_path(), fs::perms::owner_all);
    // The lock file was left by the first open and has to make room, because a directory cannot be
    // created under the name of an existing file.
    fs::remove(fs::path(file).string() + ".lock");
    // A directory where the lock file belongs stops every writer, root included.
    fs::create_directory(fs::path(file).string() + ".lock");
    // A key that cannot be created is reported by false, and the key opened before stays current.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Rudev\\Rivarad\\Settings\\list_9", true));
    EXPECT_EQ(reg.CurrentPath(), "HKEY_CURRENT_USER" + std::string(kKey));
    // The key is open this time, so the message also names the settings file and the reason the
    // lock could not be taken.
    EXPECT_EQ(MessageOf([&] { reg.WriteInteger("startrow", 3); }),
              "Failed to set data for 'startrow' in " + file + ": Cannot open '" + file +
                  ".lock': Is a directory");
}

struct BrokenCase {
    std::string text;
    // Counted from 1, with the header line included.
    int line;
};

TEST_F(RegistryTest, BrokenFileIsReportedWithItsLineAndNeverOverwritten) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
    const BrokenCase cases[] = {
        {"something else\n", 1},
        {head + "\"a\"=\"1\"\n\"b\"=dword:1234567890\n", 5},
        {head + "\"a\"=\"unterminated\n", 4},
        {head + "\"a\"=hex:01,zz\n", 4},
        {head + "\"a\"=hex:01,\\\n  02,\\\n  0x\n", 6},
        {head + "\"a\"=\"x\\n\"\n", 4},
        {head + "a=\"1\"\n", 4},
        {"Windows Registry Editor Version 5.00\n\"a\"=\"1\"\n", 2},
        {head + "[HKEY_CURRENT_USER\\K\n", 4},
        {head + "\"a\"=\"\xff\"\n", 4},
        {head + "\"a\"=-\n", 4},
    };
    fs::create_directories(fs::path(file).parent_path());
    for (const BrokenCase& c : cases) {
        WriteAll(file, c.text);
        // Stops at the colon after the number, so the cases fix the line and leave the wording of
        // the reason free.
        const std::string expected = file + ": line " + std::to_string(c.line) + ":";
        Registry reg(file);
        EXPECT_EQ(MessageOf([&] { reg.OpenKey("\\K", true); }).substr(0, expected.size()), expected)
            << c.text;
        EXPECT_EQ(MessageOf([&] { reg.WriteString("a", "b"); }), "Failed to set data for 'a'");
        // Goes past Registry to the update function itself. The callback returns true without
        // touching anything, and the parse failure must still come out before a save.
        EXPECT_EQ(MessageOf([&] {
                      UpdateRegistryFile(file, [](RegistryDocument&) { return true; });
                  }).substr(0, expected.size()),
                  expected);
        EXPECT_EQ(ReadAll(file), c.text);
    }
}

TEST_F(RegistryTest, ABrokenFileStopsWritesToAnOpenKey) {
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    const std::string broken = "Windows Registry Editor Version 5.00\n\n\"orphan\"=\"1\"\n";
    WriteAll(file, broken);
    EXPECT_EQ(MessageOf([&] { reg.WriteString("startcol", "A"); }),
              file + ": line 3: value outside of a key");
    EXPECT_EQ(ReadAll(file), broken);
}

// Two processes write values of their own into one key at once; every value survives.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWrites = 150;
    {
        // The key is made before the fork, so both children can open it without creating it and
        // start writing at once.
        Registry reg(file);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
    }
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child must not return into the test: it would go on as a second test run and destroy
        // the fixture that the parent still uses. It therefore leaves through _exit on each path,
        // with 2 for a key that did not open and 3 for an exception.
        if (children[c] == 0) {
            int rc = 0;
            try {
                Registry reg(file);
                if (!reg.OpenKey(kKey, false))
                    ::_exit(2);
                for (int i = 0; i < kWrites; ++i) {
                    // Each child has its own prefix, so the two never write the same name. A
                    // missing value would mean that one child saved a copy read before the other's
                    // write.
                    reg.WriteInteger((c == 0 ? "a" : "b") + std::to_string(i), i);
                }
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Has to hold before the values are counted, since a child that stopped early would look
        // like lost writes.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // All 300 values have to be there, 150 from each child.
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(reg.ReadInteger("a" + std::to_string(i)), i);
        EXPECT_EQ(reg.ReadInteger("b" + std::to_string(i)), i);
    }
}

// A writer killed at a random moment leaves either the old or a newer whole file: values
// 0..k without a gap.
TEST_F(RegistryTest, AWriterKilledMidwayLeavesAWholeFile) {
    // The fixed seed repeats the same delays on each run, though where the kill lands in a save
    // still depends on the machine.
    std::mt19937 random(12345);
    {
        Registry reg(file);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // Some bulk, so that a save takes a while.
        reg.WriteValue("bulk", RegistryValue{REG_BINARY, std::string(200000, '\x42')});
    }
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child counts upwards without an end and stops only when the parent kills it. The
        // values go in order, so a whole file holds n0 to some nk.
        if (child == 0) {
            Registry reg(file);
            reg.OpenKey(kKey, false);
            for (int i = 0;; ++i)
                reg.WriteInteger("n" + std::to_string(i), i);
        }
        ::usleep(std::uniform_int_distribution<int>(1000, 40000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        Registry reg(file);
        // Opening parses the file, so a half-written one would already fail here.
        ASSERT_TRUE(reg.OpenKey(kKey, false)) << "round " << round;
        int count = 0;
        // Finds the first name that is missing; a child killed before its first save leaves the
        // count at 0.
        while (reg.ValueExists("n" + std::to_string(count)))
            ++count;
        // Looks five names past the gap: a later value without its predecessor would mean that a
        // write had been lost.
        for (int i = count; i < count + 5; ++i)
            EXPECT_FALSE(reg.ValueExists("n" + std::to_string(i)));
        // Shows that the large value came through complete and not just the counters.
        EXPECT_EQ(reg.ReadValue("bulk")->data.size(), 200000u);
        // The next round starts from an empty set of counters.
        UpdateRegistryFile(file, [](RegistryDocument& doc) {
            // The file has a single key, so the front one is list_1. The bulk value stays, to keep
            // the saves slow in the next round.
            auto& values = doc.keys.front().values;
            std::erase_if(values, [](const auto& v) { return v.first != "bulk"; });
            return true;
        });
    }
}

// SIGKILL cannot be caught and runs no destructors, so nothing tidies up the temporary file on the
// way out.
void KillSelf() {
    ::raise(SIGKILL);
}

TEST_F(RegistryTest, KilledBetweenTemporaryFileAndRenameKeepsTheOldFile) {
    {
        Registry reg(file);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("startcol", "A");
    }
    const std::string before = ReadAll(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so it affects the child alone and the parent's own save further down
        // still completes.
        SetRegistryBeforeRenameHook(&KillSelf);
        Registry reg(file);
        reg.OpenKey(kKey, false);
        reg.WriteString("startcol", "B");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shows that the hook was reached: a child that had finished its save would have left through
    // _exit with a normal status.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadAll(file), before);
    // Counts the temporary files beside the settings file by the start of their names.
    const auto leftovers = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(fs::path(file).parent_path())) {
            n += e.path().filename().string().starts_with(".Rivarad.reg.tmp-");
        }
        return n;
    };
    // The dead child's file is still there, which shows that the new text had been prepared and
    // that just the rename was missing.
    EXPECT_EQ(leftovers(), 1);
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("startcol"), "A");
    reg.WriteString("startcol", "C");  // the lock was released with the dead process
    EXPECT_EQ(reg.ReadString("startcol"), "C");
    // A later successful save also removes the temporary file that the dead process left.
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(RegistryTest, ReadsSeeChangesOfOtherWriters) {
    Registry a(file), b(file);
    ASSERT_TRUE(a.OpenKey(kKey, true));
    // Both objects have the key open before either writes, so a copy kept from the time of opening
    // would make the reads below return old values.
    ASSERT_TRUE(b.OpenKey(kKey, false));
    a.WriteString("startcol", "A");
    EXPECT_EQ(b.ReadString("startcol"), "A");
    b.WriteString("startcol", "B");
    EXPECT_EQ(a.ReadString("startcol"), "B");
}

TEST_F(RegistryTest, ASymlinkedFileStaysALink) {
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directories(fs::path(file).parent_path());
    const fs::path real = dir.path() / "elsewhere" / "Rivarad.reg";
    // The target does not exist yet, so the link starts out dangling and the first save has to
    // create the file behind it.
    fs::create_symlink(real, file);
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("startcol", "Z");
    // A rename onto the link's own path would replace the link with a regular file, so the save
    // has to work on the path it points to.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_NE(ReadAll(real).find("\"startcol\"=\"Z\""), std::string::npos);
}

}  // namespace
}  // namespace rivarad
