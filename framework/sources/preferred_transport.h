// The per-host transport memory: one QZPreferredTransport per server domain, protocol and
// network class remembers the streaming transport that last worked there, lets sources that
// connect to the same place at once wait for the first one's trial, and ages so that a
// slower transport is given up for a faster one now and then. The manager keeps the entries
// in the transport file of the user's data folder between runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine/player_service_interfaces.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"

class CQZPreferredTransportManager;
class IQZProxyManager;
class QZSubnetManager;

inline constexpr uint32_t kAllTransportsMask = 31;
inline constexpr uint8_t kAllModesTried = 0x0F;

// Seconds since 1970, as the transport memory stores its times.
uint32_t TransportNow();
// True when the mode is one of the four and the mask allows it.
inline bool MaskAllows(uint32_t ulMask, int32_t lMode) { return lMode >= 0 && lMode <= 3 && (ulMask & (1u << lMode)); }
// The lowest mode the mask allows, kTransportNone when it allows none of the four.
int32_t FirstTransport(uint32_t ulMask);
// The part of the host that the memory shares between hosts: the whole host with up to two
// labels, the last two labels under a generic top-level domain, else the last three.
std::string GetMasterDomain(const std::string& host);

class QZPreferredTransport final : public IQZPreferredTransport {
public:
    QZPreferredTransport(CQZPreferredTransportManager* pManager, std::string domain, uint32_t ulAddress,
                         int32_t lClass, int32_t lProtocol);
    virtual ~QZPreferredTransport();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    int32_t GetState() override { return m_lState; }
    int32_t GetClass() override { return m_lClass; }
    bool ValidateTransport(int32_t lMode) override;
    QZRESULT GetTransport(int32_t& lMode, uint16_t& unCloakPort) override;
    QZRESULT SetTransport(int32_t lMode, uint16_t unCloakPort) override;
    QZRESULT SwitchTransport(QZRESULT error, int32_t& lMode) override;
    QZRESULT RemoveTransport() override;
    QZRESULT AbortTransport() override;
    QZRESULT AddTransportSink(IQZPreferredTransportSink* pSink) override;
    QZRESULT RemoveTransportSink(IQZPreferredTransportSink* pSink) override;
    int32_t GetHTTPNG() override { return m_lHTTPNG; }
    void SetHTTPNG(int32_t lValue) override { m_lHTTPNG = lValue; }
    QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) override;
    QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) override;

    // Ages an established entry and gives a not established one its default transport.
    void Initialize();
    // Lets go of the sinks and the manager.
    void Close();

    const std::string& Domain() const { return m_domain; }
    int32_t Protocol() const { return m_lProtocol; }
    int32_t Transport() const { return m_lTransport; }
    uint8_t& Tried() { return m_ucTried; }

    // The values the transport file holds; an entry read from it is established.
    struct Saved {
        int32_t lTransport = kTransportNone;
        uint16_t unCloakPort = 0;
        uint32_t ulSuccessTime = 0;
        int32_t lHTTPNG = 0;
        uint16_t unAge = 0;
        uint32_t ulBandwidth = 0;
    };
    void Restore(const Saved& saved);
    Saved Values() const;
    void MarkFound() { m_lState = m_lState == kTransportRemoved ? kTransportNotEstablished : m_lState; }

private:
    template <class Tell>
    void TellSinks(Tell tell);

    CQZPreferredTransportManager* m_pManager;
    std::string m_domain;
    int32_t m_lHTTPNG = 0;
    uint32_t m_ulAddress;
    uint32_t m_ulInitSnapshot = 0;
    uint16_t m_unAge = 0;
    uint16_t m_unCloakPort = 0;
    uint8_t m_ucTried = 0;
    uint32_t m_ulSuccessTime = 0;
    int32_t m_lState = kTransportNotEstablished;
    int32_t m_lClass;
    int32_t m_lProtocol;
    int32_t m_lTransport = kTransportNone;
    uint32_t m_ulBandwidth = 0;
    std::vector<IQZPreferredTransportSink*> m_sinks;
};

class CQZPreferredTransportManager final : public QZPreferredTransportManager, public IQZNetInterfacesAdviseSink {
public:
    explicit CQZPreferredTransportManager(IUnknown* pContext);
    ~CQZPreferredTransportManager() override;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Initialize() override;
    QZRESULT GetPrefTransport(const char* pszHost, int32_t lProtocol, IQZPreferredTransport*& pEntry) override;
    QZRESULT RemovePrefTransport(IQZPreferredTransport* pEntry) override;
    QZRESULT GetTransportPreference(int32_t lProtocol, uint32_t& ulMask) override;
    QZRESULT SetAutoBWDetectionValue(uint32_t ulBandwidth) override;
    QZRESULT GetAutoBWDetectionValue(uint32_t& ulBandwidth) override;
    QZRESULT NetInterfacesUpdated() override;
    // Saves when something changed and lets go of everything.
    void Close() override;

    // What the entries ask of their manager.
    uint32_t MaskOf(int32_t lProtocol) const;
    uint32_t MaskChangeTime(int32_t lProtocol) const;
    int32_t FirstTransportOf(int32_t lProtocol) const;
    int32_t LocalClassTransport() const { return m_lLocalClassTransport; }
    void SetClassTransport(int32_t lClass, int32_t lMode);
    uint32_t InitializationCount() const { return m_ulInitCount; }
    bool SawVPN() const { return m_bVPN; }
    void MarkChanged() { m_bChanged = true; }
    QZRESULT SwitchTransport(QZRESULT error, QZPreferredTransport* pEntry, int32_t& lMode);

    // The transport file: where it is, reading it and writing it.
    const std::string& FilePath() const { return m_path; }
    bool Changed() const { return m_bChanged; }
    QZRESULT SavePrefTransport();
    // Reads the file's text into the class values and established entries.
    void ReadTransportFile(const std::string& text);
    std::string TransportFileText() const;

private:
    QZRESULT _Initialize();
    uint32_t ReadPreferences(int32_t lProtocol);
    QZRESULT CollectNetworkInfo();
    QZRESULT PrepPrefTransport();
    QZRESULT OpenPrefTransport();
    void ReleaseEntries(std::vector<QZPreferredTransport*>& entries);

    IUnknown* m_pContext;
    bool m_bInitialized = false;
    bool m_bChanged = false;
    bool m_bVPN = false;
    std::string m_path;
    uint32_t m_ulRTSPMask = kAllTransportsMask;
    uint32_t m_ulQJAMask = kAllTransportsMask;
    uint32_t m_ulLocalAddress = 0;
    uint32_t m_ulNetworkNumber = 0;
    uint32_t m_ulSubnetMask = 0xFFFFFFFF;
    uint32_t m_ulInitCount = 0;
    uint32_t m_ulBandwidth = 0;
    uint32_t m_ulRTSPChangeTime = 0;
    uint32_t m_ulQJAChangeTime = 0;
    int32_t m_lLocalClassTransport = 0;
    int32_t m_lRemoteClassTransport = 0;
    int32_t m_lFirstRTSP = 0;
    int32_t m_lFirstQJA = 0;
    std::unique_ptr<QZSubnetManager> m_pSubnets;
    IQZProxyManager* m_pProxyManager = nullptr;
    bool m_bProxyManagerAsked = false;
    std::vector<QZPreferredTransport*> m_entries;
    std::vector<QZPreferredTransport*> m_previousEntries;
    IQZPreferences* m_pPrefs = nullptr;
    IQZNetInterfaces* m_pNetInterfaces = nullptr;
};
