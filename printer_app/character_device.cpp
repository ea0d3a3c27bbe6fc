/*
 * Lets PAPPL print through a kernel character device, named by a URI whose path is the device
 * node. The open callback takes the path out of the URI, opens the node for writing and leaves the
 * descriptor on the heap as the device's data, where the write and close callbacks find it.
 * Closing ends that ownership.
 */
#include "character_device.h"

#include <fcntl.h>
#include <glob.h>
#include <pappl/pappl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rivarad::printer_app {
namespace {

// The device node of a chardev URI: its path.
std::string NodeOf(const char* uri) {
    char scheme[32], userpass[256], host[256], resource[1024];
    int port = 0;
    // Any status below HTTP_URI_STATUS_OK gives an empty path, which cannot be opened, so a
    // malformed URI ends as an ordinary open error.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
        return {};
    }
    return resource;
}

bool ListDevices(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t, void*) {
    for (const char* pattern : {"/dev/usb/lp*", "/dev/lp[0-9]*"}) {
        glob_t found{};
        if (glob(pattern, 0, nullptr, &found) == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i) {
                const std::string node = found.gl_pathv[i];
                const std::string uri = std::string(kCharacterDeviceScheme) + "://" + node;
                const std::string info = "Character device " + node;
                if (cb(info.c_str(), uri.c_str(), "", data)) {
                    globfree(&found);
                    return true;
                }
            }
        }
        globfree(&found);
    }
    return false;
}

bool OpenDevice(pappl_device_t* device, const char* uri, const char*) {
    const std::string node = NodeOf(uri);
    // No O_CREAT: a printer that is unplugged has no node, and that is a failure to open.
    const int fd = open(node.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        papplDeviceError(device, "Unable to open %s: %s", node.c_str(), std::strerror(errno));
        return false;
    }
    // The check is on the open descriptor, not the path, so it concerns the very node that will be
    // written to. A plain file found there is closed unchanged, as the open had no O_TRUNC.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        papplDeviceError(device, "%s is no character device", node.c_str());
        close(fd);
        return false;
    }
    papplDeviceSetData(device, new int(fd));
    return true;
}

void CloseDevice(pappl_device_t* device) {
    // Clearing the data after the delete makes a second close do nothing and a later write return
    // -1.
    if (auto* fd = static_cast<int*>(papplDeviceGetData(device))) {
        close(*fd);
        delete fd;
        papplDeviceSetData(device, nullptr);
    }
}

ssize_t ReadDevice(pappl_device_t*, void*, size_t) {
    return 0;  // the printers of this scheme say nothing back
}

ssize_t WriteDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
    auto* fd = static_cast<int*>(papplDeviceGetData(device));
    if (fd == nullptr) {
        return -1;
    }
    const char* data = static_cast<const char*>(buffer);
    size_t written = 0;
    // A write may take fewer bytes than asked: if 600 of 1000 are taken, the next round offers 400
    // from offset 600. EINTR repeats the same piece; zero counts as a failure, or the loop could
    // spin for ever.
    while (written < bytes) {
        const ssize_t n = write(*fd, data + written, bytes - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            papplDeviceError(device, "Unable to write to the printer: %s",
                             n < 0 ? std::strerror(errno) : "it took no data");
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(written);
}

}  // namespace

void AddCharacterDeviceScheme() {
    // PAPPL adds its own schemes only while it knows none: let it do so first.
    papplDeviceIsSupported("socket://localhost");
    papplDeviceAddScheme(kCharacterDeviceScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, ListDevices,
                         OpenDevice, CloseDevice, ReadDevice, WriteDevice, nullptr, nullptr);
}

}  // namespace rivarad::printer_app
