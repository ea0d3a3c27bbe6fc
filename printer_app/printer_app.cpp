/*
 * Takes the program from its command line to a printed job. RunPrinterApp answers help, refuses
 * unusable devices and settings, then hands over to the server command or to PAPPL's main loop,
 * both of which are given SystemCallback to build the system. SystemCallback works in a fixed
 * order: access, folders, lock and held jobs first, then the system with its listeners and
 * drivers, then the saved state and the timers. Printers get their callbacks from DriverCallback,
 * and file jobs run through PrintRawFile or PrintTextFile. The access settings and the state path
 * are function statics, filled while the system is built.
 */
#include "printer_app.h"

#include <fcntl.h>
#include <pappl/pappl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "access.h"
#include "character_device.h"
#include "codepage.h"
#include "device_uri.h"
#include "home_directory.h"
#include "job_delivery.h"
#include "job_queue.h"
#include "job_recovery.h"
#include "network_discovery.h"
#include "page_setup.h"
#include "printer_settings.h"
#include "program_version.h"
#include "raster_job.h"
#include "server_command.h"
#include "settings_keeper.h"
#include "submit_format.h"
#include "text_job.h"
#include "user_text.h"
#include "web_strings.h"

namespace rivarad::printer_app {
namespace {

// Also part of paths: the lock, the state file and the default state directory are named after it,
// so another name would make the program look elsewhere for its saved printers.
constexpr const char* kAppName = "rivarad-printer-app";
constexpr const char* kRawFormat = "application/vnd.cups-raw";
constexpr const char* kTextFormat = "text/plain";
// The most that one read hands on: a file of 150,000 bytes comes as 65,536, 65,536 and 18,928
// bytes when each read fills the buffer.
constexpr std::size_t kChunk = 64 * 1024;

// The names must agree with those DriverCallback compares; a driver listed here alone would be
// offered and then refused.
pappl_pr_driver_t kDrivers[] = {
    {"epson-escp", "Epson ESC/P character printer", nullptr, nullptr},
    {"ibm-proprinter", "IBM Proprinter character printer", nullptr, nullptr},
};

// Feeds the job's file piece by piece to consume; false when it cannot be read or consume says
// so.
template <typename Consume>
bool ReadJobFile(pappl_job_t* job, Consume consume) {
    const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        papplJobSetMessage(job, "Unable to open the job's file: %s", std::strerror(errno));
        return false;
    }
    // The pieces given to consume are views into this buffer, which the next read overwrites, so
    // consume must use or copy the bytes before it returns.
    std::string buffer(kChunk, '\0');
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        // A signal that arrived before any byte was read is no failure; the same read is tried
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            papplJobSetMessage(job, "Unable to read the job's file: %s", std::strerror(errno));
            ok = false;
            break;
        }
        // The end of the file is the one way to success. An empty file therefore succeeds without
        // consume being called, while a refusal by consume comes with n above 0 and makes ok
        // false.
        if (n == 0 || !consume(std::string_view(buffer.data(), static_cast<size_t>(n)))) {
            ok = n == 0;
            break;
        }
    }
    close(fd);
    return ok;
}

// ---- Jobs ----------------------------------------------------------------------------------

// A raw job: the bytes as they came, nothing added.
bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    JobTurn turn(job, true);
    // A duplicate returns the turn's result and sends nothing to the device.
    if (turn.duplicate())
        return turn.result();
    // The file is opened inside the callback, so reading starts at the first byte whenever
    // DeliverJob calls it.
    const bool ok = DeliverJob(job, device, [&](const WriteBytes& write) {
        return ReadJobFile(job, [&](std::string_view piece) { return write(piece); });
    });
    turn.SetResult(ok);
    return ok;
}

// A setting as the job gives it, else as the printer's default. (PAPPL's print options look
// for the defaults among the job's attributes, and write text values escaped.)
std::string SettingOf(pappl_job_t* job, ipp_t* printerAttrs, const char* name) {
    // The job's own attribute wins even when its text is empty; the printer's default counts only
    // when the job has no such attribute.
    if (ipp_attribute_t* own = papplJobGetAttribute(job, name)) {
        return SettingText(own);
    }
    return DefaultSettingText(printerAttrs, name);
}

