#pragma once

// A private headless LibreOffice for tests, and workbook fixtures made through it.
//
// Part of rivarad_test_support, which every test program links. In tests/<area>.cmake,
// rivarad_use_private_office(<area>_<topic>_test) labels a test as one that starts an office.
//
// In a test:
//   auto& office = rivarad::testing::PrivateOffice::Shared();  // started once per process
//   rivarad::testing::WorkbookFixture book;
//   book.sheets[0].cells = {FixtureCell::Number("A1", 1.5), FixtureCell::Text("B1", "Привет"),
//                           FixtureCell::Formula("C1", "=1/0")};
//   book.sheets[0].hiddenRows = {3};
//   rivarad::testing::SaveWorkbook(office, book, dir / "book.xls");  // .xls, .xlsx or .ods
//   auto app = rivarad::CreateOfficeApp(office.Options());          // attaches to it
//
// The office runs on a pipe name unique to the process with a profile in a temporary directory,
// and is ended by its process id when the process exits (or the object is destroyed).
// Stop() it at the end of a test suite where possible: that ends it through the office. A
// watchdog process kills the office should the test process die first (crash, timeout).

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "office_app.h"
#include "test_files.h"

namespace rivarad::testing {

class PrivateOffice {
  public:
    // Starts the office and waits until it answers; throws when it does not. withWindows: an
    // office that shows its documents on the display DISPLAY names, else a headless one.
    explicit PrivateOffice(bool withWindows = false);
    ~PrivateOffice();
    PrivateOffice(const PrivateOffice&) = delete;
    PrivateOffice& operator=(const PrivateOffice&) = delete;

    // One office for the whole test process, ended at exit.
    static PrivateOffice& Shared();

    // Options that attach to this office (never start another one).
    const OfficeOptions& Options() const { return options_; }
    pid_t Pid() const { return pid_; }
    const std::filesystem::path& Directory() const { return directory_.Path(); }
    bool Running() const;
    // Ends the office now through the office's own terminate, else by its pid.
    void Stop();
    // Ends the office by signals to its process group (for use at exit, when UNO is gone).
    void Kill();

  private:
    void StopWatchdog();

    TempDir directory_{"rivarad-office-"};
    OfficeOptions options_;
    pid_t pid_ = 0;
    pid_t watchdog_ = 0;
    std::shared_ptr<void> bridge_;  // the connection kept open while the office runs  // kills the
                                    // office should this process die without ending it
};

// One cell of a fixture. Dates are day numbers since 1899-12-30 with a date format; logicals
// are 1/0 with the boolean format; currency amounts carry the office's currency format (en-US).
struct FixtureCell {
    enum class Kind { Number, Text, Formula, Date, DateTime, Time, Logical, Currency };
    std::string address;  // A1, e.g. "C7"
    Kind kind = Kind::Number;
    double number = 0.0;
    std::string text;  // Text: the text (UTF-8); Formula: the formula, e.g. "=A1*2"

    static FixtureCell Number(std::string a, double v) { return {a, Kind::Number, v, {}}; }
    static FixtureCell Text(std::string a, std::string t) { return {a, Kind::Text, 0, t}; }
    static FixtureCell Formula(std::string a, std::string f) { return {a, Kind::Formula, 0, f}; }
    static FixtureCell Date(std::string a, double serial) { return {a, Kind::Date, serial, {}}; }
    static FixtureCell DateTime(std::string a, double s) { return {a, Kind::DateTime, s, {}}; }
    static FixtureCell Time(std::string a, double s) { return {a, Kind::Time, s, {}}; }
    static FixtureCell Logical(std::string a, bool v) {
        return {a, Kind::Logical, v ? 1.0 : 0.0, {}};
    }
    static FixtureCell Currency(std::string a, double v) { return {a, Kind::Currency, v, {}}; }
};

struct FixtureSheet {
    std::string name = "Sheet1";
    std::vector<FixtureCell> cells;
    std::vector<int> hiddenRows;  // 1-based row numbers
};

// The saved file opens on its first sheet: a hidden document saves no view settings, so the
// active sheet cannot be chosen in the file. Use ActivateSheet() on the opened workbook instead.
struct WorkbookFixture {
    std::vector<FixtureSheet> sheets = {FixtureSheet{}};
    std::string password;  // non-empty: the file is saved encrypted with it (.xls, .ods)
};

// Builds the workbook in the office and saves it; the format follows the file's extension
// (.xls, .xlsx, .ods; anything else is saved as .ods). The document is closed afterwards.
void SaveWorkbook(const PrivateOffice& office, const WorkbookFixture& book,
                  const std::filesystem::path& file);
void SaveWorkbook(const OfficeOptions& options, const WorkbookFixture& book,
                  const std::filesystem::path& file);

// Makes the named sheet the active one of every open workbook that has a sheet of that name
// (as a user clicking its tab would); returns how many workbooks changed.
int ActivateSheet(const OfficeOptions& options, const std::string& sheetName);

// Fills a sheet with rows x columns cells of mixed kinds (numbers, texts, dates, logicals,
// currency amounts, formulas, an error now and then) for larger reads.
FixtureSheet MixedSheet(int rows, int columns);

}  // namespace rivarad::testing
