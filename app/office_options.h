#pragma once

// The office as the window and rivarad-print reach it (header only: both programs link the
// office layer, the app library does not).

#include <string>

#include "codepage.h"
#include "office_app.h"
#include "system_locale.h"

namespace rivarad {

// Text files read in the locale's ANSI code page and with its list separator, on the named
// pipe, or on the default one when the name is empty.
inline OfficeOptions OfficeOptionsFor(const CodePageConverter& codePages,
                                      const NumberLocale& locale, const std::string& pipe) {
    OfficeOptions office;
    office.ansiCodePage = codePages.pages().ansi;
    office.listSeparator = ListSeparator(locale);
    if (!pipe.empty()) {
        office.pipeName = pipe;
    }
    return office;
}

}  // namespace rivarad