// A text job in UTF-8: converted and cut into pages with the printer's (or the job's) settings.
bool PrintTextFile(pappl_job_t* job, pappl_device_t* device, void*) {
    JobTurn turn(job, true);
    if (turn.duplicate())
        return turn.result();
    // The caller owns the attributes PAPPL returns here; the smart pointer frees them on each way
    // out, exceptions included.
    std::unique_ptr<ipp_t, void (*)(ipp_t*)> printerAttrs(
        papplPrinterGetDriverAttributes(papplJobGetPrinter(job)), ippDelete);
    try {
        // All settings are resolved before DeliverJob is called, so an unknown code page or a bad
        // setup notation ends the job before this function sends a byte.
        const PrinterSettings settings =
            SettingsOf(SettingOf(job, printerAttrs.get(), kCodePageAttribute),
                       SettingOf(job, printerAttrs.get(), kPageLengthAttribute),
                       SetupNotationOf(SettingOf(job, printerAttrs.get(), kSetupAttribute)));
        const CodePageConverter converter(CodePagesOfOem(settings.codePage));
        // The whole job counts as one impression, however many pages the text fills; the completed
        // count follows only after a successful delivery.
        papplJobSetImpressions(job, 1);
        const bool ok = DeliverJob(job, device, [&](const WriteBytes& write) {
            // Made anew in each call of the callback, so that no page position or other state is
            // carried over from an earlier call.
            TextJob text(converter, settings.pageLength, SetupBytes(settings.setup));
            // Finish comes last and only after the whole file was read and written; the && holds
            // its bytes back once anything has failed.
            return ReadJobFile(job,
                               [&](std::string_view piece) { return write(text.Feed(piece)); }) &&
                   write(text.Finish());
        });
        if (ok) {
            papplJobSetImpressionsCompleted(job, 1);
        }
        turn.SetResult(ok);
        return ok;
    } catch (const std::exception& error) {
        // The message may quote a setting's value, so it is passed as an argument and not as the
        // format, where a percent sign would be interpreted.
        papplJobSetMessage(job, "%s", error.what());
        return false;
    }
}

// ---- Drivers -------------------------------------------------------------------------------

void AddVendorAttributes(ipp_t* attrs, const PrinterSettings& defaults) {
    // Holds pointers only. They stay valid because CodePageKeywords returns a reference to a
    // static list.
    std::vector<const char*> pages;
    for (const std::string& keyword : CodePageKeywords()) {
        pages.push_back(keyword.c_str());
    }
    const std::string name = kCodePageAttribute;
    // A job names a setting by the bare attribute name; the printer publishes the choices under
    // "-supported" and its own value under "-default", which is where SettingOf falls back to.
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, (name + "-supported").c_str(),
                  static_cast<int>(pages.size()), nullptr, pages.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, (name + "-default").c_str(), nullptr,
                 CodePageKeyword(defaults.codePage).c_str());
    const std::string length = kPageLengthAttribute;
    ippAddRange(attrs, IPP_TAG_PRINTER, (length + "-supported").c_str(), 0, kMaxPageLength);
    ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, (length + "-default").c_str(),
                  defaults.pageLength);
    const std::string setup = kSetupAttribute;
    // The setup codes are free text with no list of choices, so only the default is published.
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_TEXT, (setup + "-default").c_str(), nullptr,
                 defaults.setup.c_str());
}

