// What a velocity proxy asks of its context, for tests: the framework's class factory,
// in-memory preferences and, unless the test leaves it out, a time regulator that keeps its
// anchors (media time, warped time) and maps media times to warped ones as the player's does
// in key-frame mode. Header-only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

class FakeTimeRegulator final : public IQZPlaybackVelocityTimeRegulator {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlaybackVelocityTimeRegulator),
                                      QZ_QI_ENTRY(IQZPlaybackVelocityTimeRegulator)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // An anchor with the newest warped time is not recorded again.
    QZRESULT SetCurrentTimeWarp(uint32_t ulMediaTime, uint32_t ulWarpedTime) override
    {
        if (!anchors.empty() && anchors.back().second == ulWarpedTime)
            return QZR_OK;
        anchors.emplace_back(ulMediaTime, ulWarpedTime);
        return QZR_OK;
    }
    QZRESULT GetLastTimeWarp(uint32_t& ulMediaTime, uint32_t& ulWarpedTime) override
    {
        if (anchors.empty())
            return QZR_FAIL;
        ulMediaTime = anchors.back().first;
        ulWarpedTime = anchors.back().second;
        return QZR_OK;
    }
    uint32_t GetOriginalTime(uint32_t ulWarpedTime) override { return ulWarpedTime; }
    // Beyond the newest anchor: its warped time; between two: interpolated; before all: the
    // oldest anchor's warped time.
    uint32_t GetWarpedTime(uint32_t ulMediaTime) override
    {
        if (anchors.empty())
            return ulMediaTime;
        const auto beyond = [this](uint32_t a, uint32_t b) { return forwards ? a >= b : a <= b; };
        if (beyond(ulMediaTime, anchors.back().first))
            return anchors.back().second;
        for (size_t i = anchors.size() - 1; i > 0; --i) {
            const auto [g, wg] = anchors[i - 1];
            const auto [h, wh] = anchors[i];
            if (!(beyond(ulMediaTime, g) && !beyond(ulMediaTime, h)))
                continue;
            if (g == h)
                return wg;
            const int64_t warped = static_cast<int64_t>(wg) + (static_cast<int64_t>(wh) - wg) *
                                                                  (static_cast<int64_t>(ulMediaTime) - g) /
                                                                  (static_cast<int64_t>(h) - g);
            return warped < 0 ? 0 : static_cast<uint32_t>(warped);
        }
        return anchors.front().second;
    }

    std::vector<std::pair<uint32_t, uint32_t>> anchors;
    bool forwards = true;
};

class VelocityProxyContext final : public IUnknown {
public:
    explicit VelocityProxyContext(bool bWithRegulator = true)
    {
        m_pFactory->AddRef();
        m_pPrefs->AddRef();
        if (bWithRegulator) {
            m_pRegulator = new FakeTimeRegulator;
            m_pRegulator->AddRef();
        }
    }
    ~VelocityProxyContext()
    {
        m_pFactory->Close();
        m_pFactory->Release();
        m_pPrefs->Release();
        QZReleaseAndNull(m_pRegulator);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, this},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZPreferences, m_pPrefs},
            {&IID_IQZPlaybackVelocityTimeRegulator, m_pRegulator},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    FakePreferences& Prefs() { return *m_pPrefs; }
    // Null when the context has none.
    FakeTimeRegulator* Regulator() { return m_pRegulator; }

private:
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
    FakePreferences* m_pPrefs = new FakePreferences;
    FakeTimeRegulator* m_pRegulator = nullptr;
};

} // namespace engine_test
