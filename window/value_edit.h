#pragma once

#include <QAbstractSpinBox>

namespace rivarad {

// A spin edit: an edit with up and down arrows for a range of integers (0 to 272 on the
// settings pages, 1 to 99 for the sheet number). Typing accepts digits, "+", "-" and the
// locale's decimal separator; a typed number beyond the range stays until the control loses
// the focus and is then replaced by the nearest bound, while a text that is no number stays
// even then. The arrows step the number within the range. A control that keeps what was
// typed (the settings dialog's) never replaces it: what it holds is checked where it is used.
//
// Its number, minimum and maximum are properties, which a screen reader reads through AT-SPI's
// Value interface (and may set the number through).
class ValueEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE SetValue)
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)
  public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 272;

    ValueEdit(int initial, QWidget* parent = nullptr)
        : ValueEdit(initial, kMinimum, kMaximum, parent) {}
    ValueEdit(int initial, int minimum, int maximum, QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    // The number the text stands for, or the minimum when it is none.
    int value() const;
    void SetValue(int value) { SetText(QString::number(value)); }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // The typed text stays as it is when the focus leaves.
    void KeepTypedText() { keepTyped_ = true; }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString&) const override {}
    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

  signals:
    // Every change of the text: typing, the arrows, the correction on focus loss.
    void textChanged(const QString& text);

  private:
    void CorrectIntoRange();

    int minimum_;
    int maximum_;
    bool keepTyped_ = false;
};

}  // namespace rivarad
