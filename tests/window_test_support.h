#pragma once

// Shared set-up of the window tests: a Qt application on the offscreen platform, a private
// home, registry file and print file, an in-memory spreadsheet and a recording printer.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codepage.h"
#include "main_form.h"
#include "memory_app.h"
#include "message_box.h"
#include "raw_printer.h"
#include "startup.h"
#include "user_language.h"
#include "value_edit.h"

namespace rivarad::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "rivarad-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // A test program that made its own application (on a display of its own) keeps it.
        if (auto* own = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return own;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* application = new QApplication(argc, argv);
        PrepareApplication();
        // The window tests check the Russian captions and messages; one test switches to
        // English and back (UseLanguage).
        InstallTranslations({QStringLiteral("ru")});
        return application;
    }();
    return *app;
}

// The child widget of that type and object name, so that the names are checked too; the test
// fails when there is none.
template <class Widget>
Widget* Child(const QObject& parent, const char* name) {
    auto* child = parent.findChild<Widget*>(QString::fromLatin1(name));
    if (child == nullptr) {
        ADD_FAILURE() << "no widget \"" << name << "\" of that type in "
                      << parent.objectName().toStdString();
        throw std::logic_error(std::string("missing widget ") + name);
    }
    return child;
}

// A text of the windows as the user reads it: the English source text through the installed
// translation. Under the Russian translation it must be the Russian text given.
inline QString UserText(const char* context, const char* english, const QString& russian) {
    const QString shown = QCoreApplication::translate(context, english);
    if (shown != QLatin1String(english)) {
        EXPECT_EQ(shown, russian) << english;
    }
    return shown;
}

// The picture of a window, written under the build directory for a person to look at.
inline void Screenshot(QWidget& window, const QString& name) {
    const QString directory = QStringLiteral(RIVARAD_BUILD_DIR "/screenshots");
    QDir().mkpath(directory);
    EXPECT_TRUE(window.grab().save(directory + '/' + name + ".png"));
}

// What a real message box showed, read just before it was closed with the Enter key.
struct SeenBox {
    QString title;
    QString text;  // as laid out, with its zero-width break opportunities
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QRect frame;
    int buttons = 0;
    QString buttonText;
    QRect label;         // the text's label within the box
    QRect content;       // the box's own rectangle
    int widestLine = 0;  // the widest line of the text as the label wraps it
};

// Closes every real message box that comes up modally, as a person pressing Enter would, and
// keeps what each one showed; the first of each name given is also photographed.
class BoxCloser {
  public:
    explicit BoxCloser(QString screenshot = {}) : screenshot_(std::move(screenshot)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    std::vector<SeenBox> seen;

  private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        SeenBox shown;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.parent = box->parentWidget();
        shown.frame = box->frameGeometry();
        shown.buttons = static_cast<int>(box->buttons().size());
        shown.buttonText = box->buttons().isEmpty() ? QString() : box->buttons()[0]->text();
        shown.content = box->rect();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.label = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
            shown.widestLine = WidestLine(*label);
        }
        if (!screenshot_.isEmpty() && seen.empty()) {
            Screenshot(*box, screenshot_);
        }
        seen.push_back(shown);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The widest line of a word-wrapped label's text at the label's width.
    static int WidestLine(const QLabel& label) {
        QTextLayout layout(label.text(), label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return static_cast<int>(std::ceil(widest));
    }

    QString screenshot_;
    QTimer timer_;
};

// Runs step inside the application's own event loop, as a click of a person would be run.
// Gives true when the loop still ran a moment after the step returned: nothing that happened
// in the step (a message box closing, say) ended the program. Never waits more than 20 s.
inline bool StillRunningAfter(const std::function<void()>& step) {
    bool running = false;
    // Timers owned here, so that none outlives the loop that ended early.
    QTimer check;
    check.setSingleShot(true);
    QObject::connect(&check, &QTimer::timeout, [&] {
        running = true;
        QCoreApplication::exit(0);
    });
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        step();
        check.start(100);
    });
    start.start(0);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    QApplication::exec();
    return running;
}

inline QByteArray FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ShownMessage {
    MessageKind kind;
    QString text;
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(temp_.isValid());
        previousDirectory_ = QDir::currentPath();
        home_ = temp_.filePath("home");
        work_ = temp_.filePath("work");
        QDir().mkpath(home_);
        QDir().mkpath(work_);
        // Nothing here may reach the user's own files.
        qputenv("HOME", home_.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toUtf8());
        registryPath_ = (home_ + "/.config/Rudev/Rivarad.reg").toStdString();
        printFilePath_ = (home_ + "/ToPrint.txt").toStdString();
        state_ = std::make_shared<MemorySpreadsheetApp::State>();
        SetMessageShower([this](MessageKind kind, const QString& text) {
            messages_.push_back({kind, text});
        });
    }

    void TearDown() override {
        form_.reset();
        SetMessageShower({});
        QDir::setCurrent(previousDirectory_);
    }

    MainFormParts Parts() {
        MainFormParts parts;
        auto state = state_;
        parts.makeApp = [state] { return std::make_unique<MemorySpreadsheetApp>(state); };
        parts.printer = &printer_;
        parts.registryPath = registryPath_;
        parts.printFilePath = printFilePath_;
        parts.text.codePages = &codePages_;
        parts.printerNames = [] { return std::vector<std::string>{"capture", "second"}; };
        return parts;
    }

    // Start-up in the working directory given (the work directory by default).
    TMainForm& Start(const QString& directory = {}) {
        QDir::setCurrent(directory.isEmpty() ? work_ : directory);
        form_ = OpenMainWindow(Parts());
        EXPECT_NE(form_, nullptr);
        return *form_;
    }

    // Stores a settings file whose startrow is a text, so that start-up fails with
    // "Invalid data type for 'startrow'".
    void StoreStartrowOfWrongType() {
        QDir().mkpath(home_ + "/.config/Rudev");
        QFile file(QString::fromStdString(registryPath_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\r\n"
            "\"startrow\"=\"5\"\r\n");
    }

    std::vector<std::string> Messages(MessageKind kind) const {
        std::vector<std::string> texts;
        for (const ShownMessage& message : messages_) {
            if (message.kind == kind) {
                texts.push_back(message.text.toStdString());
            }
        }
        return texts;
    }

    static QStringList Texts(const QListWidget& list) {
        QStringList texts;
        for (int row = 0; row < list.count(); ++row) {
            texts << list.item(row)->text();
        }
        return texts;
    }

    static std::vector<int> SelectedRows(const QListWidget& list) {
        std::vector<int> rows;
        for (int row = 0; row < list.count(); ++row) {
            if (list.item(row)->isSelected()) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    static void ClickItem(QListWidget& list, int row,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        list.scrollToItem(list.item(row));
        const QPoint centre = list.visualItemRect(list.item(row)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, centre);
    }

    static void DoubleClickItem(QListWidget& list, int row) {
        list.scrollToItem(list.item(row));
        const QPoint centre = list.visualItemRect(list.item(row)).center();
        // A double click is a press, release and double-click event at the same place.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    QTemporaryDir temp_;
    QString previousDirectory_;
    QString home_;
    QString work_;
    std::string registryPath_;
    std::string printFilePath_;
    std::shared_ptr<MemorySpreadsheetApp::State> state_;
    RecordingPrinter printer_;
    CodePageConverter codePages_{CodePages{1251, 866}};
    std::vector<ShownMessage> messages_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace rivarad::testing
