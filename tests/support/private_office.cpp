/*
 * Runs an office process for tests and has it write workbooks from fixture descriptions over UNO.
 * PrivateOffice spawns the process with its own pipe name and profile, waits until it answers and
 * holds a connection while it lives. SaveWorkbook connects through the pipe name, and BuildAndSave
 * fills a hidden document sheet by sheet with a SheetWriter, recalculates it, stores it and closes
 * it. ActivateSheet works on documents already open in such an office. The pipe name in the
 * options is the link between these parts, so the functions also work with an office that was
 * started elsewhere.
 */
#include "private_office.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "child_process.h"
#include "office_uno.h"

namespace rivarad::testing {

namespace {

namespace fs = std::filesystem;
namespace css = ::com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;
using office::Ustr;

struct CellPos {
    int column = 0;  // 0-based
    int row = 0;     // 0-based
};

// Reads the letters as a base 26 number whose digits run from 1 to 26, then shifts both parts to
// start at 0. "AB12" gives 1 * 26 + 2 = 28, so column 27, and row 11. An address without letters
// or without anything after them throws.
CellPos ParseAddress(const std::string& address) {
    CellPos pos;
    std::size_t i = 0;
    int letters = 0;
    for (; i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])); ++i) {
        letters = letters * 26 + (std::toupper(static_cast<unsigned char>(address[i])) - 'A' + 1);
    }
    if (i == 0 || i == address.size()) {
        throw std::invalid_argument("bad fixture address " + address);
    }
    pos.column = letters - 1;
    pos.row = std::stoi(address.substr(i)) - 1;
    return pos;
}

// Picks the office's export filter from the extension, compared case-sensitively. Whatever is
// neither .xls nor .xlsx is stored with calc8, the OpenDocument spreadsheet filter.
const char* FilterFor(const fs::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".xls") {
        return "MS Excel 97";
    }
    if (extension == ".xlsx") {
        return "Calc MS Excel 2007 XML";
    }
    return "calc8";
}

// Gives the number format category a kind of cell needs. 0 means that the cell keeps the format it
// has, and WriteFormats leaves such cells out.
sal_Int16 FormatType(FixtureCell::Kind kind) {
    namespace nf = css::util::NumberFormat;
    switch (kind) {
        case FixtureCell::Kind::Date:
            return nf::DATE;
        case FixtureCell::Kind::DateTime:
            return nf::DATETIME;
        case FixtureCell::Kind::Time:
            return nf::TIME;
        case FixtureCell::Kind::Logical:
            return nf::LOGICAL;
        case FixtureCell::Kind::Currency:
            return nf::CURRENCY;
        default:
            return 0;
    }
}

// Writes the plain values in one call over their bounding rectangle, then formulas and number
// formats cell by cell (formats in runs down a column), so large fixtures stay quick.
class SheetWriter {
  public:
    // Serves one sheet. The types must come from the same document as the sheet, because format
    // keys are only valid within their document.
    SheetWriter(Reference<css::sheet::XSpreadsheet> sheet,
                Reference<css::util::XNumberFormatTypes> types)
        : sheet_(std::move(sheet)), types_(std::move(types)) {}

    // Values have to come before formulas: WriteValues fills the whole rectangle and puts an empty
    // text where a formula belongs, so the reverse order would wipe the formulas out.
    void Write(const FixtureSheet& fixture) {
        WriteValues(fixture);
        for (const auto& cell : fixture.cells) {
            if (cell.kind == FixtureCell::Kind::Formula) {
                const CellPos pos = ParseAddress(cell.address);
                sheet_->getCellByPosition(pos.column, pos.row)->setFormula(Ustr(cell.text));
            }
        }
        WriteFormats(fixture);
        auto rows = Reference<css::table::XColumnRowRange>(sheet_, UNO_QUERY_THROW)->getRows();
        for (int row : fixture.hiddenRows) {
            // Fixture rows count from 1 as in addresses, while getByIndex counts from 0: hidden
            // row 10 is index 9.
            Reference<css::beans::XPropertySet> props(rows->getByIndex(row - 1), UNO_QUERY_THROW);
            props->setPropertyValue("IsVisible", Any(false));
        }
    }

