#include "office_uno.h"
#include "home_directory.h"
#include "user_text.h"

#include "office_lock.h"
#include "pipe_watch.h"
#include "process_wait.h"

#include <QStandardPaths>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace rivarad::office {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgramDir = RIVARAD_OFFICE_PROGRAM_DIR;

// The local UNO context, made once. Without URE_BOOTSTRAP the first call that needs an office
// type crashes the process, so it points at the office's fundamentalrc first.
Reference<css::uno::XComponentContext> LocalContext() {
    static const Reference<css::uno::XComponentContext> context = [] {
        // A write to the pipe of an office that went away must fail as an error, not end
        // this process with SIGPIPE.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};
        sigaction(SIGPIPE, nullptr, &previous);
        if (previous.sa_handler == SIG_DFL) {
            sigaction(SIGPIPE, &ignore, nullptr);
        }
        rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"),
                            Ustr("vnd.sun.star.pathname:" + kProgramDir + "/fundamentalrc"));
        return Guarded([] { return cppu::defaultBootstrap_InitialComponentContext(); });
    }();
    if (!context.is()) {
        throw std::runtime_error(Tr("Office", "The UNO runtime could not be started"));
    }
    return context;
}

// Offices this process started headless; the lock file's record is what ends them.
std::vector<pid_t> startedHeadless;

std::string FindSoffice(const OfficeOptions& options) {
    if (!options.sofficePath.empty()) {
        return options.sofficePath;
    }
    std::error_code error;
    if (fs::exists(kProgramDir + "/soffice", error)) {
        return kProgramDir + "/soffice";
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!found.isEmpty()) {
        return found.toStdString();
    }
    throw std::runtime_error(Tr("Office", "LibreOffice cannot be started: soffice was not found"));
}

bool HasToolkitPlugin(const fs::path& programDir) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(programDir, error)) {
        if (entry.path().filename().string().starts_with("libvclplug_")) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct Connection::Bridge {
    Reference<css::bridge::XBridge> bridge;
    Reference<css::uno::XComponentContext> context;

    ~Bridge() { Retire(); }

    // Lets go of the office's context and disposes the bridge, which disconnects.
    void Retire() {
        context.clear();
        Reference<css::lang::XComponent> component(bridge, css::uno::UNO_QUERY);
        bridge.clear();
        if (component.is()) {
            try {
                component->dispose();
            } catch (const css::uno::Exception&) {
                // A bridge to an office that is gone is disposed already.
            }
        }
    }
};

Reference<css::uno::XComponentContext> Connection::Context() const {
    if (!bridge_) {
        throw std::runtime_error(Tr("Office", "Not connected to LibreOffice"));
    }
    if (!bridge_->context.is()) {
        throw OfficeGone(Tr("Office", "LibreOffice ended during the print"));
    }
    return bridge_->context;
}

Reference<css::frame::XDesktop2> Connection::Desktop() const {
    return Guarded([&] { return css::frame::Desktop::create(Context()); });
}

namespace {

std::map<std::string, std::weak_ptr<Connection::Bridge>> bridges;

// The bridge already held for the pipe, if its office still answers through it.
std::shared_ptr<Connection::Bridge> HeldBridge(const std::string& pipeName) {
    std::shared_ptr<Connection::Bridge> held = bridges[pipeName].lock();
    if (!held || !held->context.is()) {
        return nullptr;
    }
    try {
        Guarded([&] { held->context->getServiceManager(); });
        return held;
    } catch (const OfficeHung&) {
        // Asking again on a new bridge would wait the whole limit a second time.
        held->Retire();
        bridges.erase(pipeName);
        throw;
    } catch (const std::runtime_error&) {
        // The office went away, or stopped answering and the watchdog cut the pipe. The broken
        // bridge is retired for every holder at once: a proxy of it kept alive anywhere (the
        // office's context above all, whose identity a new bridge gets again) would be handed
        // to the new bridge's callers, and every call through it would fail as if the office
        // had ended.
        held->Retire();
        bridges.erase(pipeName);
        return nullptr;
    }
}

}  // namespace

std::optional<Connection> TryConnect(const std::string& pipeName) {
    if (auto held = HeldBridge(pipeName)) {
        return Connection(held);
    }
    auto local = LocalContext();
    return Guarded([&]() -> std::optional<Connection> {
        Reference<css::connection::XConnection> connection;
        try {
            connection =
                css::connection::Connector::create(local)->connect(Ustr("pipe,name=" + pipeName));
        } catch (const css::connection::NoConnectException&) {
            return std::nullopt;
        }
        auto bridge = std::make_shared<Connection::Bridge>();
        bridge->bridge = css::bridge::BridgeFactory::create(local)->createBridge(
            rtl::OUString(), rtl::OUString("urp"), connection, nullptr);
        bridge->context.set(
            bridge->bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")),
            css::uno::UNO_QUERY_THROW);
        NewConnection();
        bridges[pipeName] = bridge;
        return Connection(bridge);
    });
}

namespace {

// True when the locale the environment names exists and holds its characters in UTF-8.
bool EnvironmentLocaleIsUtf8() {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return false;  // not installed: the C locale stands in for it
    }
    const std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset == "UTF-8";
}

// The office's environment: ours, except that an office whose locale does not hold its
// characters in UTF-8 (C, or a locale that is not installed) cannot map a file name with
// letters beyond ASCII to a URL. It gets UTF-8 characters then, keeping every other part of
// the locale (messages, numbers) as the environment names it.
std::vector<std::string> OfficeEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    if (EnvironmentLocaleIsUtf8()) {
        return environment;
    }
    const auto named = [](const std::string& variable, const std::string& name) {
        return variable.rfind(name + "=", 0) == 0;
    };
    std::string all;  // LC_ALL would override LC_CTYPE: its value goes to LANG instead
    for (const std::string& variable : environment) {
        if (named(variable, "LC_ALL")) {
            all = variable.substr(7);
        }
    }
    std::erase_if(environment, [&](const std::string& variable) {
        return named(variable, "LC_ALL") || named(variable, "LC_CTYPE") ||
               (!all.empty() && (named(variable, "LANG") || variable.rfind("LC_", 0) == 0));
    });
    if (!all.empty()) {
        environment.push_back("LANG=" + all);
    }
    environment.push_back("LC_CTYPE=C.UTF-8");
    return environment;
}

