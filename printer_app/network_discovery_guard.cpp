// Part of the rivarad-printer-app program itself (not of its library), so that PAPPL's calls of
// these two avahi functions come here first: without a client (avahi cannot be reached) avahi
// would abort the program; here PAPPL gets no browser, which it reports as a failed search.
#include <avahi-client/lookup.h>
#include <dlfcn.h>

extern "C" {

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface,
                                               AvahiProtocol protocol, const char* type,
                                               const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback,
                                               void* userdata) {
    using Real =
        AvahiServiceBrowser* (*)(AvahiClient*, AvahiIfIndex, AvahiProtocol, const char*,
                                 const char*, AvahiLookupFlags, AvahiServiceBrowserCallback, void*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "avahi_service_browser_new"));
    if (client == nullptr || real == nullptr) {
        return nullptr;
    }
    return real(client, interface, protocol, type, domain, flags, callback, userdata);
}

AvahiRecordBrowser* avahi_record_browser_new(AvahiClient* client, AvahiIfIndex interface,
                                             AvahiProtocol protocol, const char* name,
                                             uint16_t clazz, uint16_t type, AvahiLookupFlags flags,
                                             AvahiRecordBrowserCallback callback, void* userdata) {
    using Real =
        AvahiRecordBrowser* (*)(AvahiClient*, AvahiIfIndex, AvahiProtocol, const char*, uint16_t,
                                uint16_t, AvahiLookupFlags, AvahiRecordBrowserCallback, void*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "avahi_record_browser_new"));
    if (client == nullptr || real == nullptr) {
        return nullptr;
    }
    return real(client, interface, protocol, name, clazz, type, flags, callback, userdata);
}

}  // extern "C"
