// The progress of one picture as its decoding worker announces it: five stage counters that
// waiters compare with the value they need, under the growth's own event. Stage 0 counts
// finished macroblocks (0xFFFFFFFF: the whole picture), stage 1 is 1 when the picture is done.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/codecs/video/threadpool/pthread_layer.h"

namespace threadpool {

inline constexpr uint32_t kGrowthStageCount = 5;
inline constexpr uint32_t kGrowthWaitMicroseconds = 500000000;
inline constexpr uint32_t kPictureComplete = 0xFFFFFFFF;

class CGrowth {
public:
    CGrowth();
    virtual ~CGrowth() = default;
    CGrowth(const CGrowth&) = delete;
    CGrowth& operator=(const CGrowth&) = delete;

    // Waits until the growth is released or the stage reached the value (unsigned); 0 for a
    // stage out of range, else 1.
    virtual int Wait(uint32_t stage, uint32_t value);
    // Stores the value into the stage and wakes every waiter; 0 for a stage out of range.
    virtual int Set(uint32_t stage, uint32_t value);
    // Marks the growth free, clears its stages and wakes its waiters; 0 when it was not in use.
    int Release();
    // Marks a free growth in use with its stages at 0; false when it was in use.
    bool TryAcquire();
    bool inUse();
    // False when its event could not be made.
    bool valid() const { return m_event != nullptr; }

    // Its position among its controller's growths (what failure lines name).
    uint32_t index = 0;
    uint32_t waitTimeout = kGrowthWaitMicroseconds;

private:
    friend class CGrowthChecker;
    // Watches the stage without sleeping while the picture keeps advancing: true when it reached
    // the value (or the growth was released), false when it stalled or the watch ran out.
    bool watchWhileAdvancing(uint32_t stage, uint32_t value);

    std::unique_ptr<CPTCondEvent> m_event;
    bool m_inUse = false;
    uint32_t m_stages[kGrowthStageCount] = {};
};

// True when the growth is not in use or its stage reached the value; SetTrue stores the value.
class CGrowthChecker : public ICondition {
public:
    CGrowthChecker(CGrowth& growth, uint32_t stage, uint32_t value) : m_growth(growth), m_stage(stage), m_value(value)
    {
    }
    bool IsTrue() override { return !m_growth.m_inUse || m_growth.m_stages[m_stage] >= m_value; }
    void SetTrue() override { m_growth.m_stages[m_stage] = m_value; }

private:
    CGrowth& m_growth;
    uint32_t m_stage;
    uint32_t m_value;
};

}  // namespace threadpool
