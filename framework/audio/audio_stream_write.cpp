// The audio stream's write path: input cut into whole frames (a trailing partial frame waits
// for the next buffer), the pre-mix hooks, and the acceptance of each buffer by its time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/audio/audio_session.h"
#include "framework/audio/audio_stream.h"
#include "framework/audio/buffer_fragment.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

namespace {

// Written to the log with both format lines of the first write.
constexpr uint32_t kAudioStreamLogCategory = 0x41444556;  // 'ADEV'

// The signed difference of two 32-bit times.
int32_t StreamTimeDiff(uint32_t a, uint32_t b)
{
    // Unsigned subtraction wraps, so the order holds across the 32-bit turn: a = 5 and b =
    // 0xFFFFFFFB give 10, not a huge negative number.
    return static_cast<int32_t>(a - b);
}

} // namespace

QZRESULT QZAudioStream::Write(QZAudioData* pData)
{
    if (!pData)
        return QZR_INVALID_PARAMETER;
    if (!m_bSetUp)
        return QZR_NOT_INITIALIZED;
    if (!m_bHooksInitialised)
        InitHooks();
    // A write without a buffer only asks for a time. It runs on a copy, and only the time AddData
    // fills in goes back to the caller.
    if (!pData->pData) {
        QZAudioData query = *pData;
        const QZRESULT r = Write2(query);
        pData->ulAudioTime = query.ulAudioTime;
        return r;
    }
    IQZBuffer* incoming = pData->pData;
    // At least 1, because the remainder below divides by it.
    const uint32_t ulFrame = std::max(1u, m_ulBytesPerFrame);
    // A buffer with a nonzero type does not continue the last one, so a partial frame left from
    // before must not be joined to its bytes.
    if (pData->ulType != 0) {
        QZReleaseAndNull(m_pPending);
        m_ulPendingBytes = 0;
    }
    uint32_t ulFront = 0;
    if (m_ulPendingBytes > 0 && m_pPending) {
        // With 4-byte frames, 3 bytes pending and 10 coming in, the front takes 1 byte, the tail
        // keeps 1 and the 8 between go on as a fragment. Input too short to complete the frame is
        // all taken here, and the call ends at the ulWhole test.
        ulFront = std::min(ulFrame - m_ulPendingBytes, incoming->GetSize());
        std::memcpy(m_pPending->GetBuffer() + m_ulPendingBytes, incoming->GetBuffer(), ulFront);
        m_ulPendingBytes += ulFront;
        if (m_ulPendingBytes == ulFrame) {
            // The completed frame goes on with the new buffer's time and type.
            QZAudioData frame{m_pPending, pData->ulAudioTime, pData->ulType};
            // The pending reference passes to the local record, which gives it back after Write2.
            // The members are cleared first, so a failed write leaves no stale partial frame.
            m_pPending = nullptr;
            m_ulPendingBytes = 0;
            const QZRESULT r = Write2(frame);
            QZReleaseAndNull(frame.pData);
            if (QZ_FAILED(r))
                return r;
        }
    }
    const uint32_t ulRest = incoming->GetSize() - ulFront;
    const uint32_t ulBack = ulRest % ulFrame;
    if (ulBack > 0) {
        // The tail buffer is sized to a full frame, since a later call appends the missing bytes
        // to it. It is stored before the whole frames are written, so it stays pending even if
        // that write fails.
        IQZBuffer* pending = nullptr;
        if (QZ_FAILED(CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pending))) || !pending ||
            QZ_FAILED(pending->SetSize(ulFrame))) {
            QZReleaseAndNull(pending);
            return QZR_OUTOFMEMORY;
        }
        std::memcpy(pending->GetBuffer(), incoming->GetBuffer() + incoming->GetSize() - ulBack, ulBack);
        QZReleaseAndNull(m_pPending);
        m_pPending = pending;
        m_ulPendingBytes = ulBack;
    }
    if (ulFront == 0 && ulBack == 0) {
        QZAudioData whole{incoming, pData->ulAudioTime, pData->ulType};
        // Matches the release after Write2; a queued entry takes a reference of its own.
        incoming->AddRef();
        const QZRESULT r = Write2(whole);
        QZReleaseAndNull(whole.pData);
        return r;
    }
    const uint32_t ulWhole = ulRest - ulBack;
    if (ulWhole == 0)
        return QZR_OK;
    // The fragment skips the bytes that completed the pending frame and stops before the tail.
    auto* fragment = new (std::nothrow) CQZBufferFragment(incoming, ulFront, ulWhole);
    if (!fragment)
        return QZR_OUTOFMEMORY;
    fragment->AddRef();
    QZAudioData cut{fragment, pData->ulAudioTime, ulFront == 0 ? pData->ulType : 0u};
    const QZRESULT r = Write2(cut);
    QZReleaseAndNull(cut.pData);
    return r;
}

