/*
 * Probes whether avahi can be reached by connecting a short-lived client, and supplies the notice
 * in English and Russian for when it cannot. The probe keeps nothing between calls, so each answer
 * holds for that moment only.
 */
#include "network_discovery.h"

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>

#include <QtGlobal>

namespace rivarad::printer_app {

bool NetworkDiscoveryAvailable() {
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (poll == nullptr) {
        return false;
    }
    int error = 0;
    // Without the flag AVAHI_CLIENT_NO_FAIL, creation fails when the daemon is not running, which
    // is the answer wanted here.
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0),
                                           nullptr, nullptr, &error);
    const bool available = client != nullptr;
    if (client != nullptr) {
        // The client goes before the poll object it was created on.
        avahi_client_free(client);
    }
    avahi_simple_poll_free(poll);
    return available;
}

const char* NetworkDiscoveryOffText() {
    // The source text of a translation: Tr("PrinterApp", NetworkDiscoveryOffText()).
    return QT_TRANSLATE_NOOP(
        "PrinterApp",
        "Network discovery is off (avahi-daemon is not running): only local printers are "
        "listed, and the printers are not on DNS-SD.");
}

const char* NetworkDiscoveryOffTextRussian() {
    return "Поиск принтеров в сети выключен (avahi-daemon не запущен): видны только местные "
           "принтеры, и принтеров нет в DNS-SD.";
}

}  // namespace rivarad::printer_app
