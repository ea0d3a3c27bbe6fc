// Workbook files before the office sees them: the checks that name the file, the encryption
// their bytes show, and how a text file is to be read.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook_file.h"

// Live bytes through operator new (replaced below), and their peak while counting.
namespace {
// Only blocks allocated while counting is on are added here. The counters are plain variables, so
// the measured code must allocate on a single thread.
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;
bool counting = false;

// Peak bytes allocated through operator new while f runs.
std::size_t PeakAllocated(const std::function<void()>& f) {
    // Both counters restart from zero, so the result leaves out what was allocated earlier,
    // including f itself, which is built before the call.
    peakBytes = liveBytes = 0;
    counting = true;
    f();
    counting = false;
    return peakBytes;
}
}  // namespace

namespace rivarad {
namespace {

namespace fs = std::filesystem;

class WorkbookFileTest : public ::testing::Test {
  protected:
    WorkbookFileTest() {
        // mkdtemp overwrites the six X in place and returns the same buffer, so templ must be a
        // modifiable string, and dir_ takes its own copy before templ goes.
        std::string templ = (fs::temp_directory_path() / "workbook_file_XXXXXX").string();
        dir_ = mkdtemp(templ.data());
    }
    ~WorkbookFileTest() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is handed on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Gives the message on refusal and an empty string when the file passes.
    static std::string CheckError(const fs::path& path) {
        try {
            CheckWorkbookFile(path.string());
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir_;
};

TEST_F(WorkbookFileTest, FilesThatCannotBeWorkbooksAreRefusedNamingThem) {
    const fs::path folder = dir_ / "folder.xls";
    fs::create_directory(folder);
    const fs::path empty = Write("empty.xlsx", "");
    const fs::path missing = dir_ / "missing.xls";
    // A path that runs through a regular file fails with another system error than a missing name,
    // yet the same reason is expected.
    const fs::path throughFile = Write("plain.txt", "x") / "book.xls";
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {missing, "there is no such file"},
        {throughFile, "there is no such file"},
        {folder, "it is a folder, not a workbook file"},
        {empty, "the file is empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckError(c.path), "Cannot open " + c.path.string() + ": " + c.reason);
    }
    EXPECT_EQ(CheckError(Write("book.xls", "\xD0\xCF\x11\xE0 not much of a workbook")), "");
}

TEST_F(WorkbookFileTest, ASocketIsNoRegularFile) {
    const fs::path path = dir_ / "socket.xls";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind alone creates the socket's entry in the folder, so no listening is needed.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(CheckError(path), "Cannot open " + path.string() + ": it is no regular file");
    close(fd);
}

TEST_F(WorkbookFileTest, AFileWithoutReadPermissionIsRefused) {
    // Permission bits do not stop root, so the refusal could not occur.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const fs::path path = Write("locked.xls", "data");
    chmod(path.c_str(), 0);
    EXPECT_EQ(CheckError(path),
              "Cannot open " + path.string() + ": the file cannot be read (Permission denied)");
}

// A compound file of 512-byte sectors: sector 0 the allocation table, sector 1 the directory,
// then the named stream's sectors.
std::string CompoundFile(const std::string& streamName, const std::string& stream) {
    // Writes the low byte first whatever the machine's byte order: 4096 becomes 00 10 00 00.
    auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            b[at + k] = static_cast<char>(v >> (8 * k));
        }
    };
    const std::uint32_t sectors = static_cast<std::uint32_t>((stream.size() + 511) / 512);
    std::string header(512, '\0');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    header[0x18] = 0x3E, header[0x1A] = 3, header[0x1C] = '\xFE', header[0x1D] = '\xFF';
    // Sector sizes are stored as powers of two: 2^9 = 512 bytes, and 2^6 = 64 for the small
    // sectors of the mini stream.
    header[0x1E] = 9, header[0x20] = 6;
    put32(header, 0x2C, 1);
    put32(header, 0x30, 1);
    // Streams shorter than this belong in the mini stream. This builder lays out ordinary sectors
    // only, so a non-empty stream must have at least 4096 bytes to be found.
    put32(header, 0x38, 4096);
    put32(header, 0x3C, 0xFFFFFFFE);
    put32(header, 0x44, 0xFFFFFFFE);
    for (int k = 0; k < 109; ++k) {
        put32(header, 0x4C + 4 * k, k == 0 ? 0 : 0xFFFFFFFF);
    }
    std::string fat(512, '\xFF');
    put32(fat, 0, 0xFFFFFFFD);
    put32(fat, 4, 0xFFFFFFFE);
    for (std::uint32_t s = 0; s < sectors; ++s) {
        // Each entry names the next sector of the chain. With 8 stream sectors, entries 2 to 8
        // hold 3 to 9 and entry 9 ends the chain. The 128 entries of one table sector allow 126
        // stream sectors.
        put32(fat, 4 * (2 + s), s + 1 < sectors ? 3 + s : 0xFFFFFFFE);
    }
    std::string directory(512, '\0');
    auto entry = [&](int index, const std::string& name, int type, std::uint32_t start,
                     std::uint32_t size) {
        const std::size_t at = 128 * index;
        for (std::size_t k = 0; k < name.size(); ++k) {
            directory[at + 2 * k] = name[k];
        }
        // The stored name length is in bytes of UTF-16 and includes the closing zero: Workbook
        // gives 2 * (8 + 1) = 18.
        directory[at + 64] = static_cast<char>(2 * (name.size() + 1));
        directory[at + 66] = static_cast<char>(type);
        put32(directory, at + 116, start);
        put32(directory, at + 120, size);
    };
    entry(0, "Root Entry", 5, 0xFFFFFFFE, 0);
    entry(1, streamName, 2, stream.empty() ? 0xFFFFFFFE : 2,
          static_cast<std::uint32_t>(stream.size()));
    std::string body = stream;
    body.resize(512 * sectors, '\0');
    return header + fat + directory + body;
}

// An Excel workbook stream: BOF, then the given record, then padding to 4096 bytes.
std::string BiffStream(std::uint16_t secondRecord) {
    // The explicit lengths keep the zero bytes, at which a plain literal would end. Four bytes of
    // record head and 16 of content put the second record at offset 20.
    std::string stream = std::string("\x09\x08\x10\x00", 4) + std::string(16, '\0');
    stream += static_cast<char>(secondRecord & 0xFF);
    stream += static_cast<char>(secondRecord >> 8);
    stream += std::string("\x06\x00", 2) + std::string(6, '\0');
    stream.resize(4096, '\0');
    return stream;
}

TEST_F(WorkbookFileTest, EncryptionShowsInTheCompoundFile) {
    const struct {
        const char* name;
        std::string bytes;
        Encryption encryption;
    } cases[] = {
        {"ooxml.xlsx", CompoundFile("EncryptedPackage", ""), Encryption::MaybeDefaultPassword},
        {"filepass.xls", CompoundFile("Workbook", BiffStream(0x002F)),
         Encryption::MaybeDefaultPassword},
        {"biff5.xls", CompoundFile("Book", BiffStream(0x002F)), Encryption::MaybeDefaultPassword},
        {"plain.xls", CompoundFile("Workbook", BiffStream(0x00E1)), Encryption::None},
        {"text.xls", "just text", Encryption::None},
    };
    // The files stay in the folder for the two checks after the loop. An EncryptedPackage stream
    // counts even when empty; in a workbook stream the record after BOF decides, 0x002F meaning
    // encryption and 0x00E1 not.
    for (const auto& c : cases) {
        EXPECT_EQ(FileEncryption(Write(c.name, c.bytes).string()), c.encryption) << c.name;
    }
    // The default password may open them: the office is asked.
    EXPECT_EQ(CheckError(dir_ / "ooxml.xlsx"), "");
    EXPECT_EQ(CheckError(dir_ / "filepass.xls"), "");
}

// ---- compound files of sectors laid out by hand ----

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b[at + k] = static_cast<char>(v >> (8 * k));
    }
}

