/*
 * A spin box for whole numbers that keeps its number as the text of its line edit, so reading,
 * stepping and range correction each parse that text anew. Typing is filtered by character alone,
 * so unparsable or out-of-range text can stand for a while. The limits are applied on a step or
 * when focus leaves.
 */
#include "value_edit.h"

#include <algorithm>
#include <stdexcept>

#include <QAccessible>
#include <QLineEdit>
#include <QLocale>

#include "profile.h"

namespace rivarad {
namespace {

bool IntegerOf(const QString& text, int& value) {
    try {
        value = StrToInt(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ValueEdit::ValueEdit(int initial, int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // Set before the connections below, so the initial number raises no change signal.
    SetText(QString::number(initial));
    connect(lineEdit(), &QLineEdit::textChanged, this, &ValueEdit::textChanged);
    // A screen reader hears of every change of the number.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(this, value());
            QAccessible::updateAccessibility(&changed);
        }
    });
}

QString ValueEdit::Text() const {
    return lineEdit()->text();
}

void ValueEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
}

// Judges characters, not the number: an empty field or "5-" passes here, and the parse decides
// later.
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

// Unparsable text reads as the minimum, but a parsed number is returned unclamped.
int ValueEdit::value() const {
    int value = minimum_;
    return IntegerOf(Text(), value) ? value : minimum_;
}

void ValueEdit::stepBy(int steps) {
    // Clamped before stepping too: with limits 1 to 10, a step down from 50 gives 9, not 10.
    const int current = std::clamp(value(), minimum_, maximum_);
    SetText(QString::number(std::clamp(current + steps, minimum_, maximum_)));
    selectAll();
}

QAbstractSpinBox::StepEnabled ValueEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void ValueEdit::CorrectIntoRange() {
    int value = 0;
    // Text that does not parse stays as typed.
    if (IntegerOf(Text(), value) && (value < minimum_ || value > maximum_)) {
        SetText(QString::number(std::clamp(value, minimum_, maximum_)));
    }
}

void ValueEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    if (!keepTyped_) {
        CorrectIntoRange();
    }
}

}  // namespace rivarad