  private:
    // Sends one array that spans from A1 to the furthest column and row in use. Cells B3 and D2
    // give maxColumn 3 and maxRow 2, so 3 rows of 4 slots, of which two carry values.
    void WriteValues(const FixtureSheet& fixture) {
        int maxColumn = -1;
        int maxRow = -1;
        for (const auto& cell : fixture.cells) {
            const CellPos pos = ParseAddress(cell.address);
            maxColumn = std::max(maxColumn, pos.column);
            maxRow = std::max(maxRow, pos.row);
        }
        // A sheet without cells has no rectangle to address, so nothing is sent.
        if (maxColumn < 0) {
            return;
        }
        Sequence<Sequence<Any>> data(maxRow + 1);
        Sequence<Any>* rows = data.getArray();
        // The office takes an empty text for an empty cell (and crashes on a void value).
        for (int row = 0; row <= maxRow; ++row) {
            rows[row].realloc(maxColumn + 1);
            for (Any& slot : rows[row]) {
                slot <<= rtl::OUString();
            }
        }
        for (const auto& cell : fixture.cells) {
            const CellPos pos = ParseAddress(cell.address);
            Any& slot = rows[pos.row].getArray()[pos.column];
            // Dates, times and amounts go in as bare numbers and get their look from WriteFormats.
            // A formula's slot stays empty here. Of two values for one address the later one
            // stays.
            if (cell.kind == FixtureCell::Kind::Text) {
                slot <<= Ustr(cell.text);
            } else if (cell.kind != FixtureCell::Kind::Formula) {
                slot <<= cell.number;
            }
        }
        auto range = sheet_->getCellRangeByPosition(0, 0, maxColumn, maxRow);
        // setDataArray requires the array to have exactly the size of the range, which is why each
        // row was given maxColumn + 1 slots.
        Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
    }

    // Returns the document's key for a standard format and remembers it, so the office is asked
    // once per type for this writer. The fixed en-US locale keeps the fixtures independent of the
    // office's own locale.
    sal_Int32 Key(sal_Int16 type) {
        auto found = keys_.find(type);
        if (found == keys_.end()) {
            css::lang::Locale locale;
            locale.Language = "en";
            locale.Country = "US";
            found = keys_.emplace(type, types_->getStandardFormat(type, locale)).first;
        }
        return found->second;
    }

    // Sorts the formatted cells by column and row, then sets each unbroken run of one type with a
    // single call. Dates in rows 1, 2, 3 and 5 of a column make two calls, for rows 1 to 3 and for
    // row 5.
    void WriteFormats(const FixtureSheet& fixture) {
        // Column -> row -> format type, so that runs of rows share one call.
        std::map<int, std::map<int, sal_Int16>> formats;
        for (const auto& cell : fixture.cells) {
            if (const sal_Int16 type = FormatType(cell.kind)) {
                const CellPos pos = ParseAddress(cell.address);
                formats[pos.column][pos.row] = type;
            }
        }
        for (const auto& [column, rows] : formats) {
            auto it = rows.begin();
            while (it != rows.end()) {
                const int first = it->first;
                const sal_Int16 type = it->second;
                int last = first;
                // The run ends at a gap or a change of type. The iterator is then already on the
                // first cell of the next run, so the outer loop must not advance it.
                for (++it; it != rows.end() && it->first == last + 1 && it->second == type; ++it) {
                    last = it->first;
                }
                Reference<css::beans::XPropertySet> props(
                    sheet_->getCellRangeByPosition(column, first, column, last), UNO_QUERY_THROW);
                props->setPropertyValue("NumberFormat", Any(Key(type)));
            }
        }
    }

    Reference<css::sheet::XSpreadsheet> sheet_;
    Reference<css::util::XNumberFormatTypes> types_;
    std::map<sal_Int16, sal_Int32> keys_;
};

