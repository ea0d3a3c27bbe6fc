// rivarad-print: the print command from the command line, for scripts and machines without a
// display. It reads the stored profile of a sheet number (never writes it) and prints through
// the same print command as the window.

#include <signal.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "codepage.h"
#include "command_line.h"
#include "cups_printer.h"
#include "office_app.h"
#include "office_keep.h"
#include "office_options.h"
#include "print_command.h"
#include "print_file.h"
#include "printer_code_page.h"
#include "profile_store.h"
#include "program_version.h"
#include "readable_message.h"
#include "registry_file.h"
#include "registry_import.h"
#include "system_locale.h"
#include "text_file.h"
#include "unicode_text.h"
#include "user_language.h"
#include "user_message.h"
#include "user_text.h"

namespace {

const char* const kUsage = QT_TRANSLATE_NOOP(
    "PrintOptions",
    "Usage: rivarad-print [--sheet N] [--active] [-d PRINTER] [--output FILE | --stdout]\n"
    "                     [--encoding utf-8|oem] [--codepage N] [--import FILE] [--pipe NAME]\n"
    "                     [--keep-office SECONDS] [WORKBOOK...]\n"
    "       rivarad-print [--pipe NAME] --end-office\n");

const char* const kHelp = QT_TRANSLATE_NOOP(
    "PrintOptions",
    "Prints the active sheet of WORKBOOK as raw DOS text on the printer of the profile (the\n"
    "default CUPS printer unless the profile names one), with the stored layout profile of a\n"
    "sheet number, exactly as the print button of the rivarad window does. WORKBOOK is handed\n"
    "to the office as the template of a new workbook, with the values stored in it; a .csv or\n"
    ".txt file is read as UTF-8 when it is valid UTF-8, else in the locale's ANSI code page, its\n"
    "fields separated by \",\", \";\" or TAB as its first lines show.\n"
    "A file that cannot be opened (missing, a folder, empty, protected by a password, no\n"
    "spreadsheet) ends the print with a message naming it.\n"
    "\n"
    "Several WORKBOOKs are printed one after the other on one office, each a print of its own\n"
    "(its start codes, its lines, its paper feeds and ~/ToPrint.txt after it), all with the\n"
    "same options; with --output the file holds the prints one after the other. A workbook\n"
    "whose print fails is named on standard error with the reason, and the run goes on with\n"
    "the next one.\n"
    "\n"
    "  --sheet N      use the stored profile of sheet number N (1 to 99, default 1); a number\n"
    "                 without a stored profile uses the start-up defaults. The profile is read,\n"
    "                 never written.\n"
    "  --active       print the workbook that is active in the running office instead of a file\n"
    "  -d, --printer PRINTER\n"
    "                 send the jobs to the CUPS destination PRINTER, whatever printer the profile\n"
    "                 names (as lp -d)\n"
    "  --output FILE  write the lines as a text file FILE instead of printing: without the\n"
    "                 printer's start codes and paper feeds, a form feed at the start of every\n"
    "                 page after the first; in UTF-8 with LF line ends unless --encoding oem\n"
    "  --stdout       write the bytes that would reach the printer to standard output, job after\n"
    "                 job, instead of printing (for a preview or a pipe); with --encoding, the\n"
    "                 text file of --output instead\n"
    "  --encoding utf-8|oem\n"
    "                 the text file's encoding: utf-8 (the default of --output), or oem, the\n"
    "                 printer's code page with CR LF line ends\n"
    "  --codepage N   print in the OEM code page N (437, 720, 737, 775, 850, 852, 857, 862 or\n"
    "                 866) whatever the profile or the printer chooses; 0 is the locale's\n"
    "  --import FILE  first take the profiles of a file exported by the Windows registry editor\n"
    "                 into the settings, and say how many profiles it held; without WORKBOOK or\n"
    "                 --active nothing is printed\n"
    "  --pipe NAME    reach the office on the pipe NAME instead of \"rivarad\" (an office\n"
    "                 started here then listens on NAME)\n"
    "  --keep-office SECONDS\n"
    "                 keep a headless office that rivarad started for SECONDS after the last\n"
    "                 print (default 120, or RIVARAD_KEEP_OFFICE; 0 ends it with the last\n"
    "                 print), so that the next print of a script finds it running\n"
    "  --end-office   end the headless office kept on the pipe now (once no print uses it)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "The office is LibreOffice Calc, reached on its pipe or started (headless when\n"
    "there is no display). An office started headless by rivarad stays for the keep time\n"
    "after the last rivarad process that used it, then ends by itself; it never ends during a\n"
    "print, and it ends with the user's login (when XDG_RUNTIME_DIR goes, or without it, when\n"
    "the login session ends). One the user started is never ended.\n"
    "With --stdout the bytes go out as the print makes them: a print that fails on the way\n"
    "may leave part of its lines on standard output (and the exit status is 1).\n"
    "The print file is ~/ToPrint.txt; the settings are $XDG_CONFIG_HOME/Rudev/Rivarad.reg.\n"
    "Numbers follow the locale (LC_ALL, LC_NUMERIC, LANG). The code page is the profile's,\n"
    "else the one a Rivarad printer application behind the printer is set to, else the\n"
    "locale's (LC_ALL, LC_CTYPE, LANG). Characters the code page lacks print as \"?\", and\n"
    "their count is said on standard error.\n"
    "A profile's page length, repeated rows and start codes are set on the page \"Page\"\n"
    "of the window's settings dialog; see the README for the page rule.\n"
    "\n"
    "Every line goes to the printer queue as a job of its own. While the queue is full the\n"
    "print waits as long as the queue's jobs complete, and says so once on standard error; at\n"
    "the first line the queue does not take, nothing more is sent.\n"
    "\n"
    "Exit status: 0 when every line reached the printer queue; 1 when a print failed, with\n"
    "the message the window would show on standard error (which line stopped it, and why);\n"
    "2 for a wrong command line; 129, 130 or 143 when SIGHUP, SIGINT or SIGTERM ended the run\n"
    "(between two lines, never within one; the workbooks after it are not printed).\n");

struct Options {
    int sheet = 1;
    bool active = false;
    bool toStdout = false;
    bool help = false;
    bool version = false;
    std::string printer;
    bool printerGiven = false;
    std::string output;
    std::optional<rivarad::TextEncoding> encoding;
    std::string importFile;
    std::string pipe;
    std::optional<std::string> codePage;
    std::optional<int> keepOffice;
    bool endOffice = false;
    std::vector<std::string> workbooks;
};

// The first argument of the keeper process that a run starts to keep its office.
const char* const kKeeperArgument = "--office-keeper";

// The signal that asked the print to end, 0 while none did.
volatile std::sig_atomic_t endingSignal = 0;

void OnEndingSignal(int signal) {
    endingSignal = signal;
}

// SIGHUP, SIGINT and SIGTERM end the print between two lines, so that the office this run
// started is ended and no job is cut in half.
void CatchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, not failed: a read of the office's pipe that a signal interrupted would
    // otherwise break the connection to the office.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        sigaction(signal, &action, nullptr);
    }
}

