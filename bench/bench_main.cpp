// rivarad-bench: what a print costs, measured side by side in one run against a private headless
// office and a private cupsd:
//   1. the print command from the click to the finished print file, through the bulk read;
//   2. the same rows read cell by cell (sampled and scaled when the whole sheet takes too long);
//   3. the office's own CSV export of the same rectangle through the same office;
//   4. the layout alone on an in-memory worksheet of the same values, in cells per second;
//   5. raw job submission through cupsd, beside `lp -o raw` once per line;
//   6. ranges that run past the sheet's last column, a little (XFE) and far (ZZZZZZ), to their
//      failure;
//   7. the window's preview of the same print ("Просмотр" on an offscreen display), beside the
//      print: to its first lines and to its end, the longest stretch without events meanwhile,
//      and the memory it holds against the text it shows;
//   8. rivarad-print on 20 small workbooks: one run for all of them against a run for each,
//      whole processes that start their own office;
//   9. 200 one-line jobs through a raw queue and through a driverless queue on the printer
//      application (rivarad-printer-app printing to a capture printer), in jobs per second, and
//      whether both devices got the same bytes in the same order;
// 10. whole processes, cold: rivarad-print starting its own office against the office's own
//     `soffice --headless --convert-to csv`, in pairs, and rivarad-print's own peak memory with
//     --stdout;
// and the peak resident memory of the print for every workbook size. Every figure is the median
// of its rounds (--rounds, at least 5), and every goal is printed with its figure, met or not.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include "cell_address.h"
#include "codepage.h"
#include "cups_printer.h"
#include "main_form.h"
#include "message_box.h"
#include "office_app.h"
#include "office_uno.h"
#include "preview_window.h"
#include "print_command.h"
#include "private_cupsd.h"
#include "private_office.h"
#include "private_printer_app.h"
#include "row_layout.h"
#include "settings_dialog.h"
#include "startup.h"
#include "whole_runs.h"

#include <malloc.h>

extern char** environ;

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak resident memory of this process in KiB.
long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Resident memory of this process now, in KiB.
long CurrentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// User and system time of this process so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A printer that keeps only the count and size of its jobs, so that the print's own memory is
// what is measured.
class CountingPrinter : public RawPrinter {
  public:
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting&) override {
        ++jobs;
        size += bytes.size();
        return {};
    }
    long jobs = 0;
    long size = 0;
};

// An application whose worksheets read cell by cell only, as a print without bulk reads does.
class CellByCellApp : public SpreadsheetApp {
  public:
    explicit CellByCellApp(std::unique_ptr<SpreadsheetApp> app) : app_(std::move(app)) {}
    void Connect() override { app_->Connect(); }
    bool Visible() override { return app_->Visible(); }
    void SetVisible(bool v) override { app_->SetVisible(v); }
    ShowState WindowState() override { return app_->WindowState(); }
    void SetWindowState(ShowState s) override { app_->SetWindowState(s); }
    void SetScreenUpdating(bool on) override { app_->SetScreenUpdating(on); }
    std::unique_ptr<Workbook> ActiveWorkbook() override { return Wrap(app_->ActiveWorkbook()); }
    std::unique_ptr<Workbook> AddWorkbook(const std::string& path) override {
        return Wrap(app_->AddWorkbook(path));
    }
    int WorkbookCount() override { return app_->WorkbookCount(); }
    bool Headless() override { return app_->Headless(); }
    void Release() override { app_->Release(); }

  private:
    class Sheet : public CellByCellSheet {
      public:
        explicit Sheet(std::unique_ptr<Worksheet> sheet)
            : CellByCellSheet(*sheet), sheet_(std::move(sheet)) {}

      private:
        std::unique_ptr<Worksheet> sheet_;
    };
    class Book : public Workbook {
      public:
        explicit Book(std::unique_ptr<Workbook> book) : book_(std::move(book)) {}
        std::unique_ptr<Worksheet> ActiveSheet() override {
            return std::make_unique<Sheet>(book_->ActiveSheet());
        }
        void Close() override { book_->Close(); }

      private:
        std::unique_ptr<Workbook> book_;
    };
    static std::unique_ptr<Workbook> Wrap(std::unique_ptr<Workbook> book) {
        return book ? std::make_unique<Book>(std::move(book)) : nullptr;
    }
    std::unique_ptr<SpreadsheetApp> app_;
};

// A worksheet held in memory as the blocks a print will ask for, made before the clock runs, so
// that only formatting and row assembly are timed.
class BlockSheet : public Worksheet {
  public:
    explicit BlockSheet(const CellBlock& all) : all_(all) {}
    std::unique_ptr<Range> GetRange(const std::string&) override {
        throw std::runtime_error("cell lookups are not measured here");
    }
    // Makes the blocks of rows 1..rows in the print's block size.
    void Prepare(int columns, int rows) {
        blocks_.clear();
        used_.clear();
        next_ = 0;
        const int step = BlockRows(columns);
        for (int r = 1; r <= rows; r += step) {
            blocks_.push_back(Copy(1, columns, r, std::min(rows, r + step - 1)));
        }
    }
    CellBlock ReadBlock(int c1, int c2, int r1, int r2) override {
        if (next_ < blocks_.size()) {
            CellBlock& block = blocks_[next_];
            if (block.firstColumn == c1 && block.columnCount == c2 - c1 + 1 &&
                block.firstRow == r1 && block.rowCount == r2 - r1 + 1) {
                ++next_;
                return std::move(block);
            }
        }
        return Copy(c1, c2, r1, r2);
    }
    // As a print reuses its blocks: the block made beforehand takes the place of the one given,
    // which is freed later, outside the clock.
    void ReadBlockToPrintInto(CellBlock& block, int c1, int c2, int r1, int r2) override {
        CellBlock made = ReadBlock(c1, c2, r1, r2);
        std::swap(block, made);
        used_.push_back(std::move(made));
    }

  private:
    CellBlock Copy(int c1, int c2, int r1, int r2) const {
        CellBlock block = CellBlock::Sized(c1, c2, r1, r2);
        auto value = block.values.begin();
        for (int r = r1; r <= r2; ++r) {
            block.hidden[static_cast<std::size_t>(r - r1)] = all_.Hidden(r);
            for (int c = c1; c <= c2; ++c, ++value) {
                *value = all_.At(c, r);
            }
        }
        return block;
    }

    const CellBlock& all_;
    std::vector<CellBlock> blocks_;
    std::vector<CellBlock> used_;
    std::size_t next_ = 0;
};

TextContext RussianText(const CodePageConverter& converter) {
    TextContext text;
    text.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
    text.codePages = &converter;
    return text;
}