// Creates the document hidden, builds it and closes it on success and on failure alike. The office
// outlives the call, and a hidden document left open would stay in it with no window to close it
// by.
void BuildAndSave(const Reference<css::frame::XDesktop2>& desktop, const WorkbookFixture& book,
                  const fs::path& file) {
    auto component = desktop->loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                   office::Properties({{"Hidden", Any(true)}}));
    Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY_THROW);
    try {
        auto sheets = document->getSheets();
        Reference<css::container::XIndexAccess> indexed(sheets, UNO_QUERY_THROW);
        Reference<css::util::XNumberFormatTypes> types(
            Reference<css::util::XNumberFormatsSupplier>(document, UNO_QUERY_THROW)
                ->getNumberFormats(),
            UNO_QUERY_THROW);
        for (std::size_t i = 0; i < book.sheets.size(); ++i) {
            const auto index = static_cast<sal_Int32>(i);
            // A new document already has a sheet, so the existing ones are used first and only
            // missing ones are inserted. The setName below gives the reused sheets their fixture
            // names.
            if (index >= indexed->getCount()) {
                sheets->insertNewByName(Ustr(book.sheets[i].name), static_cast<sal_Int16>(index));
            }
            Reference<css::sheet::XSpreadsheet> sheet(indexed->getByIndex(index), UNO_QUERY_THROW);
            Reference<css::container::XNamed>(sheet, UNO_QUERY_THROW)
                ->setName(Ustr(book.sheets[i].name));
            SheetWriter(sheet, types).Write(book.sheets[i]);
        }
        // Recalculated once after the last sheet is written, so the stored formula results match
        // the final values.
        Reference<css::sheet::XCalculatable>(document, UNO_QUERY_THROW)->calculateAll();
        auto store = office::Properties(
            {{"FilterName", Any(rtl::OUString::createFromAscii(FilterFor(file)))},
             {"Overwrite", Any(true)}});
        // The Password property makes the office encrypt the file; without a password it is left
        // out altogether. realloc keeps the entries already in the sequence.
        if (!book.password.empty()) {
            store.realloc(store.getLength() + 1);
            store.getArray()[store.getLength() - 1].Name = "Password";
            store.getArray()[store.getLength() - 1].Value <<= office::Ustr(book.password);
        }
        // storeToURL writes a copy and does not tie the open document to that file, unlike
        // storeAsURL.
        Reference<css::frame::XStorable>(document, UNO_QUERY_THROW)
            ->storeToURL(office::FileUrl(file.string()), store);
    } catch (...) {
        Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
        throw;
    }
    Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
}

// Set by the first successful Shared call and never deleted; the exit handler calls Kill and the
// destructor does not run.
PrivateOffice* shared = nullptr;

}  // namespace

PrivateOffice::PrivateOffice(bool withWindows) {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart and the counter keeps offices within one
    // process apart: process 4711 gets rivarad-test-4711-0, then rivarad-test-4711-1.
    options_.pipeName =
        "rivarad-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // A profile of its own is essential: an office started on a profile in use hands its work to
    // the running instance and exits.
    options_.userInstallation = office::Utf8(office::FileUrl((directory_ / "profile").string()));
    pid_ = office::SpawnOffice(options_, !withWindows);
    // Started before the wait, so the office is covered during its startup as well.
    watchdog_ = StartWatchdog({pid_});
    try {
        // One bridge for the whole life of the office: every helper and application object of
        // this process shares it, rather than making and disposing bridges all the time.
        bridge_ = std::make_shared<office::Connection>(office::WaitForOffice(options_, pid_));
    } catch (...) {
        // The destructor does not run after a throw from here, so the process, watchdog and
        // directory are dealt with at once.
        Stop();
        throw;
    }
}

PrivateOffice::~PrivateOffice() {
    Stop();
}

PrivateOffice& PrivateOffice::Shared() {
    if (shared == nullptr) {
        // The pointer is assigned only after a successful construction, so after a failed start
        // the next call tries again and no exit handler has been registered.
        shared = new PrivateOffice();
        // UNO calls no longer work while the process exits: end the office by signal then.
        std::atexit([] { shared->Kill(); });
    }
    return *shared;
}

bool PrivateOffice::Running() const {
    return office::ChildRunning(pid_);
}

// Kills and reaps the watchdog. Stop and Kill call it after the office has been ended, so there is
// no stretch in which a running office goes unwatched.
void PrivateOffice::StopWatchdog() {
    if (watchdog_ > 0) {
        kill(watchdog_, SIGKILL);
        waitpid(watchdog_, nullptr, 0);
        watchdog_ = 0;
    }
}

// The orderly end, which still talks to the office through its pipe. Zeroing pid_ lets a later
// Stop or Kill skip the process. The directory goes last because the running office keeps its
// profile there.
void PrivateOffice::Stop() {
    if (pid_ > 0) {
        office::TerminateOffice(options_.pipeName, pid_);
        pid_ = 0;
    }
    bridge_.reset();
    StopWatchdog();
    std::error_code error;
    fs::remove_all(directory_.Path(), error);
}

// The end by signal, for process exit. It leaves bridge_ untouched, as releasing it would involve
// UNO. The negative pid addresses the whole process group, so helpers the office started in it are
// reached too.
void PrivateOffice::Kill() {
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        office::KillOffice(pid_, 10);
        pid_ = 0;
    }
    StopWatchdog();
    std::error_code error;
    fs::remove_all(directory_.Path(), error);
}

void SaveWorkbook(const PrivateOffice& office, const WorkbookFixture& book,
                  const std::filesystem::path& file) {
    SaveWorkbook(office.Options(), book, file);
}

