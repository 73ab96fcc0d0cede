#include "framework/codecs/video/threadpool/growth.h"

#include <algorithm>

namespace threadpool {

CGrowth::CGrowth() : m_event(CThreadUtilFactory::GetInstance().CreateEvent()) {}

int CGrowth::Wait(uint32_t stage, uint32_t value)
{
    if (stage >= kGrowthStageCount) {
        return 0;
    }
    CGrowthChecker checker(*this, stage, value);
    while (m_event->Wait(checker, waitTimeout) == 0) {
    }
    return 1;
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
