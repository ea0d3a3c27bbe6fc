#pragma once

// Worksheets, cells and bulk reads on Calc documents, and the mapping of what the office holds
// onto cell values.

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>

#include <memory>
#include <unordered_map>

#include "office_uno.h"
#include "spreadsheet.h"

namespace rivarad::office {

// What a number means, after its number format.
enum class NumberKind { Double, Date, Logical, Currency };

// The number formats of one document, with the kind of each format key read once.
class DocumentFormats {
  public:
    explicit DocumentFormats(const Reference<css::sheet::XSpreadsheetDocument>& document);
    NumberKind KindOf(sal_Int32 key);
    // The cell value of a number held under a format of that kind.
    Value NumberValue(double number, NumberKind kind) const;

  private:
    Reference<css::util::XNumberFormats> formats_;
    std::unordered_map<sal_Int32, NumberKind> kinds_;
    double dateOffset_ = 0.0;  // the document's null date in days after 1899-12-30
};

// The error value of an office error code, under the automation's codes (#DIV/0! is 2007).
Value ErrorValue(sal_Int32 officeError);

std::unique_ptr<Worksheet> MakeWorksheet(Reference<css::sheet::XSpreadsheet> sheet,
                                         std::shared_ptr<DocumentFormats> formats);

}  // namespace rivarad::office
