// Profiles brought over from the Windows tool, imported from registry editor exports, print as
// they did there: the imported range, widths, separators and places shape the jobs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "memory_app.h"
#include "print_command.h"
#include "profile_store.h"
#include "registry_import.h"
#include "support/test_files.h"

namespace rivarad {
namespace {

const std::string kData = RIVARAD_TEST_DATA;
const std::string kSeparator(26, '\xC4');
const std::string kWorkbook = "/books/prices.xls";

class ImportedPrintTest : public ::testing::Test {
  protected:
    // Prints the workbook with the stored profile of a sheet number, as rivarad-print does.
    std::vector<std::string> Print(int sheetNumber) {
        const SheetProfile profile = ReadStoredProfile(registry, sheetNumber);
        PrintRequest request;
        request.range = RangeOf(profile);
        request.lists = ListsOf(profile);
        request.page = PageValuesOf(profile);
        request.workbookPath = kWorkbook;
        RecordingPrinter printer;
        PrintCommand command([this] { return std::make_unique<MemorySpreadsheetApp>(office); },
                             printer, (dir.path() / "ToPrint.txt").string(),
                             TextContext{NumberLocale{',', ' '}, &codePages});
        command.Run(request);
        return printer.jobs;
    }

    std::string Oem(const std::string& utf8) const {
        return codePages.AnsiToOem(codePages.ToAnsi(utf8));
    }

    TempDir dir;
    std::string registry = (dir.path() / "Rudev" / "Rivarad.reg").string();
    CodePageConverter codePages{CodePages{1251, 866}};
    std::shared_ptr<MemorySpreadsheetApp::State> office =
        std::make_shared<MemorySpreadsheetApp::State>();
    std::shared_ptr<MemoryWorksheet> sheet = std::make_shared<MemoryWorksheet>();
};

std::vector<std::string> WithFrame(std::vector<std::string> lines) {
    std::vector<std::string> jobs{"\x0f\r\n"};
    for (auto& line : lines) {
        jobs.push_back(line + "\r\n");
    }
    jobs.insert(jobs.end(), 5, "\n");
    return jobs;
}

TEST_F(ImportedPrintTest, Utf16ExportPrintsWithItsProfile) {
    // list_1: columns B to G, rows 3 to 25, table from row 4, widths 10,8,8, separators before
    // rows 3 and 4, places 0,2,2.
    ASSERT_EQ(ImportRegistryExport(kData + "/profile_export_utf16.reg", registry), 2);
    sheet->Set(2, 3, Value::Text("Товар"));
    sheet->Set(3, 3, Value::Text("Цена"));
    sheet->Set(2, 4, Value::Text("Чай"));
    sheet->Set(3, 4, Value::Double(12.5));
    sheet->Set(4, 4, Value::Integer(3));
    sheet->Set(2, 5, Value::Text("Кофе"));
    sheet->Set(3, 5, Value::Double(7.254));
    office->files[kWorkbook] = sheet;

    std::vector<std::string> lines{kSeparator, Oem("ТоварЦена\t\t\t\t"), kSeparator,
                                   Oem(" Чай          12,5       3"),
                                   Oem(" Кофе         7,25        ")};
    lines.insert(lines.end(), 20, std::string(26, ' '));
    EXPECT_EQ(Print(1), WithFrame(lines));
}

TEST_F(ImportedPrintTest, Regedit4ExportPrintsWithItsProfile) {
    // list_4: columns A and B, rows 1 and 2, widths 6,5, a blank line before row 2, 1 place
    // in column A and the default 2 in column B.
    ASSERT_EQ(ImportRegistryExport(kData + "/profile_export_regedit4.reg", registry), 2);
    sheet->Set(1, 1, Value::Text(" Итог "));
    sheet->Set(2, 1, Value::Double(2.25));
    sheet->Set(1, 2, Value::Text("Ведомость"));
    office->files[kWorkbook] = sheet;

    EXPECT_EQ(Print(4), WithFrame({Oem(" Итог  2,25"), " ", Oem("Ведомость  ")}));
}

}  // namespace
}  // namespace rivarad
