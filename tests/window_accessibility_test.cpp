// The windows as a screen reader reads them: a private X server (Xvfb with openbox), a private
// session bus with AT-SPI's accessibility bus, Qt's accessibility bridge on, and
// tests/accessibility_walk.py reading the windows through AT-SPI as Orca would. Every control
// that takes input is found by the name a user would say and none is nameless; the message
// boxes, the progress dialog and the preview carry their text; Esc pressed on the X server's
// keyboard cancels a print. Pictures go to build/screenshots/.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <map>
#include <memory>
#include <set>

#include "field_caption.h"
#include "memory_sheet.h"
#include "preview_window.h"
#include "private_display.h"
#include "settings_dialog.h"
#include "value_edit.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// The display, the buses and the application on them, for all the tests of this program.
class AccessibleDesktop : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!PrivateDisplay::Available()) {
            missing_ = "Xvfb is not installed";
        } else if (!PrivateAccessibilityBus::Available(RIVARAD_ATSPI_BUS_LAUNCHER)) {
            missing_ = "dbus-daemon or at-spi-bus-launcher (at-spi2-core) is not installed";
        } else if (RunProgram({RIVARAD_SYSTEM_PYTHON, "-c", "import pyatspi"}).status != 0) {
            missing_ = "python3-pyatspi is not installed";
        }
        if (!missing_.empty()) {
            return;
        }
        display_ = std::make_unique<PrivateDisplay>();
        bus_ = std::make_unique<PrivateAccessibilityBus>(RIVARAD_ATSPI_BUS_LAUNCHER);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_ACCESSIBILITY", "1");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        static int argc = 1;
        static char name[] = "rivarad-accessibility-test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        PrepareApplication();
        InstallTranslations({QStringLiteral("ru")});  // the windows as a Russian user reads them
    }
    void TearDown() override {
        application_.reset();
        bus_.reset();
        display_.reset();
    }
    static const std::string& Missing() { return missing_; }
    static PrivateDisplay& Display() { return *display_; }

  private:
    static inline std::string missing_;
    static inline std::unique_ptr<PrivateDisplay> display_;
    static inline std::unique_ptr<PrivateAccessibilityBus> bus_;
    static inline std::unique_ptr<QApplication> application_;
};

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new AccessibleDesktop);

// The roles of the objects that take input.
const std::set<QString> kInputRoles = {
    "push button", "toggle button", "check box", "radio button", "spin button", "text",
    "entry",       "combo box",     "list",      "page tab",     "slider",      "password text"};

