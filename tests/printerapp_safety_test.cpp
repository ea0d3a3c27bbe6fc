// The printer application's rules of safety, as plain functions: which device URIs a printer may
// use, which printers auto-add claims by their device ID, and which listen addresses reach
// beyond the loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "access.h"
#include "device_uri.h"
#include "printer_settings.h"
#include "test_files.h"

namespace rivarad::printer_app {
namespace {

using ::testing::HasSubstr;

TEST(DeviceUriTest, PrintersOnlyNoFiles) {
    struct Case {
        const char* uri;
        bool accepted;
    };
    const Case cases[] = {
        {"usb://EPSON/LX-350?serial=X1234", true},
        {"socket://192.168.1.20", true},
        {"socket://printer.local:9100", true},
        {"socket://[fe80::1%25eth0]:9100/", true},
        {"chardev:///dev/usb/lp0", true},
        {"chardev:///dev/lp12", true},
        {"file:///etc/shadow", false},
        {"file:///dev/usb/lp0", false},
        {"FILE:///tmp/x", false},
        {"chardev:///etc/passwd", false},
        {"chardev:///dev/usb/lp0/../../sda", false},
        {"chardev:///dev/lp", false},
        {"chardev:///dev/lp0?x=1", false},
        {"chardev://host/dev/lp0", false},
        {"socket://host/../x", false},
        {"socket://", false},
        {"usb:", false},
        {"ipp://printer/ipp/print", false},
        {"dnssd://x._pdl-datastream._tcp.local/", false},
        {"/dev/usb/lp0", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string refusal = DeviceUriRefusal(c.uri);
        EXPECT_EQ(refusal.empty(), c.accepted) << c.uri << ": " << refusal;
        if (!c.accepted) {
            EXPECT_THAT(refusal, HasSubstr(std::string("'") + c.uri + "'"));
        }
    }
    EXPECT_THAT(DeviceUriRefusal("file:///tmp/x"), HasSubstr("files are no printers"));
}

TEST(DeviceUriTest, AutoAddClaimsDotMatrixCommandSetsOnly) {
    struct Case {
        const char* commandSets;
        const char* driver;  // null: not claimed
    };
    const Case cases[] = {
        {"ESCP9", "epson-escp"},
        {"ESC/P", "epson-escp"},
        {"escp24", "epson-escp"},
        {"PRPXL24-01,ESCP24", "epson-escp"},
        {"ESCPL2,BDC,D4,D4PX,ESCPR1,END4", nullptr},  // an Epson inkjet
        {"ESCPR1", nullptr},
        {"ESCPR", nullptr},
        {"ESCPL2", nullptr},
        {"ESCPAGE", nullptr},
        {"PPR", "ibm-proprinter"},
        {"PRPXL24", "ibm-proprinter"},
        {" IBM Proprinter ", "ibm-proprinter"},
        {"PCL,PJL,POSTSCRIPT", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const char* driver = DriverForCommandSets(c.commandSets);
        EXPECT_EQ(driver != nullptr ? std::string(driver) : "(none)",
                  c.driver != nullptr ? std::string(c.driver) : "(none)")
            << c.commandSets;
    }
}

TEST(ListenTest, LoopbackUnlessOtherAddressesAreNamed) {
    EXPECT_EQ(AddressesOf(" 127.0.0.1, ::1,,192.168.1.10 "),
              (std::vector<std::string>{"127.0.0.1", "::1", "192.168.1.10"}));
    for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "localhost"}) {
        EXPECT_TRUE(IsLoopback(address)) << address;
    }
    for (const char* address :
         {"0.0.0.0", "::", "192.168.1.10", "printer.example", "1270.0.0.1", "127.example.com"}) {
        EXPECT_FALSE(IsLoopback(address)) << address;
    }
    EXPECT_FALSE(ListensBeyondLoopback({"127.0.0.1", "::1"}));
    EXPECT_TRUE(ListensBeyondLoopback({"127.0.0.1", "10.0.0.1"}));

    cups_option_t* options = nullptr;
    EXPECT_EQ(AccessSettingsOf(0, options).listen, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(AccessSettingsOf(0, options).adminGroup, "lpadmin");
    int count = cupsParseOptions("listen=, admin-group=wheel", 0, &options);
    EXPECT_THAT(MessageOf([&] { AccessSettingsOf(count, options); }),
                HasSubstr("names no address"));
    cupsFreeOptions(count, options);
}

// A setting's value is checked when it is set, the refusal naming it.
TEST(SettingRefusalTest, ValuesThatAreNoneAreNamed) {
    struct Case {
        const char* name;
        const char* value;
        const char* named;  // empty: accepted
    };
    const Case cases[] = {
        {"page-length-default", "0", ""},
        {"page-length", "255", ""},
        {"page-length-default", "256", "'256'"},
        {"page-length-default", "-1", "'-1'"},
        {"page-length-default", "60x", "'60x'"},
        {"code-page-default", "cp866", ""},
        {"code-page", "cp1251", "'cp1251'"},
        {"setup-codes-default", "\\027M\\015", ""},
        {"setup-codes-default", "\\9", "'\\9'"},
        {"setup-codes", "\\013", "\\013"},  // CR cannot pass through the print file
        {"printer-location", "anything", ""},
    };
    for (const Case& c : cases) {
        const std::string refusal = SettingRefusal(c.name, c.value);
        if (std::string(c.named).empty()) {
            EXPECT_EQ(refusal, "") << c.name << "=" << c.value;
        } else {
            EXPECT_THAT(refusal, HasSubstr(c.named)) << c.name << "=" << c.value;
        }
    }
}

// The escaping PAPPL adds to a text setting on its way (IPP, the web page, the state file) is
// undone as often as it was done; a value that is no escaped notation stays as it is.
TEST(SetupNotationTest, EscapingIsUndone) {
    struct Case {
        const char* stored;
        const char* notation;
    };
    const Case cases[] = {
        {"\\015", "\\015"},
        {"\\\\015", "\\015"},
        {"\\\\\\\\027M\\\\\\\\015", "\\027M\\015"},
        {"ESC", "ESC"},
        {"", ""},
        {"say \\\"hi\\\"", "say \"hi\""},
        {"a\\[b]", "a[b]"},
        {"\\0", "\\0"},      // no valid notation and no escaped text: refused later as it is
        {"\\\\9", "\\\\9"},  // no undoing makes it valid
        {"\\\\", "\\\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupNotationOf(c.stored), c.notation) << c.stored;
    }
}

}  // namespace
}  // namespace rivarad::printer_app