// Fills in the driver data for one of the two known names; false refuses the printer. The name and
// the device URI are checked before the first write to data, so a refusal leaves it untouched. A
// missing URI is checked as an empty one.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char*, pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
    // From the name check on, false can only mean the Proprinter, so this one flag decides
    // everything in which the two drivers differ.
    const bool epson = std::strcmp(driverName, "epson-escp") == 0;
    if (!epson && std::strcmp(driverName, "ibm-proprinter") != 0) {
        return false;
    }
    // Every way of adding a printer (IPP, the web page, the command line, auto-add) comes here.
    if (const std::string refusal = DeviceUriRefusal(deviceUri != nullptr ? deviceUri : "");
        !refusal.empty()) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s", refusal.c_str());
        return false;
    }
    data->printfile_cb = PrintRawFile;
    SetRasterDriver(data, epson);
    // The format the printer takes as it is: files in it go to PrintRawFile, and RawForUnknown and
    // the text filter name the same format.
    data->format = kRawFormat;
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s",
                  epson ? "Epson ESC/P character printer" : "IBM Proprinter character printer");
    data->ppm = 1;
    data->kind = PAPPL_KIND_DOCUMENT;
    data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    // The count must match the entries filled in below. The first entry is also the default, so
    // the order matters.
    data->num_media = 3;
    data->media[0] = "iso_a4_210x297mm";
    data->media[1] = "na_letter_8.5x11in";
    data->media[2] = "na_fanfold-us_11x14.875in";
    data->num_type = 1;
    data->type[0] = "continuous";
    std::snprintf(data->media_default.type, sizeof data->media_default.type, "%s", data->type[0]);
    data->num_source = 1;
    data->source[0] = "tractor";
    std::snprintf(data->media_default.size_name, sizeof data->media_default.size_name, "%s",
                  data->media[0]);
    // In hundredths of a millimetre: 21000 by 29700 is the 210 by 297 mm of media[0]. Another
    // first entry needs other numbers here.
    data->media_default.size_width = 21000;
    data->media_default.size_length = 29700;
    std::snprintf(data->media_default.source, sizeof data->media_default.source, "%s",
                  data->source[0]);
    // A copy, so it has to follow the last change to media_default; type, size and source must be
    // set by now.
    data->media_ready[0] = data->media_default;
    // These are the names AddVendorAttributes publishes values for; a further setting has to be
    // added in both places, with the count.
    data->num_vendor = 3;
    data->vendor[0] = kCodePageAttribute;
    data->vendor[1] = kPageLengthAttribute;
    data->vendor[2] = kSetupAttribute;
    *attrs = ippNew();
    AddVendorAttributes(*attrs, DefaultSettings());
    return true;
}

// A USB printer whose device ID names ESC/P or the Proprinter codes among its command sets
// gets its driver; any other printer (Epson's inkjets with ESC/P 2 or ESC/P-R among them) is
// left alone.
const char* AutoAddCallback(const char*, const char*, const char* deviceId, void*) {
    // Both spellings of the key are tried, the long one first. An ID with "CMD:..." alone is found
    // on the second try, and one with neither is judged as an empty list of command sets.
    cups_option_t* keys = nullptr;
    const int count = papplDeviceParseID(deviceId, &keys);
    const char* commands = cupsGetOption("COMMAND SET", count, keys);
    if (commands == nullptr) {
        commands = cupsGetOption("CMD", count, keys);
    }
    const char* driver = DriverForCommandSets(commands != nullptr ? commands : "");
    // The text in commands belongs to these options, so they are freed only after the driver has
    // been chosen.
    cupsFreeOptions(count, keys);
    return driver;
}

// A printer added while the application runs (over IPP, the command line, auto-add) is on
// DNS-SD at once: PAPPL 1.3 registers only those of its web page and those it loads.
void AdvertiseNewPrinter(pappl_printer_t* printer, void*) {
    // Setting the name the printer already has is enough to get it registered. A printer without a
    // DNS-SD name is left without one.
    char name[256] = "";
    if (papplPrinterGetDNSSDName(printer, name, sizeof name) != nullptr && name[0] != '\0') {
        papplPrinterSetDNSSDName(printer, name);
    }
}

// Documents of no type of their own (application/octet-stream, which CUPS's driverless queues
// send raw jobs as) that are no PDF or image: the bytes for the printer, passed on unchanged.
const char* RawForUnknown(const unsigned char*, size_t, void*) {
    return kRawFormat;
}

// ---- Printer state -------------------------------------------------------------------------

void FindProcessingJob(pappl_job_t* job, void* found) {
    // Only ever sets the flag, so the caller starts it at false, and one printing job among
    // several is enough.
    if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) {
        *static_cast<bool*>(found) = true;
    }
}

// PAPPL keeps a job processing and the printer stopped while the device cannot be opened (the
// printer is off or unplugged), trying again every few seconds; the printer says it is offline
// meanwhile, so that clients (CUPS among them) learn why nothing prints.
void MarkUnreachable(pappl_printer_t* printer, void*) {
    // The cheap test comes first: the jobs are gone through only for a printer that is stopped.
    if (papplPrinterGetState(printer) != IPP_PSTATE_STOPPED) {
        return;
    }
    bool processing = false;
    papplPrinterIterateActiveJobs(printer, FindProcessingJob, &processing, 1, 0);
    // A stopped printer with no job in progress is not called offline. The reason is set only
    // while it is missing, so the check that runs each second does not set it again and again.
    if (processing && (papplPrinterGetReasons(printer) & PAPPL_PREASON_OFFLINE) == 0) {
        papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
    }
}

