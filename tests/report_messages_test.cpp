// Every failure a print can end with, as rivarad-print reports it on standard error, under a
// Russian and an English locale (neither need be installed): each message is in the locale's
// language and names what it is about, and exits with status 1. The office is a private
// headless one, the printers those of a private cupsd.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "private_cupsd.h"
#include "private_office.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Sheet 1 prints A:B of rows 1 to 3; every other sheet number holds one wrong value.
const char* const kSettings =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n"
    "\"colswidth\"=\"8,5\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_2]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"XFE\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_3]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:001e8480\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_4]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n"
    "\"colswidth\"=\"8,abc\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_5]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n"
    "\"pagelength\"=dword:00000002\r\n\"repeatrows\"=\"1,2\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_6]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n"
    "\"setup\"=\"\\\\999\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_7]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n"
    "\"pagelength\"=dword:0000012c\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_8]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000003\r\n"
    "\"horlines\"=\"1,x\"\r\n";

bool HasCyrillic(const std::string& text) {
    // Cyrillic letters in UTF-8 start with the bytes D0 or D1.
    return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

// One failure: the arguments after the pipe, the environment it needs, and the pieces its
// message holds in English and in Russian (the file, line, column, row, list item or printer
// it is about among them).
struct Failure {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> english;
    std::vector<std::string> russian;
};

class MessagesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        cupsd_->AddQueue("other");
        office_ = &testing::PrivateOffice::Shared();
        dir_ = new testing::TempDir("rivarad-messages-");
        testing::WorkbookFixture book;
        book.sheets[0].cells = {testing::FixtureCell::Text("A1", "Товар"),
                                testing::FixtureCell::Number("B1", 1)};
        testing::SaveWorkbook(*office_, book, Path("book.xls"));
        book.password = "secret";
        testing::SaveWorkbook(*office_, book, Path("закрыта.xls"));
        std::ofstream(Path("settings.reg"), std::ios::binary) << kSettings;
        const testing::ToolOutcome imported =
            Run("C.UTF-8", {"--import", Path("settings.reg")}, {});
        ASSERT_EQ(imported.status, 0) << imported.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        delete cupsd_;
        cupsd_ = nullptr;
    }

    static std::string Path(const std::string& name) { return (dir_->Path() / name).string(); }

    // rivarad-print on the private office's pipe, under the locale's language alone: no
    // LANGUAGE or LC_MESSAGES of the test's environment takes part.
    static testing::ToolOutcome Run(const std::string& locale, std::vector<std::string> args,
                                    std::vector<std::string> env) {
        const fs::path home = dir_->Path() / "home";
        fs::create_directories(home);
        std::vector<std::string> all = {RIVARAD_PRINT_EXE, "--pipe", office_->Options().pipeName};
        all.insert(all.end(), args.begin(), args.end());
        env.insert(env.end(), {"HOME=" + home.string(),
                               "XDG_CONFIG_HOME=" + (dir_->Path() / "config").string(),
                               "LANG=" + locale, "LANGUAGE=", "LC_MESSAGES="});
        return testing::WaitForTool(
            testing::StartTool(all, env, dir_->Path() / "out", dir_->Path() / "err"));
    }

    static inline test::PrivateCupsd* cupsd_ = nullptr;
    static inline testing::PrivateOffice* office_ = nullptr;
    static inline testing::TempDir* dir_ = nullptr;
};