std::string Text(const char* source) {
    return rivarad::Tr("PrintOptions", source);
}

// A wrong command line, as the shared reader of both programs' command lines reports one.
using UsageError = rivarad::CommandLineError;

int SheetNumber(const std::string& text) {
    try {
        return rivarad::SheetNumberOf(text);
    } catch (const std::invalid_argument& error) {
        throw UsageError{error.what()};
    }
}

rivarad::TextEncoding EncodingOf(const std::string& text) {
    if (text == "utf-8" || text == "UTF-8" || text == "utf8") {
        return rivarad::TextEncoding::Utf8;
    }
    if (text == "oem" || text == "OEM") {
        return rivarad::TextEncoding::Oem;
    }
    throw UsageError{rivarad::FormatText(
        rivarad::Tr("PrintOptions", "the encoding must be utf-8 or oem, not '%1'"), {text})};
}

// A keep time of the office in seconds, from the option or the variable named.
int KeepSecondsOf(const std::string& text, const char* name) {
    int seconds = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
        seconds > rivarad::kLongestKeepOfficeSeconds) {
        throw UsageError{rivarad::FormatText(
            rivarad::Tr("PrintOptions", "%1 must be a number of seconds from 0 to %2, not '%3'"),
            {name, std::to_string(rivarad::kLongestKeepOfficeSeconds), text})};
    }
    return seconds;
}

