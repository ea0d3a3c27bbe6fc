#pragma once

// The "server" sub-command, run by the application itself rather than by PAPPL's main loop:
// PAPPL's would open its domain socket to every local user (mode 0777) at a place of its own
// choosing; this one opens it where -o server-socket=PATH says (PAPPL's place by default)
// for root and the admin group only (access.h).

#include <pappl/pappl.h>

namespace rivarad::printer_app {

using CreateSystem = pappl_system_t* (*)(int count, cups_option_t* options, void* data);

// The value of a flag such as "-o" at argv[i], given apart ("-o VALUE", i then moved onto the
// value) or joined ("-oVALUE"); null when argv[i] is not that flag.
const char* FlagValue(int argc, char* argv[], int& i, const char* flag);

// Whether the command line asks for the server.
bool IsServerCommand(int argc, char* argv[]);

// Runs "NAME server [-o NAME=VALUE]..." until the server is shut down: create makes the
// system (listeners, socket and all) from the options. The exit status.
int RunServerCommand(int argc, char* argv[], const char* appName, const char* version,
                     CreateSystem create);

// Files are made for the service's user alone: the state, the spool and the TLS keys that
// CUPS writes. (The domain socket gets its mode of its own.)
void KeepNewFilesPrivate();

}  // namespace rivarad::printer_app