TEST_F(MessagesTest, EveryFailureInTheLanguageOfTheLocaleNamingItsSubject) {
    const std::string book = Path("book.xls");
    const std::string missing = Path("н.xls");
    const std::string locked = Path("закрыта.xls");
    const std::string folder = dir_->Path().string();
    const Failure failures[] = {
        {"missing file",
         {missing},
         {},
         {"Cannot open " + missing + ": there is no such file."},
         {"Не удаётся открыть " + missing + ": такого файла нет."}},
        {"password",
         {locked},
         {},
         {"Cannot open " + locked + ": the workbook is protected by a password."},
         {"Не удаётся открыть " + locked + ": книга защищена паролем."}},
        {"folder",
         {folder},
         {},
         {"Cannot open " + folder + ": it is a folder, not a workbook file."},
         {"Не удаётся открыть " + folder + ": это папка, а не файл книги."}},
        {"column past the sheet",
         {"--sheet", "2", book},
         {},
         {"The last column XFE lies past the last column of the sheet, XFD: set the last "
          "column to XFD or one before it."},
         {"Последний столбец XFE лежит за последним столбцом листа, XFD: задайте последним "
          "столбцом XFD или один из столбцов перед ним."}},
        {"row past the sheet",
         {"--sheet", "3", book},
         {},
         {"The last row 2000000 lies past the last row of the sheet, 1048576: set the last row "
          "to 1048576 or one before it."},
         {"Последняя строка 2000000 лежит за последней строкой листа, 1048576: задайте "
          "последней строкой 1048576 или одну из строк перед ней."}},
        {"width that is no number",
         {"--sheet", "4", book},
         {},
         {"Column width 2: 'abc' is not a valid integer value."},
         {"Ширина столбца 2: 'abc' — не целое число."}},
        {"separator row that is no number",
         {"--sheet", "8", book},
         {},
         {"Separator 2: 'x' is not a valid integer value."},
         {"Разделитель 2: 'x' — не целое число."}},
        {"repeated rows fill the page",
         {"--sheet", "5", book},
         {},
         {"The repeated rows (2) leave no room on a page of 2 lines."},
         {"Повторяемые строки (2) не оставляют места на странице длиной в 2 строки."}},
        {"setup string",
         {"--sheet", "6", book},
         {},
         {"Printer setup string '\\999': code \\999 is above 255."},
         {"Строка настройки принтера '\\999': код \\999 больше 255."}},
        {"page length",
         {"--sheet", "7", book},
         {},
         {"Page length '300' must be a whole number from 0 to 255."},
         {"Длина страницы '300' должна быть целым числом от 0 до 255."}},
        // The printer is checked before the office is asked for a row: no line number.
        {"unknown printer",
         {"-d", "nosuch", book},
         {},
         {"rivarad-print: there is no printer \"nosuch\" (the printers there are: capture, "
          "other); choose a printer on the page \"Page\" of the settings or with rivarad-print "
          "-d PRINTER.\n"},
         {"rivarad-print: принтера \"nosuch\" нет (имеющиеся принтеры: capture, other); "
          "выберите принтер на странице \"Страница\" дополнительных настроек или укажите его: "
          "rivarad-print -d ПРИНТЕР.\n"}},
        {"printer variable names no printer",
         {book},
         {"LPDEST=gone"},
         {"rivarad-print: LPDEST names no printer (\"gone\"; the printers there are: capture, "
          "other)\n"},
         {"rivarad-print: LPDEST называет несуществующий принтер (\"gone\"; имеющиеся "
          "принтеры: capture, other)\n"}},
        {"queue that rejects jobs",
         {"-d", "other", book},
         {},
         {"rivarad-print: the printer queue \"other\" rejects jobs (out of paper)"},
         {"rivarad-print: очередь принтера \"other\" не принимает задания (out of paper)"}},
        {"print server unreachable",
         {book},
         {"CUPS_SERVER=" + Path("no-cupsd.sock")},
         {"rivarad-print: the print server cannot be reached (" + Path("no-cupsd.sock") + ")"},
         {"rivarad-print: сервер печати недоступен (" + Path("no-cupsd.sock") + ")"}},
    };
    ASSERT_EQ(std::system("cupsreject -r 'out of paper' other"), 0);
    for (const Failure& failure : failures) {
        for (const bool russian : {true, false}) {
            const std::string locale = russian ? "ru_RU.UTF-8" : "en_US.UTF-8";
            SCOPED_TRACE(std::string(failure.name) + " under " + locale);
            const testing::ToolOutcome outcome = Run(locale, failure.args, failure.env);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_TRUE(outcome.out.empty()) << outcome.out;
            EXPECT_EQ(outcome.err.rfind("rivarad-print: ", 0), 0u) << outcome.err;
            for (const std::string& piece : russian ? failure.russian : failure.english) {
                EXPECT_THAT(outcome.err, HasSubstr(piece));
            }
            // The English message holds no Cyrillic beyond the names of files.
            std::string words = outcome.err;
            for (const std::string& name : {missing, locked}) {
                for (std::size_t at; (at = words.find(name)) != std::string::npos;) {
                    words.erase(at, name.size());
                }
            }
            EXPECT_EQ(HasCyrillic(words), russian) << outcome.err;
        }
    }
    EXPECT_EQ(std::system("cupsaccept other"), 0);
}