bool WatchPrinters(pappl_system_t* system, void*) {
    papplSystemIteratePrinters(system, MarkUnreachable, nullptr);
    // True keeps the timer going; false would end the watch after one round.
    return true;
}

// ---- The system ----------------------------------------------------------------------------

std::string OptionOf(int count, cups_option_t* options, const char* name,
                     const std::string& fallback = {}) {
    // The fallback stands in for a missing option only; one given with an empty value comes back
    // empty.
    const char* value = cupsGetOption(name, count, options);
    return value != nullptr ? value : fallback;
}

pappl_loglevel_t LogLevelOf(const std::string& name) {
    if (name == "debug")
        return PAPPL_LOGLEVEL_DEBUG;
    if (name == "info")
        return PAPPL_LOGLEVEL_INFO;
    if (name == "error")
        return PAPPL_LOGLEVEL_ERROR;
    if (name == "fatal")
        return PAPPL_LOGLEVEL_FATAL;
    // Also the answer for an empty or unknown name, and so the level when no log-level is given.
    return PAPPL_LOGLEVEL_WARN;
}

// Where the printers are kept: -o state-directory=DIR, else /var/lib/rivarad-printer-app for
// root (the system service), else rivarad-printer-app in the user's ConfigDirectory.
std::string StateDirectory(int count, cups_option_t* options) {
    std::string dir = OptionOf(count, options, "state-directory");
    // An empty state-directory counts as none given.
    if (!dir.empty()) {
        return dir;
    }
    if (getuid() == 0) {
        return std::string("/var/lib/") + kAppName;
    }
    const std::filesystem::path config = ConfigDirectory();
    // A relative or empty path would make the place depend on the working directory, so /tmp
    // stands in for it.
    return ((config.is_absolute() ? config : "/tmp") / kAppName).string();
}

// Static because the save callback is given a pointer to these characters, which must outlive
// SystemCallback. Assigning another path after that callback is set could leave the pointer
// dangling.
std::string& StateFile() {
    static std::string path;
    return path;
}

// No web password page: the administrators sign in with their own passwords (access.h).
pappl_soptions_t ServerOptionsOf(const std::string& list) {
    // The list changes this starting set: three items add a flag, "no-web-interface" takes one
    // away, and unknown items are passed over. Items are compared exactly, so a space after a
    // comma makes an item unknown.
    pappl_soptions_t options =
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t comma = list.find(',', start);
        // For "no-tls,web-remote" the first comma is at 6, giving "no-tls" and a new start of 7.
        // No comma follows, so the length asked for is far too large and substr cuts it to the
        // remaining 10 characters; start then becomes 17, the list's size, and the loop ends.
        const std::string item = list.substr(start, comma - start);
        if (item == "no-tls")
            options |= PAPPL_SOPTIONS_NO_TLS;
        if (item == "web-remote")
            options |= PAPPL_SOPTIONS_WEB_REMOTE;
        if (item == "raw-socket")
            options |= PAPPL_SOPTIONS_RAW_SOCKET;
        if (item == "no-web-interface")
            options &= ~PAPPL_SOPTIONS_WEB_INTERFACE;
        start = comma == std::string::npos ? list.size() : comma + 1;
    }
    return options;
}

// The TLS keys in the state folder, for the service alone (0600), not among CUPS's own (a
// read-only /etc under the unit). CUPS makes them on the first encrypted connection.
void KeepKeysIn(pappl_system_t* system, const std::string& dir) {
    // Needs the system to exist, since the keys go under its host name. A failure of either step
    // is logged and the start goes on.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    char host[256] = "";
    papplSystemGetHostName(system, host, sizeof host);
    if (error || !cupsSetServerCredentials(dir.c_str(), host, 1)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot keep the TLS keys in %s", dir.c_str());
    }
}

