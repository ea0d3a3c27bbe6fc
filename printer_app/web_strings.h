#pragma once

// The words of the web pages in English and Russian (by the browser's language): the printer's
// settings in words ("Code page", "Кодовая страница", the code pages by name) and, in Russian,
// the pages' headings, buttons and states. PAPPL has no Russian of its own; what is not here
// stays in PAPPL's English.

#include <pappl/pappl.h>

#include <string>

namespace rivarad::printer_app {

// Adds the words to the system, before it runs; footer is the pages' foot (its HTML) and
// russianFooter the same in Russian.
void AddWebStrings(pappl_system_t* system, const std::string& footer,
                   const std::string& russianFooter);

}  // namespace rivarad::printer_app