void SaveWorkbook(const OfficeOptions& options, const WorkbookFixture& book,
                  const std::filesystem::path& file) {
    // Makes a connection for this call alone and does not wait for an office to come up: if none
    // answers, it throws.
    auto connection = office::TryConnect(options.pipeName);
    if (!connection) {
        throw std::runtime_error("no office listens on " + options.pipeName);
    }
    try {
        BuildAndSave(connection->Desktop(), book, file);
    } catch (const css::uno::Exception& error) {
        office::ThrowOfficeError(error);
    }
}

// Brings the named sheet to the front in every open spreadsheet that has it and returns how many
// were switched. 0 means that no open document had the sheet in a spreadsheet view.
int ActivateSheet(const OfficeOptions& options, const std::string& sheetName) {
    auto connection = office::TryConnect(options.pipeName);
    if (!connection) {
        throw std::runtime_error("no office listens on " + options.pipeName);
    }
    try {
        int activated = 0;
        auto components = connection->Desktop()->getComponents()->createEnumeration();
        while (components->hasMoreElements()) {
            // A plain query gives an empty reference for components that are not spreadsheets,
            // such as text documents, where the throwing form would end the search.
            Reference<css::sheet::XSpreadsheetDocument> document(components->nextElement(),
                                                                 css::uno::UNO_QUERY);
            if (!document.is() || !document->getSheets()->hasByName(Ustr(sheetName))) {
                continue;
            }
            Reference<css::sheet::XSpreadsheetView> view(
                Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getCurrentController(),
                css::uno::UNO_QUERY);
            if (view.is()) {
                view->setActiveSheet(Reference<css::sheet::XSpreadsheet>(
                    document->getSheets()->getByName(Ustr(sheetName)), UNO_QUERY_THROW));
                ++activated;
            }
        }
        return activated;
    } catch (const css::uno::Exception& error) {
        office::ThrowOfficeError(error);
    }
}

// Builds a repeatable sheet whose content depends only on row and column, so a test can work out
// what a cell should hold.
FixtureSheet MixedSheet(int rows, int columns) {
    FixtureSheet sheet;
    sheet.name = "Mixed";
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            std::string address;
            // The reverse of the letters in ParseAddress, built from the last letter forwards.
            // Column 27 gives (27 - 1) % 26 = 0, an A, then n = 26 / 26 = 1, another A: "AA".
            for (int n = column; n > 0; n = (n - 1) / 26) {
                address.insert(address.begin(), static_cast<char>('A' + (n - 1) % 26));
            }
            address += std::to_string(row);
            const double v = row * 1.25 + column;
            // The kinds repeat every eight columns, so column 9 holds plain numbers like column 1;
            // fewer than eight columns leave some kinds out.
            switch ((column - 1) % 8) {
                case 0:
                    sheet.cells.push_back(FixtureCell::Number(address, v));
                    break;
                case 1:
                    // Two rows in three get Cyrillic text, so non-ASCII characters take part in
                    // the round trip.
                    sheet.cells.push_back(FixtureCell::Text(
                        address, row % 3 ? "Строка " + std::to_string(row) : "text"));
                    break;
                case 2:
                    // A day number: with the office's default start of 1899-12-30, row 1 holds
                    // 36001, which is 1998-07-25.
                    sheet.cells.push_back(FixtureCell::Date(address, 36000 + row));
                    break;
                case 3:
                    sheet.cells.push_back(FixtureCell::Logical(address, row % 2 == 0));
                    break;
                case 4:
                    // The extra 0.005 adds a third decimal beyond the usual two of an amount: row
                    // 1, column 5 gives 6.255.
                    sheet.cells.push_back(FixtureCell::Currency(address, v + 0.005));
                    break;
                case 5:
                    sheet.cells.push_back(
                        FixtureCell::Formula(address, row % 100 == 7 ? "=1/0" : "=A1*2"));
                    break;
                case 6:
                    // Fractions of a day that step through four times: row 1 is 0.375, or 09:00,
                    // and row 4 is back at 0.25, or 06:00.
                    sheet.cells.push_back(FixtureCell::Time(address, 0.25 + row % 4 * 0.125));
                    break;
                default:
                    // Every fifth row gets no cell here, which leaves gaps inside the filled
                    // rectangle.
                    if (row % 5) {
                        sheet.cells.push_back(FixtureCell::Number(address, -v));
                    }
                    break;
            }
        }
        // Hides rows 10, 60, 110 and so on; their cells are still written.
        if (row % 50 == 10) {
            sheet.hiddenRows.push_back(row);
        }
    }
    return sheet;
}

}  // namespace rivarad::testing
