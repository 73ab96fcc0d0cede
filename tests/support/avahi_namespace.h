#pragma once

// Service discovery tests run the real avahi-daemon, never the machine's own: the test re-runs itself in
// a private network and mount namespace (`unshare --net --mount`), where a tmpfs covers /run, a pair of
// virtual Ethernet links carries multicast, and a private D-Bus system bus and avahi-daemon serve only
// that namespace. avahi-browse then reads what the code under test publishes.
//
//   TEST(Suite, Name) {
//       if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
//       AvahiNamespace avahi;
//       ASSERT_TRUE(avahi.start()) << avahi.error();
//       ...
//   }

#include <sys/types.h>

#include <string>
#include <vector>

class AvahiNamespace {
public:
    // A resolved service as avahi-browse reports it on one link.
    struct BrowsedService {
        std::string name;
        std::string type;
        std::string address;
        int port = 0;
        // "key=value" texts.
        std::vector<std::string> txt;
    };

    // Whether this process runs inside the namespace.
    static bool inside();
    // Runs the current test in a new namespace and checks that it passed there; skips where the
    // machine grants no namespaces or lacks avahi-daemon.
    static void rerunCurrentTestInside();

    AvahiNamespace() = default;
    // Stops the daemon and the bus.
    ~AvahiNamespace();
    AvahiNamespace(const AvahiNamespace&) = delete;
    AvahiNamespace& operator=(const AvahiNamespace&) = delete;

    enum class Daemons { BusAndAvahi, None };
    // Brings up the links over an empty /run, then the bus and the daemon unless told not to (the
    // daemon's readiness is the caller's to wait for).
    bool start(Daemons daemons = Daemons::BusAndAvahi);
    const std::string& error() const { return error_; }
    // Every resolved service of the type on the namespace's links, from one avahi-browse pass.
    std::vector<BrowsedService> browse(const std::string& type) const;

private:
    pid_t spawn(const std::vector<std::string>& arguments);

    std::string error_;
    std::string folder_;
    std::vector<pid_t> children_;
};

// avahi-publish as its own process inside the namespace ("-s" a service, "-a -R" an address record),
// stopped, and so withdrawn, when the object goes.
class AvahiPublishProcess {
public:
    explicit AvahiPublishProcess(std::vector<std::string> arguments);
    ~AvahiPublishProcess() { stop(); }
    AvahiPublishProcess(const AvahiPublishProcess&) = delete;
    AvahiPublishProcess& operator=(const AvahiPublishProcess&) = delete;
    void stop();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};