// Makes the folder with its parents; false, saying why, when it cannot be made.
bool MakeFolder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The error is tested and not the return value, which is false also for a folder that exists
    // already.
    if (error) {
        std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", kAppName, dir.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

// Filled by ReadAccess, then read by SystemCallback for the rules, the listeners and the socket's
// group; until then it holds the type's defaults.
AccessSettings& Access() {
    static AccessSettings settings;
    return settings;
}

// The access settings of the options; false, saying why, when they cannot be used.
bool ReadAccess(int count, cups_option_t* options) {
    try {
        Access() = AccessSettingsOf(count, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kAppName, error.what());
        return false;
    }
    // Read with the same function that SystemCallback uses to create the system, so the check
    // judges the flags that will be in force.
    const bool noTls =
        (ServerOptionsOf(OptionOf(count, options, "server-options")) & PAPPL_SOPTIONS_NO_TLS) != 0;
    // Leaving out TLS is accepted as long as no listening address lies beyond the loopback.
    if (noTls && ListensBeyondLoopback(Access().listen)) {
        std::fprintf(stderr, "%s: %s\n", kAppName,
                     Tr("PrinterApp",
                        "server-options=no-tls is refused when listening beyond the loopback: "
                        "passwords would cross the network unencrypted")
                         .c_str());
        return false;
    }
    return true;
}

// Builds the whole system, or returns null to stop the start. Until papplSystemCreate succeeds
// there is no system to clean up; a later failure has to delete it.
pappl_system_t* SystemCallback(int count, cups_option_t* options, void*) {
    if (!ReadAccess(count, options)) {
        return nullptr;
    }
    const std::string stateDir = StateDirectory(count, options);
    const std::string spoolDir = OptionOf(count, options, "spool-directory", stateDir + "/spool");
    if (!MakeFolder(stateDir) || !MakeFolder(spoolDir)) {
        return nullptr;
    }
    // Set before the first use below; the loading, the saving and the end on a signal all take the
    // path from here.
    StateFile() = stateDir + "/" + kAppName + ".state";
    std::vector<std::pair<int, int>> interrupted;
    try {
        // The lock comes first because the next step rewrites the state file, which another
        // process using this directory may have in use. Both come before PAPPL loads that file, so
        // that it finds the interrupted jobs already held.
        LockStateDirectory(stateDir, kAppName);
        interrupted = HoldInterruptedJobs(StateFile());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kAppName, error.what());
        return nullptr;
    }
    SetDocumentTimeout(std::atoi(OptionOf(count, options, "document-timeout", "300").c_str()));
    std::signal(SIGPIPE, SIG_IGN);  // a device that resets the connection fails the write
    const std::string portText = OptionOf(count, options, "server-port", "0");
    char* end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    // The whole text must be a number: "8632x" stops at the x and is refused, and 65536 is one too
    // many.
    if (*end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "%s: bad server-port '%s'\n", kAppName, portText.c_str());
        return nullptr;
    }
    const std::string name = OptionOf(count, options, "system-name", "Rivarad printer app");
    pappl_system_t* system =
        papplSystemCreate(ServerOptionsOf(OptionOf(count, options, "server-options")), name.c_str(),
                          static_cast<int>(port), "_print,_universal", spoolDir.c_str(),
                          OptionOf(count, options, "log-file", "-").c_str(),
                          LogLevelOf(OptionOf(count, options, "log-level")), nullptr, false);
    if (system == nullptr) {
        return nullptr;
    }
    KeepKeysIn(system, stateDir + "/ssl");
    ApplyAccess(system, Access(), RefuseInvalidSettings);
    // Any non-empty private-server skips the network listeners; the local socket is required
    // either way.
    const bool listening = !OptionOf(count, options, "private-server").empty() ||
                           AddNetworkListeners(system, Access());
    if (!listening ||
        !AddLocalSocket(system, SocketPathOf(count, options, kAppName), Access().adminGroup)) {
        std::fprintf(stderr, "%s: cannot listen (see the log)\n", kAppName);
        papplSystemDelete(system);
        return nullptr;
    }
    // The device scheme, the filter and the drivers have to be in place before the state is
    // loaded, because loading makes the saved printers again through DriverCallback.
    AddCharacterDeviceScheme();
    papplSystemSetMIMECallback(system, RawForUnknown, nullptr);
    // PrintTextFile writes to the device itself; no raw file is made in between.
    papplSystemAddMIMEFilter(system, kTextFormat, kRawFormat, PrintTextFile, nullptr);
    papplSystemSetPrinterDrivers(system, static_cast<int>(std::size(kDrivers)), kDrivers,
                                 AutoAddCallback, AdvertiseNewPrinter, DriverCallback, nullptr);
    // The two footers are built side by side: whatever is appended to one needs its counterpart in
    // the other, before both are handed over below.
    std::string footer = "Rivarad printer application for dot-matrix printers";
    std::string russianFooter = "Rivarad: приложение печати для матричных принтеров";
    if (!NetworkDiscoveryAvailable()) {
        papplLog(system, PAPPL_LOGLEVEL_WARN, "%s", NetworkDiscoveryOffText());
        footer += std::string("<br>") + NetworkDiscoveryOffText();
        russianFooter += std::string("<br>") + NetworkDiscoveryOffTextRussian();
    }
    footer += SettingsPageScript(SetupRuleText());
    russianFooter += SettingsPageScript(SetupRuleTextRussian());
    papplSystemSetFooterHTML(system, footer.c_str());
    AddWebStrings(system, footer, russianFooter);
    papplSystemSetSaveCallback(system, SaveKeepingSettings, StateFile().data());
    // Without a state to load, on a first run for instance, the DNS-SD name comes from
    // system-name; after a successful load this line leaves the name alone.
    if (!papplSystemLoadState(system, StateFile().c_str())) {
        papplSystemSetDNSSDName(system, name.c_str());
    }
    // After the loading, when the saved printers exist.
    KeepSettings(system);
    // The ids were gathered before the loading and are passed on in the order found, ahead of the
    // timer that runs ServeQueues.
    for (const auto& [printerId, jobId] : interrupted)
        RememberHeldJob(printerId, jobId);
    // Both timers start at once and repeat each second.
    papplSystemAddTimerCallback(system, 0, 1, WatchPrinters, nullptr);
    papplSystemAddTimerCallback(system, 0, 1, ServeQueues, nullptr);
    // The socket path is worked out from the same options as for AddLocalSocket, so the socket
    // removed at the end is the one made above.
    EndPromptlyOnSignal(system, StateFile(), SocketPathOf(count, options, kAppName));
    return system;
}