// Under a Russian locale that is compiled and in use (into a folder of the test's own when the
// machine has none), the print server is asked in Russian: its own Russian words come through
// for a refusal Rivarad has no words of its own for (a quota), and an absent printer is named
// in Rivarad's, with the printers there are and how to choose one, before any row is read.
TEST_F(MessagesTest, PrintServerAnswersInTheRussianOfACompiledLocale) {
    const fs::path locales = dir_->Path() / "locales";
    fs::create_directories(locales);
    const std::string compile =
        "localedef -i ru_RU -f UTF-8 " + (locales / "ru_RU.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(compile.c_str()) != 0) {
        GTEST_SKIP() << "localedef cannot compile ru_RU.UTF-8 here (locales package missing)";
    }
    const std::vector<std::string> russian = {"LOCPATH=" + locales.string(), "LC_ALL=ru_RU.UTF-8"};
    cupsd_->AddQueue("quota");
    ASSERT_EQ(std::system("lpadmin -p quota -o job-quota-period=3600 -o job-k-limit=1"), 0);
    ASSERT_EQ(std::system("printf 'first\\r\\n' | lp -d quota >/dev/null"), 0);
    ASSERT_TRUE(cupsd_->WaitUntilIdle("quota", std::chrono::seconds(30)));
    const testing::ToolOutcome quota =
        Run("ru_RU.UTF-8", {"-d", "quota", Path("book.xls")}, russian);
    EXPECT_EQ(quota.status, 1);
    EXPECT_THAT(quota.err, HasSubstr("rivarad-print: Принтер не принял строку 1 из "));
    EXPECT_THAT(quota.err, HasSubstr(": принтер \"quota\": Предел квоты достигнут."));

    const testing::ToolOutcome absent =
        Run("ru_RU.UTF-8", {"-d", "nosuch", Path("book.xls")}, russian);
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err,
              "rivarad-print: принтера \"nosuch\" нет (имеющиеся принтеры: capture, "
              "other, quota); выберите принтер на странице \"Страница\" "
              "дополнительных настроек или укажите его: rivarad-print -d ПРИНТЕР.\n");
}

// No default printer at all: the message says where a printer is chosen.
TEST_F(MessagesTest, NoPrinterSaysHowToChooseOne) {
    cupsd_->AddQueue("doomed");
    ASSERT_EQ(std::system("lpadmin -d doomed && lpadmin -x doomed"), 0);
    const testing::ToolOutcome russian = Run("ru_RU.UTF-8", {Path("book.xls")}, {});
    const testing::ToolOutcome english = Run("en_US.UTF-8", {Path("book.xls")}, {});
    ASSERT_EQ(std::system((std::string("lpadmin -d ") + test::PrivateCupsd::kDefaultQueue).c_str()),
              0);
    EXPECT_EQ(russian.status, 1);
    EXPECT_THAT(russian.err, HasSubstr("принтер по умолчанию не задан: выберите принтер на "
                                       "странице \"Страница\" дополнительных настроек "
                                       "(rivarad-print -d ПРИНТЕР) или сделайте принтер "
                                       "принтером по умолчанию командой lpoptions -d ПРИНТЕР."));
    EXPECT_EQ(english.status, 1);
    EXPECT_THAT(english.err, HasSubstr("there is no default printer: choose a printer on the page "
                                       "\"Page\" of the settings (rivarad-print -d PRINTER) or "
                                       "make one the default with lpoptions -d PRINTER."));
}

// LANGUAGE comes before the locale, its first language with a translation wins, and English in
// it is English.
TEST_F(MessagesTest, LanguageListChoosesTheFirstLanguageThereIsATranslationFor) {
    const std::string missing = Path("н.xls");
    const auto run = [&](const std::string& language) {
        return Run("en_US.UTF-8", {missing}, {"LANGUAGE=" + language}).err;
    };
    EXPECT_THAT(run("uk:ru"), HasSubstr("такого файла нет"));
    EXPECT_THAT(run("en:ru"), HasSubstr("there is no such file"));
    EXPECT_THAT(run("de"), HasSubstr("there is no such file"));
}

}  // namespace
}  // namespace rivarad
