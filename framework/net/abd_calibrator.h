// The bandwidth probe: picks one server of the configured list at random, connects to it over
// TCP through the context's socket-style network services, asks for a burst of probe packets
// ("GET /ABD HTTP/1.0"), times them by the stamps of the buffers they arrive in and reports the
// estimate in kilobits per second, or why there is none, to its advise sinks. Every outcome of
// a running probe is reported once. Everything runs on the engine thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/interfaces/network_services.h"
#include "framework/net/net_services_interfaces.h"
#include "framework/runtime/available_bandwidth.h"
#include "framework/runtime/byte_queues.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_values_interfaces.h"

class CQZABDResponse;

class QZABDCalibrator final : public CQZABDCalibrator {
public:
    explicit QZABDCalibrator(IUnknown* pContext);
    ~QZABDCalibrator() override;
    QZABDCalibrator(const QZABDCalibrator&) = delete;
    QZABDCalibrator& operator=(const QZABDCalibrator&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Reads the settings and the server list once ("ABDServers" and the detection settings
    // of the property set, then the preferences).
    QZRESULT InitAutoBWCalibration(IQZValues* pProperties);
    // QZR_WOULD_BLOCK while a probe runs.
    QZRESULT StartAutoBWCalibration() override;
    // Ends a running probe with QZR_ABORT.
    QZRESULT StopAutoBWCalibration();
    QZRESULT AddAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink) override;
    QZRESULT RemoveAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink) override;
    void Close() override;

    // From the response object.
    QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses);
    QZRESULT EventPending(uint32_t ulEvent, QZRESULT status);
    // The single exit of every outcome: logged always, told to the sinks while running.
    void ReportABDStatus(QZRESULT status, uint32_t ulKbps);

    static constexpr size_t kMaxServers = 16;
    static constexpr uint8_t kMaxPackets = 30;
    // The reply queue starts at 1500 bytes and grows to 3000, so it holds 2999 bytes at most.
    static constexpr uint16_t kReplyQueueStart = 1500;
    static constexpr uint16_t kReplyQueueMax = 3000;
    static constexpr uint32_t kTimeoutMs = 10000;
    static constexpr uint32_t kSocketOptionPacketSize = 12;
    static constexpr uint32_t kSocketOptionProbe = 32;

    // The parsed server list: host and port.
    const std::vector<std::pair<std::string, uint32_t>>& Servers() const { return m_servers; }
    uint8_t PacketCount() const { return m_ucPackets; }
    uint32_t PacketSize() const { return m_ulPacketSize; }
    uint8_t Mode() const { return m_ucMode; }
    bool IsInitialised() const { return m_bInitialised; }
    // The request the probe sends.
    std::string RequestText() const;

private:
    class TimeoutCallback;

    void Reset();
    // The sinks in list order, each with a reference for the caller, so that a sink may
    // leave the list while it is told.
    std::vector<IQZAutoBWCalibrationAdviseSink*> HeldSinks() const;
    void HandleSocketRead(IQZBuffer* pBuffer);
    void ReadSettings(IQZValues* pProperties, std::string& serverText);

    IUnknown* m_pContext;
    IQZNetServices* m_pNetServices = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    IQZSocket* m_pSocket = nullptr;
    IQZResolve* m_pResolver = nullptr;
    CQZABDResponse* m_pResponse = nullptr;
    TimeoutCallback* m_pTimeout = nullptr;
    uint32_t m_ulTimeoutHandle = 0;
    bool m_bInitialised = false;
    bool m_bRunning = false;
    bool m_bHeaderSeen = false;
    bool m_bClosed = false;
    std::vector<std::pair<std::string, uint32_t>> m_servers;
    uint8_t m_ucIndex = 0;
    std::vector<ABD_PROBPKT_INFO> m_records;
    std::vector<IQZAutoBWCalibrationAdviseSink*> m_sinks;
    std::unique_ptr<CByteGrowingQueue> m_pReply;
    uint8_t m_ucPackets = kMaxPackets;
    uint32_t m_ulPacketSize = 1200;
    uint8_t m_ucMode = 3;
};

// The server text: comma-separated pieces, blanks trimmed, empty pieces skipped, "host:port"
// (a port that is no number gives 0) or "host" (port 80); the first sixteen pieces.
std::vector<std::pair<std::string, uint32_t>> ParseABDServerText(const std::string& text);
