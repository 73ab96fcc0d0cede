// Test stand-ins for a network source's transport and the source around it. The simulated
// transport takes the bandwidth manager's input object through InitBw and reports packets,
// losses, latency pairs and upshift probes on the tick-clock seam (arrival = GetTickCount);
// it records every delivery rate it is set to and every rule change sent at once. The
// scripted network source answers the transport's interfaces, a water-mark buffer control and
// a bandwidth manager when the test gives them, may be live, logs EnterBufferedPlay,
// LeaveBufferedPlay and LeaveFastStart, and can stand in fake stream objects for its own.
// Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/asm/bandwidth_manager_interfaces.h"
#include "framework/engine/buffer_control_interfaces.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_ticks.h"
#include "tests/support/engine/scripted_test_source.h"

namespace engine_test {

class SimulatedTransport final : public IQZSourceBandwidthInfo, public IQZThinnableSource, public IQZAtomicRuleChange {
public:
    virtual ~SimulatedTransport() { QZReleaseAndNull(input); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZSourceBandwidthInfo),
            QZ_QI_ENTRY(IQZSourceBandwidthInfo),
            QZ_QI_ENTRY(IQZThinnableSource),
            QZ_QI_ENTRY(IQZAtomicRuleChange),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // Holds the input object until Drop.
    QZRESULT InitBw(IQZBandwidthManagerInput* pInput) override
    {
        if (pInput)
            pInput->AddRef();
        QZReleaseAndNull(input);
        input = pInput;
        return QZR_OK;
    }
    QZRESULT SetDeliveryRate(uint32_t ulRate, uint32_t) override
    {
        rates.push_back(ulRate);
        if (onRate)
            onRate();
        return QZR_OK;
    }
    // "Subscribe <stream> <rule>" or "Unsubscribe <stream> <rule>" per record, in order.
    QZRESULT RuleChange(CQZSimpleList* pChanges) override
    {
        for (CQZSimpleList::Position pos = pChanges ? pChanges->GetHeadPosition() : nullptr; pos; pos = pos->next) {
            const auto* change = static_cast<const QZRuleChangeRecord*>(pos->item);
            ruleChanges.push_back(std::string(change->bSubscribe ? "Subscribe " : "Unsubscribe ") +
                                  std::to_string(change->unStreamNumber) + " " + std::to_string(change->unRuleNumber));
        }
        return QZR_OK;
    }

    // Reports on the clock seam: a packet of size bytes sent now and arriving now; count lost
    // packets; a latency sample of the delay; a probe of bytes in microseconds.
    QZRESULT Deliver(uint32_t ulSize) { return input->ReportDataPacket(GetTickCount(), GetTickCount(), ulSize); }
    QZRESULT Lose(uint32_t ulCount)
    {
        m_ulSequence += ulCount;
        return input->ReportDataPacket(m_ulSequence - ulCount, m_ulSequence - 1, 0xFFFFFFFFu);
    }
    QZRESULT Latency(uint32_t ulDelayMs) { return input->ReportLatency(GetTickCount() - ulDelayMs, GetTickCount()); }
    QZRESULT Probe(uint32_t ulMicroseconds, uint32_t ulBytes) { return input->ReportUpshiftInfo(ulMicroseconds, ulBytes); }
    void Drop() { QZReleaseAndNull(input); }

    uint32_t LastRate() const { return rates.empty() ? 0 : rates.back(); }

    IQZBandwidthManagerInput* input = nullptr;
    std::vector<uint32_t> rates;
    // Called after each rate is set.
    std::function<void()> onRate;
    std::vector<std::string> ruleChanges;

private:
    uint32_t m_ulSequence = 1;
};

class ScriptedNetworkSource final : public ScriptedTestSource {
public:
    explicit ScriptedNetworkSource(SourceScript script) : ScriptedTestSource(Networked(std::move(script)))
    {
        transport = new SimulatedTransport;
        transport->AddRef();
    }
    ~ScriptedNetworkSource() override
    {
        for (IUnknown* stream : fakeStreams)
            stream->Release();
        QZReleaseAndNull(watermark);
        QZReleaseAndNull(manager);
        transport->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZSourceBandwidthInfo) || IsEqualGUID(iid, IID_IQZThinnableSource) ||
            IsEqualGUID(iid, IID_IQZAtomicRuleChange)) {
            if (!answersTransport) {
                *out = nullptr;
                return QZR_NOINTERFACE;
            }
            return transport->QueryInterface(iid, out);
        }
        if (IsEqualGUID(iid, IID_IQZWatermarkBufferControl) && watermark)
            return watermark->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZBandwidthManager) && manager)
            return manager->QueryInterface(iid, out);
        return ScriptedTestSource::QueryInterface(iid, out);
    }

    uint16_t GetStreamCount() override
    {
        return fakeStreams.empty() ? ScriptedTestSource::GetStreamCount() : static_cast<uint16_t>(fakeStreams.size());
    }
    QZRESULT GetStream(uint16_t unIndex, IUnknown*& pStream) override
    {
        if (fakeStreams.empty())
            return ScriptedTestSource::GetStream(unIndex, pStream);
        pStream = unIndex < fakeStreams.size() ? fakeStreams[unIndex] : nullptr;
        if (!pStream)
            return QZR_INVALID_PARAMETER;
        pStream->AddRef();
        return QZR_OK;
    }
    QZRESULT EnterBufferedPlay() override { return Note("EnterBufferedPlay"); }
    QZRESULT LeaveBufferedPlay() override { return Note("LeaveBufferedPlay"); }
    void LeaveFastStart(ZinteraOffReason reason) override
    {
        Note("LeaveFastStart " + std::to_string(reason));
        ScriptedTestSource::LeaveFastStart(reason);
    }

    void SetLive(bool bLive)
    {
        if (bLive)
            SetSourceStateBits(STATE_LIVE);
        else
            ClearSourceStateBits(STATE_LIVE);
    }
    // The source answers these from now on (each held).
    void SetWatermark(IQZWatermarkBufferControl* pControl) { Hold(watermark, pControl); }
    void SetManager(IQZBandwidthManager* pManager) { Hold(manager, pManager); }
    // The source's streams are these objects (held) instead of its own stream objects.
    void AddFakeStream(IUnknown* pStream)
    {
        pStream->AddRef();
        fakeStreams.push_back(pStream);
    }

    SimulatedTransport* transport;
    bool answersTransport = true;

private:
    static SourceScript Networked(SourceScript script)
    {
        script.bNetwork = true;
        return script;
    }
    QZRESULT Note(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
    template <class I>
    static void Hold(I*& pHeld, I* pNew)
    {
        if (pNew)
            pNew->AddRef();
        QZReleaseAndNull(pHeld);
        pHeld = pNew;
    }

    std::vector<IUnknown*> fakeStreams;
    IQZWatermarkBufferControl* watermark = nullptr;
    IQZBandwidthManager* manager = nullptr;
};

} // namespace engine_test
