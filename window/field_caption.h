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

// A caption to be word-wrapped with its short pieces kept to their neighbours: a dash between
// blanks is tied to the words on both sides by no-break spaces, so that "(0 - без разбивки)"
// never leaves "(0 -" on a line of its own.
QString KeptTogether(const QString& caption);

// Every word-wrapped label of a window: its caption kept together and the label as high as its
// lines need at its width, so that no line is cut off. A control the label names is read out
// by the caption as written.
void FitWrappedCaptions(QWidget& window);

// A refused value's message naming its field: «Поле "последняя строка": '' — не целое число».
QString NamingField(const QString& field, const std::string& message);

}  // namespace rivarad
