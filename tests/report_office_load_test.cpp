// Workbooks from every kind of file against a real headless office: the results stored in the
// file printed as the office shows them, text files in their encoding and with their separator,
// the messages for files that give no workbook, and ranges beyond the sheet.
#include <limits.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cell_address.h"
#include "codepage.h"
#include "office_app.h"
#include "office_sheet.h"
#include "office_uno.h"
#include "print_command.h"
#include "private_office.h"
#include "raw_printer.h"
#include "row_layout.h"

namespace rivarad {
void PrintTo(const Value& value, std::ostream* out) {
    *out << "{kind " << static_cast<int>(value.kind) << ", number " << value.number << ", logical "
         << value.logical << ", text \"" << value.text << "\"}";
}
}  // namespace rivarad

namespace rivarad {
namespace {

namespace fs = std::filesystem;
namespace css = ::com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;
using ::testing::ElementsAre;

// tests/data/stored_results.xlsx, written by hand: every formula carries a result stored in the
// file, as the other spreadsheet saves it, under the General format unless said otherwise.
//   A1 =DATE(2002,3,15) 37330          B1 the same, formatted as a date
//   A2 =1=1 stored as logical TRUE      B2 =1=2 stored as logical FALSE
//   A3 =_xludf.MYMACRO() 42 (a macro function the office does not have)
//   A4 =ERROR.TYPE(#NULL!) 1 (the office would compute #N/A)
//   A5 =B1+1 37331                      A6 ="ab"&"c" stored as the text abc
//   A7 =AND(TRUE,TRUE) stored as the number 1
const fs::path kStored = fs::path(RIVARAD_TEST_DATA) / "stored_results.xlsx";

class OfficeLoadTest : public ::testing::Test {
  protected:
    OfficeLoadTest()
        : office_(testing::PrivateOffice::Shared()),
          options_(office_.Options()),
          converter_(CodePages{1251, 866}) {
        options_.ansiCodePage = 1251;
        options_.listSeparator = ';';
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        text_.codePages = &converter_;
    }

    // The print of columns A and B, rows 1 to 7, row 1 a header row, through the print command.
    std::vector<std::string> Print(const fs::path& book, const WorkingLists& lists, int finrow = 7,
                                   int tabstart = 2, int pageLength = 0) {
        RecordingPrinter printer;
        PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                             (dir_ / "ToPrint.txt").string(), text_);
        PrintRequest request;
        request.range.startcol = "A";
        request.range.fincol = "B";
        request.range.startrow = 1;
        request.range.finrow = finrow;
        request.range.tabstart = tabstart;
        request.lists = lists;
        request.page.pagelength = std::to_string(pageLength);
        request.workbookPath = book.string();
        command.Run(request);
        printer.jobs.resize(printer.jobs.size() - 5);  // the five line feeds
        return printer.jobs;
    }

    std::string Oem(const std::string& utf8) const {
        return converter_.AnsiToOem(converter_.ToAnsi(utf8)) + "\r\n";
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        WriteAll(path, bytes);
        return path;
    }

    // A workbook saved by the office with a password.
    fs::path SaveWithPassword(const std::string& name, const char* filter) {
        return Save("private:factory/scalc", name, filter, "pw");
    }

    // A workbook saved by the office as an encrypted Office Open XML package.
    fs::path SaveEncryptedXlsx(const std::string& name, const char* password) {
        css::uno::Sequence<css::beans::NamedValue> encryption(2);
        encryption.getArray()[0] =
            css::beans::NamedValue("OOXPassword", Any(rtl::OUString::createFromAscii(password)));
        encryption.getArray()[1] =
            css::beans::NamedValue("CryptoType", Any(rtl::OUString("Standard")));
        return Save("private:factory/scalc", name, "Calc MS Excel 2007 XML", nullptr,
                    {{"EncryptionData", Any(encryption)}});
    }

