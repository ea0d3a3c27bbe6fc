#include "printer_code_page.h"

#include <cups/cups.h>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "cups_printer.h"

namespace rivarad {

namespace {

// A printer that does not answer within these is taken as one without a code page of its own:
// the print goes on with the profile's or the locale's.
constexpr int kConnectMilliseconds = 3000;
constexpr double kAnswerSeconds = 5.0;

using Connection = std::unique_ptr<http_t, void (*)(http_t*)>;
using Message = std::unique_ptr<ipp_t, void (*)(ipp_t*)>;

// A connection to host:port that gives up after the time limits; null when it cannot be made.
Connection Connect(const char* host, int port, http_encryption_t encryption) {
    Connection http(
        httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, kConnectMilliseconds, nullptr),
        httpClose);
    if (http) {
        httpSetTimeout(http.get(), kAnswerSeconds, nullptr, nullptr);
    }
    return http;
}

// The answer to Get-Printer-Attributes for the printer URI, asking for the named attributes.
Message PrinterAttributes(http_t* http, const std::string& uri, const std::string& resource,
                          std::initializer_list<const char*> names) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const std::vector<const char*> requested(names);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(requested.size()), nullptr, requested.data());
    return Message(cupsDoRequest(http, request, resource.c_str()), ippDelete);
}

std::string TextOf(ipp_t* message, const char* name) {
    ipp_attribute_t* attribute = message ? ippFindAttribute(message, name, IPP_TAG_ZERO) : nullptr;
    const char* text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? text : "";
}

// The code page a printer application's printer at an IPP URI tells; 0 for any other URI.
int CodePageAtUri(const std::string& uri) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
        return 0;
    }
    const std::string_view kind = scheme;
    if (kind != "ipp" && kind != "ipps") {
        return 0;
    }
    Connection http =
        Connect(host, port, kind == "ipps" ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED);
    if (!http) {
        return 0;
    }
    const Message answer = PrinterAttributes(http.get(), uri, resource, {"code-page-default"});
    return CodePageOfPrinterKeyword(TextOf(answer.get(), "code-page-default"));
}

// The device URI of a queue of the scheduler; empty when there is no such queue.
std::string DeviceUriOfQueue(const std::string& queue) {
    Connection http = Connect(cupsServer(), ippPort(), cupsEncryption());
    if (!http) {
        return {};
    }
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    const Message answer = PrinterAttributes(http.get(), uri, "/", {"device-uri"});
    return TextOf(answer.get(), "device-uri");
}

}  // namespace

int CodePageOfPrinterKeyword(const std::string& keyword) {
    if (keyword.size() < 3 || keyword.compare(0, 2, "cp") != 0 ||
        keyword.find_first_not_of("0123456789", 2) != std::string::npos || keyword.size() > 6) {
        return 0;
    }
    const int page = std::stoi(keyword.substr(2));
    return CodePagesForOem(page) ? page : 0;
}

int PrinterCodePage(const std::string& destination) {
    std::string queue = destination.empty() ? DefaultDestinationName() : destination;
    queue = queue.substr(0, queue.find('/'));  // an instance prints on its queue's printer
    if (queue.empty()) {
        return 0;
    }
    return CodePageAtUri(DeviceUriOfQueue(queue));
}

}  // namespace rivarad
