// The texts of a profile that a user types or a registry file brings: the setup notation of the
// printer's start codes, the page length, integers and the comma text of the lists.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "page_setup.h"
#include "profile.h"

namespace {

void SetupNotation(std::string_view text) {
    std::string bytes;
    try {
        bytes = rivarad::SetupBytes(text);
    } catch (const std::exception&) {
        return;
    }
    // The print file cannot carry these inside a line.
    FUZZ_CHECK(bytes.find('\r') == std::string::npos);
    FUZZ_CHECK(bytes.find('\x1A') == std::string::npos);
    FUZZ_CHECK(bytes.size() <= text.size());
    rivarad::SetupCodeNames(bytes);
}

void PageLength(std::string_view text) {
    try {
        const std::int32_t length = rivarad::PageLengthOf(text);
        FUZZ_CHECK(length >= 0 && length <= rivarad::kMaxPageLength);
    } catch (const std::exception&) {
    }
}

void Integer(std::string_view text) {
    const auto value = rivarad::TryStrToInt(text);
    bool refused = false;
    try {
        FUZZ_CHECK(rivarad::StrToInt(text) == value);
    } catch (const std::runtime_error&) {
        refused = true;
    }
    FUZZ_CHECK(refused == !value);
}

void CommaText(std::string_view text) {
    const std::vector<std::string> items = rivarad::ItemsOfCommaText(text);
    try {
        for (std::int32_t row : rivarad::RepeatRowsOf(items)) {
            FUZZ_CHECK(row >= 1);
        }
    } catch (const std::exception&) {
    }
    // The comma text reads back the same items, but for an empty last item of several, which
    // comma text cannot carry (as in the stored files of the Windows tool).
    std::vector<std::string> kept = items;
    if (kept.size() > 1 && kept.back().empty()) {
        kept.pop_back();
    }
    FUZZ_CHECK(rivarad::ItemsOfCommaText(rivarad::CommaTextOf(items)) == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SetupNotation(text);
    PageLength(text);
    Integer(text);
    CommaText(text);
    return 0;
}
