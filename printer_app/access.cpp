/*
 * Decides who may print and administer over the network, and opens the addresses and the domain
 * socket that the server listens on. AccessSettingsOf reads the options; ApplyAccess keeps a
 * pointer to the result in file-wide state and registers Authorize with PAPPL. Authorize takes the
 * Basic credentials from a request, has PAM check them, looks up the user's groups and narrows job
 * lists for users who are not administrators. The domain socket does not rest on passwords but on
 * the owner and mode of its file.
 */
#include "access.h"

#include <grp.h>
#include <libgen.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "user_text.h"

namespace rivarad::printer_app {
namespace {

// A missing option and an empty one both give an empty string; a caller that must tell them apart
// asks cupsGetOption itself.
std::string OptionOf(int count, cups_option_t* options, const char* name) {
    const char* value = cupsGetOption(name, count, options);
    return value != nullptr ? value : "";
}

// ---- PAM -----------------------------------------------------------------------------------

struct Credentials {
    // Both pointers are borrowed: the strings behind them must live until PamAccepts returns.
    const char* user;
    const char* password;
};

// Answers PAM's questions: the user name to a visible prompt, the password to a hidden one.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    const auto* credentials = static_cast<const Credentials*>(data);
    // PAM frees the array and the strings in it, so they must come from malloc's family (calloc,
    // strdup). The zeroed memory leaves a null reply for messages that ask nothing, such as
    // notices.
    auto* replies =
        static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) {
            replies[i].resp = strdup(credentials->user);
        } else if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
            replies[i].resp = strdup(credentials->password);
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

bool PamAccepts(const std::string& service, const Credentials& credentials, const char* host) {
    // PAM hands this pointer back to Converse, which only reads through it, so casting the const
    // away changes nothing.
    pam_conv conversation{Converse, const_cast<Credentials*>(&credentials)};
    pam_handle_t* pam = nullptr;
    int status = pam_start(service.c_str(), credentials.user, &conversation, &pam);
    if (status == PAM_SUCCESS && host != nullptr) {
        status = pam_set_item(pam, PAM_RHOST, host);
    }
    if (status == PAM_SUCCESS) {
        // Each step runs only if all before it succeeded, so status holds the first failure.
        // Accounts with an empty password are refused.
        status = pam_authenticate(pam, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    }
    if (status == PAM_SUCCESS) {
        // A right password is not enough: this asks whether the account may be used now, which
        // fails for an expired one, for example.
        status = pam_acct_mgmt(pam, PAM_SILENT);
    }
    if (pam != nullptr) {
        pam_end(pam, status);
    }
    return status == PAM_SUCCESS;
}

// ---- Users and groups ----------------------------------------------------------------------

bool InGroup(const char* user, gid_t group) {
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // The strings of entry lie in buffer, which must live as long as found is used. An unknown
    // user and a failed lookup both count as not in the group.
    if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    if (found->pw_uid == 0) {
        return true;  // root administers, whatever its groups
    }
    // This is AdminGroupOf's value for a group that does not exist. The test comes after the one
    // for root, so without an admin group root alone still passes.
    if (group == static_cast<gid_t>(-1)) {
        return false;
    }
    if (found->pw_gid == group) {
        return true;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the array is too small the call fails and sets count to the number needed: for a user
    // in 70 groups count goes from 64 to 70, and the second call has room.
    if (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

// The user and password of an "Authorization: Basic ..." field; false when there is none.
bool BasicCredentials(pappl_client_t* client, std::string& user, std::string& password) {
    const char* field = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
    if (field == nullptr || std::strncmp(field, "Basic ", 6) != 0) {
        return false;
    }
    std::string decoded(1024, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes decoded.
    int length = static_cast<int>(decoded.size());
    httpDecode64_2(decoded.data(), &length, field + 6);
    decoded.resize(static_cast<size_t>(length));
    // Only the first colon divides, so "ann:a:b" gives the user "ann" and the password "a:b". An
    // empty user name is refused here, while an empty password is left to PAM.
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    return true;
}

// The requesting-user-name of the IPP request, or "anonymous".
std::string RequestingUser(pappl_client_t* client) {
    ipp_t* request = papplClientGetRequest(client);
    ipp_attribute_t* attr = request != nullptr
                                ? ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME)
                                : nullptr;
    const char* name = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
    return name != nullptr && *name != '\0' ? name : "anonymous";
}

// Borrowed from the caller of ApplyAccess. While it is null, Authorize turns down every request
// that brings credentials.
const AccessSettings* gSettings = nullptr;
AdminRequestCheck gCheck = nullptr;

gid_t AdminGroupOf(pappl_client_t* client) {
    char name[256] = "";
    papplSystemGetAdminGroup(papplClientGetSystem(client), name, sizeof name);
    // An unset group name and a name the system does not know both give -1, which InGroup accepts
    // for root alone.
    const struct group* entry = name[0] != '\0' ? getgrnam(name) : nullptr;
    return entry != nullptr ? entry->gr_gid : static_cast<gid_t>(-1);
}

// A list of jobs asked for by one who is no administrator lists that user's jobs alone.
void OwnJobsOnly(pappl_client_t* client, const std::string& user) {
    ipp_t* request = papplClientGetRequest(client);
    if (request == nullptr || papplClientGetOperation(client) != IPP_OP_GET_JOBS) {
        return;
    }
    // The client's own values go first, repeated ones and those of any type included, so that the
    // request holds just the two attributes added below.
    for (const char* name : {"my-jobs", "requesting-user-name"}) {
        while (ipp_attribute_t* attr = ippFindAttribute(request, name, IPP_TAG_ZERO)) {
            ippDeleteAttribute(request, attr);
        }
    }
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user.c_str());
}

// PAPPL asks this for every request over the network that needs a group: group is null for
// printing (open to all), the admin group for administration and for other users' jobs.
http_status_t Authorize(pappl_client_t* client, const char* group, gid_t groupId, void*) {
    std::string user, password;
    if (!BasicCredentials(client, user, password)) {
        if (group != nullptr) {
            // This status makes the client ask for a user and password and try again.
            return HTTP_STATUS_UNAUTHORIZED;
        }
        // Printing: a client that signs in with no password is the user it names, as IPP has
        // it, so that it may go on with (send, close, cancel) the jobs it made.
        user = RequestingUser(client);
        papplClientSetUsername(client, user.c_str());
        OwnJobsOnly(client, user);
        return HTTP_STATUS_CONTINUE;
    }
    const Credentials credentials{user.c_str(), password.c_str()};
    if (gSettings == nullptr ||
        !PamAccepts(gSettings->authService, credentials, papplClientGetHostName(client))) {
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Authentication of \"%s\" failed",
                       user.c_str());
        return HTTP_STATUS_UNAUTHORIZED;
    }
    papplClientSetUsername(client, user.c_str());
    // A printing request carries no group to test, so the admin group is looked up here: its
    // members see everybody's jobs, other signed-in users only their own.
    if (group == nullptr && !InGroup(user.c_str(), AdminGroupOf(client))) {
        OwnJobsOnly(client, user);
    }
    if (group != nullptr && !InGroup(user.c_str(), groupId)) {
        papplLogClient(client, PAPPL_LOGLEVEL_WARN,
                       "\"%s\" may not administer the printers (not in the group %s)", user.c_str(),
                       group);
        // The password was right, so signing in again as the same user would not help; hence this
        // status and not the unauthorized one.
        return HTTP_STATUS_FORBIDDEN;
    }
    // Runs only once the user has passed both PAM and the group test. It returns nothing, so the
    // request goes on to PAPPL whatever it finds.
    if (group != nullptr && gCheck != nullptr) {
        gCheck(client);
    }
    return HTTP_STATUS_CONTINUE;
}

// "::1" becomes "[::1]"; an address without a colon or already in brackets is left as it is.
std::string ListenerName(const std::string& address) {
    // PAPPL takes an IPv6 address in brackets.
    if (address.find(':') != std::string::npos && address.front() != '[') {
        return "[" + address + "]";
    }
    return address;
}

}  // namespace

std::vector<std::string> AddressesOf(std::string_view list) {
    std::vector<std::string> addresses;
    std::size_t start = 0;
    // The list "a, b," gives "a", "b" and an empty item that is dropped; start then stands one
    // past the size, which ends the loop. An empty list passes once and gives nothing.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) {
            comma = list.size();
        }
        std::string_view item = list.substr(start, comma - start);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        if (!item.empty()) {
            addresses.emplace_back(item);
        }
        start = comma + 1;
    }
    return addresses;
}

