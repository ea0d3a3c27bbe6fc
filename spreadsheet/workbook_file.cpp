#include "workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "unicode_text.h"
#include "user_text.h"

namespace rivarad {

namespace {

// --- reading a file ---------------------------------------------------------------------------

// Random access to a file's bytes; a read past the end gives fewer bytes.
class ByteFile {
  public:
    explicit ByteFile(const std::string& path) : in_(path, std::ios::binary) {
        in_.seekg(0, std::ios::end);
        size_ = in_ ? static_cast<std::uint64_t>(in_.tellg()) : 0;
    }
    std::uint64_t Size() const { return size_; }
    std::string Read(std::uint64_t offset, std::size_t count) {
        if (offset >= size_) {
            return {};
        }
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
        std::string bytes(count, '\0');
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(bytes.data(), static_cast<std::streamsize>(count));
        bytes.resize(static_cast<std::size_t>(in_.gcount()));
        return bytes;
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

std::uint32_t U16(std::string_view b, std::size_t at) {
    return at + 2 > b.size()
               ? 0
               : static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) |
                                            static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t U32(std::string_view b, std::size_t at) {
    return at + 4 > b.size() ? 0 : U16(b, at) | U16(b, at + 2) << 16;
}

// --- compound files (Excel 97-2003, encrypted Office files) -----------------------------------

constexpr std::string_view kCompoundMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;
// The most sectors of a table chain (mini table, mini stream) held as a list: 1 MB of sector
// numbers, far more than the small streams of any workbook need.
constexpr std::size_t kMaxListed = 1 << 18;

// The streams of a compound file, read through its allocation tables. Whatever the file holds,
// a chain is followed only until it revisits a sector (a corrupt table may loop), and only the
// bytes asked for are read: memory stays within a few megabytes for any file.
class CompoundFile {
  public:
    explicit CompoundFile(ByteFile& file) : file_(file) {
        header_ = file_.Read(0, 512);
        if (header_.size() < 512 || header_.compare(0, 8, kCompoundMagic) != 0) {
            return;
        }
        const std::uint32_t shift = U16(header_, 0x1E);
        if (shift != 9 && shift != 12) {
            return;
        }
        sectorSize_ = std::size_t{1} << shift;
        sectors_ = file_.Size() / sectorSize_;  // after the header, at most this many
        LoadFatSectors();
        valid_ = true;
    }

    bool Valid() const { return valid_; }

    struct Entry {
        std::string name;  // ASCII letters of the UTF-16 name, others as '?'
        int type = 0;      // 1 storage, 2 stream, 5 root
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    // The root entry and the streams that keep returns true for, read sector by sector.
    std::vector<Entry> Directory(const std::function<bool(const Entry&)>& keep) {
        std::vector<Entry> entries;
        ForEachSector(U32(header_, 0x30), [&](const std::string& bytes) {
            for (std::size_t at = 0; at + 128 <= bytes.size(); at += 128) {
                Entry entry;
                const std::size_t length = std::min<std::size_t>(U16(bytes, at + 64), 64);
                for (std::size_t k = 0; k + 2 <= length; k += 2) {
                    const std::uint32_t unit = U16(bytes, at + k);
                    if (unit != 0) {
                        entry.name += unit < 128 ? static_cast<char>(unit) : '?';
                    }
                }
                entry.type = static_cast<unsigned char>(bytes[at + 66]);
                entry.start = U32(bytes, at + 116);
                entry.size = U32(bytes, at + 120);
                if (entries.empty() || keep(entry)) {
                    entries.push_back(std::move(entry));
                }
            }
            return true;
        });
        return entries;
    }

    // Up to limit bytes from the start of a stream.
    std::string Stream(const Entry& entry, std::size_t limit, const Entry& root) {
        limit = static_cast<std::size_t>(std::min<std::uint64_t>(limit, entry.size));
        std::string out;
        if (entry.size >= U32(header_, 0x38)) {
            ForEachSector(entry.start, [&](const std::string& bytes) {
                out += bytes;
                return out.size() < limit;
            });
            out.resize(std::min(out.size(), limit));
            return out;
        }
        // A small stream lives in the mini stream (the root's stream), in 64-byte sectors of
        // its own table.
        const std::vector<std::uint32_t> miniFat = SectorList(U32(header_, 0x3C));
        const std::vector<std::uint32_t> container = SectorList(root.start);
        const std::size_t perSector = sectorSize_ / 4;
        const std::size_t miniPerSector = sectorSize_ / 64;
        std::vector<bool> seen;
        for (std::uint32_t mini = entry.start; mini <= kMaxSector && out.size() < limit;) {
            if (mini / miniPerSector >= container.size() || Revisits(seen, mini)) {
                break;
            }
            out += file_.Read(Offset(container[mini / miniPerSector]) + (mini % miniPerSector) * 64,
                              64);
            if (mini / perSector >= miniFat.size()) {
                break;
            }
            mini =
                U32(file_.Read(Offset(miniFat[mini / perSector]) + (mini % perSector) * 4, 4), 0);
        }
        out.resize(std::min(out.size(), limit));
        return out;
    }

  private:
    // The sectors of the allocation table: 109 in the header, the rest in the DIFAT chain.
    void LoadFatSectors() {
        const std::uint64_t count = std::min<std::uint64_t>(U32(header_, 0x2C), sectors_);
        for (std::size_t k = 0; k < 109 && fatSectors_.size() < count; ++k) {
            fatSectors_.push_back(U32(header_, 0x4C + 4 * k));
        }
        std::vector<bool> seen;
        const std::size_t perSector = sectorSize_ / 4 - 1;
        for (std::uint32_t difat = U32(header_, 0x44);
             difat <= kMaxSector && fatSectors_.size() < count && !Revisits(seen, difat);) {
            const std::string sector = SectorBytes(difat);
            if (sector.size() < sectorSize_) {
                break;
            }
            for (std::size_t k = 0; k < perSector && fatSectors_.size() < count; ++k) {
                fatSectors_.push_back(U32(sector, 4 * k));
            }
            difat = U32(sector, 4 * perSector);
        }
    }

    // True when sector was seen before in the chain that seen belongs to (or lies beyond the
    // file, which no chain can reach); marks it seen.
    bool Revisits(std::vector<bool>& seen, std::uint32_t sector) const {
        if (sector >= sectors_) {
            return true;
        }
        if (seen.empty()) {
            seen.resize(static_cast<std::size_t>(sectors_));
        }
        if (seen[sector]) {
            return true;
        }
        seen[sector] = true;
        return false;
    }

    std::uint64_t Offset(std::uint32_t sector) const {
        return (std::uint64_t{sector} + 1) * sectorSize_;
    }

    std::string SectorBytes(std::uint32_t sector) {
        return file_.Read(Offset(sector), sectorSize_);
    }

    // The table's entry for a sector: the next sector of its chain.
    std::uint32_t Next(std::uint32_t sector) {
        const std::size_t perSector = sectorSize_ / 4;
        const std::size_t index = sector / perSector;
        if (index >= fatSectors_.size() || fatSectors_[index] > kMaxSector) {
            return kEndOfChain;
        }
        const std::string entry =
            file_.Read(Offset(fatSectors_[index]) + (sector % perSector) * 4, 4);
        return entry.size() == 4 ? U32(entry, 0) : kEndOfChain;
    }

    // Calls f with the bytes of each sector of the chain from sector on, until the chain ends,
    // revisits a sector or f returns false.
    void ForEachSector(std::uint32_t sector, const std::function<bool(const std::string&)>& f) {
        std::vector<bool> seen;
        while (sector <= kMaxSector && !Revisits(seen, sector)) {
            const std::string bytes = SectorBytes(sector);
            if (bytes.empty() || !f(bytes)) {
                return;
            }
            sector = Next(sector);
        }
    }

    // The sector numbers of a chain, up to kMaxListed of them.
    std::vector<std::uint32_t> SectorList(std::uint32_t sector) {
        std::vector<std::uint32_t> list;
        std::vector<bool> seen;
        while (sector <= kMaxSector && list.size() < kMaxListed && !Revisits(seen, sector)) {
            list.push_back(sector);
            sector = Next(sector);
        }
        return list;
    }

    ByteFile& file_;
    std::string header_;
    std::vector<std::uint32_t> fatSectors_;
    std::size_t sectorSize_ = 512;
    std::uint64_t sectors_ = 0;
    bool valid_ = false;
};

bool SameName(const std::string& a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// An Excel workbook stream whose BOF record is followed, among its first records, by FILEPASS.
bool BiffEncrypted(std::string_view stream) {
    constexpr std::uint32_t kFilePass = 0x002F;
    if (stream.size() < 4 || (U16(stream, 0) & 0x00FF) != 0x09) {
        return false;  // no BOF record
    }
    std::size_t at = 0;
    for (int record = 0; record < 8 && at + 4 <= stream.size(); ++record) {
        if (record > 0 && U16(stream, at) == kFilePass) {
            return true;
        }
        at += 4 + U16(stream, at + 2);
    }
    return false;
}

Encryption CompoundEncryption(ByteFile& file) {
    CompoundFile compound(file);
    if (!compound.Valid()) {
        return Encryption::None;
    }
    const auto named = [](const CompoundFile::Entry& entry, std::string_view a,
                          std::string_view b) {
        return entry.type == 2 && (SameName(entry.name, a) || SameName(entry.name, b));
    };
    const auto entries = compound.Directory([&](const CompoundFile::Entry& entry) {
        return named(entry, "EncryptedPackage", "EncryptionInfo") ||
               named(entry, "Workbook", "Book");
    });
    if (entries.empty()) {
        return Encryption::None;
    }
    // An encrypted Office Open XML package: Excel encrypts some with its built-in password,
    // which the office tries before it would ask for one.
    for (const auto& entry : entries) {
        if (named(entry, "EncryptedPackage", "EncryptionInfo")) {
            return Encryption::MaybeDefaultPassword;
        }
    }
    for (const auto& entry : entries) {
        if (named(entry, "Workbook", "Book")) {
            return BiffEncrypted(compound.Stream(entry, 4096, entries.front()))
                       ? Encryption::MaybeDefaultPassword
                       : Encryption::None;
        }
    }
    return Encryption::None;
}

// --- zip packages (OpenDocument) --------------------------------------------------------------

// The uncompressed bytes of one entry of a zip file, if it is there.
std::optional<std::string> ZipEntry(ByteFile& file, std::string_view name) {
    const std::uint64_t tailSize = std::min<std::uint64_t>(file.Size(), 65536 + 22);
    const std::string tail = file.Read(file.Size() - tailSize, static_cast<std::size_t>(tailSize));
    const std::size_t end = tail.rfind("PK\x05\x06");
    if (end == std::string::npos) {
        return std::nullopt;
    }
    const std::uint32_t count = U16(tail, end + 10);
    const std::string central = file.Read(U32(tail, end + 16), U32(tail, end + 12));
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < count && at + 46 <= central.size(); ++k) {
        if (central.compare(at, 4, "PK\x01\x02") != 0) {
            break;
        }
        const std::uint32_t method = U16(central, at + 10);
        const std::uint32_t packed = U32(central, at + 20);
        const std::uint32_t unpacked = U32(central, at + 24);
        const std::size_t nameLength = U16(central, at + 28);
        const std::size_t extra = U16(central, at + 30) + U16(central, at + 32);
        const std::uint32_t local = U32(central, at + 42);
        if (central.compare(at + 46, nameLength, name) == 0 && nameLength == name.size()) {
            const std::string header = file.Read(local, 30);
            const std::uint64_t data = local + 30 + U16(header, 26) + U16(header, 28);
            const std::string bytes = file.Read(data, packed);
            if (method == 0) {
                return bytes;
            }
            if (method != 8 || unpacked > (64u << 20)) {
                return std::nullopt;
            }
            std::string out(unpacked, '\0');
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
                return std::nullopt;
            }
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            z.avail_in = static_cast<uInt>(bytes.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&z, Z_FINISH);
            out.resize(z.total_out);
            inflateEnd(&z);
            if (status != Z_STREAM_END) {
                return std::nullopt;
            }
            return out;
        }
        at += 46 + nameLength + extra;
    }
    return std::nullopt;
}

bool PackageEncrypted(ByteFile& file) {
    if (file.Read(0, 4) != "PK\x03\x04") {
        return false;
    }
    if (ZipEntry(file, "encrypted-package")) {
        return true;  // the whole package encrypted into one entry
    }
    const auto manifest = ZipEntry(file, "META-INF/manifest.xml");
    return manifest && manifest->find("encryption-data") != std::string::npos;
}

// --- text files -------------------------------------------------------------------------------

// The text's ASCII structure: UTF-16 code units below 128 as themselves, others as 'x'.
std::string Utf16Skeleton(std::string_view bytes, bool bigEndian) {
    std::string out;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        const unsigned unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
        out += unit < 128 ? static_cast<char>(unit) : 'x';
    }
    return out;
}

// The number of fields of each of the first non-empty lines, split by separator outside
// double quotes.
std::vector<int> FieldCounts(std::string_view text, char separator, std::size_t maxLines) {
    std::vector<int> counts;
    int fields = 1;
    bool quoted = false;
    bool empty = true;
    for (std::size_t i = 0; i < text.size() && counts.size() < maxLines; ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            ++fields;
        } else if (c == '\n' && !quoted) {
            if (!empty) {
                counts.push_back(fields);
            }
            fields = 1;
            empty = true;
            continue;
        }
        if (c != '\r') {
            empty = false;
        }
    }
    if (!empty && counts.size() < maxLines) {
        counts.push_back(fields);
    }
    return counts;
}

// How one candidate splits the first lines: in how many lines it splits at all, and how many
// lines share its most frequent number of fields (more than one).
struct SeparatorFit {
    char separator = ',';
    std::size_t lines = 0;     // lines in the sample
    std::size_t splits = 0;    // lines it splits into two fields or more
    std::size_t agreeing = 0;  // lines with its most frequent count of fields
    int fields = 0;            // that count
};

SeparatorFit FitOf(std::string_view sample, char candidate, std::size_t maxLines) {
    const std::vector<int> counts = FieldCounts(sample, candidate, maxLines);
    SeparatorFit fit{candidate, counts.size()};
    for (int n : counts) {
        if (n < 2) {
            continue;
        }
        ++fit.splits;
        const auto same = static_cast<std::size_t>(std::count(counts.begin(), counts.end(), n));
        if (same > fit.agreeing || (same == fit.agreeing && n > fit.fields)) {
            fit.agreeing = same;
            fit.fields = n;
        }
    }
    return fit;
}

// The better of two fits: splitting every line before splitting some, then more lines with the
// same number of fields, then more fields.
bool Better(const SeparatorFit& a, const SeparatorFit& b) {
    const bool aEvery = a.splits == a.lines, bEvery = b.splits == b.lines;
    if (aEvery != bEvery) {
        return aEvery;
    }
    if (a.agreeing != b.agreeing) {
        return a.agreeing > b.agreeing;
    }
    return a.fields > b.fields;
}

constexpr std::size_t kSampleLines = 20;

// The separator of ",", ";" and TAB that splits the first lines most consistently. One that
// splits every line wins over the locale's list separator; the list separator is kept when it
// fits as well as the best, and when no candidate splits even half of the lines (a file of one
// column).
char ChooseSeparator(std::string_view sample, char listSeparator) {
    std::vector<SeparatorFit> fits;
    for (char candidate : {';', ',', '\t'}) {
        fits.push_back(FitOf(sample, candidate, kSampleLines));
    }
    const SeparatorFit best = *std::min_element(
        fits.begin(), fits.end(), [](const auto& a, const auto& b) { return Better(a, b); });
    if (best.splits == 0 || best.splits * 2 < best.lines) {
        return listSeparator;
    }
    for (const SeparatorFit& fit : fits) {
        if (fit.separator == listSeparator && !Better(best, fit)) {
            return listSeparator;
        }
    }
    return best.separator;
}

constexpr std::size_t kSampleBytes = 64 * 1024;
}  // namespace

std::string CannotOpen(const std::string& path, const std::string& reason) {
    return FormatText(Tr("Workbook", "Cannot open %1: %2"), {path, reason});
}

std::string PasswordProtectedMessage(const std::string& path) {
    return CannotOpen(path, Tr("Workbook", "the workbook is protected by a password"));
}

void CheckWorkbookFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw std::runtime_error(CannotOpen(path, Tr("Workbook", "there is no such file")));
        }
        throw std::runtime_error(CannotOpen(
            path,
            FormatText(Tr("Workbook", "the file cannot be read (%1)"), {std::strerror(error)})));
    }
    if (S_ISDIR(status.st_mode)) {
        throw std::runtime_error(
            CannotOpen(path, Tr("Workbook", "it is a folder, not a workbook file")));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error(CannotOpen(path, Tr("Workbook", "it is no regular file")));
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw std::runtime_error(CannotOpen(
            path,
            FormatText(Tr("Workbook", "the file cannot be read (%1)"), {std::strerror(error)})));
    }
    close(fd);
    if (status.st_size == 0) {
        throw std::runtime_error(CannotOpen(path, Tr("Workbook", "the file is empty")));
    }
    if (FileEncryption(path) == Encryption::Password) {
        throw std::runtime_error(PasswordProtectedMessage(path));
    }
}

