#include "startup.h"

#include <exception>

#include <QAccessibleWidget>
#include <QApplication>
#include <QIcon>

#include "message_box.h"
#include "preview_window.h"

namespace rivarad {
namespace {

// The main window and the preview are frames to a screen reader, as the windows of a program
// are (Qt would read a plain top-level widget as a filler); the dialogs are dialogs already.
QAccessibleInterface* FrameOfOurWindows(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) {
        return nullptr;
    }
    if (qobject_cast<TMainForm*>(widget) == nullptr &&
        qobject_cast<PreviewWindow*>(widget) == nullptr) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void PrepareApplication() {
    // The title names the program (WM_CLASS, the error boxes) but stays out of the window
    // captions, which X11 would otherwise append it to.
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    // The main window is a tool window, which Qt does not count among the windows whose
    // closing quits; the main window's close ends the program itself.
    QApplication::setQuitOnLastWindowClosed(false);
    static const bool framesNamed = [] {
        QAccessible::installFactory(FrameOfOurWindows);
        return true;
    }();
    (void)framesNamed;
    // The desktop entry and the icon of the installed program, for the task bar and the dock.
    QGuiApplication::setDesktopFileName(QStringLiteral("rivarad"));
    if (QIcon::hasThemeIcon(QStringLiteral("rivarad"))) {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("rivarad")));
    }
}

std::unique_ptr<TMainForm> OpenMainWindow(MainFormParts parts) {
    try {
        auto form = std::make_unique<TMainForm>(std::move(parts));
        form->CreateSettingsDialog();
        form->LoadInitialProfile();
        form->show();
        return form;
    } catch (const std::exception& failure) {
        ShowStartupError(failure.what());
        return nullptr;
    }
}

}  // namespace rivarad
