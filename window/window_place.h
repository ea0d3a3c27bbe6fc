#pragma once

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace rivarad {

// The outer rectangle of a window on the screen. Before the window manager has framed it for
// the first time, its frame is taken to be as wide as that of an already framed window of
// the program (the window manager gives them alike); without one, no frame is counted.
inline QRect ExpectedFrame(const QWidget& window, const QWidget* framed) {
    QRect frame = window.frameGeometry();
    if (frame == window.geometry() && framed != nullptr) {
        const QRect outer = framed->frameGeometry();
        const QRect inner = framed->geometry();
        frame = frame.marginsAdded(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                            outer.right() - inner.right(),
                                            outer.bottom() - inner.bottom()));
    }
    return frame;
}

// Where a window goes so that its outer rectangle is centred on the primary screen's free
// area; move() places a window by the top left corner of its frame.
inline QPoint CentredOnScreen(const QWidget& window, const QWidget* framed) {
    QRect frame = ExpectedFrame(window, framed);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    return frame.topLeft();
}

// A window's place kept between its showings: its rectangle without the frame when it is
// hidden, given back when it is shown again. Placing it again by its frame would move it down
// by the frame's height at every showing.
class KeptPlace {
  public:
    void Hidden(const QWidget& window) { place_ = window.geometry(); }
    // False when the window has never been hidden yet, so it has no place to go back to.
    bool Restore(QWidget& window) const {
        if (!place_) {
            return false;
        }
        window.setGeometry(*place_);
        return true;
    }

  private:
    std::optional<QRect> place_;
};

}  // namespace rivarad
