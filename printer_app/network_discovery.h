#pragma once

// DNS-SD through avahi, and the application without it. PAPPL 1.3 aborts (an assertion of
// avahi's) when it lists devices while avahi cannot be reached: the "Add Printer" page and the
// "devices" sub-command. The guard in network_discovery_guard.cpp, linked into the program,
// turns that into an empty network list; the local devices are listed all the same, with a
// line saying network discovery is off.

namespace rivarad::printer_app {

// Whether avahi answers, so that printers are on DNS-SD and network printers are found.
bool NetworkDiscoveryAvailable();

// The line that says network discovery is off, for the web pages and the command line.
const char* NetworkDiscoveryOffText();
const char* NetworkDiscoveryOffTextRussian();

}  // namespace rivarad::printer_app
