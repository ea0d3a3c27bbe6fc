#include "message_box.h"

#include "user_message.h"

#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace rivarad {
namespace {

MessageShower& Shower() {
    static MessageShower shower;
    return shower;
}

void CentreOnScreen(QMessageBox& box) {
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
}

void ShowRealBox(MessageKind kind, const QString& text) {
    QMessageBox box;
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (kind) {
        case MessageKind::Error:
            box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageKind::Notice:
            box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
            box.setIcon(QMessageBox::NoIcon);
            CentreOnScreen(box);
            break;
        case MessageKind::StartupError:
            box.setWindowTitle(QStringLiteral("Application Error"));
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

}  // namespace

void SetMessageShower(MessageShower shower) {
    Shower() = std::move(shower);
}

void ShowErrorBox(const std::string& message) {
    Show(MessageKind::Error, QString::fromStdString(WithFullStop(message)));
}

void ShowNotice(const QString& text) {
    Show(MessageKind::Notice, text);
}

void ShowStartupError(const std::string& message) {
    Show(MessageKind::StartupError, QString::fromStdString(message));
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
    }
}

}  // namespace rivarad
