// The workbook file's sniffing on any bytes: the compound file (its sector chains, directory,
// mini stream and the BIFF records of the workbook stream) and the zip package (its central
// directory, the entries it names and their inflated bytes). The bytes go through a file of
// this process's own, as the sniffing reads a path.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "workbook_file.h"

namespace {

const std::string& InputPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("rivarad-fuzz-workbook-" + std::to_string(getpid())))
                                        .string();
    return path;
}

struct RemoveInput {
    ~RemoveInput() { std::remove(InputPath().c_str()); }
} removeInput;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
    const rivarad::Encryption encryption = rivarad::FileEncryption(InputPath());
    try {
        rivarad::CheckWorkbookFile(InputPath());
        FUZZ_CHECK(size > 0 && encryption != rivarad::Encryption::Password);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(size == 0 || encryption == rivarad::Encryption::Password);
    }
    return 0;
}