Options ParseOptions(int argc, char* argv[]) {
    // Each byte as one character, so that a file name comes back as the bytes it was given
    // (an old archive's names may be in another code page than the locale's).
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLatin1(argv[i]);
    }
    rivarad::CommandLine line({
        QCommandLineOption(QStringList{"d", "printer"}, QString(), "PRINTER"),
        QCommandLineOption(QStringList{"output"}, QString(), "FILE"),
        QCommandLineOption(QStringList{"stdout"}),
        QCommandLineOption(QStringList{"encoding"}, QString(), "ENCODING"),
        QCommandLineOption(QStringList{"import"}, QString(), "FILE"),
        QCommandLineOption(QStringList{"codepage"}, QString(), "N"),
        QCommandLineOption(QStringList{"keep-office"}, QString(), "SECONDS"),
        QCommandLineOption(QStringList{"end-office"}),
    });
    line.Parse(arguments);
    const auto value = [&](const char* name) { return line.Value(name).toLatin1().toStdString(); };
    Options options;
    for (const QString& workbook : line.Positional()) {
        options.workbooks.push_back(workbook.toLatin1().toStdString());
    }
    options.help = line.IsSet("help");
    options.version = line.IsSet("version");
    if (line.IsSet("sheet")) {
        options.sheet = SheetNumber(value("sheet"));
    }
    options.active = line.IsSet("active");
    options.toStdout = line.IsSet("stdout");
    if (line.IsSet("printer")) {
        options.printer = value("printer");
        options.printerGiven = true;
    }
    options.output = value("output");
    if (line.IsSet("encoding")) {
        options.encoding = EncodingOf(value("encoding"));
    }
    options.pipe = value("pipe");
    options.importFile = value("import");
    if (line.IsSet("codepage")) {
        options.codePage = value("codepage");
        try {
            rivarad::CodePageOf(*options.codePage);
        } catch (const std::runtime_error& error) {
            throw UsageError{error.what()};
        }
    }
    if (line.IsSet("keep-office")) {
        options.keepOffice = KeepSecondsOf(value("keep-office"), "--keep-office");
    } else if (const char* keep = std::getenv("RIVARAD_KEEP_OFFICE");
               keep != nullptr && *keep != '\0') {
        options.keepOffice = KeepSecondsOf(keep, "RIVARAD_KEEP_OFFICE");
    }
    options.endOffice = line.IsSet("end-office");
    if (options.endOffice &&
        (!options.workbooks.empty() || options.active || !options.importFile.empty())) {
        throw UsageError{rivarad::Tr(
            "PrintOptions",
            "--end-office ends the office kept after earlier prints and prints nothing; "
            "--keep-office 0 ends it with a print")};
    }
    if (!options.output.empty() && options.toStdout) {
        throw UsageError{rivarad::Tr("PrintOptions", "give either --output or --stdout")};
    }
    if (options.encoding && options.output.empty() && !options.toStdout) {
        throw UsageError{rivarad::Tr("PrintOptions", "--encoding belongs to --output or --stdout")};
    }
    if (options.printerGiven && options.printer.empty()) {
        throw UsageError{rivarad::Tr("PrintOptions", "the printer name is empty")};
    }
    if (!options.workbooks.empty() && options.active) {
        throw UsageError{rivarad::Tr("PrintOptions", "give either a workbook or --active")};
    }
    if (options.workbooks.empty() && !options.active && options.importFile.empty() &&
        !options.endOffice && !options.help && !options.version) {
        throw UsageError{rivarad::Tr("PrintOptions", "no workbook given")};
    }
    return options;
}

