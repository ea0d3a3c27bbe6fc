// A one-page PDF through a private cupsd's queue made with "lpadmin -m everywhere" on the
// printer application: CUPS renders it to raster, the application prints it as bit-image
// graphics. The device's bytes are read back into dots here: the PDF's black rectangle is black
// there, and the rest of the page white.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "private_cupsd.h"
#include "private_printer_app.h"
#include "test_files.h"

namespace rivarad {
namespace {

using namespace std::chrono_literals;
using testing::CapturePrinter;
using testing::PrivateCupsd;
using testing::PrivatePrinterApp;
using testing::ShellOutput;

// A PDF of one Letter page whose content stream is content, with its cross-reference table.
std::string OnePagePdf(const std::string& content) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The dots that ESC/P 8-dot bit-image bytes (ESC * 0 or 1, ESC J, CR, ESC @, FF) put on the
// first page, as rows of booleans; anything else fails the test.
std::vector<std::vector<bool>> Dots(const std::string& bytes, int* density) {
    std::vector<std::vector<bool>> rows;
    std::size_t row = 0;  // the top row of the head, in 72 dpi rows
    for (std::size_t i = 0; i < bytes.size();) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes.at(k)); };
        if (at(i) == 0x1b && at(i + 1) == '@') {
            i += 2;
        } else if (at(i) == 0x1b && at(i + 1) == 'J') {
            row += at(i + 2) / 3;
            i += 3;
        } else if (at(i) == 0x1b && at(i + 1) == '*' && at(i + 2) <= 1) {
            *density = at(i + 2);
            const std::size_t columns = at(i + 3) + 256u * at(i + 4);
            i += 5;
            rows.resize(std::max(rows.size(), row + 8));
            for (std::size_t x = 0; x < columns; ++x, ++i)
                for (std::size_t pin = 0; pin < 8; ++pin) {
                    auto& line = rows[row + pin];
                    line.resize(std::max(line.size(), x + 1));
                    line[x] = line[x] || (at(i) & (0x80 >> pin)) != 0;
                }
        } else if (at(i) == '\r') {
            ++i;
        } else if (at(i) == '\f') {
            break;
        } else {
            ADD_FAILURE() << "byte " << int(at(i)) << " at " << i << " is no bit-image command";
            break;
        }
    }
    return rows;
}

// Disabled: about one run in six, CUPS 2.4 hands the PDF to the application unconverted
// (Create-Job, Send-Document as application/pdf), which the application refuses and aborts; the
// other runs pass. To be found on the CUPS side before this runs in CI.
TEST(PrinterAppThroughCups, DISABLED_PdfPrintsAsBitImage) {
    TempDir dir("rivarad-printer-app.");
    CapturePrinter device(dir / "device");
    PrivatePrinterApp app(dir / "app");
    PrivateCupsd cupsd;
    app.AddPrinter(device.port());
    app.MakeEverywhereQueue("app");
    // A black rectangle from 1 to 3 inches across and 1 to 2 inches down from the top.
    testing::WriteAll(dir / "page.pdf", OnePagePdf("0 g 72 648 144 72 re f"));
    int status = 0;
    const std::string out = ShellOutput(
        "lp -d app -o media=na_letter_8.5x11in '" + (dir / "page.pdf").string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    // The bytes of all connections: a printer does not mind where one ends.
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((printed.empty() || printed.back() != '\f') &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        printed.clear();
        for (const std::string& job : device.Jobs())
            printed += job;
    }
    ASSERT_GE(printed.size(), 2u) << app.Log();
    EXPECT_EQ(printed.substr(0, 2), "\x1b@");
    EXPECT_EQ(printed.back(), '\f');
    int density = -1;
    const std::vector<std::vector<bool>> rows = Dots(printed, &density);
    ASSERT_TRUE(density == 0 || density == 1) << density;
    const int dpi = density == 1 ? 120 : 60;
    const auto black = [&](std::size_t y, std::size_t x) {
        return y < rows.size() && x < rows[y].size() && rows[y][x];
    };
    // Inside the rectangle (a dot's margin at its edges) black, outside white.
    int wrong = 0;
    for (std::size_t y = 0; y < rows.size() + 8; ++y)
        for (std::size_t x = 0; x < static_cast<std::size_t>(9 * dpi); ++x) {
            const bool inside =
                y > 72 && y < 143 && x > std::size_t(dpi) + 1 && x + 1 < std::size_t(3 * dpi);
            const bool outside =
                y < 71 || y > 145 || x + 1 < std::size_t(dpi) || x > std::size_t(3 * dpi) + 1;
            if ((inside && !black(y, x)) || (outside && black(y, x)))
                ++wrong;
        }
    std::string map;  // a coarse picture of the page for the failure message
    for (std::size_t y = 0; y < rows.size(); y += 8) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(9 * dpi); x += 8)
            map += black(y, x) ? '#' : '.';
        map += '\n';
    }
    EXPECT_EQ(wrong, 0) << rows.size() << " rows at " << dpi << " dpi:\n" << map;
}

}  // namespace
}  // namespace rivarad
