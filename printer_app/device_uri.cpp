/*
 * Decides from text alone, without touching a device, which URIs a printer may have and which
 * driver fits its command sets. A URI is split into scheme and rest, the rest is checked by the
 * rule of its scheme, and what passes no rule gets a translated refusal. The driver choice walks a
 * comma-separated list and prefers ESC/P. Nothing here keeps state between calls.
 */
#include "device_uri.h"

#include <cctype>

#include "user_text.h"

namespace rivarad::printer_app {
namespace {

bool AllDigits(std::string_view text) {
    // Empty text is no number, so a bare /dev/lp without its N fails in IsPrinterNode.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// /dev/usb/lpN or /dev/lpN, written exactly so: no "..", no second slash, no options.
bool IsPrinterNode(std::string_view path) {
    for (std::string_view prefix : {std::string_view("/dev/usb/lp"), std::string_view("/dev/lp")}) {
        // /dev/usb/lp0 leaves 0 after the first prefix and passes; /dev/lp0/../sda leaves 0/../sda
        // after the second and fails on the slash.
        if (path.substr(0, prefix.size()) == prefix && AllDigits(path.substr(prefix.size()))) {
            return true;
        }
    }
    return false;
}

// A host name or address with an optional port and nothing after it but an optional "/".
bool IsHostAndPort(std::string_view rest) {
    // One slash is dropped and no more: printer:9100/ passes, while printer// keeps a slash that
    // the loop refuses, as it refuses @ and ?.
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    if (rest.empty()) {
        return false;
    }
    for (char c : rest) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ||
                        c == ':' || c == '[' || c == ']' || c == '%' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

bool IsEscP(const std::string& set) {
    // ESCP alone needs the length test because AllDigits refuses empty text. ESCP24 leaves 24 and
    // matches; ESCPL2 leaves L2 and does not.
    return set == "ESC/P" || (set.substr(0, 4) == "ESCP" &&
                              (set.size() == 4 || AllDigits(std::string_view(set).substr(4))));
}

bool IsProprinter(const std::string& set) {
    return set == "PPR" || set == "PROPRINTER" || set == "IBM PROPRINTER" ||
           set.substr(0, 5) == "PRPXL" || set.substr(0, 6) == "IBMPRO";
}

}  // namespace

const char* DriverForCommandSets(std::string_view commandSets) {
    bool proprinter = false;
    std::size_t start = 0;
    while (start < commandSets.size()) {
        std::size_t comma = commandSets.find(',', start);
        if (comma == std::string_view::npos) {
            comma = commandSets.size();
        }
        std::string set = Upper(commandSets.substr(start, comma - start));
        while (!set.empty() && set.front() == ' ') {
            set.erase(0, 1);
        }
        while (!set.empty() && set.back() == ' ') {
            set.pop_back();
        }
        // ESC/P wins wherever it stands in the list, so it returns at once, while a Proprinter is
        // only remembered: PPR,ESCP9 gives epson-escp.
        if (IsEscP(set)) {
            return "epson-escp";
        }
        proprinter = proprinter || IsProprinter(set);
        // After the last set, comma is the length of the list, so start passes the end and the
        // loop stops.
        start = comma + 1;
    }
    return proprinter ? "ibm-proprinter" : nullptr;
}

std::string DeviceUriRefusal(std::string_view uri) {
    const std::string shown(uri);
    const std::size_t colon = uri.find(':');
    const std::string_view scheme = colon == std::string_view::npos ? uri : uri.substr(0, colon);
    const std::string_view rest =
        colon == std::string_view::npos ? std::string_view() : uri.substr(colon + 1);
    const std::string_view afterSlashes = rest.substr(0, 2) == "//" ? rest.substr(2) : rest;
    if (scheme == "usb") {
        if (rest.substr(0, 2) == "//" && !afterSlashes.empty()) {
            return {};
        }
    } else if (scheme == "socket") {
        if (rest.substr(0, 2) == "//" && IsHostAndPort(afterSlashes)) {
            return {};
        }
    } else if (scheme == "chardev") {
        if (rest.substr(0, 2) == "//" && IsPrinterNode(afterSlashes)) {
            return {};
        }
        return FormatText(Tr("PrinterApp",
                             "The device '%1' is refused: a character device is /dev/usb/lpN or "
                             "/dev/lpN (chardev:///dev/usb/lp0)"),
                          {shown});
    } else if (scheme == "file") {
        return FormatText(Tr("PrinterApp",
                             "The device '%1' is refused: files are no printers; use "
                             "chardev:///dev/usb/lpN or chardev:///dev/lpN for a printer behind a "
                             "device node"),
                          {shown});
    }
    return FormatText(Tr("PrinterApp",
                         "The device '%1' is refused: a printer is usb://..., "
                         "socket://HOST[:PORT] or chardev:///dev/usb/lpN (or /dev/lpN)"),
                      {shown});
}

}  // namespace rivarad::printer_app
