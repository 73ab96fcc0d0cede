// A flip video surface for renderer tests. It records each configure (the header, the count
// asked for, the time line), each colour conversion (FourCC, size, planes, which buffer),
// each present (which buffer or none, display time, mode, rectangles), flushes and
// present-pending calls. Its configure answer and granted buffer count are settable; its
// get-memory call can fail as busy for a number of calls, or block once until released
// (reporting that a caller waits). Calls come from the renderer's threads: the records are
// read through copies taken under the surface's lock. Header-only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/runtime/qz_ref_count.h"
#include "framework/site/video_surface2_interface.h"

namespace video_test {

class FakeFlipSurface final : public IQZVideoSurface2 {
public:
    struct Configured {
        QZBitmapInfoHeader header;
        uint32_t askedCount;
        IQZRenderTimeLine* timeLine;
    };
    struct Converted {
        uint32_t fourCC;
        QZxSize size;
        QZxRect dst;
        QZxRect src;
        QZVideoSourcePlanes planes;
        // The buffer's first word: 1 + the index of the buffer lent, 100 + the sub-buffer.
        uint32_t buffer;
    };
    struct Presented {
        // 0 for none (the last frame again), else the buffer's first word.
        uint32_t buffer;
        uint32_t time;
        uint32_t mode;
        QZxRect dst;
        QZxRect src;
        // The first luma byte of the frame converted into the buffer (0 without one).
        uint8_t firstLuma;
    };

    static constexpr uint32_t kMaxSubBuffers = 4;

    FakeFlipSurface()
    {
        for (uint32_t i = 0; i < kMaxSubBuffers; ++i)
            m_subBuffers[i].words[0] = 100 + i;
    }
    virtual ~FakeFlipSurface() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVideoSurface2), QZ_QI_ENTRY(IQZVideoSurface2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Configure(QZBitmapInfoHeader* pHeader, uint32_t& ulBufferCount, IQZRenderTimeLine* pTimeLine) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_configured.push_back({*pHeader, ulBufferCount, pTimeLine});
        ulBufferCount = grantedCount;
        return configureAnswer;
    }
    QZRESULT GetVideoMemory(QZVideoMemory& memory, bool bWait) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waitFlags.push_back(bWait);
        if (m_blockNext) {
            m_blockNext = false;
            m_blocked = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_blocked; });
        }
        if (m_busyGets > 0) {
            --m_busyGets;
            return QZR_FAIL;
        }
        memory = QZVideoMemory{};
        memory.buffer.words[0] = ++m_lent;
        memory.subBufferCount = subBufferCount < kMaxSubBuffers ? subBufferCount : kMaxSubBuffers;
        memory.subBuffers = m_subBuffers;
        return QZR_OK;
    }
    QZRESULT ReleaseVideoMemory(QZVideoMemory& memory) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_releasedBuffers.push_back(memory.buffer.words[0]);
        return QZR_OK;
    }
    QZRESULT Present(QZVideoMemory* pMemory, uint32_t ulDisplayTime, uint32_t ulMode, const QZxRect& dst,
                     const QZxRect& src) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint32_t buffer = pMemory ? pMemory->buffer.words[0] : 0;
        m_presented.push_back({buffer, ulDisplayTime, ulMode, dst, src, pMemory ? m_lastLuma : uint8_t{0}});
        if (m_failPresents > 0) {
            --m_failPresents;
            return QZR_FAIL;
        }
        return QZR_OK;
    }
    QZRESULT ColorConvert(uint32_t ulFourCC, QZxSize sourceSize, const QZxRect& dst, const QZVideoSourcePlanes& source,
                          const QZVideoBufferFields& buffer, const QZxRect& src) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_converted.push_back({ulFourCC, sourceSize, dst, src, source, buffer.words[0]});
        m_lastLuma = source.y ? source.y[0] : 0;
        return QZR_OK;
    }
    QZRESULT Flush() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_flushes;
        return QZR_OK;
    }
    QZRESULT PresentPending() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pendingPresents;
        return QZR_OK;
    }

    // Settings, made before the renderer uses the surface.
    QZRESULT configureAnswer = QZR_OK;
    uint32_t grantedCount = 3;
    uint32_t subBufferCount = 0;  // up to kMaxSubBuffers

    void FailGets(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busyGets = count;
    }
    void FailPresents(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failPresents = count;
    }
    // The next get-memory call waits until Unblock.
    void BlockNextGet()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blockNext = true;
    }
    bool IsBlocking()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocked;
    }
    void Unblock()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocked = false;
        m_changed.notify_all();
    }

    std::vector<Configured> Configures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_configured;
    }
    std::vector<Converted> Conversions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_converted;
    }
    std::vector<Presented> Presents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_presented;
    }
    std::vector<bool> WaitFlags()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waitFlags;
    }
    std::vector<uint32_t> ReleasedBuffers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_releasedBuffers;
    }
    int Flushes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flushes;
    }
    int PendingPresents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pendingPresents;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Configured> m_configured;
    std::vector<Converted> m_converted;
    std::vector<Presented> m_presented;
    std::vector<bool> m_waitFlags;
    std::vector<uint32_t> m_releasedBuffers;
    QZVideoBufferFields m_subBuffers[kMaxSubBuffers];
    uint32_t m_lent = 0;
    uint8_t m_lastLuma = 0;
    int m_busyGets = 0;
    int m_failPresents = 0;
    bool m_blockNext = false;
    bool m_blocked = false;
    int m_flushes = 0;
    int m_pendingPresents = 0;
};

}  // namespace video_test