PrintRequest Request(const std::string& book, int rows, int columns) {
    PrintRequest request;
    request.range.startcol = "A";
    request.range.fincol = ColumnLetters(columns);
    request.range.startrow = 1;
    request.range.finrow = rows;
    request.range.tabstart = 2;
    for (int c = 0; c < columns; ++c) {
        request.lists.colsWidth.push_back(std::to_string(c % 3 == 1 ? 14 : 9));
        request.lists.commas.push_back(std::to_string(c % 4));
    }
    for (int r = 100; r <= rows; r += 100) {
        request.lists.horLines.push_back(std::to_string(r));
    }
    request.lists.horSpaces = {"2"};
    request.workbookPath = book;
    return request;
}

// --- the child process: one print, its time and its peak memory -----------------------------

int PrintOnce(const std::string& pipe, const std::string& book, int rows, int columns,
              const std::string& mode, const std::string& printFile) {
    OfficeOptions options;
    options.pipeName = pipe;
    CodePageConverter converter(CodePages{1251, 866});
    CountingPrinter printer;
    const bool cellByCell = mode == "cells";
    PrintCommand command(
        [&options, cellByCell]() -> std::unique_ptr<SpreadsheetApp> {
            auto app = CreateOfficeApp(options);
            if (cellByCell) {
                return std::make_unique<CellByCellApp>(std::move(app));
            }
            return app;
        },
        printer, printFile, RussianText(converter));
    const auto start = Clock::now();
    // The phases: up to the first row laid out (connect, open, first read), the rows, the
    // submission, and what follows it (clean-up, restore, release).
    double firstRow = 0;
    double lastRow = 0;
    double lastJob = 0;
    PrintProgress progress;
    progress.rowsLaidOut = [&](int done) {
        if (done == 1) {
            firstRow = Seconds(start);
        }
        lastRow = Seconds(start);
    };
    progress.jobsSent = [&](int) { lastJob = Seconds(start); };
    command.Run(Request(book, rows, columns), progress);
    const double seconds = Seconds(start);
    std::cout << seconds << ' ' << PeakRssKiB() << ' ' << printer.jobs << ' ' << firstRow << ' '
              << lastRow << ' ' << lastJob << ' ' << CpuSeconds() << '\n';
    return 0;
}

// --- the child process: the window's preview of the same print ------------------------------

int PreviewOnce(const std::string& pipe, const std::string& book, int rows, int columns,
                const std::string& dir) {
    static int argc = 1;
    static char name[] = "rivarad-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PrepareApplication();
    SetMessageShower([](MessageKind, const QString& text) {
        std::cerr << "rivarad-bench: the preview failed: " << text.toStdString() << '\n';
        std::exit(1);
    });
    OfficeOptions options;
    options.pipeName = pipe;
    CodePageConverter converter(CodePages{1251, 866});
    CountingPrinter printer;
    MainFormParts parts;
    parts.makeApp = [options] { return CreateOfficeApp(options); };
    parts.printer = &printer;
    parts.registryPath = dir + "/Rivarad.reg";
    parts.printFilePath = dir + "/ToPrint.txt";
    parts.text = RussianText(converter);
    parts.printerNames = [] { return std::vector<std::string>{}; };
    std::unique_ptr<TMainForm> form = OpenMainWindow(std::move(parts));
    // The profile of the print's request, through the window's own controls.
    const PrintRequest request = Request(book, rows, columns);
    form->findChild<QLineEdit*>("Startcol")
        ->setText(QString::fromStdString(request.range.startcol));
    form->findChild<QLineEdit*>("Fincol")->setText(QString::fromStdString(request.range.fincol));
    form->findChild<QLineEdit*>("Startrow")->setText(QString::number(request.range.startrow));
    form->findChild<QLineEdit*>("Finrow")->setText(QString::number(request.range.finrow));
    form->findChild<QLineEdit*>("Tabstart")->setText(QString::number(request.range.tabstart));
    form->Settings()->SetItems(WorkingList::ColsWidth, request.lists.colsWidth);
    form->Settings()->SetItems(WorkingList::HorLines, request.lists.horLines);
    form->Settings()->SetItems(WorkingList::HorSpaces, request.lists.horSpaces);
    form->Settings()->SetItems(WorkingList::Commas, request.lists.commas);
    form->Store().SaveProfile();
    form->ChangeDirectory(QString::fromStdString(fs::path(book).parent_path().string()));
    form->ChooseFileName(QString::fromStdString(fs::path(book).filename().string()));
    application.processEvents();

    // The event loop's pulse: the longest stretch between two turns of a 10 ms timer.
    double firstLines = 0;
    qint64 longestStretch = 0;
    QElapsedTimer sinceTick;
    QTimer pulse;
    pulse.setInterval(10);
    QObject::connect(&pulse, &QTimer::timeout,
                     [&] { longestStretch = std::max(longestStretch, sinceTick.restart()); });
    const auto start = Clock::now();
    QTimer firstLook;
    firstLook.setInterval(5);
    QObject::connect(&firstLook, &QTimer::timeout, [&] {
        if (firstLines == 0 && form->Preview() != nullptr && form->Preview()->isVisible()) {
            firstLines = Seconds(start);
        }
    });
    const long before = CurrentRssKiB();
    sinceTick.start();
    pulse.start();
    firstLook.start();
    form->PreviewClick();
    const double seconds = Seconds(start);
    pulse.stop();
    // What the shown preview holds, not the freed memory of its making that the allocator keeps
    // for later: that is handed back first.
    malloc_trim(0);
    const long after = CurrentRssKiB();
    const long peak = PeakRssKiB();
    const QString text = form->Preview()->Text();
    const long textBytes = static_cast<long>(text.toUtf8().size());
    std::cout << seconds << ' ' << firstLines << ' ' << longestStretch / 1000.0 << ' '
              << (after - before) << ' ' << (peak - before) << ' ' << textBytes << ' '
              << text.count('\n') + 1 << '\n';
    return 0;
}

// The median of one member over the rounds.
template <class Round, class Member>
double Of(const std::vector<Round>& rounds, Member member) {
    std::vector<double> figures;
    for (const Round& round : rounds) {
        figures.push_back(static_cast<double>(round.*member));
    }
    return bench::Median(figures);
}

struct ChildPreview {
    bool skipped = false;  // not measured at this size
    double seconds = 0;
    double firstLines = 0;
    double longestStretch = 0;  // seconds without a turn of the event loop
    long heldKiB = 0;           // resident memory the shown preview holds
    long peakKiB = 0;           // the growth of the peak while it was made
    long textBytes = 0;         // the text it shows, in UTF-8
    long lines = 0;
};

struct ChildPrint {
    double seconds = 0;
    long peakKiB = 0;
    long jobs = 0;
    double firstRow = 0;  // seconds from the click
    double lastRow = 0;
    double lastJob = 0;
    double cpu = 0;  // the print process's own processor time
};

