// The scheduler's timeline record: granularity, running and paused flags, and the
// scheduler it belongs to. While running it is registered in a process-wide table; on
// this platform nothing else reads it, so it only records the granularity changes.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"

class Timeline {
public:
    static constexpr uint32_t kRunning = 1;
    static constexpr uint32_t kPaused = 2;
    static constexpr uint32_t kStartFlag = 4;

    Timeline() = default;
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Holds references to the context and both scheduler interfaces until Done.
    QZRESULT Init(IUnknown* pContext, IUnknown* pScheduler);
    void SetStartTime(uint32_t ulStartTime) { m_ulStartTime = ulStartTime; }
    void SetGranularity(uint32_t ulMs) { m_ulGranularity = ulMs; }
    uint32_t GetGranularity() const { return m_ulGranularity; }
    void SetStartFlag(bool bSet);
    uint32_t Flags() const { return m_ulFlags; }

    void Resume();
    void Pause();
    // Drops the references Init took.
    void Done();

    // Whether the timeline is registered as running.
    static bool IsRegistered(const Timeline* pTimeline);

private:
    uint32_t m_ulGranularity = 20;
    uint32_t m_ulFlags = 0;
    uint32_t m_ulStartTime = 0;
    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZScheduler2* m_pScheduler2 = nullptr;
    uint32_t m_ulResumeTick = 0;
};