pid_t Spawn(const OfficeOptions& options, std::vector<std::string> args) {
    if (!options.userInstallation.empty()) {
        args.push_back("-env:UserInstallation=" + options.userInstallation);
    }
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that the office's own child processes can be ended with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> environment = OfficeEnvironment();
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // The office outlives this process (a windowed one stays after the print): it holds none
    // of our descriptors, so that a pipe on our standard output or a lock of ours ends with us.
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&streams, 3);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, argv[0], &streams, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&streams);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        throw std::runtime_error(FormatText(Tr("Office", "LibreOffice cannot be started: %1: %2"),
                                            {args[0], std::strerror(result)}));
    }
    return pid;
}

// An office's first start on a new profile ends itself with a request to be restarted once
// the profile is made, dropping every connection made so far. So a new profile is made first
// by an office that ends as soon as it has started.
void MakeProfile(const OfficeOptions& options) {
    const std::string path = ProfilePath(options.userInstallation);
    std::error_code error;
    if (path.empty() || fs::exists(path, error)) {
        return;
    }
    const pid_t pid = Spawn(options, {FindSoffice(options), "--headless", "--norestore", "--nologo",
                                      "--nodefault", "--terminate_after_init"});
    KillOffice(pid, options.startTimeoutSeconds);
}

}  // namespace

std::string ProfilePath(const std::string& userInstallation) {
    if (userInstallation.empty()) {
        // The office's own default: $XDG_CONFIG_HOME/libreoffice/4.
        return (ConfigDirectory() / "libreoffice" / "4").string();
    }
    rtl::OUString path;
    if (osl::FileBase::getSystemPathFromFileURL(Ustr(userInstallation), path) !=
        osl::FileBase::E_None) {
        return {};
    }
    return Utf8(path);
}

pid_t SpawnOffice(const OfficeOptions& options, bool headless) {
    MakeProfile(options);
    std::vector<std::string> args = {FindSoffice(options), "--norestore", "--nologo", "--nodefault",
                                     "--accept=pipe,name=" + options.pipeName + ";urp;"};
    if (headless) {
        args.push_back("--headless");
    }
    return Spawn(options, std::move(args));
}

pid_t SpawnSoffice(const OfficeOptions& options, std::vector<std::string> args) {
    args.insert(args.begin(), FindSoffice(options));
    return Spawn(options, std::move(args));
}

Connection WaitForOffice(const OfficeOptions& options, pid_t started) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.startTimeoutSeconds);
    int status = 0;
    bool exited = false;
    // Woken when the office makes its socket or ends, not at every turn of a clock.
    OfficePipeWatch watch(options.pipeName, started);
    while (true) {
        if (auto connection = TryConnect(options.pipeName)) {
            return std::move(*connection);
        }
        // An office that hands its work to one already running exits with 0; keep trying then.
        if (started > 0 && !exited && waitpid(started, &status, WNOHANG) == started) {
            exited = true;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                throw std::runtime_error(FormatText(
                    Tr("Office", "LibreOffice ended before it answered on the pipe \"%1\""),
                    {options.pipeName}));
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error(FormatText(
                Tr("Office", "LibreOffice did not answer on the pipe \"%1\" within %2 s"),
                {options.pipeName, std::to_string(options.startTimeoutSeconds)}));
        }
        watch.Wait(deadline, started > 0 && !exited);
    }
}