std::string Self() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Runs a command, its standard output into a file; gives the exit status. With env, the
// command gets this environment and env on top.
int Spawn(const std::vector<std::string>& args, const fs::path& out, const std::string& input = {},
          const std::vector<std::string>& env = {}) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!input.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    for (const std::string& setting : env) {
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (setting.back() != '=') {
            environment.push_back(setting);
        }
    }
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildPrint PrintInChild(const testing::PrivateOffice& office, const fs::path& book, int rows,
                        int columns, const std::string& mode, const fs::path& dir) {
    const fs::path out = dir / "child.out";
    const int status =
        Spawn({Self(), "--print-once", office.Options().pipeName, book.string(),
               std::to_string(rows), std::to_string(columns), mode, (dir / "ToPrint.txt").string()},
              out);
    if (status != 0) {
        throw std::runtime_error("the print of " + book.string() + " failed");
    }
    ChildPrint result;
    std::ifstream in(out);
    in >> result.seconds >> result.peakKiB >> result.jobs >> result.firstRow >> result.lastRow >>
        result.lastJob >> result.cpu;
    return result;
}

ChildPreview PreviewInChild(const testing::PrivateOffice& office, const fs::path& book, int rows,
                            int columns, const fs::path& dir) {
    const fs::path out = dir / "preview.out";
    const fs::path home = dir / "preview-home";
    fs::create_directories(home);
    const int status = Spawn({Self(), "--preview-once", office.Options().pipeName, book.string(),
                              std::to_string(rows), std::to_string(columns), home.string()},
                             out);
    if (status != 0) {
        throw std::runtime_error("the preview of " + book.string() + " failed");
    }
    ChildPreview result;
    std::ifstream in(out);
    in >> result.seconds >> result.firstLines >> result.longestStretch >> result.heldKiB >>
        result.peakKiB >> result.textBytes >> result.lines;
    return result;
}

// --- the office's own export ------------------------------------------------------------------

struct CsvExport {
    double loadAndStore = 0;
    double store = 0;
};

CsvExport ExportCsv(const testing::PrivateOffice& office, const fs::path& book,
                    const fs::path& csv) {
    namespace css = ::com::sun::star;
    using css::uno::Any;
    using css::uno::Reference;
    auto connection = office::TryConnect(office.Options().pipeName);
    if (!connection) {
        throw std::runtime_error("no office for the CSV export");
    }
    CsvExport result;
    const auto start = Clock::now();
    auto document = connection->Desktop()->loadComponentFromURL(
        office::FileUrl(book.string()), "_blank", 0, office::Properties({{"Hidden", Any(true)}}));
    const auto stored = Clock::now();
    Reference<css::frame::XStorable>(document, css::uno::UNO_QUERY_THROW)
        ->storeToURL(
            office::FileUrl(csv.string()),
            office::Properties({{"FilterName", Any(rtl::OUString("Text - txt - csv (StarCalc)"))},
                                {"FilterOptions", Any(rtl::OUString("44,34,76"))}}));
    result.store = Seconds(stored);
    result.loadAndStore = Seconds(start);
    Reference<css::util::XCloseable>(document, css::uno::UNO_QUERY_THROW)->close(true);
    return result;
}

// --- reads and layout in this process ---------------------------------------------------------

struct Reads {
    double bulk = 0;         // every row, bulk read and layout
    double readsOnly = 0;    // every row, the bulk reads alone
    double cellsSample = 0;  // sample rows, cell by cell and layout
    double bulkSample = 0;   // the same sample rows, bulk
    int sampleRows = 0;
    CellBlock all;  // every value, for the layout alone
};

Reads MeasureReads(const testing::PrivateOffice& office, const fs::path& book, int rows,
                   int columns, int sampleRows, const TextContext& text) {
    auto app = CreateOfficeApp(office.Options());
    auto workbook = app->AddWorkbook(book.string());
    auto sheet = workbook->ActiveSheet();
    const PrintRequest request = Request(book.string(), rows, columns);
    const LayoutTables tables = LoadLayoutTables(request.lists);
    long bytes = 0;
    auto sink = [&bytes](const std::string& line) { bytes += static_cast<long>(line.size()); };
    Reads reads;
    reads.sampleRows = sampleRows;

    auto start = Clock::now();
    WriteSheetRows(*sheet, {1, columns, 1, rows, 2}, tables, text, sink);
    reads.bulk = Seconds(start);

    start = Clock::now();
    for (int r = 1; r <= rows; r += BlockRows(columns)) {
        sheet->ReadBlockToPrint(1, columns, r, std::min(rows, r + BlockRows(columns) - 1));
    }
    reads.readsOnly = Seconds(start);

    start = Clock::now();
    WriteSheetRows(*sheet, {1, columns, 1, sampleRows, 2}, tables, text, sink);
    reads.bulkSample = Seconds(start);

    CellByCellSheet cellByCell(*sheet);
    start = Clock::now();
    WriteSheetRows(cellByCell, {1, columns, 1, sampleRows, 2}, tables, text, sink);
    reads.cellsSample = Seconds(start);

    reads.all = sheet->ReadBlock(1, columns, 1, rows);
    sheet.reset();
    workbook->Close();
    app->Release();
    return reads;
}

// The rounds of every figure; at least 5.
int kRounds = 5;

// The rows that the reads and the layout alone take at most: every value of the sheet is held
// in memory for the layout alone.
constexpr int kMostRowsHeld = 100000;

double LayoutCellsPerSecond(const Reads& reads, int rows, int columns, const TextContext& text) {
    BlockSheet sheet(reads.all);
    const LayoutTables tables = LoadLayoutTables(Request("", rows, columns).lists);
    long bytes = 0;
    auto sink = [&bytes](const std::string& line) { bytes += static_cast<long>(line.size()); };
    std::vector<double> seconds;
    for (int round = 0; round < kRounds; ++round) {
        sheet.Prepare(columns, rows);
        const auto start = Clock::now();
        WriteSheetRows(sheet, {1, columns, 1, rows, 2}, tables, text, sink);
        seconds.push_back(Seconds(start));
    }
    return static_cast<double>(rows) * columns / bench::Median(seconds);
}

// --- ranges beyond the sheet ------------------------------------------------------------------

struct Beyond {
    const char* fincol;
    double seconds = 0;  // from the first row to the failure
    std::string error;
};

std::vector<Beyond> MeasureBeyond(const testing::PrivateOffice& office, const fs::path& book,
                                  int rows, const TextContext& text) {
    auto app = CreateOfficeApp(office.Options());
    auto workbook = app->AddWorkbook(book.string());
    auto sheet = workbook->ActiveSheet();
    const LayoutTables tables = LoadLayoutTables(Request("", rows, 20).lists);
    std::vector<Beyond> results = {{"XFE", 0, {}}, {"ZZZZZZ", 0, {}}};
    for (Beyond& beyond : results) {
        const auto start = Clock::now();
        try {
            WriteSheetRows(*sheet, {1, ColumnNumber(beyond.fincol), 1, rows, 2}, tables, text,
                           [](const std::string&) {});
            beyond.error = "(no failure)";
        } catch (const std::exception& e) {
            beyond.error = e.what();
        }
        beyond.seconds = Seconds(start);
    }
    sheet.reset();
    workbook->Close();
    app->Release();
    return results;
}

