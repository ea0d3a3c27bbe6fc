// The code page a destination prints with by its own setting: a driverless CUPS queue on the
// printer application answers the page its printer is set to, and follows a change of it; a
// raw queue, an absent queue and a queue whose printer does not answer have none.
#include <gtest/gtest.h>

#include <string>

#include "cups_printer.h"
#include "printer_code_page.h"
#include "private_cupsd.h"
#include "private_printer_app.h"
#include "test_files.h"

namespace rivarad {
namespace {

using testing::CapturePrinter;
using testing::PrivateCupsd;
using testing::PrivatePrinterApp;
using testing::ShellOutput;

std::string SetCodePage(const std::string& keyword) {
    return R"({
  OPERATION Set-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  GROUP printer-attributes-tag
  ATTR keyword code-page-default )" +
           keyword + R"(
  STATUS successful-ok
})";
}

TEST(PrinterCodePage, OfThePrinterApplicationBehindAQueue) {
    TempDir dir{"rivarad-code-page."};
    CapturePrinter device{dir / "device"};
    PrivatePrinterApp app{dir / "app"};
    app.AddPrinter(device.port());
    PrivateCupsd cupsd;
    app.MakeEverywhereQueue("app");

    EXPECT_EQ(PrinterCodePage("app"), 437);  // the application runs under the C locale
    EXPECT_EQ(PrinterCodePage("app/instance"), 437);
    ASSERT_NE(app.AdminIppTool(SetCodePage("cp866")).find("successful-ok"), std::string::npos);
    EXPECT_EQ(PrinterCodePage("app"), 866);
    ShellOutput("lpadmin -d app");
    EXPECT_EQ(PrinterCodePage(""), 866);  // the default destination

    EXPECT_EQ(PrinterCodePage(PrivateCupsd::kDefaultQueue), 0);  // a raw socket queue
    EXPECT_EQ(PrinterCodePage("nosuch"), 0);
    app.Stop();
    EXPECT_EQ(PrinterCodePage("app"), 0);  // nobody answers: none, at once
}

TEST(PrinterCodePage, KeywordsOfThePagesRivaradHas) {
    EXPECT_EQ(CodePageOfPrinterKeyword("cp866"), 866);
    EXPECT_EQ(CodePageOfPrinterKeyword("cp720"), 720);
    EXPECT_EQ(CodePageOfPrinterKeyword("cp1251"), 0);
    EXPECT_EQ(CodePageOfPrinterKeyword("cp"), 0);
    EXPECT_EQ(CodePageOfPrinterKeyword("866"), 0);
    EXPECT_EQ(CodePageOfPrinterKeyword("cp8x6"), 0);
    EXPECT_EQ(CodePageOfPrinterKeyword(""), 0);
}

}  // namespace
}  // namespace rivarad
