/*
 * Reads the printers' vendor settings back as text, repairs or replaces what does not hold, and
 * writes back just what changed. KeepSettings takes the printers one by one, and Keep checks each
 * against SettingsOf and remembers the last good values by printer id in a map shared under
 * gMutex. SaveKeepingSettings does this right before the state is saved, so the file gets the
 * repaired values. RefuseInvalidSettings works earlier, on the request itself, and
 * SettingsPageScript earlier still, in the browser.
 */
#include "settings_keeper.h"

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printer_settings.h"

namespace rivarad::printer_app {
namespace {

// A printer's settings as the text values of its three -default attributes.
struct StoredSettings {
    std::string codePage;
    std::string pageLength;
    std::string setup;
    bool operator==(const StoredSettings&) const = default;
};

// The attributes are a fresh set that the caller must delete; the unique_ptr does so after the
// three texts have been copied out.
StoredSettings Read(pappl_printer_t* printer) {
    std::unique_ptr<ipp_t, void (*)(ipp_t*)> attrs(papplPrinterGetDriverAttributes(printer),
                                                   ippDelete);
    return {DefaultSettingText(attrs.get(), kCodePageAttribute),
            DefaultSettingText(attrs.get(), kPageLengthAttribute),
            DefaultSettingText(attrs.get(), kSetupAttribute)};
}

// The driver data is read and handed back as it was, so that the call changes the three options
// alone. cupsAddOption may move the array as it grows, hence the address of options and the count
// passed along from call to call.
void Write(pappl_printer_t* printer, const StoredSettings& settings) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    cups_option_t* options = nullptr;
    int count = cupsAddOption(kCodePageAttribute, settings.codePage.c_str(), 0, &options);
    count = cupsAddOption(kPageLengthAttribute, settings.pageLength.c_str(), count, &options);
    count = cupsAddOption(kSetupAttribute, settings.setup.c_str(), count, &options);
    papplPrinterSetDriverDefaults(printer, &data, count, options);
    cupsFreeOptions(count, options);
}

StoredSettings StoredDefaults() {
    const PrinterSettings defaults = DefaultSettings();
    return {CodePageKeyword(defaults.codePage), std::to_string(defaults.pageLength),
            defaults.setup};
}

// The last valid settings of each printer, by its id.
std::mutex gMutex;
// Use it with gMutex held. An id that is not in the map has had no valid settings since the
// process started.
std::map<int, StoredSettings>& LastValid() {
    static std::map<int, StoredSettings> settings;
    return settings;
}

// Stored start codes "\\015" become "\015" here; if the three texts then pass, they are
// remembered, and since they differ from the stored ones they are written back.
void Keep(pappl_printer_t* printer) {
    const StoredSettings stored = Read(printer);
    StoredSettings kept = stored;
    kept.setup = SetupNotationOf(stored.setup);
    const int id = papplPrinterGetID(printer);
    std::lock_guard<std::mutex> lock(gMutex);
    try {
        // Called for its exception alone; the parsed result is not needed. The map is updated
        // after it, so a refused value cannot replace the last valid one.
        SettingsOf(kept.codePage, kept.pageLength, kept.setup);
        LastValid()[id] = kept;
    } catch (const std::exception& error) {
        const auto last = LastValid().find(id);
        // All three settings go back together, even if one alone was wrong, since the check covers
        // them as a set.
        kept = last != LastValid().end() ? last->second : StoredDefaults();
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR,
                        "Setting refused: %s; the printer keeps code page %s, page length %s, "
                        "start codes %s",
                        error.what(), kept.codePage.c_str(), kept.pageLength.c_str(),
                        kept.setup.c_str());
    }
    // Without this comparison every save would set the defaults of every printer again, changed or
    // not.
    if (!(kept == stored)) {
        Write(printer, kept);
    }
}

void CollectPrinter(pappl_printer_t* printer, void* ids) {
    static_cast<std::vector<int>*>(ids)->push_back(papplPrinterGetID(printer));
}

}  // namespace

