// Test stand-ins for what a source asks of renderers and of its transport: a renderer with
// an optional push-down gauge (IQZMediaPushdown) and an optional pending status of its own,
// and a source-buffering statistics object whose per-stream values the test sets.
// Header-only.
#pragma once

#include <cstdint>
#include <map>

#include "framework/engine/source_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_source_stats_interfaces.h"

namespace engine_test {

class FakePushdownRenderer final : public IQZMediaPushdown, public IQZPendingStatus {
public:
    virtual ~FakePushdownRenderer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZMediaPushdown),
            {&IID_IQZMediaPushdown, hasGauge ? static_cast<IQZMediaPushdown*>(this) : nullptr},
            {&IID_IQZPendingStatus, static_cast<IQZPendingStatus*>(this)},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    IUnknown* AsUnknown() { return static_cast<IQZMediaPushdown*>(this); }

    QZRESULT GetCurrentPushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames) override
    {
        ulPushdownMs = pushdownMs;
        ulNumFrames = queuedFrames;
        return QZR_OK;
    }
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override
    {
        unStatusCode = status;
        pStatusDesc = nullptr;
        unPercentDone = percent;
        return statusResult;
    }

    bool hasGauge = true;
    uint32_t pushdownMs = 0;
    uint32_t queuedFrames = 0;
    uint16_t status = 4;
    uint16_t percent = 100;
    QZRESULT statusResult = QZR_OK;
};

class FakeSourceBufferingStats final : public IQZSourceBufferingStats3 {
public:
    struct Range {
        uint32_t lowest = 0;
        uint32_t highest = 0;
        uint32_t bytes = 0;
        bool done = false;
    };

    virtual ~FakeSourceBufferingStats() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZSourceBufferingStats3),
            QZ_QI_ENTRY(IQZSourceBufferingStats3),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetCurrentBuffering(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                                 bool& bDone) override
    {
        return Answer(current, unStream, ulLowest, ulHighest, ulBytes, bDone);
    }
    QZRESULT GetTotalBuffering(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                               bool& bDone) override
    {
        return Answer(total, unStream, ulLowest, ulHighest, ulBytes, bDone);
    }
    QZRESULT Close() override
    {
        closed = true;
        return QZR_OK;
    }

    std::map<uint16_t, Range> current;
    std::map<uint16_t, Range> total;
    bool closed = false;

private:
    static QZRESULT Answer(const std::map<uint16_t, Range>& ranges, uint16_t unStream, uint32_t& ulLowest,
                           uint32_t& ulHighest, uint32_t& ulBytes, bool& bDone)
    {
        auto it = ranges.find(unStream);
        if (it == ranges.end())
            return QZR_FAIL;
        ulLowest = it->second.lowest;
        ulHighest = it->second.highest;
        ulBytes = it->second.bytes;
        bDone = it->second.done;
        return QZR_OK;
    }
};

} // namespace engine_test
