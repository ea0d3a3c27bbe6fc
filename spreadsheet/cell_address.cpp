/*
 * Converts between column numbers and the letters of A1 addresses, to which the row is appended as
 * given.
 */
#include "cell_address.h"

namespace rivarad {

int ColumnNumber(std::string_view letters) {
    if (letters.empty()) {
        return 1;
    }
    // The digits run from A = 1 to Z = 26 with no zero: AB gives 1 * 26 + 2 = 28.
    int number = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        // Wrapping arithmetic: texts too long for 32 bits are undefined input, not a crash.
        number = static_cast<int>(static_cast<unsigned>(number) * 26u +
                                  static_cast<unsigned>(c - 'A' + 1));
    }
    return number;
}

std::string ColumnLetters(int column) {
    std::string letters;
    while (column > 0) {
        // Taking 1 off first makes up for the missing zero: 26 gives Z and then 0, which ends the
        // loop.
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return letters;
}

std::string CellAddress(int column, int row) {
    return ColumnLetters(column) + std::to_string(row);
}

std::string RepeatChar(char c, int count) {
    return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string();
}

}  // namespace rivarad
