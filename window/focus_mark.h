#pragma once

#include <QListWidget>
#include <QPainter>
#include <QPushButton>

// Controls that always show when they have the focus; the style alone leaves the mark out of
// an empty list, draws it on a selected item in the selection's own colour and gives a default
// button the same look with and without the focus.
namespace rivarad {

// A dotted rectangle, as the focus is marked on list items and buttons.
inline void DrawFocusMark(QWidget& surface, const QRect& place, const QColor& colour) {
    QPainter painter(&surface);
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.drawRect(place.adjusted(0, 0, -1, -1));
}

// A list box marking the current item, or where the first item would be when there is none.
class ListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (!hasFocus()) {
            return;
        }
        const QListWidgetItem* current = currentItem();
        if (current == nullptr) {
            DrawFocusMark(*viewport(), QRect(0, 0, viewport()->width(), fontMetrics().height() + 2),
                          palette().color(QPalette::Text));
            return;
        }
        const QRect place = visualItemRect(current);
        DrawFocusMark(
            *viewport(), QRect(0, place.top(), viewport()->width(), place.height()),
            palette().color(current->isSelected() ? QPalette::HighlightedText : QPalette::Text));
    }
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }
};

// A push button marking the focus inside its face.
class PushButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (hasFocus()) {
            DrawFocusMark(*this, rect().adjusted(4, 4, -4, -4),
                          palette().color(QPalette::ButtonText));
        }
    }
};

}  // namespace rivarad
