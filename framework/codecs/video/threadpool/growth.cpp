#include "framework/codecs/video/threadpool/growth.h"

#include <algorithm>
#include <chrono>

namespace threadpool {

CGrowth::CGrowth() : m_event(CThreadUtilFactory::GetInstance().CreateEvent()) {}

int CGrowth::Wait(uint32_t stage, uint32_t value)
{
    if (stage >= kGrowthStageCount) {
        return 0;
    }
    if (watchWhileAdvancing(stage, value)) {
        return 1;
    }
    CGrowthChecker checker(*this, stage, value);
    while (m_event->Wait(checker, waitTimeout) == 0) {
    }
    return 1;
}

namespace {

// A reader of a picture that is being decoded mostly needs the next row or two, which follow
// within a row's decoding time; a woken thread may wait milliseconds for a processor, and a
// reader that falls behind delays every picture after it. So a waiter keeps watching while the
// picture advances, and sleeps once it has seen no progress for a while (its decoding worker
// waits itself, or has lost its processor) or the watch has lasted long.
constexpr auto kStallBeforeSleeping = std::chrono::microseconds(400);
constexpr auto kLongestWatch = std::chrono::milliseconds(2);

}  // namespace

bool CGrowth::watchWhileAdvancing(uint32_t stage, uint32_t value)
{
    uint32_t seen = 0;
    auto reached = [&] {
        seen = m_stages[stage];
        return !m_inUse || seen >= value;
    };
    CLockedCall<decltype(reached)> probe(reached);
    const auto start = std::chrono::steady_clock::now();
    auto lastAdvance = start;
    uint32_t lastSeen = 0;
    for (bool first = true;; first = false) {
        m_event->Test(probe);
        if (probe.result()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (first || seen != lastSeen) {
            lastSeen = seen;
            lastAdvance = now;
        } else if (now - lastAdvance > kStallBeforeSleeping) {
            return false;
        }
        if (now - start > kLongestWatch) {
            return false;
        }
        for (int i = 0; i < 64; ++i) {
            cpuRelax();
        }
    }
}

int CGrowth::Set(uint32_t stage, uint32_t value)
{
    if (stage >= kGrowthStageCount) {
        return 0;
    }
    CGrowthChecker checker(*this, stage, value);
    m_event->Signal(checker);
    return 1;
}

int CGrowth::Release()
{
    auto release = [this] {
        if (!m_inUse) {
            return false;
        }
        m_inUse = false;
        std::fill(std::begin(m_stages), std::end(m_stages), 0u);
        return true;
    };
    CLockedCall<decltype(release)> change(release);
    m_event->Signal(change);
    return change.result() ? 1 : 0;
}

bool CGrowth::TryAcquire()
{
    auto acquire = [this] {
        if (m_inUse) {
            return false;
        }
        m_inUse = true;
        std::fill(std::begin(m_stages), std::end(m_stages), 0u);
        return true;
    };
    CLockedCall<decltype(acquire)> change(acquire);
    m_event->Signal(change);
    return change.result();
}

bool CGrowth::inUse()
{
    auto read = [this] { return m_inUse; };
    CLockedCall<decltype(read)> probe(read);
    m_event->Test(probe);
    return probe.result();
}

}  // namespace threadpool
