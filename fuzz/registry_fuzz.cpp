// The registry file's reader on any bytes: REGEDIT4 in the ANSI code page, version 5 in UTF-8
// or UTF-16LE. A file that parses is written in our own form, which must read back the same.

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    rivarad::RegistryDocument document;
    try {
        document = rivarad::ParseRegistryText(bytes, "fuzz.reg");
    } catch (const rivarad::RegistryParseError&) {
        return 0;
    }
    const std::string written = rivarad::RegistryTextOf(document);
    FUZZ_CHECK(rivarad::ParseRegistryText(written, "written.reg") == document);
    return 0;
}
