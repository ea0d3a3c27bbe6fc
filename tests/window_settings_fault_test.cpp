// The window on a settings file it cannot use: it starts with the defaults, says which file and
// why, leaves the file alone (or puts a damaged one aside on request); and a print whose
// printer's server is silent ends on "Отмена" or when its dialog is closed.
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cups_printer.h"
#include "silent_server.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A settings file cut off in its fifth line: the header, a blank line, the key and a complete
// startcol stand before it, and the dword there has three of its eight digits and no line end. The
// tests below rely on this layout, both for the "строка 5" in the message and for trimming the
// tail.
const char* const kCut =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
    "\"startcol\"=\"K\"\n"
    "\"finrow\"=dword:000";

class SettingsFaultTest : public WindowTest {
  protected:
    // The answer is withdrawn before the base class destroys the window, because a test's handler
    // may hold references to locals that are already gone.
    void TearDown() override {
        SetSettingsAnswer({});
        WindowTest::TearDown();
    }
    void WriteSettings(const std::string& text) {
        // SetUp makes only the home and work directories, and an ofstream does not create missing
        // parents.
        fs::create_directories(fs::path(registryPath_).parent_path());
        // Binary mode keeps the bytes exact for later comparison; the temporary stream closes at
        // the end of the statement, so the text is on disk before Start.
        std::ofstream(registryPath_, std::ios::binary) << text;
    }
    // Gives the raw bytes, or an empty string when the file cannot be opened.
    std::string Settings() const {
        std::ifstream in(registryPath_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SettingsFaultTest, DamagedFileStartsWithTheDefaultsAndIsLeftAsItWas) {
    WriteSettings(kCut);
    QString asked;
    // Answering false declines the fresh start, so the damaged file has to stay in place.
    SetSettingsAnswer([&](const QString& text) {
        asked = text;
        return false;
    });
    TMainForm& form = Start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(asked.startsWith(QString::fromStdString(registryPath_) +
                                 ": строка 5: файл обрывается посреди этой строки: он обрезан.\n"))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains("повреждённый файл остаётся рядом")) << asked.toStdString();
    // The intact fourth line says "K", so "A" shows that nothing is taken from a damaged file, not
    // even its readable part.
    EXPECT_EQ(Child<QLineEdit>(form, "Startcol")->text(), "A");
    // An edit before closing gives the window something to save; without it the byte comparison
    // would prove little.
    Child<QLineEdit>(form, "Startcol")->setText("Q");
    form.close();
    EXPECT_EQ(Settings(), kCut);
    EXPECT_TRUE(Messages(MessageKind::Error).empty());
}

TEST_F(SettingsFaultTest, StartingAfreshKeepsTheDamagedFileBeside) {
    WriteSettings(kCut);
    SetSettingsAnswer([](const QString&) { return true; });
    TMainForm& form = Start();
    EXPECT_EQ(Child<QLineEdit>(form, "Startcol")->text(), "A");
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(registryPath_).parent_path())) {
        // rfind from position 0 matches only at the start of the name, which leaves the ending
        // after the hyphen open.
        if (entry.path().filename().string().rfind("Rivarad.reg.damaged-", 0) == 0) {
            ++aside;
            std::ifstream in(entry.path(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kCut);
        }
    }
    EXPECT_EQ(aside, 1);
    // The window is still open here, so the new file with the defaults must have been written
    // during start-up.
    EXPECT_NE(Settings().find("\"startcol\"=\"A\""), std::string::npos);
}

TEST_F(SettingsFaultTest, ReadOnlyFileIsUsedAndNeverWritten) {
    // Drops the unfinished fifth line and leaves four whole ones, a file that reads well. The
    // literal must stay identical to the tail of kCut, since only its length is used.
    WriteSettings(std::string(kCut, std::strlen(kCut) - std::strlen("\"finrow\"=dword:000")));
    fs::permissions(registryPath_, fs::perms::owner_read);
    const std::string before = Settings();
    TMainForm& form = Start();
    EXPECT_EQ(Child<QLineEdit>(form, "Startcol")->text(), "K");
    ASSERT_EQ(Messages(MessageKind::Error).size(), 1u);
    EXPECT_EQ(Messages(MessageKind::Error)[0],
              "Файл настроек " + registryPath_ +
                  " доступен только для чтения: Rivarad оставляет его как есть и работает с его "
                  "настройками, не сохраняя их.\nИзменения настроек сейчас не сохраняются.");
    Child<QLineEdit>(form, "Startcol")->setText("Q");
    form.close();
    EXPECT_EQ(Settings(), before);
    fs::permissions(registryPath_, fs::perms::owner_all);
}

// A file that can no longer be written while the window runs (a full disk; here a folder where
// its lock belongs, which stops root too): the window still closes, saying what was not saved.
TEST_F(SettingsFaultTest, WindowClosesWhenItsSettingsCannotBeWritten) {
    TMainForm& form = Start();
    // A lock file left by start-up would make create_directory fail, so it goes first.
    fs::remove(registryPath_ + ".lock");
    fs::create_directory(registryPath_ + ".lock");
    Child<QLineEdit>(form, "Startcol")->setText("Q");
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(Messages(MessageKind::Error).size(), 1u);
    const std::string message = Messages(MessageKind::Error)[0];
    // Only the beginning is compared, because the reason after the colon comes from the system.
    EXPECT_EQ(message.rfind("Не удалось записать данные 'startcol' в " + registryPath_ + ": ", 0),
              0u)
        << message;
    EXPECT_NE(message.find("\nНастройки этого листа не сохранены."), std::string::npos) << message;
    fs::remove(registryPath_ + ".lock");
}

// A print whose printer's server takes the connection and never answers: "Отмена", or closing
// the progress dialog, ends it long before the server's limit.
TEST_F(SettingsFaultTest, CancelAndCloseEndAPrintThatWaitsForASilentServer) {
    SilentServer silent;
    const QByteArray saved = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QByteArray::fromStdString(silent.Name()));
    SpoolerPatience patience;
    // Far above the ten seconds allowed below, so a print that merely ran into this limit would
    // fail the test.
    patience.answerLimit = std::chrono::seconds(60);
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "closed" : "Отмена");
        // Both rounds share one fixture, and the check below expects exactly one error per round.
        messages_.clear();
        CupsPrinter printer(patience, "capture");
        MainFormParts parts = Parts();
        parts.printer = &printer;
        QDir::setCurrent(work_);
        {
            // The inner block closes the file, and so flushes it, before the window opens.
            QFile book(work_ + "/book.xls");
            ASSERT_TRUE(book.open(QIODevice::WriteOnly));
            book.write("a workbook the print never reaches");
        }
        form_ = OpenMainWindow(std::move(parts));
        ASSERT_NE(form_, nullptr);
        form_->ChooseFileName("book.xls");
        // The click below returns only once the print has ended, so the cancelling must be queued
        // beforehand; it runs in the event loop of the modal dialog.
        QTimer::singleShot(500, [byClose] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            if (byClose) {
                modal->close();
            } else {
                Child<QPushButton>(*modal, "CancelPrint")->click();
            }
        });
        const auto start = Clock::now();
        QTest::mouseClick(Child<QToolButton>(*form_, "SpeedButton2"), Qt::LeftButton);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(Messages(MessageKind::Error),
                  std::vector<std::string>{"Печать прервана до отправки строк на принтер."});
        // The window was given a plain pointer to this round's printer, so it must go before the
        // printer leaves scope.
        form_.reset();
    }
    qputenv("CUPS_SERVER", saved);
}

}  // namespace
}  // namespace rivarad::testing
