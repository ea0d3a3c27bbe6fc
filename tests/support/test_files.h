#pragma once

// Files for tests: a temporary directory of their own and whole-file reads and writes.
// Part of the rivarad_test_support library, which every test program links.

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace rivarad::testing {

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "rivarad-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    const std::filesystem::path& path() const { return path_; }  // the older spelling
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& bytes);

// The message of the exception f throws, or "(no failure)".
std::string MessageOf(const std::function<void()>& f);

}  // namespace rivarad::testing

// Tests written in namespace rivarad name these without the testing:: prefix.
namespace rivarad {
using testing::MessageOf;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
}  // namespace rivarad