// --- job submission ---------------------------------------------------------------------------

struct Jobs {
    double ours = 0;  // jobs per second
    double lp = 0;
};

Jobs MeasureJobs(testing::PrivateCupsd& cupsd, const fs::path& dir) {
    Jobs result;
    const int count = 1000;
    std::size_t before = cupsd.Jobs().size();
    CupsPrinter printer;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        printer.SubmitJob("line " + std::to_string(i) + "\r\n");
    }
    result.ours = count / Seconds(start);
    const auto received = cupsd.WaitForJobs(before + count, testing::PrivateCupsd::kDefaultQueue,
                                            std::chrono::seconds(120));
    if (received.size() < before + count) {
        std::cerr << "rivarad-bench: only " << received.size() - before << " of " << count
                  << " jobs arrived\n";
    }

    const fs::path line = dir / "line.txt";
    std::ofstream(line, std::ios::binary) << "line\r\n";
    before = cupsd.Jobs().size();
    const int lpCount = 200;
    start = Clock::now();
    for (int i = 0; i < lpCount; ++i) {
        if (Spawn({"lp", "-s", "-o", "raw", "-t", kPrintJobTitle}, dir / "lp.out", line.string()) !=
            0) {
            throw std::runtime_error("lp failed");
        }
    }
    result.lp = lpCount / Seconds(start);
    cupsd.WaitForJobs(before + lpCount, testing::PrivateCupsd::kDefaultQueue,
                      std::chrono::seconds(60));
    return result;
}

// --- jobs through the printer application ----------------------------------------------------

// One way of printing: the jobs per second Rivarad submits them at, the jobs per second from the
// first submission to the last job at the device, and whether the device got exactly the jobs
// sent, in order.
struct JobRoute {
    double submitted = 0;
    double delivered = 0;
    bool sameBytes = false;
};

struct AppJobs {
    int count = 0;
    JobRoute raw;  // a raw queue with a capture printer
    JobRoute app;  // a driverless queue on the printer application, printing to a capture printer
};

// The jobs, each one line of its own, with bytes of the upper half as a code page prints them.
std::vector<std::string> OneLineJobs(int count) {
    std::vector<std::string> jobs;
    for (int i = 1; i <= count; ++i) {
        jobs.push_back(" line " + std::to_string(i) + " \xa0\xa1\xa2\r\n");
    }
    return jobs;
}

// Sends the jobs one after the other through CupsPrinter to the queue; arrived waits (within its
// own limit) for the device to hold them all and gives what it holds.
JobRoute SendJobs(const std::string& queue, const std::vector<std::string>& jobs,
                  const std::function<std::vector<std::string>()>& arrived) {
    JobRoute route;
    CupsPrinter printer(SpoolerPatience{}, queue);
    const auto start = Clock::now();
    for (const std::string& job : jobs) {
        const JobResult result = printer.SubmitJob(job);
        if (!result.Accepted()) {
            throw std::runtime_error("the queue " + queue + " refused a job: " + result.reason);
        }
    }
    route.submitted = static_cast<double>(jobs.size()) / Seconds(start);
    const std::vector<std::string> received = arrived();
    route.delivered = static_cast<double>(jobs.size()) / Seconds(start);
    route.sameBytes = received == jobs;
    if (received.size() != jobs.size()) {
        std::cerr << "rivarad-bench: " << received.size() << " of " << jobs.size()
                  << " jobs reached the device of " << queue << "\n";
    }
    return route;
}

// The same one-line jobs through a raw queue and through a queue made with "lpadmin -m
// everywhere" on the printer application, one route after the other in this run.
AppJobs MeasureAppJobs(testing::PrivateCupsd& cupsd, const fs::path& dir, int count) {
    AppJobs result;
    result.count = count;
    const std::vector<std::string> jobs = OneLineJobs(count);
    const auto limit = std::chrono::seconds(300);

    cupsd.AddQueue("bench-raw");
    result.raw = SendJobs("bench-raw", jobs,
                          [&] { return cupsd.WaitForFirstJobs(jobs.size(), "bench-raw", limit); });

    testing::CapturePrinter device(dir / "app-device");
    testing::PrivatePrinterApp app(dir / "app");
    app.AddPrinter(device.port());
    app.MakeEverywhereQueue("bench-app");
    result.app =
        SendJobs("bench-app", jobs, [&] { return device.WaitForJobs(jobs.size(), limit); });
    // Neither route may hold a job more than it was sent.
    result.raw.sameBytes =
        result.raw.sameBytes && cupsd.WaitForJobs(jobs.size(), "bench-raw", limit) == jobs;
    cupsd.WaitForJobs(0, "bench-app", limit);
    result.app.sameBytes = result.app.sameBytes && device.Jobs() == jobs;
    return result;
}

// --- many small workbooks ---------------------------------------------------------------------

struct Batch {
    int workbooks = 0;
    double oneRun = 0;       // rivarad-print with every workbook, cold
    double conversion = 0;   // soffice --headless --convert-to csv of every workbook, cold
    double eachRun = 0;      // a rivarad-print for each workbook, each starting its own office
    double keptScript = 0;   // a rivarad-print for each workbook, on the office the first kept
    double keptCall = 0;     // one of those calls on the running office
    double ssconvert = -1;   // ssconvert of one workbook, where it is installed
    bool sameBytes = false;  // the one run printed what the runs for each did
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a program is on the path.
bool OnPath(const std::string& program) {
    return Spawn({"sh", "-c", "command -v " + program}, "/dev/null") == 0;
}

// rivarad-print as a user runs it on a folder of small workbooks, whole processes: one run for
// all of them and a run for each on a machine where no office runs (each starting and ending
// its own headless office), a script's calls on the office the first call keeps, and the
// office's own conversion of the same files in one process. Every figure is a median.
Batch MeasureBatch(const testing::PrivateOffice& office, const fs::path& dir, int count) {
    Batch batch;
    batch.workbooks = count;
    const fs::path books = dir / "small";
    fs::create_directories(books);
    testing::WorkbookFixture fixture;
    fixture.sheets[0] = testing::MixedSheet(40, 6);
    testing::SaveWorkbook(office, fixture, books / "book-01.ods");
    std::vector<std::string> paths = {(books / "book-01.ods").string()};
    for (int i = 2; i <= count; ++i) {
        const fs::path copy = books / ((i < 10 ? "book-0" : "book-") + std::to_string(i) + ".ods");
        fs::copy_file(books / "book-01.ods", copy, fs::copy_options::overwrite_existing);
        paths.push_back(copy.string());
    }
    bench::PrintTool tool(RIVARAD_PRINT_EXE, dir / "small-print");
    bench::OfficeConversion conversion(dir / "small-soffice");
    auto withStdout = [](std::vector<std::string> books) {
        books.insert(books.begin(), "--stdout");
        return books;
    };
    // The offices' profiles are made by the first starts: not measured.
    tool.Run(withStdout({paths[0]}), true);
    conversion.Run({paths[0]});

    std::vector<double> one, converted, each, script, call, ssconvert;
    const bool haveSsconvert = OnPath("ssconvert");
    for (int round = 0; round < kRounds; ++round) {
        one.push_back(tool.Run(withStdout(paths), true, 0, dir / "small-one.out").seconds);
        converted.push_back(conversion.Run(paths).seconds);
        std::string eachBytes;
        double eachSeconds = 0;
        for (const std::string& path : paths) {
            eachSeconds += tool.Run(withStdout({path}), true, 0, dir / "small-each.out").seconds;
            eachBytes += ReadFile(dir / "small-each.out");
        }
        each.push_back(eachSeconds);
        if (round == 0) {
            batch.sameBytes = ReadFile(dir / "small-one.out") == eachBytes;
        }
        double scriptSeconds = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const double seconds = tool.Run(withStdout({paths[i]}), false, 120).seconds;
            scriptSeconds += seconds;
            if (i > 0) {
                call.push_back(seconds);
            }
        }
        tool.EndOffice();
        script.push_back(scriptSeconds);
        if (haveSsconvert) {
            ssconvert.push_back(
                bench::RunProcess({"ssconvert", paths[0], (dir / "small-ssconvert.csv").string()},
                                  {})
                    .seconds);
        }
    }
    batch.oneRun = bench::Median(one);
    batch.conversion = bench::Median(converted);
    batch.eachRun = bench::Median(each);
    batch.keptScript = bench::Median(script);
    batch.keptCall = bench::Median(call);
    batch.ssconvert = haveSsconvert ? bench::Median(ssconvert) : -1;
    return batch;
}

