#pragma once

// Who may do what with the printer application, and where it listens.
//
// It listens on the loopback addresses (127.0.0.1 and ::1) unless the administrator names
// others (-o listen=ADDRESS[,ADDRESS...]). Printing is open to every client that reaches it.
// Administration (adding, changing and deleting printers, the web's changing pages, other
// users' jobs) over the network, the loopback included, needs a user of the admin group
// (-o admin-group=GROUP, lpadmin by default) whose password PAM accepts
// (-o auth-service=SERVICE, rivarad-printer-app by default); beyond the loopback only over
// TLS. The domain socket of the command line is for root and the admin group alone: the
// socket file belongs to that group and nobody else may open it.

#include <pappl/pappl.h>

#include <string>
#include <string_view>
#include <vector>

namespace rivarad::printer_app {

struct AccessSettings {
    std::vector<std::string> listen;  // addresses or host names to listen on
    std::string authService = "rivarad-printer-app";
    std::string adminGroup = "lpadmin";
};

// The settings of the server's -o options listen (or listen-hostname), auth-service and
// admin-group; a listen list that names no address throws a message naming it.
AccessSettings AccessSettingsOf(int count, cups_option_t* options);

// The addresses of a comma-separated list; empty items are dropped.
std::vector<std::string> AddressesOf(std::string_view list);
// Whether the address or host name is the loopback (127.0.0.0/8, ::1, localhost).
bool IsLoopback(std::string_view address);
// Whether any of the addresses is beyond the loopback.
bool ListensBeyondLoopback(const std::vector<std::string>& addresses);

// Looks at an administrator's request before PAPPL carries it out (it may refuse parts of it).
using AdminRequestCheck = void (*)(pappl_client_t* client);

// Sets PAM authentication and the admin group on the system; the settings must outlive it.
// check sees every administrator's request that comes over the network.
void ApplyAccess(pappl_system_t* system, const AccessSettings& settings,
                 AdminRequestCheck check = nullptr);
// Adds the network listeners; false (with the reason in the log) when none could be opened.
bool AddNetworkListeners(pappl_system_t* system, const AccessSettings& settings);

// Listens on the domain socket at path, a socket that only root and the admin group may open
// (only the owner when the application does not run as root). It is made in a private folder
// beside path and moved into place once its owner and mode are set, so that it is never open
// to others, not even for a moment. False, with the reason in the log, when it cannot be made.
bool AddLocalSocket(pappl_system_t* system, const std::string& path, const std::string& groupName);

// The domain socket of the server: -o server-socket=PATH, else DefaultSocketPath.
std::string SocketPathOf(int count, cups_option_t* options, const char* appName);
// The domain socket where PAPPL's command line looks for the server of this user.
std::string DefaultSocketPath(const char* appName);

}  // namespace rivarad::printer_app
