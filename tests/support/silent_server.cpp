/*
 * Lets clients connect and then wait for an answer that does not come: a thread accepts
 * connections and keeps them open in connections_ until the destructor closes them.
 */
#include "silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace rivarad::testing {

SilentServer::SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the silent server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    taker_ = std::thread([this] {
        for (;;) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.push_back(connection);
        }
    });
}

SilentServer::~SilentServer() {
    // The shutdown wakes the thread blocked in accept4, which then fails and ends the loop. The
    // join comes before the connections are closed, so nothing is added meanwhile and no lock is
    // needed.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    taker_.join();
    for (int connection : connections_) {
        close(connection);
    }
}

}  // namespace rivarad::testing
