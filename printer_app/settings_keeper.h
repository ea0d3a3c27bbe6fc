#pragma once

// The printers' settings (printer_settings.h) kept as they were set. PAPPL escapes a text
// setting each time it passes it on (Set-Printer-Attributes, the web page, every save of the
// state), and it takes any value of a vendor setting. So after the state is loaded and before
// each save every printer's settings are read back: the start codes lose the escaping PAPPL
// added (SetupNotationOf), and a value that is none (page length outside 0 to 255, a code page
// the printer has not, start codes in no valid notation) is refused, named in the log, and the
// printer keeps its last valid settings.

#include <pappl/pappl.h>

#include <string>

namespace rivarad::printer_app {

// The text of a setting's -default attribute among attrs (an integer as its digits), "" when
// there is none.
std::string DefaultSettingText(ipp_t* attrs, const char* name);
// The text of a setting's attribute (an integer as its digits), "" for none.
std::string SettingText(ipp_attribute_t* attr);

// Puts every printer's settings right (see above).
void KeepSettings(pappl_system_t* system);

// The save callback: keeps the settings, then saves the state to the file (a const char*).
bool SaveKeepingSettings(pappl_system_t* system, void* stateFile);

// Checks the settings a Set-Printer-Attributes or Create-Printer request would set: each value
// that is none is logged with the reason and refused with the request, which then changes
// nothing and names it in its status (PAPPL's "unsupported" answer). For access.h, which asks
// it for the requests of administrators over the network.
void RefuseInvalidSettings(pappl_client_t* client);

// A script for the foot of the web pages: on the "Printing Defaults" page the start codes'
// field shows the codes as they are (PAPPL shows them escaped) and refuses, naming the rule, a
// text that is no valid notation before it is sent, saying rule.
std::string SettingsPageScript(const std::string& rule);
// The rule in English and in Russian.
const char* SetupRuleText();
const char* SetupRuleTextRussian();

}  // namespace rivarad::printer_app
