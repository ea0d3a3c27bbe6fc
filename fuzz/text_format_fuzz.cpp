// The dialect sniffing of a text workbook on any bytes: encoding by byte-order mark and UTF-8
// validity, separator by the field counts of the first lines. The first byte picks the
// locale's list separator.

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "workbook_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char listSeparator = ",;\t"[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const rivarad::TextFileFormat format = rivarad::DetectTextFormat(bytes, listSeparator);
    FUZZ_CHECK(format.separator == ',' || format.separator == ';' || format.separator == '\t');
    using Encoding = rivarad::TextFileFormat::Encoding;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        FUZZ_CHECK(format.encoding == Encoding::Utf16);
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        FUZZ_CHECK(format.encoding == Encoding::Utf8);
    }
    return 0;
}