    // A new document of the factory, its first cell (or first text) "secret", saved by the
    // office, with a password when one is given, and any further arguments of the store.
    fs::path Save(const char* factory, const std::string& name, const char* filter,
                  const char* password,
                  std::initializer_list<std::pair<const char*, Any>> further = {}) {
        auto connection = office::TryConnect(options_.pipeName);
        auto component = connection->Desktop()->loadComponentFromURL(
            rtl::OUString::createFromAscii(factory), "_blank", 0,
            office::Properties({{"Hidden", Any(true)}}));
        const fs::path path = dir_ / name;
        auto arguments =
            office::Properties({{"FilterName", Any(rtl::OUString::createFromAscii(filter))}});
        if (password != nullptr) {
            arguments =
                office::Properties({{"FilterName", Any(rtl::OUString::createFromAscii(filter))},
                                    {"Password", Any(rtl::OUString::createFromAscii(password))}});
        }
        for (const auto& [name, value] : further) {
            arguments.realloc(arguments.getLength() + 1);
            arguments.getArray()[arguments.getLength() - 1] =
                css::beans::PropertyValue(rtl::OUString::createFromAscii(name), 0, value,
                                          css::beans::PropertyState_DIRECT_VALUE);
        }
        Reference<css::sheet::XSpreadsheetDocument> document(component, css::uno::UNO_QUERY);
        if (document.is()) {
            Reference<css::container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
            Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(0), UNO_QUERY_THROW)
                ->getCellByPosition(0, 0)
                ->setFormula("secret");
        }
        Reference<css::frame::XStorable>(component, UNO_QUERY_THROW)
            ->storeToURL(office::FileUrl(path.string()), arguments);
        Reference<css::util::XCloseable>(component, UNO_QUERY_THROW)->close(true);
        return path;
    }

    testing::PrivateOffice& office_;
    OfficeOptions options_;
    CodePageConverter converter_;
    TextContext text_;
    testing::TempDir dir_;
};

TEST_F(OfficeLoadTest, StoredResultsAreReadAsTheOfficeShowsThem) {
    auto app = CreateOfficeApp(options_);
    auto book = app->AddWorkbook(kStored.string());
    auto sheet = book->ActiveSheet();
    const Value expected[7][2] = {
        {Value::Double(37330), Value::Date(37330)}, {Value::Logical(true), Value::Logical(false)},
        {Value::Double(42), Value::Empty()},        {Value::Double(1), Value::Empty()},
        {Value::Double(37331), Value::Empty()},     {Value::Text("abc"), Value::Empty()},
        {Value::Double(1), Value::Empty()},
    };
    const CellBlock block = sheet->ReadBlock(1, 2, 1, 7);
    for (int row = 1; row <= 7; ++row) {
        for (int column = 1; column <= 2; ++column) {
            const Value& want = expected[row - 1][column - 1];
            EXPECT_EQ(block.At(column, row), want) << CellAddress(column, row);
            EXPECT_EQ(sheet->GetRange(CellAddress(column, row))->GetValue(), want)
                << CellAddress(column, row) << " cell by cell";
        }
    }
    sheet.reset();
    book->Close();
    app->Release();
}

TEST_F(OfficeLoadTest, TheFileAndTheSameWorkbookOpenInTheOfficeGiveTheSameValues) {
    auto app = CreateOfficeApp(options_);
    auto made = app->AddWorkbook(kStored.string());
    const CellBlock fromFile = made->ActiveSheet()->ReadBlock(1, 2, 1, 7);
    made->Close();
    app->Release();

    // Opened as a user opens it, not as a template.
    auto connection = office::TryConnect(options_.pipeName);
    auto component =
        connection->Desktop()->loadComponentFromURL(office::FileUrl(kStored.string()), "_blank", 0,
                                                    office::Properties({{"Hidden", Any(true)}}));
    Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
    auto opened = office::MakeWorksheet(
        Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(0), UNO_QUERY_THROW),
        std::make_shared<office::DocumentFormats>(document));
    EXPECT_EQ(opened->ReadBlock(1, 2, 1, 7).values, fromFile.values);
    opened.reset();
    Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
}

TEST_F(OfficeLoadTest, StoredResultsPrintDatesAsDatesAndLogicalsAsMinusOneAndZero) {
    const auto jobs = Print(kStored, {{"8", "8"}, {}, {}, {"0", "0"}, {}});
    EXPECT_THAT(jobs,
                ElementsAre("\x0f\r\n",
                            // header row: the date-formatted result as a date
                            "3733015.03.2002\r\n", "      -1       0\r\n", "      42        \r\n",
                            "       1        \r\n", "   37331        \r\n", " abc            \r\n",
                            "       1        \r\n"));
}

