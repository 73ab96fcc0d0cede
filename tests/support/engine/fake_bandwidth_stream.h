// Test stand-in for a stream object as the bandwidth manager sees it: a stream number, the
// bandwidth negotiator with the thresholds or the fixed bandwidth the test gives, an optional
// bias and the rule-gather interface. Every bandwidth the stream is granted, every slow-source
// notice, gather and flush is recorded. Header-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

class FakeBandwidthStream final : public IQZStream2,
                                  public IQZStreamBandwidthNegotiator,
                                  public IQZStreamBandwidthBias,
                                  public IQZAtomicRuleGather {
public:
    FakeBandwidthStream(uint16_t unNumber, std::vector<float> thresholdValues, uint32_t ulFixed = 0)
        : number(unNumber), thresholds(std::move(thresholdValues)), fixedBandwidth(ulFixed)
    {
    }
    virtual ~FakeBandwidthStream() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZStream2),
            QZ_QI_ENTRY(IQZStream),
            QZ_QI_ENTRY(IQZStream2),
            QZ_QI_ENTRY(IQZStreamBandwidthNegotiator),
            {&IID_IQZStreamBandwidthBias, hasBias ? static_cast<IQZStreamBandwidthBias*>(this) : nullptr},
            QZ_QI_ENTRY(IQZAtomicRuleGather),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*& pRenderer) override
    {
        pRenderer = nullptr;
        return QZR_FAIL;
    }
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        pSource = nullptr;
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return number; }
    const char* GetStreamType() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    QZRESULT SetGranularity(uint32_t) override { return QZR_OK; }
    QZRESULT ReportAudioRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

    QZRESULT SetBandwidthUsage(uint32_t& ulBandwidth, bool& bTimeStampDelivery) override
    {
        granted.push_back(ulBandwidth);
        bTimeStampDelivery = timeStampDelivery;
        if (onGranted)
            onGranted();
        return QZR_OK;
    }
    QZRESULT HandleSlowSource(uint32_t ulBandwidth) override
    {
        slowSource.push_back(ulBandwidth);
        return QZR_OK;
    }
    QZRESULT GetFixedBandwidth(uint32_t& ulBandwidth) override
    {
        ulBandwidth = fixedBandwidth;
        return fixedBandwidth ? QZR_OK : QZR_FAIL;
    }
    // Writes what the test gave, at most the room the caller has (as the rule stream does).
    QZRESULT GetThresholdInfo(float* pThresholds, uint32_t& ulNumThresholds) override
    {
        ulNumThresholds = 0;
        for (float value : thresholds) {
            if (ulNumThresholds >= GetNumThresholds())
                break;
            pThresholds[ulNumThresholds++] = value;
        }
        return QZR_OK;
    }
    QZRESULT UnRegister() override
    {
        ++unregistered;
        return QZR_OK;
    }
    uint32_t GetNumThresholds() override { return numThresholds ? numThresholds : static_cast<uint32_t>(thresholds.size()); }

    QZRESULT GetBiasFactor(int32_t& lBias) override
    {
        lBias = bias;
        return QZR_OK;
    }
    QZRESULT SetBiasFactor(int32_t lBias) override
    {
        bias = lBias;
        return QZR_OK;
    }

    QZRESULT RuleGather(CQZSimpleList* pChanges) override
    {
        gathering = pChanges;
        gathers.push_back(pChanges != nullptr);
        return QZR_OK;
    }
    QZRESULT RuleFlush(CQZSimpleList* pChanges) override
    {
        flushedCounts.push_back(pChanges ? pChanges->GetCount() : 0);
        return QZR_OK;
    }

    uint16_t number;
    std::vector<float> thresholds;
    uint32_t fixedBandwidth;
    // What GetNumThresholds answers instead of the threshold count, when set.
    uint32_t numThresholds = 0;
    bool hasBias = true;
    int32_t bias = 0;
    bool timeStampDelivery = false;
    std::vector<uint32_t> granted;
    // Called after each grant.
    std::function<void()> onGranted;
    std::vector<uint32_t> slowSource;
    int unregistered = 0;
    CQZSimpleList* gathering = nullptr;
    std::vector<bool> gathers;
    std::vector<int32_t> flushedCounts;
};

} // namespace engine_test
