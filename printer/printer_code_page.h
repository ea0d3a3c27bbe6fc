#pragma once

#include <string>

namespace rivarad {

// The OEM code page that a CUPS destination prints its text with by its own setting: the
// "code-page" of a Rivarad printer application that its queue sends to (an IPP device URI, as
// "lpadmin -m everywhere" makes). 0 when the destination is none, sends to no such printer, or
// its scheduler or printer does not answer within a few seconds; an empty name stands for the
// default destination.
int PrinterCodePage(const std::string& destination);

// The page of a "code-page" keyword ("cp866" gives 866); 0 for a keyword of no page Rivarad
// has.
int CodePageOfPrinterKeyword(const std::string& keyword);

}  // namespace rivarad
