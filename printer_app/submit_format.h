#pragma once

// The "submit" sub-command sends its files without a document format, and the server then
// takes a text for raw bytes. Text files (*.txt) are sent as text/plain instead, so that they
// print as text in the printer's code page, unless the command names a format itself.

#include <string>
#include <vector>

namespace rivarad::printer_app {

// The command line (without the program's name) with "-o document-format=text/plain" added
// after "submit" when every file it names ends in ".txt"; any other command line unchanged.
std::vector<std::string> WithTextFormat(std::vector<std::string> args);

}  // namespace rivarad::printer_app
