#pragma once

// Service discovery tests run the real avahi-daemon, never the machine's own. Each test executable makes
// one private network and mount namespace (`unshare --net --mount`), where a tmpfs covers /run, a pair of
// virtual Ethernet links carries multicast, and a private D-Bus system bus and avahi-daemon serve only
// that namespace; a test that wants no daemon runs in a second namespace with the links alone. Each test
// runs in a process of its own inside the namespace of its kind, and its result is the result of the test
// of the same name in the executable. The daemon is shared by the executable's tests, so after each test
// the harness waits until nothing the test announced is left on the links (a test that leaves something
// announced fails), and every test announces under names of its own.
//
//   TEST(Suite, Name) {
//       if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
//       ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
//       ...
//       AvahiNamespace::browse("_kz-media._tcp");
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

    enum class Daemons { BusAndAvahi, None };

    // Whether this process runs inside a namespace.
    static bool inside();
    // Runs the current test in a new process inside the executable's namespace of this kind (made on first
    // use) and checks that it passed there and left nothing announced; skips where the machine grants no
    // namespaces or lacks the tools. Inside, the daemon may still be starting: its readiness is the test's
    // to wait for.
    static void rerunCurrentTestInside(Daemons daemons = Daemons::BusAndAvahi);
    // Every resolved service of the type on the namespace's links, from one avahi-browse pass.
    static std::vector<BrowsedService> browse(const std::string& type);
};

// avahi-publish as its own process inside the namespace ("-s" a service, "-a -R" an address record),
// stopped, and so withdrawn, when the object goes or the test's process ends.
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