std::string ProcessFile(pid_t pid, const char* name) {
    // Read with read(2): a process that ends meanwhile makes the read fail, which a stream
    // would throw for.
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

bool ChildRunning(pid_t pid) {
    if (pid <= 0) {
        return false;
    }
    const pid_t result = waitpid(pid, nullptr, WNOHANG);
    if (result == 0) {
        return true;
    }
    // Not our child (or already reaped): fall back on whether the process exists and is more
    // than a zombie that its parent has yet to reap.
    if (result >= 0 || errno != ECHILD || kill(pid, 0) != 0) {
        return false;
    }
    const std::string line = ProcessFile(pid, "stat");
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || line.compare(end, 3, ") Z") != 0;
}

void TerminateOffice(const std::string& pipeName, pid_t pid) {
    try {
        if (auto connection = TryConnect(pipeName)) {
            try {
                connection->Desktop()->terminate();
            } catch (const std::exception&) {
                // The office drops the connection while it ends; that is the expected answer.
            }
        }
    } catch (const std::exception&) {
        // Nobody to ask: the process is ended below.
    }
    KillOffice(pid, 20);
}

void KillOffice(pid_t pid, int graceSeconds) {
    if (pid <= 0) {
        return;
    }
    if (!WaitForProcessEnd(pid, std::chrono::seconds(graceSeconds))) {
        kill(-pid, SIGKILL);
        WaitForProcessEnd(pid, std::chrono::seconds(30));
    }
}

bool CanShowWindows() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 && *x11) || (wayland && *wayland);
    // Looked up once: the program folder does not change while this process runs.
    static const bool toolkit = HasToolkitPlugin(kProgramDir);
    return display && toolkit;
}

std::vector<pid_t> OfficesStartedHeadless() {
    return startedHeadless;
}

void RememberStartedHeadless(pid_t pid) {
    startedHeadless.push_back(pid);
}

void ForgetStartedHeadless(pid_t pid) {
    std::erase(startedHeadless, pid);
}

void EndHungOffice(pid_t pid, int graceSeconds) {
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    kill(-pid, SIGCONT);
    KillOffice(pid, graceSeconds);
}

std::string Utf8(const rtl::OUString& text) {
    return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

rtl::OUString Ustr(const std::string& utf8) {
    return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())),
                                  RTL_TEXTENCODING_UTF8);
}

css::uno::Sequence<css::beans::PropertyValue> Properties(
    std::initializer_list<std::pair<const char*, css::uno::Any>> items) {
    css::uno::Sequence<css::beans::PropertyValue> properties(static_cast<sal_Int32>(items.size()));
    auto* property = properties.getArray();
    for (const auto& [name, value] : items) {
        property->Name = rtl::OUString::createFromAscii(name);
        property->Value = value;
        ++property;
    }
    return properties;
}

// Built from the path's bytes, whatever their encoding and whatever the locale's codeset: every
// byte outside the unreserved characters is escaped, and the office turns the escapes back into
// the same bytes.
rtl::OUString FileUrl(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    const std::string absolute = fs::absolute(fs::path(path)).lexically_normal().string();
    std::string url = "file://";
    for (char c : absolute) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || std::strchr("/-._~", byte) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return rtl::OUString::createFromAscii(url.c_str());
}

std::string TrimMessage(std::string text) {
    while (!text.empty() &&
           (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

// The office appends where in its sources an exception was raised ("... at ./sc/x.cxx:123"):
// that is no description for a user.
std::string WithoutSourceLocation(std::string text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
        return text;
    }
    // The location is a source path: "at ", then a path with a slash, a colon and a line.
    auto isLocation = [&](std::size_t path) {
        const std::string token = text.substr(path, colon - path);
        return token.find(' ') == std::string::npos && token.find('/') != std::string::npos;
    };
    const std::size_t at = text.rfind(" at ", colon);
    if (at != std::string::npos && isLocation(at + 4)) {
        return text.substr(0, at);
    }
    if (text.starts_with("at ") && isLocation(3)) {
        return {};
    }
    return text;
}

std::string ErrorText(const css::uno::Exception& error) {
    std::string text = TrimMessage(WithoutSourceLocation(Utf8(error.Message)));
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "%.8x", 0x80020009U);
        text = FormatText(Tr("Office", "OLE error %1"), {code});
    }
    return text;
}

void ThrowOfficeError(const css::uno::Exception& error, bool disposed) {
    if (CallLimitPassed()) {
        throw OfficeHung(FormatText(
            Tr("Office", "LibreOffice stopped answering: a call got no answer within %1 s"),
            {std::to_string(CallLimit().count())}));
    }
    // The bridge's own words when the connection broke under it.
    if (Utf8(error.Message).starts_with("Binary URP bridge")) {
        throw OfficeGone(Tr("Office", "LibreOffice ended during the print"));
    }
    if (disposed) {
        throw OfficeDisposed(ErrorText(error));
    }
    throw std::runtime_error(ErrorText(error));
}

}  // namespace rivarad::office

namespace rivarad {

void EndOfficeStartedHeadless() {
    EndOfficeStartedHeadless(OfficeKeeping{});
}

void EndOfficeStartedHeadless(const OfficeKeeping& keeping) {
    office::startedHeadless.clear();
    office::EndUses(keeping);
}

}  // namespace rivarad