[[noreturn]] void StdoutFailed() {
    throw std::runtime_error(
        rivarad::FormatText(rivarad::Tr("PrintOptions", "Cannot write to standard output: %1"),
                            {std::strerror(errno)}));
}

// Writes the pieces to standard output and flushes it; a failure throws.
void WriteStdout(const std::vector<std::string>& pieces) {
    for (const auto& bytes : pieces) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            StdoutFailed();
        }
    }
    if (std::fflush(stdout) != 0) {
        StdoutFailed();
    }
}

// The printer's bytes of --stdout, written as the print makes them: every line that goes into
// the print file comes back from it as one job, the line and CR LF, as long as the line holds
// no CR and no byte 26 (which cut the file when it is read back; no cell text can hold them).
// So the lines are written as they are laid out, and of the jobs only those that follow the
// lines written so (the paper feeds; everything from a line that holds such a byte on). The
// bytes go out in pieces of kPiece; a print that fails drops what it has not written yet.
class StdoutStream : public rivarad::RawPrinter {
  public:
    static constexpr std::size_t kPiece = 64 * 1024;

    // Before every print.
    void Begin() {
        pending_.clear();
        streaming_ = true;
        streamed_ = 0;
        jobs_ = 0;
    }
    void Line(std::string_view line) {
        if (streaming_ && line.find_first_of("\r\x1a") == std::string_view::npos) {
            Append(line);
            Append("\r\n");
            ++streamed_;
        } else {
            streaming_ = false;
        }
    }
    rivarad::JobResult SubmitJob(std::string_view bytes,
                                 const rivarad::KeepWaiting& = {}) override {
        if (++jobs_ > streamed_) {
            Append(bytes);
        }
        return {};
    }
    // After a print that made every job.
    void End() {
        Flush();
        if (std::fflush(stdout) != 0) {
            StdoutFailed();
        }
    }
    // After a print that failed.
    void Drop() { pending_.clear(); }

  private:
    void Append(std::string_view bytes) {
        pending_ += bytes;
        if (pending_.size() >= kPiece) {
            Flush();
        }
    }
    void Flush() {
        if (!pending_.empty() &&
            std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
            StdoutFailed();
        }
        if (std::fflush(stdout) != 0) {
            StdoutFailed();
        }
        pending_.clear();
    }

    std::string pending_;
    bool streaming_ = true;
    long streamed_ = 0;  // lines written as they were laid out
    long jobs_ = 0;
};

// The message of a failed print as the window's error box shows it, file URLs decoded to the
// paths they name.
std::string Readable(const std::string& message) {
    // A file name in another code page stays the bytes the user gave.
    if (!rivarad::IsValidUtf8(message)) {
        return rivarad::WithFullStop(message);
    }
    return rivarad::ReadableMessage(rivarad::WithFullStop(message)).toStdString();
}

