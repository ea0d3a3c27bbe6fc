#include "startup.h"

#include <exception>

#include <QAccessibleWidget>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "message_box.h"
#include "preview_window.h"
#include "user_message.h"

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

namespace {

std::function<bool(const QString&)>& SettingsAnswer() {
    static std::function<bool(const QString&)> answer;
    return answer;
}

// Whether the user chooses to start afresh from the damaged settings file the text names.
bool AsksToStartAfresh(const QString& text, QWidget* owner) {
    if (SettingsAnswer()) {
        return SettingsAnswer()(text);
    }
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), text,
                    QMessageBox::NoButton, owner);
    QPushButton* keep = box.addButton(
        QCoreApplication::translate("Startup", "Work with the defaults"), QMessageBox::RejectRole);
    box.addButton(QCoreApplication::translate("Startup", "Start afresh"), QMessageBox::AcceptRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() != keep;
}

// Says why the settings file is not used; a damaged one may be put aside for a fresh start.
void TellSettingsProblem(TMainForm& form) {
    ProfileStore& store = form.Store();
    const QString problem = QString::fromStdString(WithFullStop(store.SettingsProblem()));
    if (!store.SettingsDamaged()) {
        ShowErrorBox((problem + QStringLiteral("\n") +
                      QCoreApplication::translate(
                          "Startup", "What you change in the settings now is not saved."))
                         .toStdString());
        return;
    }
    const QString text =
        problem + QStringLiteral("\n") +
        QCoreApplication::translate(
            "Startup",
            "Rivarad works with the default settings and leaves the file as it is until you mend "
            "it; what you change now is not saved. Starting afresh keeps the damaged file beside "
            "the new one.");
    if (AsksToStartAfresh(text, &form)) {
        RunHandler([&store] { store.StartAfresh(); });
    }
}

}  // namespace

void SetSettingsAnswer(std::function<bool(const QString& text)> answer) {
    SettingsAnswer() = std::move(answer);
}

std::unique_ptr<TMainForm> OpenMainWindow(MainFormParts parts) {
    try {
        auto form = std::make_unique<TMainForm>(std::move(parts));
        form->CreateSettingsDialog();
        form->LoadInitialProfile();
        form->show();
        if (!form->Store().SettingsProblem().empty()) {
            TellSettingsProblem(*form);
        }
        return form;
    } catch (const std::exception& failure) {
        ShowStartupError(failure.what());
        return nullptr;
    }
}

}  // namespace rivarad
