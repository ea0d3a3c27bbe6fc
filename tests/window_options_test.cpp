// The window's command line: the options, and what they put into the shown window.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include "value_edit.h"
#include "window_options.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// One command line with the values parsing must give for it. An absent file is std::nullopt, so it
// stays distinct from a file whose name looks like an option, such as "-" or "--active".
struct OptionsCase {
    QStringList arguments;
    int sheet;
    bool active;
    std::optional<QString> file;
};

TEST(WindowOptions, ParsesTheCommandLine) {
    // The arguments come without the program name. After "--" an option-like word is a file name,
    // so {"--", "--active"} leaves active false. "--pipe" takes the word after it, so "p1" must
    // not turn up as the file.
    const OptionsCase cases[] = {
        {{}, 1, false, std::nullopt},
        {{"book.xls"}, 1, false, "book.xls"},
        {{"--active"}, 1, true, std::nullopt},
        {{"--sheet", "7", "/tmp/a b.ods"}, 7, false, "/tmp/a b.ods"},
        {{"--sheet=99", "--active"}, 99, true, std::nullopt},
        {{"--", "--active"}, 1, false, "--active"},
        {{"-"}, 1, false, "-"},
        {{"--pipe", "p1", "--active"}, 1, true, std::nullopt},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const WindowOptions options = ParseWindowOptions(c.arguments);
        EXPECT_EQ(options.sheet, c.sheet);
        EXPECT_EQ(options.active, c.active);
        EXPECT_EQ(options.file, c.file);
    }
}

TEST(WindowOptions, RefusesWrongCommandLines) {
    // The values 0 and 100 lie just outside the range 1 to 99 on either side, and both spellings,
    // "--sheet 0" and "--sheet=100", go through the same check. The whole message is compared, so
    // a change of wording has to be made here too.
    const std::pair<QStringList, std::string> cases[] = {
        {{"--sheet"}, "--sheet needs a value"},
        {{"--sheet", "0"}, "the sheet number must lie between 1 and 99"},
        {{"--sheet=100"}, "the sheet number must lie between 1 and 99"},
        {{"--sheet", "x"}, "the sheet number 'x' is no integer"},
        {{"a.xls", "b.xls"}, "only one file can be chosen"},
        {{"--print"}, "unknown option --print"},
        {{"--pipe"}, "--pipe needs a value"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        try {
            ParseWindowOptions(arguments);
            // Reached only when the parser returns normally; without it an accepted wrong command
            // line would pass the test unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const WindowUsageError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(WindowOptions, HelpAndVersionAreSeenBeforeTheEndOfOptions) {
    // Writable arrays, because argv holds char* and a string literal does not convert to that. The
    // counts passed below leave out the closing nullptr: 2 for program and "--help", 3 when "--"
    // stands between them.
    char program[] = "rivarad", help[] = "--help", version[] = "--version", end[] = "--";
    char* asksHelp[] = {program, help, nullptr};
    char* fileNamedHelp[] = {program, end, help, nullptr};
    char* asksVersion[] = {program, version, nullptr};
    EXPECT_TRUE(AsksForHelp(2, asksHelp));
    EXPECT_FALSE(AsksForHelp(3, fileNamedHelp));
    EXPECT_FALSE(AsksForVersion(2, asksHelp));
    EXPECT_TRUE(AsksForVersion(2, asksVersion));
}

class WindowOptionsTest : public WindowTest {
  protected:
    // Makes the folder if needed and a file of one byte in it, and returns the path as directory,
    // slash and name. The open is checked with EXPECT because ASSERT returns without a value and
    // cannot stand in a function that returns a QString. The file is closed when the QFile goes
    // out of scope.
    QString MakeFile(const QString& directory, const QString& name) {
        QDir().mkpath(directory);
        QFile file(directory + '/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return file.fileName();
    }
};

TEST_F(WindowOptionsTest, FileIsChosenInTheFileChoice) {
    const QString books = temp_.filePath("books");
    MakeFile(books, "other.ods");
    const QString path = MakeFile(books, "ledger.xlsx");
    TMainForm& form = Start();
    WindowOptions options;
    options.file = path;
    ApplyWindowOptions(form, options);
    QApplication::processEvents();

    EXPECT_EQ(form.Directory(), QDir::cleanPath(books));
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "ledger.xlsx");
    ASSERT_NE(Child<QListWidget>(form, "FileListBox1")->currentItem(), nullptr);
    EXPECT_EQ(Child<QListWidget>(form, "FileListBox1")->currentItem()->text(), "ledger.xlsx");
    EXPECT_EQ(form.WorkbookPath(), QDir::cleanPath(path).toStdString());
    EXPECT_FALSE(Child<QCheckBox>(form, "cbFActive")->isChecked());
    EXPECT_TRUE(messages_.empty());
    Screenshot(form, "window_file_from_command_line");
}

TEST_F(WindowOptionsTest, RelativeFileIsTakenFromTheWorkingDirectory) {
    MakeFile(work_ + "/sub", "prices.xls");
    TMainForm& form = Start();
    WindowOptions options;
    // The name is relative, so the expected folder work_/sub is reached only if the process's
    // current directory is work_ when the options are applied.
    options.file = "sub/prices.xls";
    ApplyWindowOptions(form, options);
    EXPECT_EQ(form.Directory(), QDir::cleanPath(work_ + "/sub"));
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "prices.xls");
}

TEST_F(WindowOptionsTest, MissingFileOpensTheWindowAndSaysSo) {
    const QString missing = temp_.filePath("gone/ledger.xls");
    const QString missingInWork = work_ + "/absent.ods";
    struct Case {
        QString path;
        QString directory;
        QString name;
    };
    // In the first case the folder itself is missing, so the window keeps its folder and the
    // "*.xls" mask. In the second only the file is missing, so its name is still taken into the
    // edit field. Both give the same error.
    for (const Case& c :
         {Case{missing, work_, "*.xls"}, Case{missingInWork, work_, "absent.ods"}}) {
        // The loop runs twice within one fixture, and the error list is compared whole, so the
        // first round's error must not remain for the second.
        messages_.clear();
        TMainForm& form = Start();
        WindowOptions options;
        options.file = c.path;
        ApplyWindowOptions(form, options);
        // The window has to be visible before the events are processed; the error is looked for
        // only afterwards.
        EXPECT_TRUE(form.isVisible());
        QApplication::processEvents();
        EXPECT_EQ(form.Directory(), QDir::cleanPath(c.directory));
        EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), c.name);
        EXPECT_EQ(
            Messages(MessageKind::Error),
            std::vector<std::string>{"Не удаётся открыть " + QDir::cleanPath(c.path).toStdString() +
                                     ": такого файла нет."});
    }
}