// For the root, of type 5, start and size describe the mini stream. For a stream shorter than 4096
// bytes, start counts 64-byte mini sectors instead of file sectors.
struct DirectoryEntry {
    std::string name;
    int type;
    std::uint32_t start;
    std::uint32_t size;
};

std::string DirectorySector(const std::vector<DirectoryEntry>& entries) {
    // Room for four entries of 128 bytes; callers must not pass more.
    std::string sector(512, '\0');
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const DirectoryEntry& e = entries[index];
        const std::size_t at = 128 * index;
        for (std::size_t k = 0; k < e.name.size(); ++k) {
            sector[at + 2 * k] = e.name[k];
        }
        sector[at + 64] = static_cast<char>(2 * (e.name.size() + 1));
        sector[at + 66] = static_cast<char>(e.type);
        Put32(sector, at + 116, e.start);
        Put32(sector, at + 120, e.size);
    }
    return sector;
}

// Sector 0 holds the allocation table fat, sectors 1 on the given ones; the directory starts at
// sector 1, the mini table and the DIFAT where given.
std::string CompoundOf(const std::vector<std::uint32_t>& fat,
                       const std::vector<std::string>& sectors, std::uint32_t miniFat,
                       std::uint32_t difat) {
    std::string header(512, '\0');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    header[0x18] = 0x3E, header[0x1A] = 3, header[0x1C] = '\xFE', header[0x1D] = '\xFF';
    header[0x1E] = 9, header[0x20] = 6;
    Put32(header, 0x2C, 1);
    Put32(header, 0x30, 1);
    Put32(header, 0x38, 4096);
    Put32(header, 0x3C, miniFat);
    Put32(header, 0x40, 1);
    Put32(header, 0x44, difat);
    Put32(header, 0x48, difat == 0xFFFFFFFE ? 0 : 1);
    for (int k = 0; k < 109; ++k) {
        Put32(header, 0x4C + 4 * k, k == 0 ? 0 : 0xFFFFFFFF);
    }
    std::string table(512, '\xFF');
    for (std::size_t k = 0; k < fat.size(); ++k) {
        Put32(table, 4 * k, fat[k]);
    }
    std::string out = header + table;
    for (std::string sector : sectors) {
        sector.resize(512, '\0');
        out += sector;
    }
    return out;
}