// The record holds one reference of the caller's, which stays the caller's.
QZRESULT QZAudioStream::Write2(QZAudioData& data)
{
    // A time query has to go straight through: AddData answers in the caller's record, and the
    // hook path works on a copy and needs a buffer.
    if (m_hooks.empty() || m_bOpaque || !data.pData)
        return AddData(data);
    QZAudioData current = data;
    // The loop owns one reference to the current buffer, whether it is the caller's or a hook's,
    // so each exit releases it the same way.
    current.pData->AddRef();
    for (const PreMixHookRecord& record : m_hooks) {
        if (!record.bMultiChannel && m_format.uChannels >= 3)
            continue;
        if (ProcessAudioHook(PROCESS_ACTION_USE, record.pHook) != QZR_OK)
            continue;
        QZAudioData out{nullptr, current.ulAudioTime, current.ulType};
        const QZRESULT r = record.pHook->OnBuffer(&current, &out);
        if (QZ_FAILED(r)) {
            QZReleaseAndNull(out.pData);
            QZReleaseAndNull(current.pData);
            return r;
        }
        // The replacement buffer comes with its reference and feeds the next hook. Only the buffer
        // is taken over; time and type stay those of the input.
        if (r == QZR_OK && out.pData) {
            QZReleaseAndNull(current.pData);
            current.pData = out.pData;
        }
    }
    QZRESULT r = QZR_OK;
    // The hooks have seen the buffer by now, so with writes disabled it still passes through them
    // but is not queued.
    if (!m_bWritesDisabled)
        r = AddData(current);
    QZReleaseAndNull(current.pData);
    return r;
}

