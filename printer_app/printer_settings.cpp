/*
 * Turns the texts of the printer settings into checked values. SettingsOf lays the given texts
 * over DefaultSettings, and SettingRefusal runs the same parsers just for their error message. Bad
 * values are reported by exceptions, which SettingRefusal and IsNotation catch. SetupNotationOf
 * takes off the escaping a stored setup text may have gained, so it belongs before SettingsOf.
 */
#include "printer_settings.h"

#include <stdexcept>

#include "codepage.h"
#include "page_setup.h"

namespace rivarad::printer_app {

const std::vector<std::string>& CodePageKeywords() {
    // The OEM pages Rivarad pairs with the locales, 720 included.
    static const std::vector<std::string> keywords = {"cp437", "cp720", "cp737", "cp775", "cp850",
                                                      "cp852", "cp857", "cp862", "cp866"};
    return keywords;
}

// Does not check the list: 1251 gives "cp1251", which CodePageOfKeyword refuses.
std::string CodePageKeyword(int codePage) {
    return "cp" + std::to_string(codePage);
}

int CodePageOfKeyword(std::string_view keyword) {
    for (const std::string& known : CodePageKeywords()) {
        if (known == keyword) {
            // Drops the "cp", so "cp866" gives 866; each keyword in the list needs that prefix and
            // a number.
            return std::stoi(known.substr(2));
        }
    }
    throw std::runtime_error("Code page '" + std::string(keyword) +
                             "' is not one the printer knows");
}

PrinterSettings DefaultSettings() {
    PrinterSettings settings;
    settings.codePage = CodePagesFromEnvironment().oem;
    settings.setup = kDefaultSetup;
    return settings;
}

PrinterSettings SettingsOf(std::string_view codePage, std::string_view pageLength,
                           std::string_view setup) {
    PrinterSettings settings = DefaultSettings();
    if (!codePage.empty()) {
        settings.codePage = CodePageOfKeyword(codePage);
    }
    if (!pageLength.empty()) {
        settings.pageLength = PageLengthOf(pageLength);
    }
    // Unlike the other two, an empty setup is taken as given and replaces the default.
    settings.setup = std::string(setup);
    SetupBytes(settings.setup);  // refuses a notation that is none
    return settings;
}

namespace {

bool IsNotation(std::string_view text) {
    try {
        SetupBytes(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the text is what the escaping makes of some text: each backslash the first of a
// pair, before a backslash, a quote or a "[".
bool IsEscaped(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            continue;
        }
        if (i + 1 >= text.size() ||
            (text[i + 1] != '\\' && text[i + 1] != '"' && text[i + 1] != '[')) {
            return false;
        }
        // Steps over the second of the pair, which would otherwise be taken for the start of
        // another.
        ++i;
    }
    return true;
}

}  // namespace

std::string SettingRefusal(std::string_view name, std::string_view value) {
    constexpr std::string_view suffix = "-default";
    // "code-page-default" is checked as "code-page"; a bare "-default" stays whole.
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
        name.remove_suffix(suffix.size());
    }
    try {
        if (name == kCodePageAttribute) {
            CodePageOfKeyword(value);
        } else if (name == kPageLengthAttribute) {
            PageLengthOf(value);
        } else if (name == kSetupAttribute) {
            SetupBytes(value);
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    // Also the answer for names that are not printer settings, so other options pass.
    return {};
}

std::string UnescapeOnce(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to protect and is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

std::string SetupNotationOf(std::string_view stored) {
    std::string value(stored);
    // Text that is valid already is returned untouched. Each round removes at least one backslash,
    // so the loop ends; text that cannot be unescaped further goes back as stored, for SettingsOf
    // to refuse.
    while (!IsNotation(value)) {
        if (value.find('\\') == std::string::npos || !IsEscaped(value)) {
            return std::string(stored);
        }
        value = UnescapeOnce(value);
    }
    return value;
}

}  // namespace rivarad::printer_app