// --- the run ----------------------------------------------------------------------------------

struct Size {
    int rows;
    int columns;
    int sampleRows;  // rows read cell by cell, scaled to the whole sheet
};

// --- whole processes, cold ------------------------------------------------------------------

struct WholeRuns {
    double print = 0;       // rivarad-print --stdout, starting and ending an office of its own
    double conversion = 0;  // soffice --headless --convert-to csv, in one process
    double ratio = 0;       // the median of the pairs' ratios print / conversion
    long printPeakKiB = 0;  // rivarad-print's own peak memory
};

// The profile of a request in the form the Windows registry editor exports, for --import.
std::string RegistryExport(int sheet, const PrintRequest& request) {
    const auto list = [](const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) {
            text += (text.empty() ? "" : ",") + item;
        }
        return "\"" + text + "\"";
    };
    const auto dword = [](int value) {
        char text[32];
        std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
        return std::string(text);
    };
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_" +
           std::to_string(sheet) + "]\r\n\"startcol\"=\"" + request.range.startcol +
           "\"\r\n\"fincol\"=\"" + request.range.fincol +
           "\"\r\n\"startrow\"=" + dword(request.range.startrow) +
           "\r\n\"finrow\"=" + dword(request.range.finrow) +
           "\r\n\"tabstart\"=" + dword(request.range.tabstart) +
           "\r\n\"colswidth\"=" + list(request.lists.colsWidth) +
           "\r\n\"horlines\"=" + list(request.lists.horLines) +
           "\r\n\"horspaces\"=" + list(request.lists.horSpaces) +
           "\r\n\"commas\"=" + list(request.lists.commas) + "\r\n";
}

// rivarad-print on a machine where no office runs, against the office's own conversion of the
// same workbook to CSV, both cold and whole processes, one after the other in every round.
WholeRuns MeasureWholeRuns(const Size& size, const fs::path& book, int sheet, const fs::path& dir) {
    const fs::path runs = dir / ("whole-" + std::to_string(sheet));
    bench::PrintTool tool(RIVARAD_PRINT_EXE, runs / "print");
    tool.Import(RegistryExport(sheet, Request(book.string(), size.rows, size.columns)));
    bench::OfficeConversion conversion(runs / "soffice");
    const std::vector<std::string> print = {"--sheet", std::to_string(sheet), "--stdout",
                                            book.string()};
    // The first runs make the offices' profiles: not counted.
    tool.Run(print, true);
    conversion.Run({book.string()});
    std::vector<double> prints, conversions, ratios, peaks;
    for (int round = 0; round < kRounds; ++round) {
        const bench::ProcessRun printed = tool.Run(print, true);
        const bench::ProcessRun converted = conversion.Run({book.string()});
        prints.push_back(printed.seconds);
        conversions.push_back(converted.seconds);
        ratios.push_back(printed.seconds / converted.seconds);
        peaks.push_back(static_cast<double>(printed.peakKiB));
    }
    WholeRuns whole;
    whole.print = bench::Median(prints);
    whole.conversion = bench::Median(conversions);
    whole.ratio = bench::Median(ratios);
    whole.printPeakKiB = static_cast<long>(bench::Median(peaks));
    return whole;
}

struct Figures {
    Size size;
    double makeSeconds = 0;
    ChildPrint print;
    ChildPreview preview;
    CsvExport csv;
    Reads reads;
    double layoutCellsPerSecond = 0;
    std::vector<Beyond> beyond;
    WholeRuns whole;
};

// The median of every figure of the rounds.
CsvExport MedianExport(const std::vector<CsvExport>& rounds) {
    CsvExport median;
    median.loadAndStore = Of(rounds, &CsvExport::loadAndStore);
    median.store = Of(rounds, &CsvExport::store);
    return median;
}

ChildPrint MedianPrint(const std::vector<ChildPrint>& rounds) {
    ChildPrint median;
    median.seconds = Of(rounds, &ChildPrint::seconds);
    median.peakKiB = static_cast<long>(Of(rounds, &ChildPrint::peakKiB));
    median.jobs = rounds.empty() ? 0 : rounds.front().jobs;
    median.firstRow = Of(rounds, &ChildPrint::firstRow);
    median.lastRow = Of(rounds, &ChildPrint::lastRow);
    median.lastJob = Of(rounds, &ChildPrint::lastJob);
    median.cpu = Of(rounds, &ChildPrint::cpu);
    return median;
}

ChildPreview MedianPreview(const std::vector<ChildPreview>& rounds) {
    ChildPreview median;
    median.seconds = Of(rounds, &ChildPreview::seconds);
    median.firstLines = Of(rounds, &ChildPreview::firstLines);
    median.longestStretch = Of(rounds, &ChildPreview::longestStretch);
    median.heldKiB = static_cast<long>(Of(rounds, &ChildPreview::heldKiB));
    median.peakKiB = static_cast<long>(Of(rounds, &ChildPreview::peakKiB));
    median.textBytes = rounds.empty() ? 0 : rounds.front().textBytes;
    median.lines = rounds.empty() ? 0 : rounds.front().lines;
    return median;
}

