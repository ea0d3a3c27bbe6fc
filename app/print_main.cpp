// rivarad-print: the print command from the command line, for scripts and machines without a
// display. It reads the stored profile of a sheet number (never writes it) and prints through
// the same print command as the window.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "codepage.h"
#include "cups_printer.h"
#include "office_app.h"
#include "print_command.h"
#include "print_file.h"
#include "profile_store.h"
#include "registry_import.h"
#include "system_locale.h"
#include "user_message.h"

namespace {

const char* const kUsage =
    "Usage: rivarad-print [--sheet N] [--active] [--stdout] [--import FILE] [--pipe NAME]\n"
    "                     [WORKBOOK]\n";

const char* const kHelp =
    "Prints the active sheet of WORKBOOK on the default CUPS printer as raw DOS text, with the\n"
    "stored layout profile of a sheet number, exactly as the print button of the rivarad window\n"
    "does. WORKBOOK is handed to the office as the template of a new workbook, with the values\n"
    "stored in it; a .csv or .txt file is read as UTF-8 when it is valid UTF-8, else in the\n"
    "locale's ANSI code page, its fields separated by \",\", \";\" or TAB as its first lines\n"
    "show.\n"
    "A file that cannot be opened (missing, a folder, empty, protected by a password, no\n"
    "spreadsheet) ends the print with a message naming it.\n"
    "\n"
    "  --sheet N      use the stored profile of sheet number N (1 to 99, default 1); a number\n"
    "                 without a stored profile uses the start-up defaults. The profile is read,\n"
    "                 never written.\n"
    "  --active       print the workbook that is active in the running office instead of a file\n"
    "  --stdout       write the bytes that would reach the printer to standard output, job after\n"
    "                 job, instead of printing (for a preview or a pipe)\n"
    "  --import FILE  first take the profiles of a file exported by the Windows registry editor\n"
    "                 into the settings, and say how many profiles it held; without WORKBOOK or\n"
    "                 --active nothing is printed\n"
    "  --pipe NAME    reach the office on the pipe NAME instead of \"rivarad\" (an office\n"
    "                 started here then listens on NAME)\n"
    "  --help         show this text\n"
    "\n"
    "The office is LibreOffice Calc, reached on its pipe or started (headless when\n"
    "there is no display; an office started headless here is ended when rivarad-print ends).\n"
    "The print file is ~/ToPrint.txt; the settings are $XDG_CONFIG_HOME/Rudev/Rivarad.reg.\n"
    "Numbers follow the locale (LC_ALL, LC_NUMERIC, LANG), and so do the code pages.\n"
    "\n"
    "Exit status: 0 when done; 1 when the print failed, with the message the window would show\n"
    "on standard error; 2 for a wrong command line.\n";

struct Options {
    int sheet = 1;
    bool active = false;
    bool toStdout = false;
    bool help = false;
    std::string importFile;
    std::string pipe;
    std::string workbook;
    bool workbookGiven = false;
};

struct UsageError {
    std::string message;
};

int SheetNumber(const std::string& text) {
    int number = 0;
    try {
        number = rivarad::StrToInt(text);
    } catch (const std::exception&) {
        throw UsageError{"the sheet number '" + text + "' is no integer"};
    }
    if (number < 1 || number > 99) {
        throw UsageError{"the sheet number must lie between 1 and 99"};
    }
    return number;
}

Options ParseOptions(int argc, char* argv[]) {
    Options options;
    bool positionalOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            return argv[++i];
        };
        if (positionalOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.workbookGiven) {
                throw UsageError{"only one workbook can be printed"};
            }
            options.workbook = arg;
            options.workbookGiven = true;
        } else if (arg == "--") {
            positionalOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--sheet") {
            options.sheet = SheetNumber(value());
        } else if (arg.rfind("--sheet=", 0) == 0) {
            options.sheet = SheetNumber(arg.substr(8));
        } else if (arg == "--active") {
            options.active = true;
        } else if (arg == "--stdout") {
            options.toStdout = true;
        } else if (arg == "--pipe") {
            options.pipe = value();
        } else if (arg.rfind("--pipe=", 0) == 0) {
            options.pipe = arg.substr(7);
        } else if (arg == "--import") {
            options.importFile = value();
        } else if (arg.rfind("--import=", 0) == 0) {
            options.importFile = arg.substr(9);
        } else {
            throw UsageError{"unknown option " + arg};
        }
    }
    if (options.workbookGiven && options.active) {
        throw UsageError{"give either a workbook or --active"};
    }
    if (!options.workbookGiven && !options.active && options.importFile.empty() && !options.help) {
        throw UsageError{"no workbook given"};
    }
    return options;
}

rivarad::WorkingLists ListsOf(const rivarad::SheetProfile& profile) {
    return {
        rivarad::ItemsOfCommaText(profile.colswidth), rivarad::ItemsOfCommaText(profile.horlines),
        rivarad::ItemsOfCommaText(profile.horspaces), rivarad::ItemsOfCommaText(profile.commas)};
}

void WriteJobs(const rivarad::RecordingPrinter& recorder) {
    for (const auto& job : recorder.jobs) {
        if (std::fwrite(job.data(), 1, job.size(), stdout) != job.size()) {
            throw std::runtime_error(std::string("Cannot write to standard output: ") +
                                     std::strerror(errno));
        }
    }
    if (std::fflush(stdout) != 0) {
        throw std::runtime_error(std::string("Cannot write to standard output: ") +
                                 std::strerror(errno));
    }
}

void Print(const Options& options, const std::string& registryPath) {
    const rivarad::SheetProfile profile = rivarad::ReadStoredProfile(registryPath, options.sheet);
    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::TextContext text;
    text.locale = rivarad::SystemNumberLocale();
    text.codePages = &codePages;

    rivarad::RecordingPrinter recorder;
    rivarad::CupsPrinter cups;
    rivarad::RawPrinter& printer =
        options.toStdout ? static_cast<rivarad::RawPrinter&>(recorder) : cups;

    rivarad::PrintRequest request;
    request.profile = profile;
    request.lists = ListsOf(profile);
    request.printActive = options.active;
    if (!options.active && !options.workbook.empty()) {
        request.workbookPath = std::filesystem::absolute(options.workbook).string();
    }
    {
        rivarad::OfficeOptions office;
        office.ansiCodePage = codePages.pages().ansi;
        office.listSeparator = rivarad::ListSeparator(text.locale);
        if (!options.pipe.empty()) {
            office.pipeName = options.pipe;
        }
        rivarad::PrintCommand command([office] { return rivarad::CreateOfficeApp(office); },
                                      printer, rivarad::DefaultPrintFilePath(), text);
        command.Run(request);
    }
    if (options.toStdout) {
        WriteJobs(recorder);
    }
}

int Run(const Options& options) {
    const std::string registryPath = rivarad::DefaultRegistryPath();
    if (!options.importFile.empty()) {
        const int taken = rivarad::ImportRegistryExport(options.importFile, registryPath);
        // With --stdout the standard output carries printer bytes only.
        (options.toStdout ? std::cerr : std::cout)
            << "Imported " << taken << (taken == 1 ? " profile" : " profiles") << " from "
            << options.importFile << '\n';
    }
    if (options.active || options.workbookGiven) {
        Print(options, registryPath);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "rivarad-print: " << e.message << '\n' << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage << '\n' << kHelp;
        return 0;
    }
    int status = 0;
    try {
        status = Run(options);
    } catch (const std::exception& e) {
        std::cerr << rivarad::WithFullStop(e.what()) << '\n';
        status = 1;
    }
    rivarad::EndOfficeStartedHeadless();
    return status;
}
