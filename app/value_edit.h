#pragma once

#include <QAbstractSpinBox>

namespace rivarad {

// The value control of a settings page: an edit with up and down arrows for 0 to 272. Typing
// accepts digits, "+", "-" and the locale's decimal separator; a typed number beyond the range
// stays until the control loses the focus and is then replaced by the nearest bound, while a
// text that is no number stays even then. The arrows step the number within the range.
class ValueEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 272;

    ValueEdit(int initial, QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString&) const override {}
    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The number the text stands for, or the minimum when it is none.
    int Value() const;
    void CorrectIntoRange();
};

}  // namespace rivarad
