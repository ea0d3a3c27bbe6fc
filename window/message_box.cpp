#include "message_box.h"

#include "user_message.h"
#include "window_place.h"

#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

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
    ApplicationBox box(kind == MessageKind::StartupError ? nullptr : BoxParent(),
                       kind == MessageKind::Notice);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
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

// A word of a message that is a file's path, a part of one or a URL (it holds a slash), or a
// registry key. Other words, such as setup strings with their backslashes, stay whole.
bool IsPath(QStringView word) {
    return word.contains(u'/') || word.contains(u"HKEY_");
}

// A path with break opportunities after its separators and inside long runs between them.
QString WrappablePath(QStringView path) {
    QString wrappable;
    int run = 0;  // characters since the last place to break
    for (const QChar c : path) {
        if (run >= kLongRun && c != '-' && (run - kLongRun) % kBreakEvery == 0) {
            wrappable += kZeroWidthSpace;
        }
        wrappable += c;
        if (c == '-') {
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

}  // namespace

void SetMessageShower(MessageShower shower) {
    Shower() = std::move(shower);
}

void SetMessageOwner(QWidget* window) {
    Owner() = window;
}

QString WrappableText(const QString& text) {
    QString wrappable;
    qsizetype word = 0;  // where the word being read began
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !text[at].isSpace()) {
            continue;
        }
        const QStringView read = QStringView(text).mid(word, at - word);
        wrappable += IsPath(read) ? WrappablePath(read) : read.toString();
        if (at < text.size()) {
            wrappable += text[at];
        }
        word = at + 1;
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

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
    }
}

}  // namespace rivarad