Encryption FileEncryption(const std::string& path) {
    ByteFile file(path);
    if (PackageEncrypted(file)) {
        return Encryption::Password;
    }
    return CompoundEncryption(file);
}

bool IsTextFileName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return false;
    }
    std::string extension;
    for (char c : path.substr(dot + 1)) {
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return extension == "csv" || extension == "txt" || extension == "tsv" || extension == "tab";
}

TextFileFormat DetectTextFormat(std::string_view bytes, char listSeparator) {
    TextFileFormat format;
    std::string skeleton;
    std::string_view sample = bytes.substr(0, kSampleBytes);
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        format.encoding = TextFileFormat::Encoding::Utf16;
        skeleton = Utf16Skeleton(sample, bytes[0] == '\xFE');
        sample = skeleton;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF" || IsValidUtf8(bytes)) {
        format.encoding = TextFileFormat::Encoding::Utf8;
    } else {
        format.encoding = TextFileFormat::Encoding::Ansi;
    }
    // A sample cut short ends in a partial line, which is left out.
    if (bytes.size() > kSampleBytes) {
        sample = sample.substr(0, sample.rfind('\n') + 1);
    }
    format.separator = ChooseSeparator(sample, listSeparator);
    return format;
}

TextFileFormat DetectTextFileFormat(const std::string& path, char listSeparator) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DetectTextFormat(bytes, listSeparator);
}

}  // namespace rivarad
