// rivarad-bench: what a print costs, measured side by side in one run against a private headless
// office and a private cupsd:
//   1. the print command from the click to the finished print file, through the bulk read;
//   2. the same rows read cell by cell (sampled and scaled when the whole sheet takes too long);
//   3. the office's own CSV export of the same rectangle through the same office;
//   4. the layout alone on an in-memory worksheet of the same values, in cells per second;
//   5. raw job submission through cupsd, beside `lp -o raw` once per line;
// and the peak resident memory of the print for both workbook sizes.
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
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cell_address.h"
#include "codepage.h"
#include "cups_printer.h"
#include "office_app.h"
#include "office_uno.h"
#include "print_command.h"
#include "private_cupsd.h"
#include "private_office.h"
#include "row_layout.h"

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

// A printer that keeps only the count and size of its jobs, so that the print's own memory is
// what is measured.
class CountingPrinter : public RawPrinter {
  public:
    void PrintToDefaultPrinter(std::string_view bytes) override {
        ++jobs;
        size += bytes.size();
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
    int WindowState() override { return app_->WindowState(); }
    void SetWindowState(int s) override { app_->SetWindowState(s); }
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

// A worksheet held as one block of values, answering bulk reads from memory.
class BlockSheet : public Worksheet {
  public:
    explicit BlockSheet(CellBlock all) : all_(std::move(all)) {}
    std::unique_ptr<Range> GetRange(const std::string&) override {
        throw std::runtime_error("cell lookups are not measured here");
    }
    CellBlock ReadBlock(int c1, int c2, int r1, int r2) override {
        CellBlock block;
        block.firstColumn = c1;
        block.columnCount = c2 - c1 + 1;
        block.firstRow = r1;
        block.rowCount = r2 - r1 + 1;
        block.values.reserve(static_cast<std::size_t>(block.rowCount) * block.columnCount);
        for (int r = r1; r <= r2; ++r) {
            block.hidden.push_back(all_.Hidden(r));
            for (int c = c1; c <= c2; ++c) {
                block.values.push_back(all_.At(c, r));
            }
        }
        return block;
    }

  private:
    CellBlock all_;
};

TextContext RussianText(const CodePageConverter& converter) {
    TextContext text;
    text.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
    text.codePages = &converter;
    return text;
}

PrintRequest Request(const std::string& book, int rows, int columns) {
    PrintRequest request;
    request.profile.startcol = "A";
    request.profile.fincol = ColumnLetters(columns);
    request.profile.startrow = 1;
    request.profile.finrow = rows;
    request.profile.tabstart = 2;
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
    command.Run(Request(book, rows, columns));
    const double seconds = Seconds(start);
    std::cout << seconds << ' ' << PeakRssKiB() << ' ' << printer.jobs << '\n';
    return 0;
}

struct ChildPrint {
    double seconds = 0;
    long peakKiB = 0;
    long jobs = 0;
};

std::string Self() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Runs a command, its standard output into a file; gives the exit status.
int Spawn(const std::vector<std::string>& args, const fs::path& out,
          const std::string& input = {}) {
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
    pid_t pid = 0;
    int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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
    in >> result.seconds >> result.peakKiB >> result.jobs;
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
    WriteSheetRows(*sheet, 1, columns, 1, rows, 2, tables, text, sink);
    reads.bulk = Seconds(start);

    start = Clock::now();
    WriteSheetRows(*sheet, 1, columns, 1, sampleRows, 2, tables, text, sink);
    reads.bulkSample = Seconds(start);

    CellByCellSheet cellByCell(*sheet);
    start = Clock::now();
    WriteSheetRows(cellByCell, 1, columns, 1, sampleRows, 2, tables, text, sink);
    reads.cellsSample = Seconds(start);

    reads.all = sheet->ReadBlock(1, columns, 1, rows);
    sheet.reset();
    workbook->Close();
    app->Release();
    return reads;
}

double LayoutCellsPerSecond(const Reads& reads, int rows, int columns, const TextContext& text) {
    BlockSheet sheet(reads.all);
    const LayoutTables tables = LoadLayoutTables(Request("", rows, columns).lists);
    long bytes = 0;
    auto sink = [&bytes](const std::string& line) { bytes += static_cast<long>(line.size()); };
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        WriteSheetRows(sheet, 1, columns, 1, rows, 2, tables, text, sink);
        best = std::min(best, Seconds(start));
    }
    return static_cast<double>(rows) * columns / best;
}

// --- job submission ---------------------------------------------------------------------------

struct Jobs {
    double ours = 0;  // jobs per second
    double lp = 0;
};

Jobs MeasureJobs(test::PrivateCupsd& cupsd, const fs::path& dir) {
    Jobs result;
    const int count = 1000;
    std::size_t before = cupsd.Jobs().size();
    CupsPrinter printer;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        printer.PrintToDefaultPrinter("line " + std::to_string(i) + "\r\n");
    }
    result.ours = count / Seconds(start);
    const auto received = cupsd.WaitForJobs(before + count, test::PrivateCupsd::kDefaultQueue,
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
    cupsd.WaitForJobs(before + lpCount, test::PrivateCupsd::kDefaultQueue,
                      std::chrono::seconds(60));
    return result;
}

// --- the run ----------------------------------------------------------------------------------

struct Size {
    int rows;
    int columns;
    int sampleRows;  // rows read cell by cell, scaled to the whole sheet
};

struct Figures {
    Size size;
    double makeSeconds = 0;
    ChildPrint print;
    CsvExport csv;
    Reads reads;
    double layoutCellsPerSecond = 0;
};

Figures Measure(const testing::PrivateOffice& office, const Size& size, const fs::path& dir,
                const TextContext& text) {
    Figures f;
    f.size = size;
    const fs::path book =
        dir / ("bench-" + std::to_string(size.rows) + "x" + std::to_string(size.columns) + ".ods");
    std::cerr << "rivarad-bench: making " << book.filename() << "\n";
    auto start = Clock::now();
    testing::WorkbookFixture fixture;
    fixture.sheets[0] = testing::MixedSheet(size.rows, size.columns);
    testing::SaveWorkbook(office, fixture, book);
    f.makeSeconds = Seconds(start);

    std::cerr << "rivarad-bench: measuring " << book.filename() << "\n";
    // Each twice, the better time counts: the first run warms the office's caches.
    for (int round = 0; round < 2; ++round) {
        const CsvExport csv = ExportCsv(office, book, dir / "export.csv");
        if (round == 0 || csv.loadAndStore < f.csv.loadAndStore) {
            f.csv = csv;
        }
        const ChildPrint print = PrintInChild(office, book, size.rows, size.columns, "bulk", dir);
        if (round == 0 || print.seconds < f.print.seconds) {
            f.print.seconds = print.seconds;
        }
        f.print.peakKiB = std::max(f.print.peakKiB, print.peakKiB);
        f.print.jobs = print.jobs;
    }
    f.reads = MeasureReads(office, book, size.rows, size.columns, size.sampleRows, text);
    f.layoutCellsPerSecond = LayoutCellsPerSecond(f.reads, size.rows, size.columns, text);
    return f;
}

void Report(const Figures& f) {
    const double scale = static_cast<double>(f.size.rows) / f.size.sampleRows;
    const double cellsRead = f.reads.cellsSample * scale;
    const double cellsPrint = f.print.seconds - f.reads.bulk + cellsRead;
    std::printf("\n%d rows x %d columns (made in %.1f s; %ld jobs)\n", f.size.rows, f.size.columns,
                f.makeSeconds, f.print.jobs);
    std::printf("  1. print, bulk read, click to finished print file   %9.3f s\n", f.print.seconds);
    std::printf("  2. print, cell by cell (%d rows timed, scaled)      %9.3f s\n",
                f.size.sampleRows, cellsPrint);
    std::printf(
        "  3. office CSV export (load + store)                 %9.3f s  (store alone %.3f s)\n",
        f.csv.loadAndStore, f.csv.store);
    std::printf("     reads and layout of all rows: bulk %.3f s, cell by cell %.3f s\n",
                f.reads.bulk, cellsRead);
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
}

int Bench() {
    // The scheduler first: libcups reads its settings once per thread.
    test::PrivateCupsd cupsd(test::PrivateCupsd::Options{5000, 0.0});
    auto& office = testing::PrivateOffice::Shared();
    testing::TempDir dir;
    CodePageConverter converter(CodePages{1251, 866});
    const TextContext text = RussianText(converter);

    std::vector<Figures> figures;
    for (const Size& size : {Size{10000, 20, 200}, Size{100000, 10, 200}}) {
        figures.push_back(Measure(office, size, dir.Path(), text));
    }
    std::cerr << "rivarad-bench: submitting jobs\n";
    const Jobs jobs = MeasureJobs(cupsd, dir.Path());

    std::printf("rivarad-bench\n");
    for (const auto& f : figures) {
        Report(f);
    }
    std::printf(
        "\n  5. job submission through cupsd: %.0f jobs/s (1000 jobs); lp -o raw: %.0f jobs/s\n",
        jobs.ours, jobs.lp);
    std::printf("  peak memory 100000-row print / 10000-row print: %.2f\n",
                static_cast<double>(figures[1].print.peakKiB) / figures[0].print.peakKiB);
    return 0;
}

}  // namespace
}  // namespace rivarad

int main(int argc, char* argv[]) {
    try {
        if (argc == 8 && std::string(argv[1]) == "--print-once") {
            return rivarad::PrintOnce(argv[2], argv[3], std::stoi(argv[4]), std::stoi(argv[5]),
                                      argv[6], argv[7]);
        }
        return rivarad::Bench();
    } catch (const std::exception& e) {
        std::cerr << "rivarad-bench: " << e.what() << '\n';
        return 1;
    }
}