// A workbook stream of 200 bytes in the mini stream: sector 1 the directory, 2 the mini table,
// 3 the mini stream.
TEST_F(WorkbookFileTest, EncryptionShowsInAStreamOfTheMiniStream) {
    for (const std::uint16_t second : {std::uint16_t{0x002F}, std::uint16_t{0x00E1}}) {
        std::string miniFat(512, '\xFF');
        for (std::uint32_t k = 0; k < 4; ++k) {
            // 200 bytes take four mini sectors of 64, chained 0, 1, 2, 3, end. They make up the
            // 256 bytes the root claims.
            Put32(miniFat, 4 * k, k + 1 < 4 ? k + 1 : 0xFFFFFFFE);
        }
        // The cut keeps both records, which end at byte 30, and brings the stream under 4096
        // bytes, so its start 0 is looked up in the mini table.
        const std::string workbook = BiffStream(second).substr(0, 200);
        const std::string bytes =
            CompoundOf({0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE},
                       {DirectorySector({{"Root Entry", 5, 3, 256}, {"Workbook", 2, 0, 200}}),
                        miniFat, workbook},
                       2, 0xFFFFFFFE);
        EXPECT_EQ(FileEncryption(Write("mini.xls", bytes).string()),
                  second == 0x002F ? Encryption::MaybeDefaultPassword : Encryption::None);
    }
}

// A file of 8 KB whose every chain loops (each sector's successor is the next, the last's the
// first) and whose root claims a mini stream of 4 GB: the check ends on the first revisit of
// each chain, holding no more than a few sectors' worth of memory.
TEST_F(WorkbookFileTest, ALoopingCompoundFileIsReadInLittleMemory) {
    // With the header and the table sector this makes 16 * 512 = 8192 bytes.
    constexpr std::uint32_t kSectors = 14;
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s = 0; s <= kSectors; ++s) {
        // Sector 14 leads back to sector 1, so a chain entered anywhere in 1 to 14 never reaches
        // an end mark.
        fat.push_back(s < kSectors ? s + 1 : 1);
    }
    std::vector<std::string> sectors(kSectors);
    // The 100-byte workbook belongs in the mini stream, whose size the root overstates. Memory
    // reserved by that size instead of by the sectors really read would break the limit below.
    sectors[0] = DirectorySector({{"Root Entry", 5, 1, 0xFFFFFFFF}, {"Workbook", 2, 0, 100}});
    for (std::uint32_t s = 1; s < kSectors; ++s) {
        sectors[s] = std::string(512, '\x01');  // mini table and DIFAT entries: 0x01010101
    }
    const fs::path file = Write("loop.xls", CompoundOf(fat, sectors, 1, 2));
    ASSERT_EQ(fs::file_size(file), 8192u);
    // Starts at a value that is not expected, so a result that was never assigned would show.
    Encryption encryption = Encryption::Password;
    // The file is built before counting starts; only the reading is measured.
    const std::size_t peak = PeakAllocated([&] { encryption = FileEncryption(file.string()); });
    EXPECT_EQ(encryption, Encryption::None);
    EXPECT_LT(peak, 1u << 20) << "bytes at the peak";
    EXPECT_EQ(CheckError(file), "");
}

TEST(TextFileName, TheTextImportExtensions) {
    for (const char* name : {"a.csv", "B.CSV", "dir.x/c.Txt", "d.tsv", "e.tab"}) {
        EXPECT_TRUE(IsTextFileName(name)) << name;
    }
    // The extension must end the last path part: a folder named dir.csv does not count, nor does
    // .csv before .ods.
    for (const char* name : {"a.xls", "csv", "dir.csv/book", "a.csv.ods", ".csvx"}) {
        EXPECT_FALSE(IsTextFileName(name)) << name;
    }
}

// One row: bytes and listSeparator go in, encoding and separator are expected out. The name
// becomes part of the test's name, so it must be unique and keep to letters and digits.
struct TextCase {
    const char* name;
    std::string bytes;
    char listSeparator;
    TextFileFormat::Encoding encoding;
    char separator;
};