void KeepSettings(pappl_system_t* system) {
    // Collected first: a printer is changed outside the system's iteration (and its lock).
    std::vector<int> ids;
    papplSystemIteratePrinters(system, CollectPrinter, &ids);
    for (int id : ids) {
        // A printer deleted since its id was collected is not found and is skipped.
        if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr)) {
            Keep(printer);
        }
    }
}

const char* SetupRuleText() {
    return "Start codes: Latin letters, digits and signs, any other code as \\DDD (three decimal "
           "digits, up to 255)";
}

const char* SetupRuleTextRussian() {
    return "Коды принтера: латинские буквы, цифры и знаки, любой другой код как \\DDD (три "
           "десятичные цифры, до 255)";
}

void RefuseInvalidSettings(pappl_client_t* client) {
    const ipp_op_t operation = papplClientGetOperation(client);
    ipp_t* request = papplClientGetRequest(client);
    if (request == nullptr ||
        (operation != IPP_OP_SET_PRINTER_ATTRIBUTES && operation != IPP_OP_CREATE_PRINTER)) {
        return;
    }
    for (ipp_attribute_t* attr = ippFirstAttribute(request); attr != nullptr;
         attr = ippNextAttribute(request)) {
        const char* name = ippGetName(attr);
        // Attributes without a name are separators between groups, and those of other groups set
        // nothing on the printer.
        if (name == nullptr || ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
            continue;
        }
        char value[1024] = "";
        if (ippGetValueTag(attr) == IPP_TAG_INTEGER) {
            std::snprintf(value, sizeof value, "%d", ippGetInteger(attr, 0));
        } else if (const char* text = ippGetString(attr, 0, nullptr)) {
            std::snprintf(value, sizeof value, "%s", text);
        }
        // Every named attribute of the printer's group comes through here; SettingRefusal answers
        // with an empty text for names that are no setting, so those pass untouched.
        const std::string refusal = SettingRefusal(name, value);
        if (!refusal.empty()) {
            papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Setting refused: %s", refusal.c_str());
            // Out of the printer's group: PAPPL refuses it as unsupported, and the request.
            ippSetGroupTag(request, &attr, IPP_TAG_JOB);
        }
    }
}

// The rule ends up in a single-quoted JavaScript string, so its backslashes and quotes are escaped
// first: \DDD is sent as \\DDD and shown as \DDD again.
std::string SettingsPageScript(const std::string& rule) {
    std::string quotedRule;
    for (char c : rule) {
        if (c == '\\' || c == '\'') {
            quotedRule += '\\';
        }
        quotedRule += c;
    }
    // The backslashes pass through two readers, C++ and JavaScript. The browser's pattern is then:
    // printable ASCII except the backslash, or a backslash with three digits. The replacement
    // takes off one level of escaping, "\\015" to "\015". A page without the field is left alone.
    return std::string(
               "<script>(function () {\n"
               "  var field = document.querySelector('input[name=\"") +
           kSetupAttribute +
           "\"]');\n"
           "  if (!field) return;\n"
           "  field.value = field.value.replace(/\\\\([\\\\\"\\[])/g, '$1');\n"
           "  field.pattern = '(?:[ -\\\\[\\\\]-~]|\\\\\\\\[0-9]{3})*';\n"
           "  field.title = '" +
           quotedRule +
           "';\n"
           "})();</script>";
}

bool SaveKeepingSettings(pappl_system_t* system, void* stateFile) {
    KeepSettings(system);
    return papplSystemSaveState(system, static_cast<const char*>(stateFile));
}

std::string SettingText(ipp_attribute_t* attr) {
    if (attr == nullptr) {
        return {};
    }
    if (ippGetValueTag(attr) == IPP_TAG_INTEGER) {
        return std::to_string(ippGetInteger(attr, 0));
    }
    const char* text = ippGetString(attr, 0, nullptr);
    // A std::string must not be built from a null pointer, so a value without text becomes "".
    return text != nullptr ? text : "";
}

std::string DefaultSettingText(ipp_t* attrs, const char* name) {
    const std::string defaultName = std::string(name) + "-default";
    // IPP_TAG_ZERO matches a value of any type, which is needed because a setting may come as an
    // integer or as text.
    return SettingText(ippFindAttribute(attrs, defaultName.c_str(), IPP_TAG_ZERO));
}

}  // namespace rivarad::printer_app