bool IsLoopback(std::string_view address) {
    // Brackets around an IPv6 address are taken off, so "[::1]" counts like "::1".
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    if (address == "localhost" || address == "::1") {
        return true;
    }
    if (address.substr(0, 4) != "127.") {
        return false;
    }
    for (char c : address) {
        if (c != '.' && (c < '0' || c > '9')) {
            return false;  // a host name that only starts like the loopback
        }
    }
    return true;
}

// An empty list gives false.
bool ListensBeyondLoopback(const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        if (!IsLoopback(address)) {
            return true;
        }
    }
    return false;
}

AccessSettings AccessSettingsOf(int count, cups_option_t* options) {
    AccessSettings settings;
    std::string listen = OptionOf(count, options, "listen");
    if (listen.empty()) {
        listen = OptionOf(count, options, "listen-hostname");
    }
    // Asks whether the option was given at all: one given without an address must throw, not fall
    // back silently to the loopback. A listen that is not empty wins over listen-hostname.
    if (cupsGetOption("listen", count, options) != nullptr ||
        cupsGetOption("listen-hostname", count, options) != nullptr) {
        settings.listen = AddressesOf(listen);
        if (settings.listen.empty()) {
            throw std::runtime_error(
                FormatText(Tr("PrinterApp", "The listen option names no address: '%1'"), {listen}));
        }
    } else {
        settings.listen = {"127.0.0.1", "::1"};
    }
    // An empty value keeps the default of AccessSettings, as it does for the admin group below.
    if (const std::string service = OptionOf(count, options, "auth-service"); !service.empty()) {
        settings.authService = service;
    }
    if (const std::string group = OptionOf(count, options, "admin-group"); !group.empty()) {
        settings.adminGroup = group;
    }
    return settings;
}