Figures Measure(const testing::PrivateOffice& office, const Size& size, int sheetNumber,
                const fs::path& dir, const fs::path& keep, const TextContext& text) {
    Figures f;
    f.size = size;
    const std::string name =
        "bench-" + std::to_string(size.rows) + "x" + std::to_string(size.columns) + ".ods";
    const fs::path book = keep.empty() ? dir / name : keep / name;
    auto start = Clock::now();
    if (!fs::exists(book)) {
        std::cerr << "rivarad-bench: making " << book.filename() << "\n";
        testing::WorkbookFixture fixture;
        fixture.sheets[0] = testing::MixedSheet(size.rows, size.columns);
        testing::SaveWorkbook(office, fixture, book);
    }
    f.makeSeconds = Seconds(start);

    std::cerr << "rivarad-bench: measuring " << book.filename() << "\n";
    // Every figure is the median of its rounds, taken in pairs (export, print, preview) so that
    // a busy stretch of the machine weighs on all of them alike; one round first warms the
    // office's caches and is not counted.
    f.preview.skipped = size.rows > kMostRowsHeld;
    ExportCsv(office, book, dir / "export.csv");
    std::vector<CsvExport> exports;
    std::vector<ChildPrint> prints;
    std::vector<ChildPreview> previews;
    for (int round = 0; round < kRounds; ++round) {
        exports.push_back(ExportCsv(office, book, dir / "export.csv"));
        prints.push_back(PrintInChild(office, book, size.rows, size.columns, "bulk", dir));
        if (!f.preview.skipped) {
            previews.push_back(PreviewInChild(office, book, size.rows, size.columns, dir));
        }
    }
    f.csv = MedianExport(exports);
    f.print = MedianPrint(prints);
    f.preview = MedianPreview(previews);
    f.preview.skipped = size.rows > kMostRowsHeld;
    const int heldRows = std::min(size.rows, kMostRowsHeld);
    f.reads = MeasureReads(office, book, heldRows, size.columns, size.sampleRows, text);
    f.layoutCellsPerSecond = LayoutCellsPerSecond(f.reads, heldRows, size.columns, text);
    // The reads of every row, from those of the rows held.
    const double scale = static_cast<double>(size.rows) / heldRows;
    f.reads.bulk *= scale;
    f.reads.readsOnly *= scale;
    std::cerr << "rivarad-bench: whole processes, cold, on " << book.filename() << "\n";
    f.whole = MeasureWholeRuns(size, book, sheetNumber, dir);
    f.beyond = MeasureBeyond(office, book, size.rows, text);
    return f;
}

void Report(const Figures& f) {
    const double scale = static_cast<double>(f.size.rows) / f.size.sampleRows;
    const double cellsRead = f.reads.cellsSample * scale;
    const double cellsPrint = f.print.seconds - f.reads.bulk + cellsRead;
    std::printf("\n%d rows x %d columns (made in %.1f s; %ld jobs)\n", f.size.rows, f.size.columns,
                f.makeSeconds, f.print.jobs);
    std::printf("  1. print, bulk read, click to finished print file   %9.3f s\n", f.print.seconds);
    std::printf(
        "     phases: to the first row %.3f s, rows %.3f s, submission %.3f s, "
        "clean-up and release %.3f s\n",
        f.print.firstRow, f.print.lastRow - f.print.firstRow, f.print.lastJob - f.print.lastRow,
        f.print.seconds - f.print.lastJob);
    std::printf("     processor time of the print's own process: %.3f s\n", f.print.cpu);
    if (f.preview.skipped) {
        std::printf("  7. preview in the window: not measured above %d rows\n", kMostRowsHeld);
    } else {
        std::printf("  7. preview in the window, click to the last line    %9.3f s  (%ld lines)\n",
                    f.preview.seconds, f.preview.lines);
        std::printf(
            "     first lines shown after %.3f s; longest stretch without events %.3f s; "
            "held %.1f MiB (peak +%.1f MiB) for %.1f MiB of text\n",
            f.preview.firstLines, f.preview.longestStretch, f.preview.heldKiB / 1024.0,
            f.preview.peakKiB / 1024.0, f.preview.textBytes / 1048576.0);
    }
    std::printf("  2. print, cell by cell (%d rows timed, scaled)      %9.3f s\n",
                f.size.sampleRows, cellsPrint);
    std::printf(
        "  3. office CSV export (load + store)                 %9.3f s  (store alone %.3f s)\n",
        f.csv.loadAndStore, f.csv.store);
    std::printf(
        "     reads and layout of all rows: bulk %.3f s (the bulk reads alone %.3f s), "
        "cell by cell %.3f s\n",
        f.reads.bulk, f.reads.readsOnly, cellsRead);
    std::printf("  4. layout alone                                     %9.2f M cells/s\n",
                f.layoutCellsPerSecond / 1e6);
    std::printf("  ratio 1/3 (print / CSV export)                      %9.2f\n",
                f.print.seconds / f.csv.loadAndStore);
    std::printf("  ratio 2/1 (cell by cell / bulk), whole print        %9.1f\n",
                cellsPrint / f.print.seconds);
    std::printf("  ratio of the reads alone (cell by cell / bulk)      %9.1f\n",
                cellsRead / f.reads.bulk);
    std::printf("  peak resident memory of the print                   %9.1f MiB\n",
                f.print.peakKiB / 1024.0);
    std::printf(
        " 10. whole processes, cold: rivarad-print --stdout %.3f s, soffice --convert-to csv "
        "%.3f s, ratio of the pairs %.2f; rivarad-print's own peak memory %.1f MiB\n",
        f.whole.print, f.whole.conversion, f.whole.ratio, f.whole.printPeakKiB / 1024.0);
    for (const Beyond& beyond : f.beyond) {
        std::printf("  6. fincol %-6s (beyond the sheet) fails after      %9.3f s  (\"%s\")\n",
                    beyond.fincol, beyond.seconds, beyond.error.c_str());
    }
}

const char* const kUsage =
    "usage: rivarad-bench [--sizes ROWSxCOLUMNS,...] [--sample ROWS] [--keep DIR] [--rounds N]\n"
    "                     [--jobs-only]\n"
    "  --sizes      the workbooks to measure (default 10000x20,100000x10,1048576x10)\n"
    "  --rounds     the rounds of every figure, whose median counts (at least 5, default 5)\n"
    "  --sample     rows read cell by cell, scaled to the whole sheet (default 200)\n"
    "  --keep       make the workbooks in DIR and reuse them on later runs\n"
    "  --jobs-only  only the job submission (5 and 9), without an office\n";

std::vector<Size> ParseSizes(const std::string& text, int sample) {
    std::vector<Size> sizes;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const auto x = item.find('x');
        if (x == std::string::npos) {
            throw std::runtime_error("no size: " + item);
        }
        const int rows = std::stoi(item.substr(0, x));
        sizes.push_back(Size{rows, std::stoi(item.substr(x + 1)), std::min(sample, rows)});
    }
    return sizes;
}

