/*
 * Shows the program's messages and makes their text fit to read. Error texts pass through
 * ReadableMessage, then each kind goes through Show, which calls the replacement set by
 * SetMessageShower or, without one, opens a modal box. The replacement and the owner window are
 * held in function-local statics, shared by the whole program. RunHandler ties this to event
 * handlers by turning an exception into an error box.
 */
#include "message_box.h"

#include "user_message.h"
#include "window_place.h"

#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace rivarad {
namespace {

// A run of this many characters without a place to break gets one after every kBreakEvery.
constexpr int kLongRun = 24;
constexpr int kBreakEvery = 16;
const QChar kZeroWidthSpace(0x200B);

MessageShower& Shower() {
    static MessageShower shower;
    return shower;
}

// A QPointer turns null when its widget is destroyed, so a box opened after the main window is
// gone simply has no parent.
QPointer<QWidget>& Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

// The window a box belongs to: the modal dialog being shown, else the main window.
QWidget* BoxParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return Owner().data();
}

// A message box that, when asked, centres itself on the screen once its size is final.
class ApplicationBox : public QMessageBox {
  public:
    ApplicationBox(QWidget* parent, bool centreOnScreen)
        : QMessageBox(parent), centreOnScreen_(centreOnScreen) {}

  protected:
    void showEvent(QShowEvent* event) override {
        // The base class settles the box's size here, so centring has to come after it.
        QMessageBox::showEvent(event);
        if (centreOnScreen_) {
            move(CentredOnScreen(*this,
                                 parentWidget() != nullptr ? parentWidget()->window() : nullptr));
        }
    }

  private:
    bool centreOnScreen_;
};

void ShowRealBox(MessageKind kind, const QString& text) {
    // A startup error gets no parent, and only a notice is centred on the screen.
    ApplicationBox box(kind == MessageKind::StartupError ? nullptr : BoxParent(),
                       kind == MessageKind::Notice);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    // Messages may quote file names or input; as plain text, a "<" in them is not taken for
    // markup.
    box.setTextFormat(Qt::PlainText);
    // Break marks are added only for the real box, so a replacement shower receives the text
    // without them.
    box.setText(WrappableText(text));
    box.setStandardButtons(QMessageBox::Ok);
    switch (kind) {
        case MessageKind::Error:
            box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageKind::Notice:
            box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageKind::StartupError:
            box.setWindowTitle(QCoreApplication::translate("MessageBox", "Application Error"));
            box.setIcon(QMessageBox::Critical);
            break;
    }
    box.exec();
}

void Show(MessageKind kind, const QString& text) {
    if (Shower()) {
        Shower()(kind, text);
    } else {
        ShowRealBox(kind, text);
    }
}

// A slash is not counted here: WrappableText adds a break after it itself.
bool IsBreak(QChar c) {
    return c.isSpace() || c == kZeroWidthSpace || c == '-';
}

}  // namespace

void SetMessageShower(MessageShower shower) {
    Shower() = std::move(shower);
}

void SetMessageOwner(QWidget* window) {
    Owner() = window;
}

QString ReadableMessage(const std::string& message) {
    QString text = QString::fromStdString(message);
    static const QRegularExpression fileUrl(QStringLiteral(R"(file://[^\s<>"']*)"));
    QString readable;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& url : fileUrl.globalMatch(text)) {
        readable += text.mid(done, url.capturedStart() - done);
        const QUrl parsed(url.captured(), QUrl::TolerantMode);
        readable += parsed.isLocalFile() ? parsed.toLocalFile() : url.captured();
        done = url.capturedEnd();
    }
    return readable + text.mid(done);
}

QString WrappableText(const QString& text) {
    QString wrappable;
    int run = 0;  // characters since the last place to break
    for (const QChar c : text) {
        // The run is not reset by an added break, hence the remainder: an unbroken name of 60
        // characters gets breaks after characters 24, 40 and 56.
        if (run >= kLongRun && !IsBreak(c) && (run - kLongRun) % kBreakEvery == 0) {
            wrappable += kZeroWidthSpace;
        }
        wrappable += c;
        if (IsBreak(c)) {
            run = 0;
        } else if (c == '/' || c == '\\') {
            wrappable += kZeroWidthSpace;
            run = 0;
        } else {
            ++run;
        }
    }
    return wrappable;
}

void ShowErrorBox(const std::string& message) {
    Show(MessageKind::Error, ReadableMessage(WithFullStop(message)));
}

void ShowNotice(const QString& text) {
    Show(MessageKind::Notice, text);
}

void ShowStartupError(const std::string& message) {
    Show(MessageKind::StartupError, ReadableMessage(message));
}

// Qt does not support exceptions leaving a slot into its event loop, so handlers that may throw
// run in here. Only types derived from std::exception are caught.
void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
    }
}

}  // namespace rivarad