void ApplyAccess(pappl_system_t* system, const AccessSettings& settings, AdminRequestCheck check) {
    // Both are set before the callback is registered, since Authorize reads them.
    gSettings = &settings;
    gCheck = check;
    papplSystemSetAdminGroup(system, settings.adminGroup.c_str());
    papplSystemSetAuthCallback(system, "Basic", Authorize, nullptr);
}

// An address that cannot be opened only brings a warning: a machine without IPv6 loses ::1 but
// still serves 127.0.0.1. The result is false only if not one listener opened.
bool AddNetworkListeners(pappl_system_t* system, const AccessSettings& settings) {
    bool any = false;
    for (const std::string& address : settings.listen) {
        if (papplSystemAddListeners(system, ListenerName(address).c_str())) {
            any = true;
        } else {
            papplLog(system, PAPPL_LOGLEVEL_WARN, "Cannot listen on %s", address.c_str());
        }
    }
    return any;
}

bool AddLocalSocket(pappl_system_t* system, const std::string& path, const std::string& groupName) {
    // dirname may change the string it is given, so it works on a copy of path.
    std::string folder = path;
    folder = dirname(folder.data());
    // The folder lies beside path because rename works only within one file system. mkdtemp fills
    // in the X's and makes the folder open to its owner alone, which guards the socket until its
    // mode is set.
    std::string privateFolder = folder + "/.rivarad-socket.XXXXXX";
    if (mkdtemp(privateFolder.data()) == nullptr) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot make a folder beside %s: %s", path.c_str(),
                 std::strerror(errno));
        return false;
    }
    const std::string made = privateFolder + "/socket";
    bool ok = papplSystemAddListeners(system, made.c_str());
    if (ok && getuid() == 0) {
        const struct group* entry = getgrnam(groupName.c_str());
        // The group is set before the mode, so group access opens only for the right group. If the
        // group is unknown, the socket stays with root at 0600.
        ok = (entry == nullptr || chown(made.c_str(), 0, entry->gr_gid) == 0) &&
             chmod(made.c_str(), entry != nullptr ? 0660 : 0600) == 0;
    } else if (ok) {
        ok = chmod(made.c_str(), 0600) == 0;
    }
    // Replaces a socket file left at path in one step; the listening socket stays reachable under
    // its new name.
    ok = ok && rename(made.c_str(), path.c_str()) == 0;
    if (!ok) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot listen on %s: %s", path.c_str(),
                 std::strerror(errno));
        unlink(made.c_str());
    }
    // Removes only an empty folder, so it must follow the rename or the unlink.
    rmdir(privateFolder.c_str());
    return ok;
}

std::string SocketPathOf(int count, cups_option_t* options, const char* appName) {
    const std::string path = OptionOf(count, options, "server-socket");
    return path.empty() ? DefaultSocketPath(appName) : path;
}

std::string DefaultSocketPath(const char* appName) {
    // As PAPPL's command line finds it.
    if (getuid() != 0) {
        // The temporary folder may be shared, so the user ID keeps the sockets of different users
        // apart: user 1000 gets the application's name followed by "1000.sock".
        return std::string(papplGetTempDir()) + "/" + appName + std::to_string(getuid()) + ".sock";
    }
    if (const char* snap = std::getenv("SNAP_COMMON")) {
        return std::string(snap) + "/" + appName + ".sock";
    }
    return std::string("/run/") + appName + ".sock";
}

}  // namespace rivarad::printer_app
