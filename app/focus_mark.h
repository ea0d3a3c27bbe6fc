#pragma once

#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>

// Controls that always show when they have the focus; the style alone leaves the mark out in
// two cases the windows meet.
namespace rivarad {

// Draws the style's focus rectangle on a widget's surface.
inline void DrawFocusMark(QWidget& surface, const QWidget& control, const QRect& place) {
    QPainter painter(&surface);
    QStyleOptionFocusRect mark;
    mark.initFrom(&control);
    mark.rect = place;
    mark.backgroundColor = control.palette().color(QPalette::Base);
    control.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, &control);
}

// A list box that shows it has the focus even when it has no current item (an empty file
// list, say): a focus rectangle where the first item would be, as the item views draw it
// around the current item otherwise.
class ListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (!hasFocus() || currentIndex().isValid()) {
            return;
        }
        DrawFocusMark(*viewport(), *this,
                      QRect(0, 0, viewport()->width(), fontMetrics().height() + 2));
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

// A push button that marks the focus inside its face: a default button looks the same with
// and without the focus otherwise.
class PushButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (hasFocus()) {
            DrawFocusMark(*this, *this, rect().adjusted(4, 4, -4, -4));
        }
    }
};

}  // namespace rivarad
