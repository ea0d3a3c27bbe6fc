#include "system_locale.h"

#include <QLocale>
#include <QString>

namespace rivarad {

NumberLocale SystemNumberLocale() {
    const QLocale locale = QLocale::system();
    NumberLocale numbers;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (decimal.size() == 1 && decimal[0].unicode() < 128) {
        numbers.decimalSeparator = static_cast<char>(decimal[0].unicode());
    }
    if (group.size() == 1 && group[0].unicode() < 128) {
        numbers.groupSeparator = static_cast<char>(group[0].unicode());
    } else if (!group.isEmpty() && group[0].isSpace()) {
        numbers.groupSeparator = ' ';
    }
    numbers.shortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
    return numbers;
}

}  // namespace rivarad
