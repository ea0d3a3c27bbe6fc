#include "office_sheet.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XSearchable.hpp>

#include <chrono>
#include <cmath>
#include <functional>

#include "user_text.h"

namespace rivarad::office {

namespace {

using css::table::CellRangeAddress;
using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

constexpr double kHundredthMillimetresPerPoint = 2540.0 / 72.0;

// The office's error code of a cell whose code was not asked: no error of the office has it.
constexpr sal_Int32 kErrorCodeLeft = -1;

// The office numbers its formats per language in steps of this; the language's standard
// (General) format has the first key of its step.
constexpr sal_Int32 kKeysPerLanguage = 10000;

// A reference the office handed back, checked before it is used: the office gives an empty one
// for an object of a workbook that was closed (or replaced) meanwhile, and using that would end
// this process. The failure counts as a disposed object, which the layer above names.
template <class T>
Reference<T> Checked(Reference<T> reference) {
    if (!reference.is()) {
        throw OfficeDisposed(Tr("Office", "The workbook was closed"));
    }
    return reference;
}

bool StandardFormat(sal_Int32 key) {
    return key % kKeysPerLanguage == 0;
}

// A number the office may show as a logical value: TRUE is held as 1 and FALSE as 0, and only
// a standard format leaves the kind to the formula.
bool MayBeLogical(const Value& value, sal_Int32 key) {
    return value.kind == ValueKind::Double && (value.number == 0.0 || value.number == 1.0) &&
           StandardFormat(key);
}

// A formula's logical result carries no number format of its own in Excel's files (a cell of
// the General format holds it), yet the office shows it as TRUE or FALSE: it knows the kind of
// the stored result without computing the formula again. Under a
// standard format a number always shows a digit, so a number result shown without any digit
// is a logical value.
bool ShowsLogical(const rtl::OUString& shown) {
    if (shown.isEmpty()) {
        return false;
    }
    for (sal_Int32 i = 0; i < shown.getLength(); ++i) {
        if (shown[i] >= '0' && shown[i] <= '9') {
            return false;
        }
    }
    return true;
}

// The cells of a range whose formulas give a number that the office shows without a digit,
// asked in a few calls: the formula cells with number results, searched in what they show.
Sequence<CellRangeAddress> ShownAsLogical(const Reference<css::table::XCellRange>& range) {
    auto formulas = Checked(Reference<css::sheet::XCellRangesQuery>(range, UNO_QUERY_THROW)
                                ->queryFormulaCells(css::sheet::FormulaResult::VALUE));
    Reference<css::util::XSearchable> searchable(formulas, UNO_QUERY);
    if (!searchable.is() || formulas->getRangeAddresses().getLength() == 0) {
        return {};
    }
    auto descriptor = Checked(searchable->createSearchDescriptor());
    descriptor->setSearchString("^[^0-9]+$");
    Reference<css::beans::XPropertySet> options(descriptor, UNO_QUERY_THROW);
    options->setPropertyValue("SearchRegularExpression", Any(true));
    options->setPropertyValue("SearchType", Any(sal_Int16(1)));  // what the cells show
    Reference<css::sheet::XSheetCellRanges> found(searchable->findAll(descriptor), UNO_QUERY);
    return found.is() ? found->getRangeAddresses() : Sequence<CellRangeAddress>();
}

double DaysAfter18991230(const css::util::Date& date) {
    using namespace std::chrono;
    const sys_days day{year{date.Year} / month{date.Month} / std::chrono::day{date.Day}};
    const sys_days base{year{1899} / December / 30};
    return static_cast<double>((day - base).count());
}

// The value of one cell from its entry in a data array: a number (its kind after the format),
// a text, or nothing for an error. The format and the error code are asked only when needed.
template <class FormatKey, class ErrorCode>
Value FromData(const Any& data, DocumentFormats& formats, const FormatKey& formatKey,
               const ErrorCode& errorCode) {
    double number = 0.0;
    if (data >>= number) {
        return formats.NumberValue(number, formats.KindOf(formatKey()));
    }
    rtl::OUString text;
    if (data >>= text) {
        return Value::Text(Utf8(text));
    }
    return ErrorValue(errorCode());
}

// A text of the office as UTF-8 into out, whose capacity is reused: as Utf8 gives it, without
// the copy in between where the text has no surrogates (nearly every cell text).
void AssignUtf8(std::string& out, const rtl::OUString& text) {
    const sal_Int32 length = text.getLength();
    const sal_Unicode* units = text.getStr();
    out.clear();
    for (sal_Int32 i = 0; i < length; ++i) {
        const sal_Unicode c = units[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out = Utf8(text);  // pairs and lone halves as the office converts them
            return;
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

// The text an entry of a data array holds, read where it lies; null for anything else.
const rtl::OUString* TextIn(const Any& entry) {
    return entry.getValueTypeClass() == css::uno::TypeClass_STRING
               ? static_cast<const rtl::OUString*>(entry.getValue())
               : nullptr;
}

// One cell, read through the same data array as the bulk read so that both give the same.
class OfficeRange : public Range {
  public:
    // The cell as the sheet hands it out; other interfaces are asked for only when needed,
    // since every question costs a round trip.
    OfficeRange(Reference<css::table::XCellRange> cell, std::shared_ptr<DocumentFormats> formats)
        : cell_(std::move(cell)), formats_(std::move(formats)) {}

    Value GetValue() override {
        return Guarded([&] {
            Reference<css::sheet::XCellRangeData> data(cell_, UNO_QUERY_THROW);
            const auto array = data->getDataArray();
            if (array.getLength() < 1 || array[0].getLength() < 1) {
                throw OfficeDisposed(Tr("Office", "The workbook was closed"));
            }
            const Any entry = array[0][0];
            // An empty cell reads as an empty text: only then is the cell's type needed.
            rtl::OUString text;
            if ((entry >>= text) && text.isEmpty() &&
                Cell()->getType() == css::table::CellContentType_EMPTY) {
                return Value::Empty();
            }
            sal_Int32 key = -1;
            Value value = FromData(
                entry, *formats_,
                [&] {
                    Reference<css::beans::XPropertySet>(cell_, UNO_QUERY_THROW)
                        ->getPropertyValue("NumberFormat") >>= key;
                    return key;
                },
                [&] { return Cell()->getError(); });
            if (MayBeLogical(value, key) &&
                Cell()->getType() == css::table::CellContentType_FORMULA &&
                ShowsLogical(
                    Reference<css::text::XTextRange>(Cell(), UNO_QUERY_THROW)->getString())) {
                return Value::Logical(value.number != 0.0);
            }
            return value;
        });
    }

    double Height() override {
        return Guarded([&] {
            Reference<css::table::XColumnRowRange> range(cell_, UNO_QUERY_THROW);
            Reference<css::beans::XPropertySet> row(Checked(range->getRows())->getByIndex(0),
                                                    UNO_QUERY_THROW);
            bool visible = true;
            row->getPropertyValue("IsVisible") >>= visible;
            if (!visible) {
                return 0.0;
            }
            sal_Int32 height = 0;
            row->getPropertyValue("Height") >>= height;
            return height / kHundredthMillimetresPerPoint;
        });
    }

  private:
    Reference<css::table::XCell> Cell() {
        Reference<css::table::XCell> cell(cell_, UNO_QUERY);
        return cell.is() ? cell : Checked(cell_->getCellByPosition(0, 0));
    }

    Reference<css::table::XCellRange> cell_;
    std::shared_ptr<DocumentFormats> formats_;
};

// Marks the cells of the given ranges in a grid over the block.
template <class F>
void ForEachCell(const Sequence<CellRangeAddress>& ranges, const CellRangeAddress& block, F f) {
    for (const auto& range : ranges) {
        const sal_Int32 firstRow = std::max(range.StartRow, block.StartRow);
        const sal_Int32 lastRow = std::min(range.EndRow, block.EndRow);
        const sal_Int32 firstColumn = std::max(range.StartColumn, block.StartColumn);
        const sal_Int32 lastColumn = std::min(range.EndColumn, block.EndColumn);
        for (sal_Int32 row = firstRow; row <= lastRow; ++row) {
            for (sal_Int32 column = firstColumn; column <= lastColumn; ++column) {
                f(static_cast<std::size_t>(row - block.StartRow),
                  static_cast<std::size_t>(column - block.StartColumn));
            }
        }
    }
}

class OfficeWorksheet : public Worksheet {
  public:
    OfficeWorksheet(Reference<css::sheet::XSpreadsheet> sheet,
                    std::shared_ptr<DocumentFormats> formats)
        : sheet_(std::move(sheet)), formats_(std::move(formats)) {}

    std::unique_ptr<Range> GetRange(const std::string& a1Address) override {
        return Guarded([&] {
            auto cell = Checked(sheet_->getCellRangeByName(Ustr(a1Address)));
            return std::make_unique<OfficeRange>(cell, formats_);
        });
    }

    SheetSize Size() override {
        return Guarded([&] {
            if (rowCount_ == 0) {
                rowCount_ =
                    Checked(
                        Reference<css::table::XColumnRowRange>(sheet_, UNO_QUERY_THROW)->getRows())
                        ->getCount();
            }
            return SheetSize{ColumnCount(), rowCount_};
        });
    }

    CellBlock ReadBlock(int firstColumn, int lastColumn, int firstRow, int lastRow) override {
        return Guarded(
            [&] { return Read(firstColumn, lastColumn, firstRow, lastRow, ErrorCodes::Asked); });
    }

    CellBlock ReadBlockToPrint(int firstColumn, int lastColumn, int firstRow,
                               int lastRow) override {
        return Guarded(
            [&] { return Read(firstColumn, lastColumn, firstRow, lastRow, ErrorCodes::Left); });
    }

    void ReadBlockToPrintInto(CellBlock& block, int firstColumn, int lastColumn, int firstRow,
                              int lastRow) override {
        Guarded(
            [&] { ReadInto(block, firstColumn, lastColumn, firstRow, lastRow, ErrorCodes::Left); });
    }

  private:
    // Whether an error cell's code is asked of the office (two round trips a cell, more than
    // all the block's other values together when a column holds many errors) or left out.
    enum class ErrorCodes { Asked, Left };

    CellBlock Read(int firstColumn, int lastColumn, int firstRow, int lastRow, ErrorCodes codes) {
        CellBlock block;
        ReadInto(block, firstColumn, lastColumn, firstRow, lastRow, codes);
        return block;
    }

    void ReadInto(CellBlock& block, int firstColumn, int lastColumn, int firstRow, int lastRow,
                  ErrorCodes codes) {
        block.Resize(firstColumn, lastColumn, firstRow, lastRow);
        // Every row counts as hidden until the office reports a visible cell in it.
        block.hidden.assign(block.hidden.size(), 1);
        if (block.rowCount == 0) {
            return;
        }
        MarkVisibleRows(block);
        if (block.columnCount > 0) {
            ReadValues(block, codes);
        }
    }

    // A row is hidden when the height of its cell in column A is 0, whatever the columns: so
    // column A is asked which of its cells are visible. Only when it shows none (column A
    // hidden, or every row of the block hidden) is the whole width of the sheet asked, which
    // costs the office many times as much.
    void MarkVisibleRows(CellBlock& block) {
        if (MarkVisibleRowsIn(block, 0)) {
            return;
        }
        MarkVisibleRowsIn(block, ColumnCount() - 1);
    }

    // The sheet's number of columns, asked of the office once.
    sal_Int32 ColumnCount() {
        if (columnCount_ == 0) {
            columnCount_ =
                Checked(
                    Reference<css::table::XColumnRowRange>(sheet_, UNO_QUERY_THROW)->getColumns())
                    ->getCount();
        }
        return columnCount_;
    }

    // Every visible cell that the office reports in columns A to lastColumn makes its row
    // visible; true when there was one.
    bool MarkVisibleRowsIn(CellBlock& block, sal_Int32 lastColumn) {
        const CellRangeAddress rows{0, 0, block.firstRow - 1, lastColumn,
                                    block.firstRow + block.rowCount - 2};
        auto range = Checked(sheet_->getCellRangeByPosition(rows.StartColumn, rows.StartRow,
                                                            rows.EndColumn, rows.EndRow));
        auto visible = Checked(Reference<css::sheet::XCellRangesQuery>(range, UNO_QUERY_THROW)
                                   ->queryVisibleCells())
                           ->getRangeAddresses();
        bool any = false;
        for (const auto& part : visible) {
            for (sal_Int32 row = std::max(part.StartRow, rows.StartRow);
                 row <= std::min(part.EndRow, rows.EndRow); ++row) {
                block.hidden[static_cast<std::size_t>(row - rows.StartRow)] = 0;
                any = true;
            }
        }
        return any;
    }

    void ReadValues(CellBlock& block, ErrorCodes codes) {
        const CellRangeAddress address{0, block.firstColumn - 1, block.firstRow - 1,
                                       block.firstColumn + block.columnCount - 2,
                                       block.firstRow + block.rowCount - 2};
        auto range = Checked(sheet_->getCellRangeByPosition(address.StartColumn, address.StartRow,
                                                            address.EndColumn, address.EndRow));
        const auto data =
            Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
        const std::size_t columns = static_cast<std::size_t>(block.columnCount);
        // An array of another shape than asked for comes from a sheet that changed under the
        // read; its entries are never indexed past their ends.
        bool whole = data.getLength() == block.rowCount;
        for (sal_Int32 row = 0; whole && row < data.getLength(); ++row) {
            whole = static_cast<std::size_t>(data[row].getLength()) == columns;
        }
        if (!whole) {
            throw OfficeDisposed(Tr("Office", "The workbook was closed"));
        }
        std::vector<sal_Int32> keys;
        std::vector<char> empty;
        for (std::size_t row = 0; row < static_cast<std::size_t>(data.getLength()); ++row) {
            if (block.hidden[row]) {
                continue;
            }
            for (std::size_t column = 0; column < columns; ++column) {
                const Any& entry = data[row][column];
                Value& value = block.values[row * columns + column];
                if (const rtl::OUString* text = TextIn(entry)) {
                    if (text->isEmpty()) {
                        if (empty.empty()) {
                            empty = EmptyCells(range, address);
                        }
                        if (empty[row * columns + column]) {
                            continue;
                        }
                    }
                    value.kind = ValueKind::Text;
                    AssignUtf8(value.text, *text);
                    continue;
                }
                if (entry.getValueTypeClass() == css::uno::TypeClass_DOUBLE && keys.empty()) {
                    keys = FormatKeys(range, address);
                }
                value = FromData(
                    entry, *formats_, [&] { return keys[row * columns + column]; },
                    [&]() -> sal_Int32 {
                        if (codes == ErrorCodes::Left) {
                            return kErrorCodeLeft;
                        }
                        return Checked(sheet_->getCellByPosition(
                                           address.StartColumn + static_cast<sal_Int32>(column),
                                           address.StartRow + static_cast<sal_Int32>(row)))
                            ->getError();
                    });
            }
        }
        if (!keys.empty()) {
            MarkLogicalResults(block, range, address, keys);
        }
    }

    // Formula results that the office shows as logical values under a standard format. The
    // search costs the office about as much as the values themselves, so it is made only for
    // blocks that hold a 0 or 1 that may be one.
    static void MarkLogicalResults(CellBlock& block, const Reference<css::table::XCellRange>& range,
                                   const CellRangeAddress& address,
                                   const std::vector<sal_Int32>& keys) {
        bool any = false;
        for (std::size_t i = 0; i < block.values.size() && !any; ++i) {
            any = MayBeLogical(block.values[i], keys[i]);
        }
        if (!any) {
            return;
        }
        const std::size_t columns = static_cast<std::size_t>(block.columnCount);
        ForEachCell(ShownAsLogical(range), address, [&](std::size_t row, std::size_t column) {
            Value& value = block.values[row * columns + column];
            if (!block.hidden[row] && MayBeLogical(value, keys[row * columns + column])) {
                value = Value::Logical(value.number != 0.0);
            }
        });
    }

    std::vector<char> EmptyCells(const Reference<css::table::XCellRange>& range,
                                 const CellRangeAddress& address) {
        const std::size_t columns = address.EndColumn - address.StartColumn + 1;
        std::vector<char> empty(columns * (address.EndRow - address.StartRow + 1), 0);
        auto ranges =
            Checked(
                Reference<css::sheet::XCellRangesQuery>(range, UNO_QUERY_THROW)->queryEmptyCells())
                ->getRangeAddresses();
        ForEachCell(ranges, address, [&](std::size_t row, std::size_t column) {
            empty[row * columns + column] = 1;
        });
        return empty;
    }

    // The number format key of every cell of the block, one query per set of equal formats.
    std::vector<sal_Int32> FormatKeys(const Reference<css::table::XCellRange>& range,
                                      const CellRangeAddress& address) {
        const std::size_t columns = address.EndColumn - address.StartColumn + 1;
        std::vector<sal_Int32> keys(columns * (address.EndRow - address.StartRow + 1), 0);
        auto unique =
            Checked(Reference<css::sheet::XUniqueCellFormatRangesSupplier>(range, UNO_QUERY_THROW)
                        ->getUniqueCellFormatRanges());
        const sal_Int32 count = unique->getCount();
        for (sal_Int32 i = 0; i < count; ++i) {
            Reference<css::sheet::XSheetCellRanges> ranges(unique->getByIndex(i), UNO_QUERY_THROW);
            sal_Int32 key = 0;
            Reference<css::beans::XPropertySet>(ranges, UNO_QUERY_THROW)
                ->getPropertyValue("NumberFormat") >>= key;
            ForEachCell(
                ranges->getRangeAddresses(), address,
                [&](std::size_t row, std::size_t column) { keys[row * columns + column] = key; });
        }
        return keys;
    }

    Reference<css::sheet::XSpreadsheet> sheet_;
    std::shared_ptr<DocumentFormats> formats_;
    sal_Int32 columnCount_ = 0;
    sal_Int32 rowCount_ = 0;
};

}  // namespace

DocumentFormats::DocumentFormats(const Reference<css::sheet::XSpreadsheetDocument>& document) {
    formats_ = Checked(Reference<css::util::XNumberFormatsSupplier>(document, UNO_QUERY_THROW)
                           ->getNumberFormats());
    css::util::Date nullDate{30, 12, 1899};
    Reference<css::beans::XPropertySet> properties(document, UNO_QUERY);
    if (properties.is()) {
        properties->getPropertyValue("NullDate") >>= nullDate;
    }
    dateOffset_ = DaysAfter18991230(nullDate);
}

NumberKind DocumentFormats::KindOf(sal_Int32 key) {
    auto found = kinds_.find(key);
    if (found != kinds_.end()) {
        return found->second;
    }
    namespace nf = css::util::NumberFormat;
    sal_Int16 type = 0;
    try {
        if (auto format = formats_->getByKey(key); format.is()) {
            format->getPropertyValue("Type") >>= type;
        }
    } catch (const css::uno::Exception&) {
        // A key the office does not know formats as a plain number.
    }
    NumberKind kind = NumberKind::Double;
    if (type & (nf::DATE | nf::TIME)) {
        kind = NumberKind::Date;
    } else if (type & nf::LOGICAL) {
        kind = NumberKind::Logical;
    } else if (type & nf::CURRENCY) {
        kind = NumberKind::Currency;
    }
    kinds_.emplace(key, kind);
    return kind;
}

Value DocumentFormats::NumberValue(double number, NumberKind kind) const {
    switch (kind) {
        case NumberKind::Date:
            return Value::Date(number + dateOffset_);
        case NumberKind::Logical:
            return Value::Logical(number != 0.0);
        case NumberKind::Currency: {
            // The automation's currency holds ten-thousandths in 64 bits.
            const double scaled = std::round(number * 10000.0);
            if (std::fabs(scaled) < 9.2e18) {
                return Value::Currency(static_cast<std::int64_t>(scaled));
            }
            return Value::Double(number);
        }
        case NumberKind::Double:
            break;
    }
    return Value::Double(number);
}

// Grouped as the office itself groups its errors when it saves an Excel file.
Value ErrorValue(sal_Int32 officeError) {
    switch (officeError) {
        case kErrorCodeLeft:
            return Value::Error(0);
        case 521:  // no code: #NULL!
            return Value::Error(2000);
        case 532:  // division by zero: #DIV/0!
            return Value::Error(2007);
        case 524:  // no reference: #REF!
            return Value::Error(2023);
        case 525:  // no name: #NAME?
        case 528:  // no add-in
        case 529:  // no macro
            return Value::Error(2029);
        case 502:  // illegal argument: #NUM!
        case 503:  // illegal floating-point operation
        case 523:  // no convergence
            return Value::Error(2036);
        case 32767:  // not available: #N/A
            return Value::Error(2042);
        default:
            return Value::Error(2015);  // #VALUE!
    }
}

std::unique_ptr<Worksheet> MakeWorksheet(Reference<css::sheet::XSpreadsheet> sheet,
                                         std::shared_ptr<DocumentFormats> formats) {
    return std::make_unique<OfficeWorksheet>(std::move(sheet), std::move(formats));
}

}  // namespace rivarad::office
