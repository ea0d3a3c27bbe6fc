#pragma once

// Shared set-up of the window tests: a Qt application on the offscreen platform, a private
// home, registry file and print file, an in-memory spreadsheet and a recording printer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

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
#include "value_edit.h"

namespace rivarad::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "rivarad-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* application = new QApplication(argc, argv);
        QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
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

    // The picture of a window, written under the build directory for a person to look at.
    static void Screenshot(QWidget& window, const QString& name) {
        const QString directory = QStringLiteral(RIVARAD_BUILD_DIR "/screenshots");
        QDir().mkpath(directory);
        EXPECT_TRUE(window.grab().save(directory + '/' + name + ".png"));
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
