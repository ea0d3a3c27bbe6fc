/*
 * Keeps the number of a settings page as the text of the line edit, with no separate numeric copy.
 * Stepping and range correction parse that text afresh and write the result back through SetText.
 */
#include "value_edit.h"

#include <algorithm>
#include <stdexcept>

#include <QLineEdit>
#include <QLocale>

#include "profile.h"

namespace rivarad {
namespace {

// Turns the exception of a failed conversion into false; value then keeps what the caller put in
// it.
bool IntegerOf(const QString& text, int& value) {
    try {
        value = StrToInt(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ValueEdit::ValueEdit(int initial, QWidget* parent) : QAbstractSpinBox(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    SetText(QString::number(initial));
}

QString ValueEdit::Text() const {
    return lineEdit()->text();
}

void ValueEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
}

// Checks characters only, not form or range, so an empty text, "+-5" and "300" are all acceptable
// while typing.
QValidator::State ValueEdit::validate(QString& input, int&) const {
    const QString separator = QLocale().decimalPoint();
    for (const QChar c : input) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && c != QLatin1Char('+') && c != QLatin1Char('-') && !separator.contains(c)) {
            return QValidator::Invalid;
        }
    }
    return QValidator::Acceptable;
}

int ValueEdit::Value() const {
    int value = kMinimum;
    return IntegerOf(Text(), value) ? value : kMinimum;
}

// Clamping before the step makes a typed 500 count as 272, so one step down gives 271; a text that
// is no number counts as 0.
void ValueEdit::stepBy(int steps) {
    const int value = std::clamp(Value(), kMinimum, kMaximum);
    SetText(QString::number(std::clamp(value + steps, kMinimum, kMaximum)));
    selectAll();
}

// Both arrows stay enabled even at a bound, where the clamp in stepBy keeps the number unchanged.
QAbstractSpinBox::StepEnabled ValueEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void ValueEdit::CorrectIntoRange() {
    int value = 0;
    if (IntegerOf(Text(), value) && (value < kMinimum || value > kMaximum)) {
        SetText(QString::number(std::clamp(value, kMinimum, kMaximum)));
    }
}

void ValueEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    CorrectIntoRange();
}

}  // namespace rivarad