// The goals a print must meet, each with the figure that decides it.
void Goals(const std::vector<Figures>& figures, const Jobs& jobs, const AppJobs& appJobs,
           const std::optional<Batch>& batch) {
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("\ngoals\n");
    std::printf("  (medians of %d rounds)\n", kRounds);
    for (const auto& f : figures) {
        const double ratio = f.print.seconds / f.csv.loadAndStore;
        std::printf(
            "  %d x %d: print within 1.0 x the CSV export, on a running office (%.2f): %s\n",
            f.size.rows, f.size.columns, ratio, verdict(ratio <= 1.0));
        std::printf(
            "  %d x %d: whole print within 1.0 x soffice --convert-to csv, cold processes "
            "(%.2f): %s\n",
            f.size.rows, f.size.columns, f.whole.ratio, verdict(f.whole.ratio <= 1.0));
        for (const Beyond& beyond : f.beyond) {
            std::printf("  %d x %d: fincol %s fails within 1 s (%.3f s): %s\n", f.size.rows,
                        f.size.columns, beyond.fincol, beyond.seconds,
                        verdict(beyond.seconds < 1.0));
        }
        if (!f.preview.skipped) {
            const double previewRatio = f.preview.seconds / f.print.seconds;
            std::printf("  %d x %d: preview within 1.5 x the print (%.2f): %s\n", f.size.rows,
                        f.size.columns, previewRatio, verdict(previewRatio <= 1.5));
            std::printf("  %d x %d: no stretch over 0.2 s without events (%.3f s): %s\n",
                        f.size.rows, f.size.columns, f.preview.longestStretch,
                        verdict(f.preview.longestStretch <= 0.2));
            const double memory = f.preview.heldKiB * 1024.0 / std::max(1L, f.preview.textBytes);
            std::printf("  %d x %d: preview holds at most about 3 x its text (%.2f): %s\n",
                        f.size.rows, f.size.columns, memory, verdict(memory <= 3.0));
        }
        const double cellsPrint =
            f.print.seconds - f.reads.bulk + f.reads.cellsSample * f.size.rows / f.size.sampleRows;
        const double speedUp = cellsPrint / f.print.seconds;
        std::printf("  %d x %d: bulk at least 200 x faster than cell by cell (%.0f): %s\n",
                    f.size.rows, f.size.columns, speedUp, verdict(speedUp >= 200));
        std::printf("  %d x %d: layout alone at least 10 M cells/s (%.2f M): %s\n", f.size.rows,
                    f.size.columns, f.layoutCellsPerSecond / 1e6,
                    verdict(f.layoutCellsPerSecond >= 1e7));
    }
    std::printf("  job submission at least as fast as lp -o raw (%.0f vs %.0f jobs/s): %s\n",
                jobs.ours, jobs.lp, verdict(jobs.ours >= jobs.lp));
    std::printf(
        "  the printer application's device gets the raw queue's bytes, job for job in order: "
        "%s\n",
        verdict(appJobs.raw.sameBytes && appJobs.app.sameBytes));
    if (batch) {
        const double speedUp = batch->eachRun / batch->oneRun;
        std::printf(
            "  %d small workbooks: one run at least 10 x faster than a run each (%.1f), "
            "the same bytes: %s\n",
            batch->workbooks, speedUp, verdict(speedUp >= 10 && batch->sameBytes));
        const double againstOffice = batch->oneRun / batch->conversion;
        std::printf(
            "  %d small workbooks in one run within 1.0 x soffice --convert-to csv of them in one "
            "process, cold (%.2f): %s\n",
            batch->workbooks, againstOffice, verdict(againstOffice <= 1.0));
        if (batch->ssconvert > 0) {
            std::printf(
                "  a small print on the running office within ssconvert's time "
                "(%.3f s vs %.3f s): %s\n",
                batch->keptCall, batch->ssconvert, verdict(batch->keptCall <= batch->ssconvert));
        } else {
            std::printf(
                "  a small print on the running office within ssconvert's time: ssconvert is not "
                "installed, not compared (the call takes %.3f s)\n",
                batch->keptCall);
        }
    }
    // The preview's memory for each further byte of text, between the smallest and the largest
    // size it was measured at: what the window holds whatever it shows (widgets, fonts, caches)
    // drops out of it.
    const Figures* smallest = nullptr;
    const Figures* largest = nullptr;
    for (const Figures& f : figures) {
        if (!f.preview.skipped) {
            smallest = smallest == nullptr || f.preview.textBytes < smallest->preview.textBytes
                           ? &f
                           : smallest;
            largest = largest == nullptr || f.preview.textBytes > largest->preview.textBytes
                          ? &f
                          : largest;
        }
    }
    if (smallest != nullptr && largest->preview.textBytes > smallest->preview.textBytes) {
        const double perByte =
            (largest->preview.heldKiB - smallest->preview.heldKiB) * 1024.0 /
            static_cast<double>(largest->preview.textBytes - smallest->preview.textBytes);
        std::printf(
            "  preview: memory per further byte of text at most about 3 (%d x %d against %d x %d, "
            "%.2f): %s\n",
            largest->size.rows, largest->size.columns, smallest->size.rows,
            smallest->size.columns, perByte, verdict(perByte <= 3.0));
    }
    if (figures.size() >= 2) {
        const double memory =
            static_cast<double>(figures.back().print.peakKiB) / figures.front().print.peakKiB;
        std::printf("  peak memory of the %d-row print under 1.5 x the %d-row print (%.2f): %s\n",
                    figures.back().size.rows, figures.front().size.rows, memory,
                    verdict(memory < 1.5));
        // rivarad-print --stdout: against the print of the size nearest 100000 rows below the
        // largest one.
        const Figures* base = &figures.front();
        for (const Figures& f : figures) {
            if (f.size.rows < figures.back().size.rows &&
                std::abs(f.size.rows - 100000) < std::abs(base->size.rows - 100000)) {
                base = &f;
            }
        }
        const double stdoutMemory =
            static_cast<double>(figures.back().whole.printPeakKiB) / base->whole.printPeakKiB;
        std::printf(
            "  rivarad-print --stdout: own peak memory at %d rows within 1.5 x that at %d rows "
            "(%.1f vs %.1f MiB, %.2f): %s\n",
            figures.back().size.rows, base->size.rows, figures.back().whole.printPeakKiB / 1024.0,
            base->whole.printPeakKiB / 1024.0, stdoutMemory, verdict(stdoutMemory <= 1.5));
    }
}

constexpr int kSmallWorkbooks = 20;
constexpr int kAppJobs = 200;

