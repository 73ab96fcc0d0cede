// Test stand-in for the engine as a player reaches it: an IUnknown that answers
// IQZInterruptState itself (the answer set by the test), any service the test offers, and
// everything else from the fake media platform. It records the interfaces it was asked for,
// and can refuse chosen ones. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/player_navigation_interfaces.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/fake_media_platform.h"

namespace engine_test {

class FakeEngine final : public IQZInterruptState {
public:
    // An engine with one reference for the caller over the platform (held).
    static FakeEngine* Make(FakeMediaPlatform* pPlatform)
    {
        auto* engine = new FakeEngine(pPlatform);
        engine->AddRef();
        return engine;
    }
    virtual ~FakeEngine()
    {
        for (auto& offered : m_offered)
            offered.second->Release();
        m_pPlatform->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        asked.push_back(iid);
        for (const GUID& refusedId : refused) {
            if (IsEqualGUID(refusedId, iid)) {
                *out = nullptr;
                return QZR_NOINTERFACE;
            }
        }
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZInterruptState)) {
            *out = static_cast<IQZInterruptState*>(this);
            AddRef();
            return QZR_OK;
        }
        for (auto& offered : m_offered) {
            if (IsEqualGUID(offered.first, iid)) {
                *out = offered.second;
                offered.second->AddRef();
                return QZR_OK;
            }
        }
        return m_pPlatform->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    bool AtInterruptTime() override { return atInterrupt; }

    // Answers iid with the object (held) from now on, ahead of the platform.
    void Offer(const GUID& iid, IUnknown* pObject)
    {
        pObject->AddRef();
        m_offered.emplace_back(iid, pObject);
    }
    // How often iid was asked for.
    int TimesAsked(const GUID& iid) const
    {
        int times = 0;
        for (const GUID& id : asked)
            times += IsEqualGUID(id, iid) ? 1 : 0;
        return times;
    }

    FakeMediaPlatform* Platform() const { return m_pPlatform; }

    bool atInterrupt = false;
    std::vector<GUID> refused;
    std::vector<GUID> asked;

private:
    explicit FakeEngine(FakeMediaPlatform* pPlatform) : m_pPlatform(pPlatform) { m_pPlatform->AddRef(); }

    FakeMediaPlatform* m_pPlatform;
    std::vector<std::pair<GUID, IUnknown*>> m_offered;
};

// A bandwidth manager that records the players whose presentation ended, the sources
// registered ("Register <source>", "Done", "UnRegister <source>" in calls) and the
// acceleration changes ("Acceleration <may> <use factor> <factor>"); its NotEnoughBandwidth
// and GetUpshiftBW answers are the test's.
class RecordingBandwidthManager final : public IQZBandwidthManager {
public:
    virtual ~RecordingBandwidthManager() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZBandwidthManager), QZ_QI_ENTRY(IQZBandwidthManager)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT RegisterSource(QZSource* pSource, IUnknown*) override
    {
        calls.push_back("Register " + std::to_string(reinterpret_cast<uintptr_t>(pSource)));
        return QZR_OK;
    }
    QZRESULT RegisterSourcesDone() override
    {
        calls.push_back("Done");
        return QZR_OK;
    }
    bool NotEnoughBandwidth() override { return notEnough; }
    QZRESULT UnRegisterSource(QZSource* pSource) override
    {
        calls.push_back("UnRegister " + std::to_string(reinterpret_cast<uintptr_t>(pSource)));
        return QZR_OK;
    }
    QZRESULT ChangeAccelerationStatus(QZSource*, bool bMayAccelerate, bool bUseFactor, uint32_t ulFactor) override
    {
        calls.push_back("Acceleration " + std::to_string(bMayAccelerate) + " " + std::to_string(bUseFactor) + " " +
                        std::to_string(ulFactor));
        return QZR_OK;
    }
    QZRESULT PresentationDone(IUnknown* pPlayer) override
    {
        donePlayers.push_back(pPlayer);
        return QZR_OK;
    }
    QZRESULT ChangeBW(uint32_t, QZSource*) override { return QZR_OK; }
    QZRESULT GetUpshiftBW(uint32_t& ulBandwidth) override
    {
        if (QZ_SUCCEEDED(upshiftResult))
            ulBandwidth = upshift;
        return upshiftResult;
    }

    std::vector<IUnknown*> donePlayers;
    std::vector<std::string> calls;
    bool notEnough = false;
    // What GetUpshiftBW answers.
    QZRESULT upshiftResult = QZR_FAIL;
    uint32_t upshift = 0;
};

// A view-source service that records its calls as "Can", "Do" and "URL" with the source.
class RecordingViewSource final : public IQZClientViewSource {
public:
    virtual ~RecordingViewSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientViewSource), QZ_QI_ENTRY(IQZClientViewSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    bool CanViewSource(IQZStreamSource* pSource) override
    {
        calls.emplace_back("Can", pSource);
        return canAnswer;
    }
    QZRESULT DoViewSource(IUnknown* pPlayer, IQZStreamSource* pSource) override
    {
        lastPlayer = pPlayer;
        calls.emplace_back("Do", pSource);
        return QZR_OK;
    }
    QZRESULT GetViewSourceURL(IUnknown* pPlayer, IQZStreamSource* pSource, IQZViewSourceURLResponse*) override
    {
        lastPlayer = pPlayer;
        calls.emplace_back("URL", pSource);
        return QZR_OK;
    }

    bool canAnswer = true;
    IUnknown* lastPlayer = nullptr;
    std::vector<std::pair<std::string, IQZStreamSource*>> calls;
};

} // namespace engine_test