TEST_F(WindowOptionsTest, DirectoryGivenAsFileIsReported) {
    TMainForm& form = Start();
    WindowOptions options;
    // This path exists but is a folder, which has its own message, apart from the one for a
    // missing file.
    options.file = work_;
    ApplyWindowOptions(form, options);
    QApplication::processEvents();
    EXPECT_EQ(
        Messages(MessageKind::Error),
        std::vector<std::string>{"Не удаётся открыть " + QDir::cleanPath(work_).toStdString() +
                                 ": это папка, а не файл книги."});
}

TEST_F(WindowOptionsTest, SheetNumberAndTickAreSet) {
    TMainForm& form = Start();
    WindowOptions options;
    options.sheet = 12;
    options.active = true;
    ApplyWindowOptions(form, options);
    EXPECT_EQ(form.SheetNumberText(), "12");
    EXPECT_TRUE(Child<QCheckBox>(form, "cbFActive")->isChecked());
    Screenshot(form, "window_active_from_command_line");

    const QString stateFile = temp_.filePath("state");
    // The variable belongs to the whole process, so it is set just for this call and removed at
    // once; otherwise later tests in the same run would see it.
    qputenv("RIVARAD_STATE_FILE", stateFile.toUtf8());
    WriteStateIfAsked(form);
    qunsetenv("RIVARAD_STATE_FILE");
    QFile state(stateFile);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    // One key=value line per item, in this order. The sheet and the tick come from the options
    // above, 12 and 1; no file was given, so the file line holds the mask "*.xls".
    EXPECT_EQ(QString::fromUtf8(state.readAll()),
              "sheet=12\nactive=1\ndirectory=" + QDir::cleanPath(work_) + "\nfile=*.xls\n");
}

}  // namespace
}  // namespace rivarad::testing