void ReportAppJobs(const AppJobs& a) {
    auto yes = [](bool same) { return same ? "yes" : "NO"; };
    std::printf("\n  9. %d one-line jobs through CupsPrinter, the same bytes each way:\n", a.count);
    std::printf(
        "     raw queue:                   submitted %7.1f jobs/s, at the device %7.1f "
        "jobs/s; bytes identical and in order: %s\n",
        a.raw.submitted, a.raw.delivered, yes(a.raw.sameBytes));
    std::printf(
        "     printer application queue:   submitted %7.1f jobs/s, at the device %7.1f "
        "jobs/s; bytes identical and in order: %s\n",
        a.app.submitted, a.app.delivered, yes(a.app.sameBytes));
    std::printf("     ratio raw / printer application: submitted %.2f, at the device %.2f\n",
                a.raw.submitted / a.app.submitted, a.raw.delivered / a.app.delivered);
}

int Bench(int argc, char* argv[]) {
    std::string sizesText = "10000x20,100000x10,1048576x10";
    int sample = 200;
    fs::path keep;
    bool jobsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--jobs-only") {
            jobsOnly = true;
        } else if (i + 1 < argc && arg == "--sizes") {
            sizesText = argv[++i];
        } else if (i + 1 < argc && arg == "--rounds") {
            kRounds = std::max(5, std::stoi(argv[++i]));
        } else if (i + 1 < argc && arg == "--sample") {
            sample = std::stoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--keep") {
            keep = fs::absolute(argv[++i]);
            fs::create_directories(keep);
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    const std::vector<Size> sizes = ParseSizes(sizesText, sample);

    // The scheduler first: libcups reads its settings once per thread.
    testing::PrivateCupsd cupsd(testing::PrivateCupsd::Options{5000, 0.0});
    testing::TempDir dir;
    CodePageConverter converter(CodePages{1251, 866});
    const TextContext text = RussianText(converter);

    std::vector<Figures> figures;
    if (!jobsOnly) {
        auto& office = testing::PrivateOffice::Shared();
        for (const Size& size : sizes) {
            figures.push_back(Measure(office, size, static_cast<int>(figures.size()) + 1,
                                      dir.Path(), keep, text));
        }
    }
    std::cerr << "rivarad-bench: submitting jobs\n";
    const Jobs jobs = MeasureJobs(cupsd, dir.Path());
    std::cerr << "rivarad-bench: " << kAppJobs
              << " jobs through a raw queue and through the printer application\n";
    const AppJobs appJobs = MeasureAppJobs(cupsd, dir.Path(), kAppJobs);
    std::optional<Batch> batch;
    if (!jobsOnly) {
        std::cerr << "rivarad-bench: printing " << kSmallWorkbooks << " small workbooks\n";
        batch = MeasureBatch(testing::PrivateOffice::Shared(), dir.Path(), kSmallWorkbooks);
    }

    std::printf("rivarad-bench\n");
    for (const auto& f : figures) {
        Report(f);
    }
    std::printf(
        "\n  5. job submission through cupsd: %.0f jobs/s (1000 jobs); lp -o raw: %.0f jobs/s\n",
        jobs.ours, jobs.lp);
    if (figures.size() >= 2) {
        std::printf(
            "  peak memory %d-row print / %d-row print: %.2f\n", figures.back().size.rows,
            figures.front().size.rows,
            static_cast<double>(figures.back().print.peakKiB) / figures.front().print.peakKiB);
    }
    if (batch) {
        std::printf(
            "\n  8. rivarad-print on %d small workbooks: one run %.3f s, a run each %.3f s "
            "(%.3f s a run), %.1f x; the same bytes: %s\n",
            batch->workbooks, batch->oneRun, batch->eachRun, batch->eachRun / batch->workbooks,
            batch->eachRun / batch->oneRun, batch->sameBytes ? "yes" : "NO");
        std::printf(
            "     soffice --convert-to csv of the %d in one process %.3f s; a script's %d calls "
            "on the office the first keeps %.3f s (a call on the running office %.3f s)\n",
            batch->workbooks, batch->conversion, batch->workbooks, batch->keptScript,
            batch->keptCall);
        if (batch->ssconvert > 0) {
            std::printf("     ssconvert of one of them %.3f s\n", batch->ssconvert);
        }
    }
    ReportAppJobs(appJobs);
    Goals(figures, jobs, appJobs, batch);
    return 0;
}

}  // namespace
}  // namespace rivarad

namespace rivarad {
namespace {

// The layout alone on values like those of the office's workbook, made without an office: for
// profiling the layout.
int LayoutOnly(int rows, int columns) {
    const testing::FixtureSheet fixture = testing::MixedSheet(rows, columns);
    CellBlock all;
    all.columnCount = columns;
    all.rowCount = rows;
    all.values.resize(static_cast<std::size_t>(rows) * columns);
    all.hidden.assign(static_cast<std::size_t>(rows), 0);
    for (int row : fixture.hiddenRows) {
        all.hidden[static_cast<std::size_t>(row - 1)] = 1;
    }
    for (std::size_t i = 0; i < fixture.cells.size(); ++i) {
        const auto& cell = fixture.cells[i];
        std::size_t letters = cell.address.find_first_of("0123456789");
        const int column = ColumnNumber(cell.address.substr(0, letters));
        const int row = std::stoi(cell.address.substr(letters));
        Value value;
        switch (cell.kind) {
            case testing::FixtureCell::Kind::Text:
                value = Value::Text(cell.text);
                break;
            case testing::FixtureCell::Kind::Date:
            case testing::FixtureCell::Kind::DateTime:
            case testing::FixtureCell::Kind::Time:
                value = Value::Date(cell.number);
                break;
            case testing::FixtureCell::Kind::Logical:
                value = Value::Logical(cell.number != 0);
                break;
            case testing::FixtureCell::Kind::Currency:
                value = Value::Currency(static_cast<std::int64_t>(cell.number * 10000));
                break;
            case testing::FixtureCell::Kind::Formula:
                value = Value::Double(row * 2.5);
                break;
            default:
                value = Value::Double(cell.number);
        }
        all.values[static_cast<std::size_t>(row - 1) * columns + (column - 1)] = value;
    }
    CodePageConverter converter(CodePages{1251, 866});
    Reads reads;
    reads.all = std::move(all);
    std::printf("layout alone: %.2f M cells/s\n",
                LayoutCellsPerSecond(reads, rows, columns, RussianText(converter)) / 1e6);
    return 0;
}

}  // namespace
}  // namespace rivarad

int main(int argc, char* argv[]) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--layout-only") {
            return rivarad::LayoutOnly(std::stoi(argv[2]), std::stoi(argv[3]));
        }
        if (argc == 7 && std::string(argv[1]) == "--preview-once") {
            return rivarad::PreviewOnce(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]),
                                        argv[6]);
        }
        if (argc == 8 && std::string(argv[1]) == "--print-once") {
            return rivarad::PrintOnce(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]),
                                      argv[6], argv[7]);
        }
        return rivarad::Bench(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "rivarad-bench: " << e.what() << '\n';
        return 1;
    }
}