class TextFormat : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormat, EncodingAndSeparator) {
    const TextCase& c = GetParam();
    const TextFileFormat format = DetectTextFormat(c.bytes, c.listSeparator);
    EXPECT_EQ(format.encoding, c.encoding);
    EXPECT_EQ(format.separator, c.separator);
}

using Enc = TextFileFormat::Encoding;
// Consistency shows in the fields per line. In MostConsistentWinsOverTheLocale ";" gives 2, 2, 2
// and "," gives 2, 3, 3, so ";" wins against the locale; in RaggedBothAlikeTheLocaleDecides both
// give 2, 3 and the locale settles it. A comma in one line of four is no separator, in two of
// three it is. The UTF-16 text contains zeros and so needs its length, 2 + 8 * 2 = 18; its literal
// is split after \xFE so that the letter a is not read as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, TextFormat,
    ::testing::Values(
        // "12,5" in a ";" file stays one field: only ";" splits every line alike.
        TextCase{"Utf8Semicolon", "Товар;Цена\nЧай;12,5\nКофе;7\n", ',', Enc::Utf8, ';'},
        TextCase{"Utf8BomComma", "\xEF\xBB\xBFName,Qty\r\nTea,3\r\nCoffee,4", ';', Enc::Utf8, ','},
        TextCase{"AnsiComma", "\xD2\xEE\xE2\xE0\xF0,\xD6\xE5\xED\xE0\n\xD7\xE0\xE9,12\n", ';',
                 Enc::Ansi, ','},
        TextCase{"AnsiSemicolon", "\xD2\xEE\xE2\xE0\xF0;\xD6\xE5\xED\xE0\n\xD7\xE0\xE9;12,5\n", ',',
                 Enc::Ansi, ';'},
        TextCase{"Tab", "a\tb\tc\n1\t2,5\t3\n", ';', Enc::Utf8, '\t'},
        // Both split alike: the locale's list separator decides.
        TextCase{"InDoubtRussian", "a;1,5\nb;2,5\n", ';', Enc::Utf8, ';'},
        TextCase{"InDoubtEnglish", "a;1,5\nb;2,5\n", ',', Enc::Utf8, ','},
        TextCase{"OneColumn", "alpha\nbeta\n", ';', Enc::Utf8, ';'},
        TextCase{"QuotedSeparators", "\"a;b\",c\n\"d;e\",f\n\"g\",h\n", ';', Enc::Utf8, ','},
        // Lines with different numbers of fields: a separator in every line wins over the
        // locale's, and the most consistent one over one that splits some lines only.
        TextCase{"RaggedEnclosures",
                 "\"a\",\"b\",\"c\"\n\"d \"\"quoted\"\"\",\"e\",\"f\",\"g\"\n"
                 "\"h\",\"i, j\",\"k\",\"l\",\"m\"\n",
                 ';', Enc::Utf8, ','},
        TextCase{"RaggedSemicolonWithDecimalCommas", "a;b;c\nd;1,5\ne;f;g;2,5\n", ',', Enc::Utf8,
                 ';'},
        TextCase{"RaggedTab", "a\tb\nc\td\te\nf,g\th\n", ';', Enc::Utf8, '\t'},
        TextCase{"MostConsistentWinsOverTheLocale", "a;b,c\nd;e,f,g\nh;i,j,k\n", ',', Enc::Utf8,
                 ';'},
        TextCase{"RaggedBothAlikeTheLocaleDecides", "a;b,c\nd;e;f,g,h\n", ';', Enc::Utf8, ';'},
        TextCase{"RaggedBothAlikeEnglish", "a;b,c\nd;e;f,g,h\n", ',', Enc::Utf8, ','},
        TextCase{"SplitsOnlyFewLinesIsOneColumn", "alpha\nbeta, gamma\ndelta\nepsilon\n", ';',
                 Enc::Utf8, ';'},
        TextCase{"SplitsMostLines", "a,b\nc\nd,e,f\n", ';', Enc::Utf8, ','},
        TextCase{"Utf16",
                 std::string("\xFF\xFE"
                             "a\0;\0b\0\n\0c\0;\0d\0\n\0",
                             18),
                 ',', Enc::Utf16, ';'}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rivarad

// Replaces allocation for the whole test program, so it must also work with counting off.
void* operator new(std::size_t size) {
    // malloc(0) may return null, which would look like a lack of memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (counting) {
        // The real block size is taken, often larger than asked for, because delete can ask for
        // the same number again without size being stored.
        liveBytes += malloc_usable_size(p);
        peakBytes = std::max(peakBytes, liveBytes);
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p != nullptr && counting) {
        // A block from before counting may be freed now without having been added; the limit at
        // liveBytes keeps the unsigned counter from wrapping below zero.
        liveBytes -= std::min(liveBytes, malloc_usable_size(p));
    }
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
