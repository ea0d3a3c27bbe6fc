#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rivarad::testing {

// A print server that has stopped answering: listens on a free port of 127.0.0.1, takes every
// connection and never says a word. Name() is how CUPS_SERVER names it, host:port.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Name() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::thread taker_;
    std::mutex mutex_;
    std::vector<int> connections_;
};

}  // namespace rivarad::testing
