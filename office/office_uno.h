#pragma once

// The UNO plumbing under the office layer: the local UNO context, the connection over a named
// pipe, starting and ending an office process, and turning UNO exceptions into our errors.

#include <sys/types.h>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "office_app.h"
#include "office_watchdog.h"

namespace rivarad::office {

namespace css = ::com::sun::star;
using css::uno::Reference;

// One connection to an office. The connections of a process to one pipe share one bridge: two
// bridges to the same office would share the proxies of its objects, so that disposing one
// breaks the other. The bridge is disposed, which disconnects, when its last user lets go; the
// office itself keeps running.
class Connection {
  public:
    struct Bridge;
    Connection() = default;
    explicit Connection(std::shared_ptr<Bridge> bridge) : bridge_(std::move(bridge)) {}

    bool Connected() const { return bridge_ != nullptr; }
    Reference<css::uno::XComponentContext> Context() const;
    Reference<css::frame::XDesktop2> Desktop() const;
    // Lets go of the bridge; never disposes the office's own context.
    void Close() { bridge_.reset(); }

  private:
    std::shared_ptr<Bridge> bridge_;
};

// Connects to the office on the pipe; nothing when nobody listens there.
std::optional<Connection> TryConnect(const std::string& pipeName);

// Starts soffice listening on the options' pipe, without a shell, in a process group of its own.
pid_t SpawnOffice(const OfficeOptions& options, bool headless);
// Starts soffice with the arguments and the options' profile, without a shell, in a process
// group of its own; throws when it cannot be started.
pid_t SpawnSoffice(const OfficeOptions& options, std::vector<std::string> args);

// Connects, retrying until the office answers or the options' timeout passes; a started office
// that exits with a failure ends the wait early. Throws with a clear message.
Connection WaitForOffice(const OfficeOptions& options, pid_t started);

// Asks the office on the pipe to terminate, then waits for the process and kills its group when
// it does not end in time.
void TerminateOffice(const std::string& pipeName, pid_t pid);

// Waits up to graceSeconds for the process to end, then kills its process group.
void KillOffice(pid_t pid, int graceSeconds);

// A file of /proc/PID ("cmdline", "stat"); empty when the process is gone.
std::string ProcessFile(pid_t pid, const char* name);

// True while the child process pid has not ended (it is reaped when it has).
bool ChildRunning(pid_t pid);

// Whether a window can be shown: a display is set and the office has a window toolkit.
bool CanShowWindows();

// The pids of offices started headless by this process and not yet ended.
std::vector<pid_t> OfficesStartedHeadless();
void RememberStartedHeadless(pid_t pid);
void ForgetStartedHeadless(pid_t pid);

// Ends an office that stopped answering: SIGTERM (and SIGCONT, so that a stopped one acts on
// it) to its process group, SIGKILL after graceSeconds.
void EndHungOffice(pid_t pid, int graceSeconds);

// UTF-8 and UNO strings.
std::string Utf8(const rtl::OUString& text);
rtl::OUString Ustr(const std::string& utf8);

// A sequence of named values, as the office takes its arguments.
css::uno::Sequence<css::beans::PropertyValue> Properties(
    std::initializer_list<std::pair<const char*, css::uno::Any>> items);

// The file system path of the office's profile: of a file URL, or the office's default one for
// an empty text; empty for anything else.
std::string ProfilePath(const std::string& userInstallation);

// The file URL of a path (made absolute first).
rtl::OUString FileUrl(const std::string& path);

// The office's message without the source location it may append, without trailing blanks, control
// characters and full stops, or "OLE error 80020009" when it gives none.
std::string ErrorText(const css::uno::Exception& error);
std::string TrimMessage(std::string text);

// A failure of a call into the office whose object was disposed: the connection to it may be
// gone, so the caller drops what it holds of it.
class OfficeDisposed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The connection to the office is gone: the office ended, or it stopped answering and the
// watchdog dropped the connection.
class OfficeGone : public OfficeDisposed {
  public:
    using OfficeDisposed::OfficeDisposed;
};

// A call ran past the call limit and the watchdog dropped the connection.
class OfficeHung : public OfficeGone {
  public:
    using OfficeGone::OfficeGone;
};

// The office's exception as ours: OfficeGone when the connection broke, OfficeDisposed for
// another disposed object (disposed true), else a std::runtime_error carrying ErrorText.
[[noreturn]] void ThrowOfficeError(const css::uno::Exception& error, bool disposed = false);

// Runs f, which calls into the office, bounded by the call limit, and turns the office's
// exceptions into ours. The one bridge between the two: every call into the office goes
// through here.
template <class F>
auto Guarded(F&& f) -> decltype(f()) {
    WatchedCall watched;
    try {
        return f();
    } catch (const css::lang::DisposedException& error) {
        ThrowOfficeError(error, true);
    } catch (const css::uno::Exception& error) {
        ThrowOfficeError(error);
    }
}

}  // namespace rivarad::office
