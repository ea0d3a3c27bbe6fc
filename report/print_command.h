#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cell_format.h"
#include "profile.h"
#include "raw_printer.h"
#include "spreadsheet.h"

namespace rivarad {

// What the window (or the command line) hands to one print.
struct PrintRequest {
    ProfileRange range;  // as last loaded or saved
    WorkingLists lists;
    PageValues page;           // page length, setup string and printer, as texts
    bool printActive = false;  // print the active workbook rather than a file
    std::string workbookPath;  // directory, "/", file name: taken as given
};

// Watchers of a running print; every member may be empty.
struct PrintProgress {
    std::function<void(int rows)> rowsLaidOut;  // sheet rows done so far
    std::function<void(int jobs)> jobsSent;     // printer jobs sent so far
    std::function<void()> bringToFront;         // the print ended with the office minimized
    // Asked between two rows and two lines: true ends the print with "Печать прервана".
    std::function<bool()> cancelled;
    // A line waits for room in a full printer queue (told at every pause of the wait).
    std::function<void(int line, int total)> queueFull;
    // Every line as it goes into the print file, the start codes' line first.
    std::function<void(std::string_view line)> lineWritten;
    // The OEM code page of the print's lines, told before the first line is written.
    std::function<void(int oemCodePage)> codePageChosen;
    // Once every line was sent, when characters printed as "?" because the code page lacks
    // them: how many.
    std::function<void(MissingCount count, int oemCodePage)> charactersMissing;
};

// The notice of a print whose code page lacks characters of the sheet:
// "7 characters are not in code page 437 and print as "?"".
std::string MissingCharactersMessage(MissingCount count, int oemCodePage);

// The print command: connects to the spreadsheet application, lays the rows of the active
// sheet of a workbook out into the print file and sends the file to the printer line by line.
// The application object is held after a failure and reused by the next print.
// The workbook for a print from a file: none when there is no application object or the path
// is empty after trimming codes 0 to 32 at both ends; else Workbooks.Add with the path as given.
std::unique_ptr<Workbook> OpenWorkbookFile(SpreadsheetApp* app, const std::string& path);

class PrintCommand {
  public:
    using AppFactory = std::function<std::unique_ptr<SpreadsheetApp>()>;
    // The code page a destination prints with by its own setting, 0 for none (see
    // PrinterCodePage).
    using PrinterCodePages = std::function<int(const std::string& destination)>;

    PrintCommand(AppFactory makeApp, RawPrinter& printer, std::string printFilePath,
                 TextContext text);
    ~PrintCommand();

    // btnDataClick: runs the whole print; failures throw with the user's message.
    void Run(const PrintRequest& request, const PrintProgress& progress = {});

    // Where a profile without a code page of its own finds its printer's: without it (and for a
    // printer that has none) the lines are in the locale's code page.
    void UsePrinterCodePages(PrinterCodePages lookup) { printerCodePages_ = std::move(lookup); }

    // The application object held between prints (after a failure), or null.
    SpreadsheetApp* HeldApp() const { return app_.get(); }

  private:
    void Restore(SpreadsheetApp& app, const PrintProgress& progress);
    void Release();

    AppFactory makeApp_;
    RawPrinter& printer_;
    std::string printFilePath_;
    TextContext text_;
    PrinterCodePages printerCodePages_;
    std::unique_ptr<SpreadsheetApp> app_;
};

// Watchers of a run of several workbooks; every member may be empty. Numbers count from 1.
struct WorkbookRunWatchers {
    std::function<void(int number, const std::string& path)> starting;  // before its print
    std::function<void(int number)> printed;                            // every job sent
    std::function<void(int number, const std::string& message)> failed;
};

// Prints the workbooks one after the other through the command, each a print of its own (its
// print file, its jobs, its paper feeds) with the request's range, lists and page. The command
// keeps the office it reached for the whole run. A print that fails is handed to failed with
// its message and the run goes on with the next workbook; a cancelled print ends the run
// (PrintCancelled reaches the caller). Returns how many prints failed.
int PrintWorkbooks(PrintCommand& command, PrintRequest request,
                   const std::vector<std::string>& paths, const PrintProgress& progress,
                   const WorkbookRunWatchers& watchers = {});

// The message of a failed print in a run of several workbooks, naming the workbook unless the
// message already does.
std::string NamingWorkbook(const std::string& path, const std::string& message);

}  // namespace rivarad