// Prints the active workbook or the workbooks one after the other; gives the exit status.
int Print(const Options& options, const std::string& registryPath) {
    const rivarad::SheetProfile profile = rivarad::ReadStoredProfile(registryPath, options.sheet);
    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::TextContext text;
    text.locale = rivarad::SystemNumberLocale();
    text.codePages = &codePages;

    rivarad::RecordingPrinter recorder;
    rivarad::CupsPrinter cups(rivarad::ProgramPatience());
    StdoutStream stream;
    const bool streamed = options.toStdout && !options.encoding;
    const bool recorded = (options.toStdout && options.encoding) || !options.output.empty();
    rivarad::RawPrinter& printer = streamed   ? static_cast<rivarad::RawPrinter&>(stream)
                                   : recorded ? static_cast<rivarad::RawPrinter&>(recorder)
                                              : cups;

    rivarad::PrintRequest request;
    request.range = rivarad::RangeOf(profile);
    request.lists = rivarad::ListsOf(profile);
    request.page = rivarad::PageValuesOf(profile);
    if (options.printerGiven) {
        request.page.printer = options.printer;
    }
    if (options.codePage) {
        request.page.codepage = *options.codePage;
    }
    request.printActive = options.active;

    const rivarad::OfficeOptions office =
        rivarad::OfficeOptionsFor(codePages, text.locale, options.pipe);
    rivarad::PrintCommand command([office] { return rivarad::CreateOfficeApp(office); }, printer,
                                  rivarad::DefaultPrintFilePath(), text);
    command.UsePrinterCodePages(rivarad::PrinterCodePage);
    rivarad::PrintProgress progress;
    // The text file decodes the jobs in the code page of the print they came from.
    std::unique_ptr<rivarad::CodePageConverter> printPages;
    progress.codePageChosen = [&](int oem) {
        if (!printPages || printPages->pages().oem != oem) {
            printPages = std::make_unique<rivarad::CodePageConverter>(
                rivarad::CodePagesOfChoice(oem, codePages.pages()));
        }
    };
    // In a run of several workbooks the count names its workbook.
    std::string printing;
    progress.charactersMissing = [&printing](rivarad::MissingCount count, int oem) {
        const std::string message = rivarad::MissingCharactersMessage(count, oem);
        std::cerr << (printing.empty() ? message : rivarad::NamingWorkbook(printing, message))
                  << std::endl;
    };
    progress.cancelled = [] { return endingSignal != 0; };
    if (streamed) {
        progress.lineWritten = [&stream](std::string_view line) { stream.Line(line); };
    }
    bool toldFull = false;
    progress.queueFull = [&toldFull](int line, int total) {
        if (!toldFull) {
            toldFull = true;
            std::cerr << rivarad::QueueFullMessage(line, total) << std::endl;
        }
    };

    // The text file of --output holds the prints one after the other; it is written once the
    // run ends, when at least one print was done.
    std::string textFile;
    bool anyPrinted = false;
    const auto takeJobs = [&] {
        anyPrinted = true;
        if (!options.output.empty()) {
            textFile += rivarad::TextFileOfJobs(
                recorder.jobs, options.encoding.value_or(rivarad::TextEncoding::Utf8),
                printPages ? *printPages : codePages);
        } else if (options.toStdout && options.encoding) {
            WriteStdout({rivarad::TextFileOfJobs(recorder.jobs, *options.encoding,
                                                 printPages ? *printPages : codePages)});
        } else if (streamed) {
            stream.End();
        }
        recorder.jobs.clear();
    };
    const auto writeTextFile = [&] {
        if (!options.output.empty() && anyPrinted) {
            rivarad::WriteTextFile(options.output, textFile);
        }
    };

    int status = 0;
    if (options.active) {
        stream.Begin();
        command.Run(request, progress);
        takeJobs();
    } else {
        std::vector<std::string> paths;
        for (const auto& workbook : options.workbooks) {
            paths.push_back(workbook.empty() ? workbook
                                             : std::filesystem::absolute(workbook).string());
        }
        rivarad::WorkbookRunWatchers watchers;
        watchers.starting = [&](int number, const std::string&) {
            if (paths.size() > 1) {
                printing = options.workbooks[static_cast<std::size_t>(number) - 1];
            }
            stream.Begin();
        };
        watchers.printed = [&](int) { takeJobs(); };
        watchers.failed = [&](int number, const std::string& message) {
            recorder.jobs.clear();
            stream.Drop();
            // A print of its own names its workbook only when the office's message does.
            std::cerr << "rivarad-print: "
                      << (paths.size() > 1 ? rivarad::NamingWorkbook(options.workbooks[number - 1],
                                                                     Readable(message))
                                           : Readable(message))
                      << '\n';
            status = 1;
        };
        try {
            rivarad::PrintWorkbooks(command, request, paths, progress, watchers);
        } catch (const rivarad::PrintCancelled&) {
            writeTextFile();
            throw;
        }
    }
    writeTextFile();
    return status;
}

