#pragma once

#include <string>
#include <string_view>

namespace rivarad {

// Column number of A1 column letters; lower-case letters are accepted, the empty text gives 1.
int ColumnNumber(std::string_view letters);

// Column letters in capitals of a column number; 0 or less gives the empty text.
std::string ColumnLetters(int column);

// A1 address: the column letters followed by the row in decimal ("AB5").
std::string CellAddress(int column, int row);

// count copies of c; a count of 0 or less gives the empty text.
std::string RepeatChar(char c, int count);

}  // namespace rivarad