TEST_F(OfficeLoadTest, TextFilesInEitherEncodingAndWithEitherSeparator) {
    const std::string utf8 = "Товар;Цена\nЧай;12,5\nКофе;7\n";
    // The same table in the ANSI page, separated by commas, the decimal comma quoted.
    const std::string ansi = converter_.ToAnsi("Товар,Цена\nЧай,\"12,5\"\nКофе,7\n");
    const WorkingLists lists{{"6", "6"}, {}, {}, {"1", "1"}, {}};
    const std::vector<std::string> expected = {"\x0f\r\n", Oem("ТоварЦена"), Oem(" Чай    12,5"),
                                               Oem(" Кофе      7")};
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"utf8.csv", utf8},
                                                          {"bom.csv", "\xEF\xBB\xBF" + utf8},
                                                          {"ansi.csv", ansi},
                                                          {"ansi.TXT", ansi}}) {
        EXPECT_EQ(Print(Write(name, bytes), lists, 3), expected) << name;
    }
}

// Comma-separated lines of 3 to 5 quoted fields under a locale whose list separator is ";":
// every field in a cell of its own, without its quotes.
TEST_F(OfficeLoadTest, RaggedCommaSeparatedLinesAreSplit) {
    const std::string csv =
        "\"id\",\"name\",\"note\"\n\"1\",\"a \"\"b\"\"\",\"x, y\",\"z\"\n"
        "\"2\",\"c\",\"d\",\"e\",\"f\"\n";
    const auto jobs = Print(Write("enclosure.csv", csv), {{"3", "9"}, {}, {}, {"0"}, {}}, 3, 1);
    EXPECT_EQ(jobs, (std::vector<std::string>{"\x0f\r\n", Oem(" id name    "),
                                              Oem("  1 a \"b\"   "), Oem("  2 c       ")}));
}

TEST_F(OfficeLoadTest, TypographicCharactersPrintAsTheirClosestOemCharacters) {
    const std::string csv = "Товар;Примечание\n«Чай» — „цейлонский“;‘сорт’ – 1\u00A0кг…\n";
    const auto jobs = Print(Write("quotes.csv", csv), {{"22", "16"}, {}, {}, {}, {}}, 2);
    ASSERT_EQ(jobs.size(), 3u);
    // One character for one: the columns stay where they are; the no-break space is CP866's.
    EXPECT_EQ(jobs[2], converter_.AnsiToOem(converter_.ToAnsi(" \"Чай\" - \"цейлонский\" ")) +
                           converter_.AnsiToOem(converter_.ToAnsi(" 'сорт' - 1")) + "\xFF" +
                           converter_.AnsiToOem(converter_.ToAnsi("кг. ")) + "\r\n");
}

// Every control code (but NUL) inside a text, in header rows (1 to 3) and table rows, printed
// with pages of 4 lines: CR, LF and TAB are one space each, the others "?", so that every job
// is one line and every page holds its 4 lines. From a text file with quoted fields and from a
// workbook saved by the office.
TEST_F(OfficeLoadTest, ControlCodesInsideCellTextsNeverReachThePrinter) {
    std::vector<int> codes;
    for (int code = 1; code < 32; ++code) {
        codes.push_back(code);
    }
    codes.push_back(127);
    std::string csv;
    testing::WorkbookFixture book;
    std::vector<std::string> expected = {"\x0f\r\n"};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::string text = std::string("a") + static_cast<char>(codes[i]) + "b";
        csv += "\"" + text + "\";" + std::to_string(row) + "\n";
        book.sheets[0].cells.push_back(testing::FixtureCell::Text("A" + std::to_string(row), text));
        book.sheets[0].cells.push_back(
            testing::FixtureCell::Number("B" + std::to_string(row), row));
        const char shown = codes[i] == 9 || codes[i] == 10 || codes[i] == 13 ? ' ' : '?';
        char number[16];
        std::snprintf(number, sizeof number, "%3d", row);
        std::string line = row <= 3 ? std::string("a") + shown + "b" + std::to_string(row)
                                    : std::string(" a") + shown + "b  " + number;
        // A new page every 4 lines after the start codes' line.
        expected.push_back((row > 1 && (row - 1) % 4 == 0 ? "\f" : "") + line + "\r\n");
    }
    const fs::path xlsx = dir_ / "codes.xlsx";
    testing::SaveWorkbook(office_, book, xlsx);
    const WorkingLists lists{{"6", "3"}, {}, {}, {"0", "0"}, {}};
    const int rows = static_cast<int>(codes.size());
    for (const fs::path& file : {Write("codes.csv", csv), xlsx}) {
        EXPECT_EQ(Print(file, lists, rows, 4, 4), expected) << file;
    }
}