// --end-office: the kept office on the pipe ended now, or once the prints that use it are done.
int EndOffice(const Options& options) {
    rivarad::OfficeOptions office;
    if (!options.pipe.empty()) {
        office.pipeName = options.pipe;
    }
    if (rivarad::EndKeptOffice(office) == rivarad::KeptOfficeEnd::AfterPrints) {
        std::cerr << rivarad::FormatText(
                         rivarad::Tr("PrintOptions",
                                     "rivarad-print: the office on the pipe \"%1\" is printing "
                                     "for another rivarad process; it ends when that print ends"),
                         {office.pipeName})
                  << '\n';
    }
    return 0;
}

int Run(const Options& options) {
    if (options.endOffice) {
        return EndOffice(options);
    }
    const std::string registryPath = rivarad::DefaultRegistryPath();
    if (!options.importFile.empty()) {
        const int taken = rivarad::ImportRegistryExport(options.importFile, registryPath,
                                                        [] { return endingSignal != 0; });
        // With --stdout the standard output carries printer bytes only.
        (options.toStdout ? std::cerr : std::cout)
            << rivarad::FormatText(
                   rivarad::Tr("PrintOptions", "Imported %n profile(s) from %1", nullptr, taken),
                   {options.importFile})
            << '\n';
    }
    if (options.active || !options.workbooks.empty()) {
        return Print(options, registryPath);
    }
    return 0;
}

}  // namespace

// How the office is left at the end: kept for the keep time, unless a signal ended the run
// (the terminal closed, or the user stopped the script), which ends it at once as before.
rivarad::OfficeKeeping KeepingOf(const Options& options) {
    rivarad::OfficeKeeping keeping;
    keeping.seconds =
        endingSignal != 0 ? 0 : options.keepOffice.value_or(rivarad::kDefaultKeepOfficeSeconds);
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        keeping.keeperCommand = {self.string(), kKeeperArgument};
    }
    return keeping;
}

int main(int argc, char* argv[]) {
    // The keeper of a kept office, started by an earlier run's end: no options, no messages.
    if (argc > 1 && std::strcmp(argv[1], kKeeperArgument) == 0) {
        return rivarad::RunOfficeKeeper(std::vector<std::string>(argv + 2, argv + argc));
    }
    // The application object carries the translations of the messages; it reads no options.
    QCoreApplication texts(argc, argv);
    rivarad::InstallTranslations();
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "rivarad-print: " << e.what() << '\n' << Text(kUsage);
        return 2;
    }
    if (options.help) {
        std::cout << Text(kUsage) << '\n' << Text(kHelp);
        return 0;
    }
    if (options.version) {
        rivarad::WriteVersion("rivarad-print");
        return 0;
    }
    CatchEndingSignals();
    int status = 0;
    // A signal gives its status only when it cut the run short: one that comes once the work
    // is done changes nothing of it.
    bool cut = false;
    try {
        status = Run(options);
    } catch (const rivarad::PrintCancelled& e) {
        std::cerr << "rivarad-print: " << Readable(e.what()) << '\n';
        status = 1;
        cut = true;
    } catch (const rivarad::RegistryCancelled& e) {
        std::cerr << "rivarad-print: " << Readable(e.what()) << '\n';
        status = 1;
        cut = true;
    } catch (const std::exception& e) {
        std::cerr << "rivarad-print: " << Readable(e.what()) << '\n';
        status = 1;
        cut = endingSignal != 0;
    }
    rivarad::EndOfficeStartedHeadless(KeepingOf(options));
    if (cut && endingSignal != 0) {
        return 128 + endingSignal;
    }
    return status;
}
