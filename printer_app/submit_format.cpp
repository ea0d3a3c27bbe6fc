/*
 * Walks the command line once, telling options and their values from plain words: the first plain
 * word must be "submit" and the later ones are its files. The arguments come back unchanged unless
 * all the conditions for adding the format hold.
 */
#include "submit_format.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace rivarad::printer_app {
namespace {

// The options of the main loop that take a value in the next argument.
bool TakesValue(const std::string& option) {
    // The length must be exactly two: a joined "-oNAME=VALUE" carries its value itself, and the
    // argument after it must not be skipped.
    return option.size() == 2 && option[0] == '-' &&
           std::string_view("dhjmnotuv").find(option[1]) != std::string_view::npos;
}

bool EndsInTxt(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".txt";
}

}  // namespace

std::vector<std::string> WithTextFormat(std::vector<std::string> args) {
    std::size_t submit = args.size();
    std::vector<std::string> files;
    bool formatGiven = false;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!onlyFiles && arg == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && TakesValue(arg) && i + 1 < args.size()) {
            formatGiven = formatGiven ||
                          (arg == "-o" && args[i + 1].find("document-format") != std::string::npos);
            ++i;
        } else if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            if (submit == args.size() && !onlyFiles)
                submit = arg == "submit" ? i : args.size() + 1;
            else
                files.push_back(arg);
        }
    }
    if (submit >= args.size() || formatGiven || files.empty() ||
        !std::all_of(files.begin(), files.end(), EndsInTxt))
        return args;
    // {"submit", "a.txt"} becomes {"submit", "-o", "document-format=text/plain", "a.txt"}.
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(submit) + 1,
                {"-o", "document-format=text/plain"});
    return args;
}

}  // namespace rivarad::printer_app