std::vector<QJsonObject> Descendants(const QJsonObject& node) {
    std::vector<QJsonObject> all;
    for (const QJsonValue child : node["children"].toArray()) {
        all.push_back(child.toObject());
        const std::vector<QJsonObject> below = Descendants(child.toObject());
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

bool Showing(const QJsonObject& node) {
    return node["states"].toArray().contains(QStringLiteral("showing"));
}

QRect Extents(const QJsonObject& node) {
    const QJsonArray box = node["extents"].toArray();
    return box.size() == 4 ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt())
                           : QRect();
}

QStringList LabelledBy(const QJsonObject& node) {
    QStringList names;
    for (const QJsonValue name : node["labelledBy"].toArray()) {
        names << name.toString();
    }
    return names;
}

// What a screen reader says a control is for. Qt reads out a combo box's current item as its
// name and leaves what it is for to the labels that label it.
QStringList SaidNames(const QJsonObject& node) {
    if (node["role"].toString() == "combo box") {
        return LabelledBy(node);
    }
    return {node["name"].toString()};
}

// The top-level window of the application with that role and name.
QJsonObject Window(const QJsonObject& application, const QString& role, const QString& name) {
    for (const QJsonValue child : application["children"].toArray()) {
        const QJsonObject window = child.toObject();
        if (window["role"].toString() == role && window["name"].toString() == name) {
            return window;
        }
    }
    ADD_FAILURE() << "no " << role.toStdString() << " \"" << name.toStdString()
                  << "\" among the windows read through AT-SPI";
    return {};
}

// Whether a widget is a control that takes input, as a person sees it in the window.
bool TakesInput(const QWidget& widget, const QWidget& window) {
    if (widget.window() != &window || !widget.isVisible()) {
        return false;  // a combo box's drop-down list, a hidden page
    }
    if (qobject_cast<const QLineEdit*>(&widget) != nullptr) {
        // The edit inside a spin box or a combo box is part of it.
        return qobject_cast<QAbstractSpinBox*>(widget.parentWidget()) == nullptr &&
               qobject_cast<QComboBox*>(widget.parentWidget()) == nullptr;
    }
    if (qobject_cast<QTabBar*>(widget.parentWidget()) != nullptr) {
        return false;  // the tab bar's scroll buttons; the tabs are read as page tabs
    }
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(&widget) != nullptr;
}

class AccessibilityTest : public WindowTest {
  protected:
    void SetUp() override {
        if (!AccessibleDesktop::Missing().empty()) {
            GTEST_SKIP() << AccessibleDesktop::Missing()
                         << " (./dev test installs it): no AT-SPI to read the windows through";
        }
        WindowTest::SetUp();
        SetMessageShower({});  // the real boxes
    }

    // The application's windows as AT-SPI gives them. The bridge answers from the window
    // thread's event loop: on that thread the walk is waited for in a loop of its own; on
    // another thread (a print's) it is waited for there while the window thread keeps turning
    // its loop. Fails the test and gives nothing when the walk fails.
    static QJsonObject Walk() {
        constexpr int kWalkMilliseconds = 120000;
        QProcess walker;
        walker.start(QStringLiteral(RIVARAD_SYSTEM_PYTHON),
                     {QStringLiteral(RIVARAD_SOURCE_DIR "/tests/accessibility_walk.py"),
                      QString::number(QCoreApplication::applicationPid())});
        if (QThread::currentThread() == qApp->thread()) {
            QEventLoop loop;
            QObject::connect(&walker, &QProcess::finished, &loop, &QEventLoop::quit);
            QObject::connect(&walker, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            guard.start(kWalkMilliseconds);
            if (walker.state() != QProcess::NotRunning) {
                loop.exec();
            }
        } else {
            walker.waitForFinished(kWalkMilliseconds);
        }
        if (walker.state() != QProcess::NotRunning) {
            walker.kill();
            walker.waitForFinished();
            ADD_FAILURE() << "the AT-SPI walk did not end within 120 s";
            return {};
        }
        if (walker.exitStatus() != QProcess::NormalExit || walker.exitCode() != 0) {
            ADD_FAILURE() << "the AT-SPI walk failed: "
                          << walker.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(walker.readAllStandardOutput()).object();
    }

    // Every control of the window that takes input is read through AT-SPI, at its place, with
    // the name given for it; names holds the names by the controls' object names.
    static void ExpectNamed(const QWidget& window, const QJsonObject& read,
                            const std::map<QString, QString>& names) {
        const std::vector<QJsonObject> nodes = Descendants(read);
        for (const QWidget* widget : window.findChildren<QWidget*>()) {
            if (!TakesInput(*widget, window)) {
                continue;
            }
            const std::string control = widget->objectName().toStdString();
            const auto wanted = names.find(widget->objectName());
            if (wanted == names.end()) {
                ADD_FAILURE() << "a control the test has no name for: \"" << control << "\"";
                continue;
            }
            const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            // Where the control is read: at its corner, within it (a check box is read as its
            // box and text only).
            const auto read = std::find_if(nodes.begin(), nodes.end(), [&](const QJsonObject& n) {
                return kInputRoles.count(n["role"].toString()) > 0 &&
                       Extents(n).topLeft() == place.topLeft() && place.contains(Extents(n));
            });
            if (read == nodes.end()) {
                ADD_FAILURE() << "\"" << control << "\" is not read through AT-SPI";
                continue;
            }
            EXPECT_TRUE(SaidNames(*read).contains(wanted->second))
                << control << " is read as " << (*read)["role"].toString().toStdString() << " \""
                << SaidNames(*read).join(" / ").toStdString() << "\", not \""
                << wanted->second.toStdString() << "\"";
        }
    }

    // No control that shows and takes input is nameless, or named only after its group box.
    static void ExpectNoneNameless(const QJsonObject& read, const QString& groupBox = {}) {
        for (const QJsonObject& node : Descendants(read)) {
            if (!Showing(node) || kInputRoles.count(node["role"].toString()) == 0) {
                continue;
            }
            QStringList said = SaidNames(node);
            said.removeAll(QString());
            if (!groupBox.isEmpty()) {
                said.removeAll(groupBox);
            }
            EXPECT_FALSE(said.isEmpty())
                << "a nameless " << node["role"].toString().toStdString() << " at "
                << node["extents"].toVariant().toStringList().join(",").toStdString();
        }
    }

    static std::map<QString, QString> MainWindowNames() {
        const char* const context = "rivarad::TMainForm";
        return {
            {"SpinEdit1", "Порядковый номер листа"},
            {"UndoSet", "Отменить изменения"},
            {"Startcol", "первый столбец"},
            {"Fincol", "последний столбец"},
            {"Startrow", "первая строка"},
            {"Finrow", "последняя строка"},
            {"Tabstart", "первая строка заголовка таблицы"},
            {"BitBtn1", "Дополнительные настройки"},
            {"cbFActive", "Файл уже открыт и активен"},
            {"FileListBox1", UserText(context, "Workbook files", "Файлы книг")},
            {"DirectoryListBox1", UserText(context, "Folders", "Папки")},
            {"Edit1", UserText(context, "File name", "Имя файла")},
            {"DriveComboBox1", UserText(context, "Drive", "Диск")},
            {"SpeedButton2", "Печать"},
            {"PreviewButton", "Просмотр"},
        };
    }

    static std::map<QString, QString> SettingsNames() {
        const char* const context = "rivarad::TPSettings";
        std::map<QString, QString> names = {
            {"ColWidth", "Ширина столбца в символах"},
            {"ColsWidth", UserText(context, "Column widths", "Ширины столбцов")},
            {"LineIndex", "Строка, перед которой ставится разделитель"},
            {"HorLines", UserText(context, "Rows with a separator before them",
                                  "Строки с разделителем перед ними")},
            {"SpaceIndex", "Строка, перед которой остается пропуск"},
            {"HorSpaces", UserText(context, "Rows with a blank line before them",
                                   "Строки с пропуском перед ними")},
            {"CommaValue", "Число десятичных знаков"},
            {"Commas",
             UserText(context, "Decimal places of the columns", "Десятичные знаки столбцов")},
            {"PageLength", "Строк на странице (0 - без разбивки)"},
            {"RepeatIndex", "Повторять строки на каждой странице"},
            {"RepeatRows", UserText(context, "Repeated rows", "Повторяемые строки")},
            {"SetupPreset", "Коды принтера в начале печати"},
            {"Setup", UserText(context, "Printer codes", "Коды принтера")},
            {"Printer", "Принтер"},
            {"CodePage", "Кодовая страница принтера"},
            {"OKBtn", WithoutMnemonic(UserText("SettingsDialog", "&OK", "&OK"))},
            {"CancelBtn", WithoutMnemonic(UserText("SettingsDialog", "Ca&ncel", "От&мена"))},
        };
        for (const char* page : {"Col", "Line", "Space", "Comma", "Repeat"}) {
            names[QStringLiteral("Add") + page] = "Добавить";
            names[QStringLiteral("Remove") + page] = "Удалить";
        }
        for (const char* set : {"SetWidth", "SetLine", "SetSpace", "SetComma", "SetRepeat"}) {
            names[set] = "Задать";
        }
        return names;
    }

    // Opens the window over book.xls, a sheet of one text cell, chosen in the file list.
    TMainForm& StartOverOneCellBook() {
        QFile file(work_ + "/book.xls");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        auto sheet = std::make_shared<MemoryWorksheet>();
        sheet->Set(1, 1, Value::Text("Итого"));
        TMainForm& form = Start();
        state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
        Child<QListWidget>(form, "FileListBox1")->setCurrentRow(0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        return form;
    }
};

TEST_F(AccessibilityTest, EveryControlOfTheMainWindowIsReadByItsName) {
    TMainForm& form = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QJsonObject read = Window(Walk(), "frame", "Rivarad");
    ASSERT_FALSE(read.isEmpty());
    ExpectNamed(form, read, MainWindowNames());
    ExpectNoneNameless(read, Child<QGroupBox>(form, "GroupBox1")->title());
    // The undo button shows only a picture: its name and its tooltip say what it does.
    EXPECT_EQ(Child<QToolButton>(form, "UndoSet")->toolTip(), "Отменить изменения");
}

TEST_F(AccessibilityTest, EveryControlOfEveryPageOfTheSettingsIsReadByItsName) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    std::vector<QJsonObject> reads;
    QTimer::singleShot(0, [&] {
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QTest::qWait(50);
            const QJsonObject read = Window(Walk(), "dialog", dialog.windowTitle());
            ExpectNamed(dialog, read, SettingsNames());
            ExpectNoneNameless(read);
            reads.push_back(read);
        }
        dialog.reject();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(reads.size(), 5u);
}

// The box is read as an alert holding its text as the box shows it, and a setup string in the
// text carries no invisible break characters a user would copy along.
TEST_F(AccessibilityTest, AnErrorBoxIsAnAlertWithItsText) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    QString shown;
    QJsonObject read;
    bool reading = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (reading || box == nullptr || !QTest::qWaitForWindowExposed(box)) {
            return;
        }
        reading = true;
        shown = box->text();
        read = Window(Walk(), "alert", box->windowTitle());
        Screenshot(*box, "error_box_setup");
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    QTimer::singleShot(0, [&] {
        Child<QLineEdit>(dialog, "Setup")->setText("\\013");  // a code the print file cannot carry
        Child<QPushButton>(dialog, "OKBtn")->click();
        QTest::qWait(50);
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    poll.stop();
    ASSERT_TRUE(reading) << "no box came up";
    EXPECT_TRUE(shown.contains("'\\013'")) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar(0x200B))) << shown.toStdString();
    bool found = false;
    for (const QJsonObject& node : Descendants(read)) {
        found = found || (node["role"].toString() == "label" && node["name"].toString() == shown);
    }
    EXPECT_TRUE(found) << "the alert holds no label with \"" << shown.toStdString() << "\"";
}

// Runs look on the window's thread and waits for it there, from the print's thread.
void OnWindowThread(const std::function<void()>& look) {
    QMetaObject::invokeMethod(qApp, look, Qt::BlockingQueuedConnection);
}

// A printer that, at the job given, reads the windows and then presses a key on the X server's
// keyboard, as a person would. It runs on the print's thread while the window's thread turns
// its event loop, which answers the screen reader and takes the key.
class ReadingPrinter : public RawPrinter {
  public:
    ReadingPrinter(std::size_t atJob, std::function<void()> read)
        : atJob_(atJob), read_(std::move(read)) {}
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& wait) override {
        EXPECT_NE(QThread::currentThread(), qApp->thread());
        if (jobs.size() == atJob_) {
            read_();
            if (!wait()) {
                return JobResult::Cancelled();
            }
        }
        jobs.emplace_back(bytes);
        return {};
    }
    std::vector<std::string> jobs;

  private:
    std::size_t atJob_;
    std::function<void()> read_;
};

TEST_F(AccessibilityTest, TheProgressIsReadWithItsCountsAndEscOnTheKeyboardCancels) {
    QJsonObject read;
    QString counts;
    bool cancelDisabled = false;
    ReadingPrinter printer(2, [&] {
        QString title;
        OnWindowThread([&] {
            QWidget* progress = QApplication::activeModalWidget();
            auto* text =
                progress != nullptr ? progress->findChild<QLabel*>("ProgressText") : nullptr;
            if (text == nullptr || !QTest::qWaitForWindowActive(progress)) {
                return;
            }
            counts = text->text();
            title = progress->windowTitle();
        });
        if (title.isEmpty()) {
            ADD_FAILURE() << "no active progress dialog with its text while the print ran";
            return;
        }
        read = Window(Walk(), "dialog", title);
        EXPECT_EQ(RunProgram({"xdotool", "key", "Escape"}).status, 0);
        // The key reaches the dialog through the X server and the window's event loop.
        for (int i = 0; i < 100 && !cancelDisabled; ++i) {
            OnWindowThread([&] {
                QWidget* progress = QApplication::activeModalWidget();
                auto* cancel = progress != nullptr
                                   ? progress->findChild<QPushButton*>("CancelPrint")
                                   : nullptr;
                cancelDisabled = cancel != nullptr && !cancel->isEnabled();
            });
            if (!cancelDisabled) {
                QThread::msleep(20);
            }
        }
    });
    MainFormParts parts = Parts();
    parts.printer = &printer;
    QFile file(work_ + "/book.xls");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto sheet = std::make_shared<MemoryWorksheet>();
    sheet->Set(1, 1, Value::Text("x"));
    QDir::setCurrent(work_);
    form_ = OpenMainWindow(std::move(parts));
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    state_->files[(form_->Directory() + "/book.xls").toStdString()] = sheet;
    Child<QListWidget>(*form_, "FileListBox1")->setCurrentRow(0);
    BoxCloser closer;
    EXPECT_TRUE(StillRunningAfter(
        [&] { QTest::mouseClick(Child<QToolButton>(*form_, "SpeedButton2"), Qt::LeftButton); }));

    EXPECT_TRUE(counts.contains("10")) << counts.toStdString();
    bool labelled = false;
    bool button = false;
    for (const QJsonObject& node : Descendants(read)) {
        labelled = labelled || (node["role"].toString() == "label" &&
                                node["name"].toString() == counts && Showing(node));
        button = button ||
                 (node["role"].toString() == "push button" && node["name"].toString() == "Отмена");
    }
    EXPECT_TRUE(labelled) << "the progress dialog holds no label with \"" << counts.toStdString()
                          << "\"";
    EXPECT_TRUE(button);
    EXPECT_TRUE(cancelDisabled);
    EXPECT_EQ(printer.jobs.size(), 2u);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, "Печать прервана после строки 2 из 18.");
}

TEST_F(AccessibilityTest, ThePreviewIsReadWithItsLines) {
    TMainForm& form = StartOverOneCellBook();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    PreviewWindow* preview = form.Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    const QJsonObject application = Walk();
    QJsonObject read;
    for (const QJsonValue child : application["children"].toArray()) {
        if (child.toObject()["name"].toString() == preview->windowTitle()) {
            read = child.toObject();
        }
    }
    ASSERT_FALSE(read.isEmpty()) << "the preview is not read through AT-SPI";
    EXPECT_EQ(read["role"].toString(), "frame");
    const QString name = UserText("rivarad::PreviewWindow", "Printed lines", "Строки печати");
    bool lines = false;
    for (const QJsonObject& node : Descendants(read)) {
        lines = lines || (node["name"].toString() == name && Showing(node) &&
                          node["text"].toString().contains("Итого"));
    }
    EXPECT_TRUE(lines) << "no object of the preview named \"" << name.toStdString()
                       << "\" holds the printed lines";
    ExpectNoneNameless(read);
}

// The node read at a control's place with one of the roles given.
QJsonObject ReadAt(const QJsonObject& window, const QWidget& control,
                   const std::set<QString>& roles) {
    const QRect place(control.mapToGlobal(QPoint(0, 0)), control.size());
    for (const QJsonObject& node : Descendants(window)) {
        if (roles.count(node["role"].toString()) > 0 &&
            Extents(node).topLeft() == place.topLeft()) {
            return node;
        }
    }
    ADD_FAILURE() << control.objectName().toStdString() << " is not read through AT-SPI";
    return {};
}

// The row edits hold the sheet's last row whole as a screen reader (or a magnifier) sees it:
// every character of "1048576" is drawn inside the edit. The spin boxes give their numbers
// through the Value interface.
TEST_F(AccessibilityTest, TheRowEditsHoldTheLastRowAndTheSpinBoxesTheirValues) {
    TMainForm& form = Start();
    for (const char* name : {"Startrow", "Finrow", "Tabstart"}) {
        Child<QLineEdit>(form, name)->setText("1048576");
    }
    Child<ValueEdit>(form, "SpinEdit1")->SetText("7");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QJsonObject read = Window(Walk(), "frame", "Rivarad");
    ASSERT_FALSE(read.isEmpty());
    for (const char* name : {"Startrow", "Finrow", "Tabstart"}) {
        SCOPED_TRACE(name);
        auto* edit = Child<QLineEdit>(form, name);
        const QJsonObject node = ReadAt(read, *edit, {"text", "entry"});
        EXPECT_EQ(node["text"].toString(), "1048576");
        const QRect box = Extents(node);
        const QJsonArray characters = node["characterExtents"].toArray();
        ASSERT_EQ(characters.size(), 7);
        for (const QJsonValue character : characters) {
            const QJsonArray at = character.toArray();
            const QRect drawn(at[0].toInt(), at[1].toInt(), at[2].toInt(), at[3].toInt());
            EXPECT_GT(drawn.width(), 0);
            EXPECT_TRUE(box.contains(drawn))
                << "a character at " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x"
                << drawn.height() << " outside the edit at " << box.x() << "," << box.y() << " "
                << box.width() << "x" << box.height();
        }
    }
    const QJsonObject sheet = ReadAt(read, *Child<ValueEdit>(form, "SpinEdit1"), {"spin button"});
    EXPECT_EQ(sheet["value"].toObject()["current"].toDouble(), 7.0);
    EXPECT_EQ(sheet["value"].toObject()["minimum"].toDouble(), 1.0);
    EXPECT_EQ(sheet["value"].toObject()["maximum"].toDouble(), 99.0);

    // The settings dialog's value controls too, read while it is shown.
    TPSettings& dialog = *form.Settings();
    QJsonObject settings;
    QTimer::singleShot(0, [&] {
        Child<ValueEdit>(dialog, "ColWidth")->SetText("42");
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        settings = Window(Walk(), "dialog", dialog.windowTitle());
        dialog.reject();
    });
    dialog.exec();
    ASSERT_FALSE(settings.isEmpty());
    const QJsonObject width =
        ReadAt(settings, *Child<ValueEdit>(dialog, "ColWidth"), {"spin button"});
    EXPECT_EQ(width["value"].toObject()["current"].toDouble(), 42.0);
    EXPECT_EQ(width["value"].toObject()["maximum"].toDouble(), 272.0);
}

// The strip below the group box: the small label stands whole inside the window, above the
// window's lower edge, on the screen as the window manager frames it.
TEST_F(AccessibilityTest, TheBottomStripOfTheMainWindowIsWhole) {
    TMainForm& form = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(200);
    auto* label = Child<QLabel>(form, "Label1");
    EXPECT_TRUE(form.rect().contains(label->geometry()));
    EXPECT_GE(label->height(), label->sizeHint().height());
    EXPECT_GE(label->width(), label->sizeHint().width());
    const QRect frame = form.frameGeometry();
    const QRect screen = form.screen()->geometry();
    EXPECT_TRUE(screen.contains(frame)) << "the frame runs off the screen";
    const QString directory = QStringLiteral(RIVARAD_BUILD_DIR "/screenshots");
    QDir().mkpath(directory);
    const QPixmap strip = form.screen()->grabWindow(
        0, frame.left(), form.mapToGlobal(QPoint(0, label->y() - 6)).y(), frame.width(),
        frame.bottom() - form.mapToGlobal(QPoint(0, label->y() - 6)).y() + 1);
    EXPECT_TRUE(strip.save(directory + "/main_window_bottom_strip.png"));
    EXPECT_TRUE(AccessibleDesktop::Display().Screenshot(
        (directory + "/main_window_on_screen.png").toStdString()));
}

}  // namespace
}  // namespace rivarad::testing
