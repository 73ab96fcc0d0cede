// Test stand-ins of the network tests: the context the network services run on (the
// framework's class factory, in-memory preferences, a scheduler on the wall clock that the
// test's thread pumps, with the socket layer's polling pass when network threading is off,
// and an interrupt state when the test gives one), a plain POSIX peer on loopback, and a
// private network namespace for multicast.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "framework/net/network_services.h"
#include "framework/net/threaded_conn.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_scheduler.h"
#include "tests/support/net/readable_sockets_wait.h"

namespace net_test {

// Moves the calling process (a child of the test made for it) into network namespaces of its
// own: loopback up with multicast, and a route for the multicast groups through it. False
// when that cannot be done here.
inline bool EnterMulticastTestNamespace()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(control, SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (ioctl(control, SIOCSIFFLAGS, &request) != 0)
        return false;
    rtentry route{};
    auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = htonl(0xE0000000);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xF0000000);
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    if (ioctl(control, SIOCADDRT, &route) != 0)
        return false;
    close(control);
    return true;
}

// A blocking POSIX socket pair end on 127.0.0.1, the far side of the connection under test.
class LoopbackPeer {
public:
    LoopbackPeer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 4);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~LoopbackPeer()
    {
        if (peer >= 0)
            close(peer);
        close(listener);
    }
    bool Accept()
    {
        pollfd entry{listener, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            return false;
        peer = accept(listener, nullptr, nullptr);
        return peer >= 0;
    }
    // Everything until the far end closes, bounded by ten seconds of silence.
    std::string ReadToEnd()
    {
        std::string all;
        char chunk[8192];
        for (;;) {
            pollfd entry{peer, POLLIN, 0};
            if (poll(&entry, 1, 10000) != 1)
                return all;
            const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
            if (got <= 0)
                return all;
            all.append(chunk, static_cast<size_t>(got));
        }
    }
    // Without waiting: accepts when a connection waits.
    bool TryAccept()
    {
        pollfd entry{listener, POLLIN, 0};
        if (peer < 0 && poll(&entry, 1, 0) == 1)
            peer = accept(listener, nullptr, nullptr);
        return peer >= 0;
    }
    // Without waiting: appends what has arrived; true once the far end has closed.
    bool TakeUntilEnd(std::string& all)
    {
        char chunk[8192];
        for (;;) {
            pollfd entry{peer, POLLIN, 0};
            if (poll(&entry, 1, 0) != 1)
                return false;
            const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
            if (got <= 0)
                return true;
            all.append(chunk, static_cast<size_t>(got));
        }
    }
    void Reset()
    {
        linger hard{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(peer);
        peer = -1;
    }
    int listener = -1;
    int peer = -1;
    uint16_t port = 0;
};

// An interrupt state whose answer the test sets.
class NetTestInterruptState final : public IQZInterruptState {
public:
    virtual ~NetTestInterruptState() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZInterruptState), QZ_QI_ENTRY(IQZInterruptState)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    bool AtInterruptTime() override { return atInterrupt; }
    bool atInterrupt = false;
};

class NetTestContext final : public IUnknown {
public:
    NetTestContext()
    {
        m_pFactory = new QZCommonClassFactory(this);
        m_pFactory->AddRef();
        m_pPreferences = new FakePreferences;
        m_pPreferences->AddRef();
        m_pScheduler = new QZScheduler(this);
        m_pScheduler->AddRef();
    }
    virtual ~NetTestContext() { Close(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZPreferences, m_pPreferences},
            {&IID_IQZScheduler, static_cast<IQZScheduler*>(m_pScheduler)},
            {&IID_IQZInterruptState, m_pInterruptState},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    void Close()
    {
        if (m_pFactory)
            m_pFactory->Close();
        QZReleaseAndNull(m_pScheduler);
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pPreferences);
        QZReleaseAndNull(m_pInterruptState);
    }

    // From now on the context answers IQZInterruptState with this one.
    void SetInterruptState(NetTestInterruptState* pState)
    {
        pState->AddRef();
        QZReleaseAndNull(m_pInterruptState);
        m_pInterruptState = pState;
    }

    // Runs what is due (and the polling pass) until the condition holds or ten seconds pass.
    // In between the thread sleeps: with the polling pass until a socket it reads becomes
    // readable or a millisecond passes (connects and accepts are only seen by polling), else in
    // the scheduler's wait for a callback entered or run on another thread, at most 2 ms.
    bool PumpUntil(const std::function<bool()>& done, bool bPollToo)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_pScheduler->OnTimeSync(false);
            if (bPollToo)
                unix_net::process_idle();
            if (done())
                break;
            if (bPollToo)
                net_test_support::WaitForReadableSockets();
            else
                m_pScheduler->WaitForNextEvent(2);
        }
        return true;
    }

    FakePreferences* Preferences() const { return m_pPreferences; }

private:
    QZCommonClassFactory* m_pFactory = nullptr;
    FakePreferences* m_pPreferences = nullptr;
    QZScheduler* m_pScheduler = nullptr;
    NetTestInterruptState* m_pInterruptState = nullptr;
};

}  // namespace net_test