QZRESULT QZAudioStream::AddData(QZAudioData& data)
{
    // Answers where the next buffer would follow: the last entry's time plus its length. Samples
    // are counted over all channels, so at 44100 Hz stereo 8820 samples make 100 ms.
    if (!data.pData) {
        if (!m_data.empty()) {
            const QZAudioInfo& last = m_data.back();
            const int64_t perSecond = static_cast<int64_t>(m_format.ulSamplesPerSec) * m_format.uChannels;
            data.ulAudioTime = last.ulStartTime +
                               static_cast<uint32_t>((last.llEndSample - last.llStartSample) * 1000 / perSecond);
        } else {
            UpdateStreamLastWriteTime(false, false, false);
            data.ulAudioTime = static_cast<uint32_t>(m_llLastWriteTime);
        }
        return QZR_OK;
    }
    const uint32_t ulBytes = data.pData->GetSize();
    if (ulBytes == 0 || !data.pData->GetBuffer())
        return QZR_INVALID_PARAMETER;
    // This comes before the late test below, which reads m_llLastWriteTime. The flag is cleared
    // even if the buffer is then refused.
    if (m_bFirstWrite) {
        QZLog_Set_FileAndLine("qzaudstr_new", __LINE__);
        QZLog2(kAudioStreamLogCategory, "AudioFormatIn: %lu channels %lu SamplesPerSec",
               static_cast<unsigned long>(m_format.uChannels), static_cast<unsigned long>(m_format.ulSamplesPerSec));
        QZLog_Set_FileAndLine("qzaudstr_new", __LINE__);
        QZLog2(kAudioStreamLogCategory, "AudioFormatOut: %lu channels %lu SamplesPerSec",
               static_cast<unsigned long>(m_deviceFormat.uChannels),
               static_cast<unsigned long>(m_deviceFormat.ulSamplesPerSec));
        if (m_bLive) {
            if (m_pOwner)
                m_pOwner->UpdateStreamsLastWriteTime(true, false, false);
            UpdateStreamLastWriteTime(true, false, false);
        }
        m_bFirstWrite = false;
    }
    const uint32_t ulBytesPerSample = std::max(1u, m_format.uBitsPerSample / 8u);
    // Counted over all channels: 17640 bytes of 16-bit stereo at 44100 Hz are 8820 samples, and d
    // is 100 ms, rounded down.
    const int64_t samples = ulBytes / ulBytesPerSample;
    const int64_t perSecond = static_cast<int64_t>(m_format.ulSamplesPerSec) * m_format.uChannels;
    const auto d = static_cast<uint32_t>(samples * 1000 / perSecond);
    const uint32_t time = data.ulAudioTime;

    // Refused before the wrap tracking, which therefore does not see this time. m_bNextTimed lets
    // the next ordinary buffer keep its own time instead of having to join the last one.
    if (StartPendingNotPassed() && StreamTimeDiff(m_ulStartTime, time) > kTolerance) {
        m_bNextTimed = true;
        return QZR_LATE_PACKET;
    }
    // Sized once, from the first buffer of at least 1 ms, as d is a divisor. A granularity of 100
    // with d = 30 gives 200 / 30 + 1 = 7; with d = 250 the result 1 is raised to 2.
    if (m_bPoolMade && !m_bPoolSized && d > 0) {
        m_bPoolSized = true;
        const auto limit = static_cast<uint16_t>(2 * m_ulGranularity / d + 1);
        m_uPoolLimit = limit < 2 ? 2 : limit;
    }
    bool bWrapped = false;
    // Only a large step back counts as a turn of the 32-bit time, as from 0xFFFFFF00 to 0x10. A
    // smaller one is left to the order test below.
    if (m_ulLastInputStart >= time && m_ulLastInputStart - time >= 0x30000000u) {
        ++m_ulWraps;
        bWrapped = true;
    }
    m_ulLastInputStart = time;
    m_ulLastInputEnd = time + d;
    const int64_t T = time + static_cast<int64_t>(m_ulWraps) * kWrapSpan;
    const int64_t E = T + d;
    const uint32_t type = data.ulType;
    // Late means wholly past: with the last write at 1000, a 100 ms buffer at 900 is refused and
    // one at 950 goes on.
    if ((type == 0 || type == 2) && T < m_llLastWriteTime && E <= m_llLastWriteTime) {
        m_bNextTimed = true;
        return QZR_LATE_PACKET;
    }
    QZAudioInfo entry{data.pData, time, type, 0, 0};
    if (m_bNextTimed && (type == 0 || type == 2)) {
        entry.ulType = 2;
        m_bNextTimed = false;
    }
    // Dividing before the channel factor keeps the start on a frame boundary: 15 ms at 44100 Hz is
    // 661 frames, or 1322 stereo samples, where multiplying first would give an odd 1323.
    entry.llStartSample = static_cast<int64_t>(m_format.ulSamplesPerSec) * T / 1000 * m_format.uChannels;
    entry.llEndSample = entry.llStartSample + samples;

    // The queue holds its own reference to each entry's buffer. The entry is captured by
    // reference, so changes made to it below are what gets stored.
    const auto accept = [&](auto& list) {
        data.pData->AddRef();
        list.push_back(entry);
        return QZR_OK;
    };
    // These types bypass the main queue. Type 1 opens a new list and asks the session to rewind;
    // type 3 extends the newest list, or opens one as type 1 if there is none.
    if (type == 3 || type == 1) {
        CQZAudioSession* session = m_pOwner ? m_pOwner->GetOwnerSession() : nullptr;
        if (type == 3 && !m_instantaneous.empty())
            return accept(m_instantaneous.back());
        entry.ulType = 1;
        m_instantaneous.emplace_back();
        if (session)
            session->RequestRewind();
        return accept(m_instantaneous.back());
    }
    if (m_data.empty())
        return accept(m_data);

    const QZAudioInfo& last = m_data.back();
    // If this buffer caused the wrap, the last entry's 32-bit time still belongs to the span
    // before it.
    const int64_t lastWraps = static_cast<int64_t>(m_ulWraps) - (bWrapped ? 1 : 0);
    const int64_t lastT = last.ulStartTime + lastWraps * kWrapSpan;
    const int64_t lastE = lastT + (last.llEndSample - last.llStartSample) * 1000 / perSecond;
    if (T < lastT)
        return QZR_OUTOFORDER_PACKET;
    if (entry.ulType == 0) {
        // An untimed buffer must meet the end of the last one within kTolerance, either way. After
        // a refusal the next is treated as timed, so the stream can resume across the gap.
        if (std::llabs(T - lastE) > kTolerance) {
            m_bNextTimed = true;
            return QZR_NONCONTIGUOUS_PACKET;
        }
        // Snapped to the end of the last buffer.
        entry.llStartSample = last.llEndSample;
        entry.llEndSample = entry.llStartSample + samples;
        return accept(m_data);
    }
    // A timed buffer may leave any gap and keeps its own start sample, but may overlap the last
    // one by kTolerance at most.
    if (T >= lastE || lastE - T <= kTolerance)
        return accept(m_data);
    m_bNextTimed = true;
    return QZR_OVERLAPPED_PACKET;
}
