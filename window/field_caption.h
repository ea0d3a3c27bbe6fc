#pragma once

#include <string>

#include <QString>

class QWidget;

namespace rivarad {

// A caption as the user reads it: its mnemonic mark left out ("&&" stands for one "&").
QString WithoutMnemonic(const QString& caption);

// What the label beside a control says (the label whose buddy it is), without its mnemonic;
// else the control's accessible name; empty when it has neither.
QString CaptionOf(const QWidget& control);

// A refused value's message naming its field: «Поле "последняя строка": '' — не целое число».
QString NamingField(const QString& field, const std::string& message);

}  // namespace rivarad