// A file that is written while the office loads it: the office is stopped as soon as it opens
// the file, the file is changed (cut short in place, or replaced by another file), and the
// office goes on. The load fails naming the file and leaves no workbook open.
TEST_F(OfficeLoadTest, AFileThatChangesWhileItIsLoadedIsRefused) {
    testing::WorkbookFixture book;
    book.sheets[0] = testing::MixedSheet(2000, 8);
    const fs::path saved = dir_ / "saved.xlsx";
    testing::SaveWorkbook(office_, book, saved);
    const std::string bytes = ReadAll(saved);
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
        {"cut short", [&](const fs::path& file) { fs::resize_file(file, bytes.size() / 2); }},
        {"replaced",
         [&](const fs::path& file) {
             WriteAll(dir_ / "new.xlsx", bytes);
             fs::rename(dir_ / "new.xlsx", file);
         }},
    };
    auto app = CreateOfficeApp(options_);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const fs::path file = dir_ / "book.xlsx";
        WriteAll(file, bytes);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
        std::thread writer([&, change = change] {
            char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (read(watch, event, sizeof event) > 0) {
                kill(-office_.Pid(), SIGSTOP);
                change(file);
                kill(-office_.Pid(), SIGCONT);
            }
        });
        const std::string message = MessageOf([&] { app->AddWorkbook(file.string()); });
        writer.join();
        close(watch);
        EXPECT_EQ(message,
                  "Cannot open " + file.string() + ": the file changed while it was being loaded");
        EXPECT_EQ(app->WorkbookCount(), 0);
    }
    // Unchanged, the same file loads.
    const auto workbook = app->AddWorkbook(saved.string());
    ASSERT_NE(workbook, nullptr);
    workbook->Close();
    EXPECT_EQ(app->WorkbookCount(), 0);
    app->Release();
}

TEST_F(OfficeLoadTest, FilesThatGiveNoWorkbookAreNamedInTheMessage) {
    const fs::path xls = SaveWithPassword("protected.xls", "MS Excel 97");
    const fs::path ods = SaveWithPassword("protected.ods", "calc8");
    const fs::path text = Save("private:factory/swriter", "letter.odt", "writer8", nullptr);
    auto app = CreateOfficeApp(options_);
    // Only a password opens the OpenDocument file: the office is not even asked.
    EXPECT_EQ(MessageOf([&] { app->CheckWorkbookFile(ods.string()); }),
              "Cannot open " + ods.string() + ": the workbook is protected by a password");
    EXPECT_EQ(MessageOf([&] { app->CheckWorkbookFile(xls.string()); }), "(no failure)");
    for (const fs::path& file : {xls, ods}) {
        EXPECT_EQ(MessageOf([&] { app->AddWorkbook(file.string()); }),
                  "Cannot open " + file.string() + ": the workbook is protected by a password");
    }
    EXPECT_EQ(MessageOf([&] { app->AddWorkbook(text.string()); }),
              "Cannot open " + text.string() + ": not a spreadsheet file");
    EXPECT_EQ(app->WorkbookCount(), 0);
    app->Release();
}

