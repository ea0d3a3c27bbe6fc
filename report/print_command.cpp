#include "print_command.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

#include "cell_address.h"
#include "page_setup.h"
#include "print_file.h"
#include "row_layout.h"
#include "user_text.h"

namespace rivarad {

namespace {

bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// What one print holds from step 6 to its clean-up.
struct PrintedWorkbook {
    std::unique_ptr<Workbook> workbook;
    std::unique_ptr<Worksheet> sheet;
    // A workbook made from the chosen file in an office nobody sees: closed at the end of the
    // print, since no user could ever close it there.
    bool closeAtEnd = false;
};

// Step 12: releases the worksheet and the workbook (closing a headless office's copy of the
// chosen file first) and hides the application.
void CleanUp(SpreadsheetApp& app, PrintedWorkbook& printed) {
    printed.sheet.reset();
    if (printed.closeAtEnd && printed.workbook) {
        printed.workbook->Close();
    }
    printed.workbook.reset();
    app.SetVisible(false);
}

// Step 12 after a failure, or once every job was accepted: a failing office is not reported,
// as the failure that ended the print, or the print itself, is what counts.
void CleanUpQuietly(SpreadsheetApp& app, PrintedWorkbook& printed) {
    try {
        CleanUp(app, printed);
    } catch (const std::exception&) {
        printed.sheet.reset();
        printed.workbook.reset();
    }
}

// The office minimized and shown again when it holds a workbook and is hidden; true when it
// was shown.
bool ShowMinimizedAgain(SpreadsheetApp& app) {
    if (app.WorkbookCount() < 1 || app.Visible()) {
        return false;
    }
    app.SetWindowState(ShowState::Minimized);
    app.SetVisible(true);
    return true;
}

// After a failure in an office that shows its windows, the user's workbooks are not left
// hidden and frozen: screen updating is switched on again and, when a workbook is open, the
// window is minimized and shown again, as after a print. Best-effort: the failure that ended
// the print is the one to report.
void ShowAgainAfterFailure(SpreadsheetApp& app) {
    try {
        if (app.Headless()) {
            return;
        }
        app.SetScreenUpdating(true);
        ShowMinimizedAgain(app);
    } catch (const std::exception&) {
    }
}

// The rows watcher, which also ends the print between two rows when it is cancelled.
std::function<void(int)> WatchingRows(const PrintProgress& progress) {
    return [&progress](int rows) {
        if (progress.cancelled && progress.cancelled()) {
            throw PrintCancelled(
                Tr("PrintCommand", "Print cancelled before any line was sent to the printer"));
        }
        if (progress.rowsLaidOut) {
            progress.rowsLaidOut(rows);
        }
    };
}

// The lines of the rows into the print file, each also told to the watcher of written lines.
LineSink WrittenLines(PrintFile& file, const PrintProgress& progress) {
    if (!progress.lineWritten) {
        return [&file](const std::string& line) { file.AppendLine(line); };
    }
    return [&file, &progress](const std::string& line) {
        file.AppendLine(line);
        progress.lineWritten(line);
    };
}

// Runs the reading of the rows; a failure there that names nothing (no memory, a line too long,
// a fault of the office) names the workbook file. A cancel and a fault of the print file, which
// names its file, stay as they are.
void ReadingWorkbook(const PrintRequest& request, const std::function<void()>& read) {
    const std::string workbook =
        request.printActive ? Tr("PrintCommand", "the active workbook") : request.workbookPath;
    try {
        read();
    } catch (const PrintCancelled&) {
        throw;
    } catch (const IoError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(NamingWorkbook(
            workbook, Tr("PrintCommand", "there is not enough memory to lay out its rows")));
    } catch (const std::exception& failure) {
        // The active workbook's own failures name it as the office knows it.
        if (request.printActive) {
            throw;
        }
        throw std::runtime_error(NamingWorkbook(workbook, failure.what()));
    }
}

// The code pages of a print: the profile's page, else the one its printer prints with by its
// own setting, else the locale's (the context's, as every print before code pages were chosen).
// Null when the context has none and nothing is chosen.
const CodePageConverter* PrintCodePages(const PageValues& page, const TextContext& context,
                                        const PrintCommand::PrinterCodePages& printerCodePages,
                                        std::unique_ptr<CodePageConverter>& chosen) {
    int oem = CodePageOf(page.codepage);
    if (oem == 0 && printerCodePages) {
        oem = printerCodePages(page.printer);
    }
    if (oem == 0) {
        return context.codePages;
    }
    const CodePages pages = CodePagesOfChoice(oem, {});
    if (context.codePages != nullptr && context.codePages->pages() == pages) {
        return context.codePages;
    }
    chosen = std::make_unique<CodePageConverter>(pages);
    return chosen.get();
}

int OemCodePageOf(const CodePageConverter* pages) {
    return pages != nullptr ? pages->pages().oem : CodePagesFromEnvironment().oem;
}

}  // namespace

std::string MissingCharactersMessage(MissingCount count, int oemCodePage) {
    const int n = static_cast<int>(std::min<MissingCount>(count, 2147483647));
    return FormatText(Tr("PrintCommand",
                         "%n character(s) are not in code page %1 and print as \"?\"", nullptr, n),
                      {std::to_string(oemCodePage)});
}

std::unique_ptr<Workbook> OpenWorkbookFile(SpreadsheetApp* app, const std::string& path) {
    if (app == nullptr || std::all_of(path.begin(), path.end(), IsTrimmed)) {
        return nullptr;
    }
    return app->AddWorkbook(path);
}

PrintCommand::PrintCommand(AppFactory makeApp, RawPrinter& printer, std::string printFilePath,
                           TextContext text)
    : makeApp_(std::move(makeApp)),
      printer_(printer),
      printFilePath_(std::move(printFilePath)),
      text_(std::move(text)) {}

PrintCommand::~PrintCommand() {
    // An object still held after a failed print is released without quitting the office.
    if (app_) {
        try {
            app_->Release();
        } catch (const std::exception&) {
        }
    }
}

void PrintCommand::Run(const PrintRequest& request, const PrintProgress& progress) {
    // 1. The application object; one left by a failed print is used as it is. The workbook
    // file is checked before the application is asked anything: a file that cannot be opened at
    // all (missing, a folder, unreadable, empty, only a password opens it) is refused naming
    // it, without starting an office for it, and the print file stays untouched.
    const bool created = !app_;
    if (created) {
        app_ = makeApp_();
    }
    SpreadsheetApp& app = *app_;
    if (!request.printActive &&
        !std::all_of(request.workbookPath.begin(), request.workbookPath.end(), IsTrimmed)) {
        app.CheckWorkbookFile(request.workbookPath);
    }
    // The printer too, before any office is started: an absent one fails at once.
    printer_.UseDestination(request.page.printer);
    printer_.CheckDestination(progress.cancelled);
    if (created) {
        app.Connect();
    }

    // 2, 3. Tables, page, printer and columns.
    LayoutTables tables = LoadLayoutTables(request.lists);
    tables.pageLength = PageLengthOf(request.page.pagelength);
    const std::string setup = SetupBytes(request.page.setup);
    std::unique_ptr<CodePageConverter> chosenPages;
    TextContext text = text_;
    MissingCount missing = 0;
    text.codePages = PrintCodePages(request.page, text_, printerCodePages_, chosenPages);
    text.missing = &missing;
    const PrintRange range{.firstCol = ColumnNumber(request.range.startcol),
                           .lastCol = ColumnNumber(request.range.fincol),
                           .startrow = request.range.startrow,
                           .finrow = request.range.finrow,
                           .tabstart = request.range.tabstart};

    // 4. The print file, closed by its destructor on every path.
    PrintFile file(printFilePath_);
    file.Create(setup);
    if (progress.codePageChosen) {
        progress.codePageChosen(OemCodePageOf(text.codePages));
    }
    if (progress.lineWritten) {
        progress.lineWritten(setup);
    }

    // 5. The window.
    app.SetVisible(true);
    if (app.WindowState() == ShowState::Minimized) {
        app.SetWindowState(ShowState::Normal);
    }
    app.SetScreenUpdating(true);

    // 6. The workbook.
    PrintedWorkbook printed;
    if (request.printActive) {
        printed.workbook = app.ActiveWorkbook();
    } else {
        printed.workbook = OpenWorkbookFile(&app, request.workbookPath);
        printed.closeAtEnd = printed.workbook != nullptr && app.Headless();
    }

    // 7 to 11, the protected stretch; 12 runs however it ends.
    bool allSent = false;
    try {
        if (!printed.workbook) {
            throw std::runtime_error(Tr("PrintCommand", "No active workbook"));
        }
        printed.sheet = printed.workbook->ActiveSheet();
        app.SetScreenUpdating(false);
        ReadingWorkbook(request, [&] {
            WriteSheetRows(*printed.sheet, range, tables, text, WrittenLines(file, progress),
                           WatchingRows(progress));
        });
        file.Submit(printer_, progress.jobsSent, progress.cancelled, progress.queueFull);
        allSent = true;
        app.SetScreenUpdating(true);
    } catch (...) {
        if (!allSent) {
            CleanUpQuietly(app, printed);
            ShowAgainAfterFailure(app);
            throw;
        }
    }
    CleanUpQuietly(app, printed);
    if (missing > 0 && progress.charactersMissing) {
        progress.charactersMissing(missing, OemCodePageOf(text.codePages));
    }

    // 13, 14. Once every job was accepted the print is done: an office that fails now
    // does not make the user print everything a second time.
    try {
        Restore(app, progress);
    } catch (const std::exception&) {
    }
    Release();
}

// 13. Restore: the office minimized and shown again when it holds a workbook.
void PrintCommand::Restore(SpreadsheetApp& app, const PrintProgress& progress) {
    if (ShowMinimizedAgain(app) && progress.bringToFront) {
        progress.bringToFront();
    }
}

// 14. Release, without asking the office to quit.
void PrintCommand::Release() {
    try {
        app_->Release();
    } catch (const std::exception&) {
    }
    app_.reset();
}

int PrintWorkbooks(PrintCommand& command, PrintRequest request,
                   const std::vector<std::string>& paths, const PrintProgress& progress,
                   const WorkbookRunWatchers& watchers) {
    request.printActive = false;
    int failures = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        request.workbookPath = paths[i];
        if (watchers.starting) {
            watchers.starting(number, paths[i]);
        }
        try {
            command.Run(request, progress);
        } catch (const PrintCancelled&) {
            throw;
        } catch (const std::exception& failure) {
            ++failures;
            if (watchers.failed) {
                watchers.failed(number, failure.what());
            }
            continue;
        }
        if (watchers.printed) {
            watchers.printed(number);
        }
    }
    return failures;
}

std::string NamingWorkbook(const std::string& path, const std::string& message) {
    if (message.find(path) != std::string::npos) {
        return message;
    }
    return FormatText(Tr("PrintCommand", "%1: %2"), {path, message});
}

}  // namespace rivarad
