// QZNetworkServices: the factory of the framework's asynchronous TCP sockets, listening
// sockets and host-name resolvers, each a thin object over a connection of the socket layer
// (on the network thread while "NetworkThreading" is on). Also what those objects share:
// the driver-instance count, the preference readers and the connection set-up.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/net/network_services_interfaces.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/net/threaded_conn.h"
#include "framework/runtime/qz_ref_count.h"

inline constexpr GUID IID_IQZNetworkInterfaceEnumerator = {
    0xFEAE65C7, 0x4B6B, 0x403B, {0xB9, 0x78, 0xAA, 0x54, 0x4D, 0xEB, 0x04, 0x07}};

class IQZNetworkInterfaceEnumerator : public IUnknown {
public:
    // The local host's IPv4 addresses in host order.
    virtual QZRESULT EnumerateInterfaces(uint32_t* pulAddresses, uint32_t& ulCount) = 0;

protected:
    ~IQZNetworkInterfaceEnumerator() = default;
};

class QZNetworkServices : public IQZNetworkServices, public IQZNetworkInterfaceEnumerator {
public:
    explicit QZNetworkServices(IUnknown* pContext = nullptr);
    virtual ~QZNetworkServices();
    QZNetworkServices(const QZNetworkServices&) = delete;
    QZNetworkServices& operator=(const QZNetworkServices&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT CreateTCPSocket(IQZTCPSocket*& pSocket) override;
    QZRESULT CreateUDPSocket(IQZUDPSocket*& pSocket) override;
    QZRESULT CreateListenSocket(IQZListenSocket*& pSocket) override;
    QZRESULT CreateResolver(IQZResolver*& pResolver) override;
    QZRESULT EnumerateInterfaces(uint32_t* pulAddresses, uint32_t& ulCount) override;
    // Lets go of the context and of this object's driver instance; the last one in the
    // process ends the network thread engine.
    virtual void Close();

    // Counts this object as a driver instance, once.
    void CountDriverInstance();
    IUnknown* Context() const { return m_pContext; }

    static uint16_t DriverInstanceCount() { return z_muNumDriverInstance.load(); }

    // New services on the context with one reference for the caller (the ones a test
    // installed, when it did).
    static QZRESULT Create(IUnknown* pContext, QZNetworkServices*& pServices);

private:
    static std::atomic<uint16_t> z_muNumDriverInstance;
    IUnknown* m_pContext;
    bool m_bCounted = false;
};

// Reads "NetworkThreading" into the process-wide flag (a missing one keeps it); the flag.
bool ReadNetworkThreadingPref(IUnknown* pContext);
// Whether "NoAsyncDNS" is exactly 1 in decimal, read once per process.
bool ReadAsyncDNSPref(IUnknown* pContext);
// Steps shared by every socket and resolver before it makes its connection: count the
// services, set the layer's switches from the preferences, make the connection.
conn* QZNetSetUpConnection(QZNetworkServices* pServices, IUnknown* pContext, uint16_t kind);
// Test seam: forgets what was read once, so that a test starts as a new process would.
void QZNetResetPreferenceState();

class QZFirewallControlManager {
public:
    // There is no firewall control: always null.
    static QZFirewallControlManager* Create(IUnknown*) { return nullptr; }
};

using QZNetworkServicesMaker = QZRESULT (*)(IUnknown* pContext, QZNetworkServices*& pServices);
using QZNetworkIdlePass = void (*)();

namespace QZNetworkServicesHooks {

// Services that tests install in place of the real ones (null: the real ones again).
void SetServicesMaker(QZNetworkServicesMaker pfMaker);
// A pass that unix_net::process_idle runs in place of the polling pass (null: the real one).
void SetIdlePass(QZNetworkIdlePass pfPass);
// Runs an installed replacement of the idle pass; false when none is installed.
bool RunIdlePassReplacement();

}  // namespace QZNetworkServicesHooks