// Whatever the office opens without asking prints: workbooks encrypted with Excel's built-in
// password, templates (as the workbook they make) and files whose name says another format
// than they have. Only a file the office would ask a password for is refused, for that reason.
TEST_F(OfficeLoadTest, FilesTheOfficeOpensPrintAsItReadsThem) {
    const fs::path velvetXlsx = SaveEncryptedXlsx("velvet.xlsx", "VelvetSweatshop");
    const fs::path secretXlsx = SaveEncryptedXlsx("secret.xlsx", "secret");
    const fs::path velvetXls =
        Save("private:factory/scalc", "velvet.xls", "MS Excel 97", "VelvetSweatshop");
    const fs::path xltx =
        Save("private:factory/scalc", "book.xltx", "Calc MS Excel 2007 XML Template", nullptr);
    const fs::path xls = Save("private:factory/scalc", "book.xls", "MS Excel 97", nullptr);
    const struct {
        fs::path file;
    } printed[] = {
        {velvetXlsx},
        {velvetXls},
        {xltx},
        {Save("private:factory/scalc", "book.xlt", "MS Excel 97 Vorlage/Template", nullptr)},
        {Save("private:factory/scalc", "book.ots", "calc8_template", nullptr)},
        {Write("template.xlsx", ReadAll(xltx))},  // a template named as a workbook
        {Write("excel.ods", ReadAll(xls))},       // an Excel 97 workbook named .ods
        {Write("velvet-named.xls", ReadAll(velvetXlsx))},
    };
    // An encrypted package goes to the office like any workbook: only it knows the password.
    auto app = CreateOfficeApp(options_);
    EXPECT_EQ(MessageOf([&] { app->CheckWorkbookFile(velvetXlsx.string()); }), "(no failure)");
    app->Release();
    for (const auto& c : printed) {
        std::vector<std::string> jobs;
        EXPECT_EQ(MessageOf([&] {
                      jobs = Print(c.file, {{"8", "2"}, {}, {}, {}, {}}, 1, 1);
                  }),
                  "(no failure)")
            << c.file;
        EXPECT_EQ(jobs, (std::vector<std::string>{"\x0f\r\n", Oem(" secret   ")})) << c.file;
    }
    EXPECT_EQ(MessageOf([&] {
                  Print(secretXlsx, {{"8", "2"}, {}, {}, {}, {}}, 1, 1);
              }),
              "Cannot open " + secretXlsx.string() + ": the workbook is protected by a password");
}

// tests/data/chart_sheet.xlsx, written by hand: the worksheet "Data" (A1:B2 = 1, 10; 2, 20) and
// the chart sheet "Sales chart", a column chart of Data!B1:B2, which is the active sheet.
// The active sheet is a chart sheet (as the office reads it: a chart on a sheet without cells):
// the print fails naming it, and nothing reaches the printer.
TEST_F(OfficeLoadTest, ActiveChartSheetFailsNamingIt) {
    RecordingPrinter printer;
    PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    PrintRequest request;
    request.range = {"A", "B", 1, 5, 1};
    request.lists = {{"8", "8"}, {}, {}, {}, {}};
    request.workbookPath = (fs::path(RIVARAD_TEST_DATA) / "chart_sheet.xlsx").string();
    EXPECT_EQ(MessageOf([&] { command.Run(request); }),
              "The active sheet \"Sales chart\" is a chart, not a sheet of cells: make a sheet of "
              "cells active and print again");
    EXPECT_TRUE(printer.jobs.empty());
}

// The office's sheet says how far it reaches: a range past it is refused before any row is
// read, naming the office's last column or row.
TEST_F(OfficeLoadTest, RangesBeyondTheSheetAreRefusedBeforeAnyRowIsRead) {
    auto app = CreateOfficeApp(options_);
    auto book = app->AddWorkbook(kStored.string());
    auto sheet = book->ActiveSheet();
    const LayoutTables tables = LoadLayoutTables({{"3"}, {"1"}, {}, {}, {}});
    for (const char* fincol : {"XFE", "ZZZZZZ"}) {
        SCOPED_TRACE(fincol);
        std::vector<std::string> lines;
        const std::string error = MessageOf([&] {
            WriteSheetRows(*sheet, {1, ColumnNumber(fincol), 1, 7, 1}, tables, text_,
                           [&lines](const std::string& line) { lines.push_back(line); });
        });
        EXPECT_EQ(error, "The last column " + std::string(fincol) +
                             " lies past the last column of the sheet, XFD: set the last column "
                             "to XFD or one before it");
        EXPECT_TRUE(lines.empty());
    }
    // Rows beyond the last one.
    std::vector<std::string> lines;
    const std::string error = MessageOf([&] {
        WriteSheetRows(*sheet, {1, 1, 1048575, 2147483647, 1}, tables, text_,
                       [&lines](const std::string& line) { lines.push_back(line); });
    });
    EXPECT_EQ(error,
              "The last row 2147483647 lies past the last row of the sheet, 1048576: set the last "
              "row to 1048576 or one before it");
    EXPECT_TRUE(lines.empty());
    sheet.reset();
    book->Close();
    app->Release();
}

}  // namespace
}  // namespace rivarad