// "add" and "modify" with a device (-v URI) that no printer may use: refused before the
// server is asked, with the reason. The server refuses it as well, whoever asks.
bool RefusedDevice(int argc, char* argv[]) {
    if (argc < 2 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "modify") != 0)) {
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        // Each argument is tried in turn, so with several -v each device is checked, and the first
        // one refused ends the program.
        const char* uri = FlagValue(argc, argv, i, "-v");
        if (uri == nullptr) {
            continue;
        }
        if (const std::string refusal = DeviceUriRefusal(uri); !refusal.empty()) {
            std::fprintf(stderr, "%s: %s\n", kAppName, refusal.c_str());
            return true;
        }
    }
    return false;
}

// "add" and "modify" with a printer setting (-o NAME=VALUE) that is none: refused, naming it.
bool RefusedSetting(int argc, char* argv[]) {
    if (argc < 2 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "modify") != 0)) {
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        const char* text = FlagValue(argc, argv, i, "-o");
        if (text == nullptr) {
            continue;
        }
        cups_option_t* options = nullptr;
        // One -o may hold several settings: "code-page=cp866 page-length=72" gives two options,
        // checked one by one until the first refusal.
        const int count = cupsParseOptions(text, 0, &options);
        std::string refusal;
        for (int j = 0; j < count && refusal.empty(); ++j) {
            refusal = SettingRefusal(options[j].name, options[j].value);
        }
        // The refusal is a string of its own, so the options can be freed before it is printed.
        cupsFreeOptions(count, options);
        if (!refusal.empty()) {
            std::fprintf(stderr, "%s: %s\n", kAppName, refusal.c_str());
            return true;
        }
    }
    return false;
}

// The program's own help, in the user's language (PAPPL's is English only).
std::string HelpText() {
    // The whole text is one source text for the translation, so a change of a single word here
    // needs the same change in the translations' source.
    return Tr("PrinterApp",
              "Usage: rivarad-printer-app SUB-COMMAND [OPTIONS] [FILE]\n"
              "The printer application for dot-matrix printers (Epson ESC/P, IBM Proprinter): a\n"
              "driverless IPP Everywhere printer that prints raw jobs unchanged and text in the\n"
              "printer's code page.\n"
              "\n"
              "Sub-commands:\n"
              "  server            Run the server (as the service does).\n"
              "  add PRINTER       Add a printer (-m DRIVER -v DEVICE-URI).\n"
              "  modify            Change a printer (-d PRINTER, -o NAME=VALUE).\n"
              "  delete            Delete a printer (-d PRINTER).\n"
              "  printers          List the printers.\n"
              "  devices           List the devices.\n"
              "  drivers           List the drivers (epson-escp, ibm-proprinter).\n"
              "  autoadd           Add the USB printers that speak ESC/P or the Proprinter codes.\n"
              "  submit FILE       Print a file (-d PRINTER).\n"
              "  jobs, cancel      List, cancel jobs (-d PRINTER, -j JOB-ID, -a).\n"
              "  status, shutdown  Show the server's state, end it.\n"
              "\n"
              "Options:\n"
              "  -d PRINTER        The printer.\n"
              "  -m DRIVER         The driver: epson-escp or ibm-proprinter.\n"
              "  -v DEVICE-URI     The device: usb://..., socket://HOST[:PORT],\n"
              "                    chardev:///dev/usb/lpN or chardev:///dev/lpN.\n"
              "  -u URI            The server (ipp://HOST:PORT/ipp/system, or through a socket\n"
              "                    ipp://%2FPATH%2FTO%2Fsocket/ipp/system).\n"
              "  -o NAME=VALUE     An option; of the printer: code-page (cp437 ... cp866),\n"
              "                    page-length (0 to 255), setup-codes (\\DDD for a code).\n"
              "\n"
              "Server options (-o NAME=VALUE):\n"
              "  listen=ADDRESS[,ADDRESS...]  Where to listen (127.0.0.1,::1 by default).\n"
              "  server-port=PORT             The port (8632 for the service).\n"
              "  admin-group=GROUP            The administrators (lpadmin by default).\n"
              "  auth-service=SERVICE         Their passwords' PAM service\n"
              "                               (rivarad-printer-app by default).\n"
              "  server-socket=PATH           The command line's socket.\n"
              "  state-directory=DIR          The printers and their settings.\n"
              "  log-file=FILE, log-level=LEVEL  The log (- for the standard error).\n"
              "\n"
              "Administration over the network needs the password of a member of the admin\n"
              "group, beyond the loopback over TLS; the socket is for root and that group.\n");
}

}  // namespace

int RunPrinterApp(int argc, char* argv[]) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    // Works on the arguments as typed, before they are rewritten below, and for "add" and "modify"
    // alone.
    if (RefusedDevice(argc, argv) || RefusedSetting(argc, argv)) {
        return 1;
    }
    // submit FILE.txt goes as text/plain, not raw.
    std::vector<std::string> args = WithTextFormat(std::vector<std::string>(argv + 1, argv + argc));
    // The program's name was kept out of the rewriting and returns to the front. This insertion
    // moves the strings, so the pointers may be taken only afterwards, and args must stay
    // unchanged while argv is in use.
    args.insert(args.begin(), argv[0]);
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    // An argument list ends with a null pointer that argc does not count, which is why argc comes
    // from args and not from pointers.
    pointers.push_back(nullptr);
    argc = static_cast<int>(args.size());
    argv = pointers.data();
    if (IsServerCommand(argc, argv)) {
        return RunServerCommand(argc, argv, kAppName, ProgramVersion(), SystemCallback);
    }
    // Gets the drivers and callbacks that SystemCallback registers too, so that the sub-commands
    // and the server agree on them.
    const int status = papplMainloop(
        argc, argv, ProgramVersion(), nullptr, static_cast<int>(std::size(kDrivers)), kDrivers,
        AutoAddCallback, DriverCallback, nullptr, nullptr, SystemCallback, nullptr, nullptr);
    // Follows the list of devices and leaves the status as it is: missing network discovery is no
    // failure of the command.
    if (argc >= 2 && std::strcmp(argv[1], "devices") == 0 && !NetworkDiscoveryAvailable()) {
        std::printf("%s\n", Tr("PrinterApp", NetworkDiscoveryOffText()).c_str());
    }
    return status;
}

}  // namespace rivarad::printer_app
