// The audio stream's mixing and timing: one device block through the mix engine, dry
// notifications when the list runs short, the last write time kept in step with the player,
// history and rewinds, the audio-family time mapping and cross-fades.
#include <algorithm>
#include <cmath>

#include "framework/audio/audio_session.h"
#include "framework/audio/audio_stream.h"

namespace {

// The signed distance from b to a on the 32-bit millisecond clock. It stays right across a wrap as
// long as the two lie less than 2^31 ms apart: 0x10 against 0xFFFFFFF0 gives 32, where a plain
// comparison would take 0x10 for the earlier time.
int32_t MixTimeDiff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

} // namespace

// Sample positions count single channel values, not frames, hence the factor of the channels: at
// 44.1 kHz stereo, sample 2646 is 2646 * 1000 / 88200 = 30 ms. A zero rate or channel count
// answers 0 instead of dividing by zero.
int64_t QZAudioStream::TimeOfSample(int64_t llSample) const
{
    const int64_t perSecond = static_cast<int64_t>(m_format.ulSamplesPerSec) * m_format.uChannels;
    return perSecond ? llSample * 1000 / perSecond : 0;
}

QZRESULT QZAudioStream::MixIntoBuffer(uint8_t* pBuffer, uint32_t ulBytes, uint32_t& ulMixTime, bool& bDirty,
                                      bool& bDirectOutput)
{
    if (!m_bSetUp)
        return QZR_NOT_INITIALIZED;
    const auto t = static_cast<uint32_t>(m_engine.GetNextMixTimeMillis());
    // 0 counts as unset; otherwise the value moves forward and never back, so a caller that passes
    // one variable through several streams ends up with the latest mix time.
    if (ulMixTime == 0 || MixTimeDiff(t, ulMixTime) > 0)
        ulMixTime = t;
    int64_t start = 0;
    int64_t end = 0;
    m_engine.GetMixRange(static_cast<int32_t>(ulBytes), start, end);
    int64_t count = end - start;
    // EnoughDataAvailable takes both values by reference: when it fails on a list that is not
    // empty, start becomes the first missing sample and count the number missing, which is what
    // the sinks are told.
    if (!EnoughDataAvailable(start, count) && !m_drySinks.empty()) {
        const int64_t perSecond = static_cast<int64_t>(m_format.ulSamplesPerSec) * m_format.uChannels;
        // The timeline grows by 0xFFFFFFFF at a wrap, one less than the 32-bit range, so adding
        // the number of wraps and cutting to 32 bits gives the writer's own clock again: 0x10
        // after one wrap is held as 0x10000000F, which cuts to 0xF and becomes 0x10.
        const auto now = static_cast<uint32_t>(start * 1000 / perSecond + m_ulWraps);
        // Rounded up, so that a sink is not asked for less than is missing: at 88200 samples a
        // second, 1764 samples are 20 ms and 1765 are 21.
        const auto minimum = static_cast<uint32_t>((count * 1000 + perSecond - 1) / perSecond);
        bool bWouldBlock = false;
        // A sink may remove itself while it is told.
        const std::vector<IQZDryNotification*> sinks = m_drySinks;
        for (IQZDryNotification* sink : sinks) {
            // The copied list holds bare pointers, so this reference keeps the sink alive if it
            // drops out of m_drySinks during the call.
            sink->AddRef();
            const QZRESULT r = sink->OnDryNotification(now, minimum);
            sink->Release();
            if (r == QZR_OUTOFMEMORY)
                return r;
            if (r == QZR_WOULD_BLOCK)
                bWouldBlock = true;
        }
        // Checked after the loop, so one blocking sink does not keep the others from being told.
        // The engine has not mixed yet, and the last write time is not advanced.
        if (bWouldBlock)
            return QZR_WOULD_BLOCK;
        // The sinks ran foreign code that may have paused or stopped the player; in that case the
        // block ends here without being mixed.
        if (m_pOwner && m_pOwner->GetOwnerState() != E_PLAYER_PLAYING)
            return QZR_OK;
    }
    bool bSecond = false;
    const QZRESULT r = m_engine.MixIntoBuffer(pBuffer, static_cast<int32_t>(ulBytes), bDirty, bSecond, m_bOpaque);
    bDirectOutput = false;
    if (m_error == QZR_OUTOFMEMORY)
        return m_error;
    if (QZ_FAILED(r))
        return r;
    // Read back before the records are mapped and the start time is checked, since both compare
    // against the time reached by this block.
    m_llLastWriteTime = m_engine.GetNextMixTimeMillis();
    if (m_bRegistered)
        MapPendingRecords();
    m_ulFlags &= ~kRewoundBit;
    // Once the start time has been reached, an empty list no longer passes as enough data in
    // EnoughDataAvailable.
    if (StartPendingNotPassed() && m_llLastWriteTime >= m_ulStartTime)
        m_bStartPassed = true;
    if (m_pOwner)
        m_pOwner->StreamMixed();
    return QZR_OK;
}

// Gaps between entries do not count as missing, as ConvertIntoBuffer fills them with silence; what
// matters is whether the list reaches the end of the block. An empty list is enough just while the
// whole block lies before a pending start time.
bool QZAudioStream::EnoughDataAvailable(int64_t& llStart, int64_t& llCount)
{
    const int64_t end = llStart + llCount;
    if (m_data.empty())
        return StartPendingNotPassed() && TimeOfSample(end) <= m_ulStartTime;
    auto it = std::find_if(m_data.begin(), m_data.end(), [llStart](const QZAudioInfo& e) { return e.llEndSample >= llStart; });
    for (auto later = it; later != m_data.end(); ++later) {
        if (later != it && later->llStartSample >= end)
            return true;
    }
    if (m_data.back().llEndSample >= end)
        return true;
    // With entries up to sample 2646 and a block of 0 to 4410, this leaves start at 2646 and count
    // at 1764.
    llStart = m_data.back().llEndSample;
    llCount = end - llStart;
    return false;
}

// Fills count samples from position on and returns 1, or returns 0 with the buffer untouched when
// the list has nothing for the range and nothing after it. Entries that ended before position are
// retired first, so an entry leaves the list one block after its last sample was used.
int32_t QZAudioStream::ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t position)
{
    while (!m_data.empty() && m_data.front().llEndSample < position && m_error != QZR_OUTOFMEMORY) {
        QZAudioInfo entry = m_data.front();
        m_data.pop_front();
        RetireEntry(entry);
    }
    const int64_t end = position + count;
    bool bWritten = false;
    for (const QZAudioInfo& entry : m_data) {
        if (entry.llStartSample >= end)
            break;
        // The part of the entry inside the block. Where two entries overlap, the later one in the
        // list overwrites the earlier one's samples.
        const int64_t from = std::max(entry.llStartSample, position);
        const int64_t to = std::min(entry.llEndSample, end);
        if (from >= to)
            continue;
        // Cleared once, before the first entry is copied: this keeps gaps silent without wiping
        // what an earlier entry wrote.
        if (!bWritten)
            std::fill(pBuffer, pBuffer + count, 0);
        bWritten = true;
        const uint8_t* bytes = entry.pBuffer->GetBuffer();
        int32_t* out = pBuffer + (from - position);
        const int64_t first = from - entry.llStartSample;
        const int64_t n = to - from;
        switch (m_format.uBitsPerSample) {
        case 8:
            // 8-bit samples are unsigned with silence at 128, so 255 becomes 127 in the top byte,
            // 0x7F000000. The shift is done unsigned because the difference may be negative.
            for (int64_t i = 0; i < n; ++i)
                out[i] = static_cast<int32_t>(static_cast<uint32_t>(bytes[first + i] - 128) << 24);
            break;
        case 16: {
            const auto* s = reinterpret_cast<const int16_t*>(bytes) + first;
            for (int64_t i = 0; i < n; ++i)
                out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(s[i])) << 16);
            break;
        }
        case 32:
            std::memcpy(out, reinterpret_cast<const int32_t*>(bytes) + first, static_cast<size_t>(n) * 4);
            break;
        default:
            break;
        }
    }
    // The data lies wholly after the block, so this is a gap and not the end of the stream:
    // silence is delivered and reported as written.
    if (!bWritten && !m_data.empty() && m_data.back().llStartSample >= end) {
        std::fill(pBuffer, pBuffer + count, 0);
        return 1;
    }
    return bWritten ? 1 : 0;
}

// Takes over the entry's buffer: it is freed here or owned by the history from now on.
void QZAudioStream::RetireEntry(QZAudioInfo& entry)
{
    if (!(m_ulFlags & kKeepHistoryBit)) {
        FreeBuffer(entry.pBuffer);
        return;
    }
    if (m_history.empty())
        m_ulHistoryFirst = entry.ulStartTime;
    m_ulHistoryLast = entry.ulStartTime;
    m_history.push_back(entry);
    // Trims by the distance between the oldest and newest start times. With a limit of 1000,
    // entries starting at 0 to 1100 in steps of 100 lose the one at 0 and stay at a distance of
    // exactly 1000. The newest entry is kept whatever the limit, so front() stays valid.
    while (m_history.size() > 1 && MixTimeDiff(m_ulHistoryLast, m_ulHistoryFirst) > static_cast<int32_t>(m_ulHistoryLimit)) {
        FreeBuffer(m_history.front().pBuffer);
        m_history.pop_front();
        m_ulHistoryFirst = m_history.front().ulStartTime;
    }
}

// Picks the time at which the timeline goes on after a rewind or a live start, from the player's
// time, the header's Delay and the live sync time, and hands it to the engine.
void QZAudioStream::UpdateStreamLastWriteTime(bool bEndLive, bool bAlign, bool bSetup)
{
    if (!m_pOwner)
        return;
    uint32_t ulDelay = 0;
    bool bHasDelay = false;
    if (IsRewound() && m_pHeader)
        bHasDelay = QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("Delay", ulDelay));
    CQZAudioSession* session = m_pOwner->GetOwnerSession();
    bool bTimesSet = false;
    bool bSkipToAlign = false;
    if (m_bLive) {
        if (!m_bFirstWrite && !IsRewound()) {
            bSkipToAlign = true;
        } else {
            const uint32_t P = m_pOwner->GetOwnerPlayBackTime();
            uint32_t ulSync = 0;
            if (m_pHeader && QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("LiveSyncStartTime", ulSync))) {
                // The header's value is taken once; later calls go on with the member, which may
                // have grown since.
                if (!m_bHasLiveSyncStart) {
                    m_ulLiveSyncStart = ulSync;
                    m_bHasLiveSyncStart = true;
                }
                const uint32_t P2 = m_pOwner->GetOwnerPlayBackTime();
                const int32_t pushdown = session && !IsRewound() ? session->GetCurrentRawAudioDevicePushdown() : 0;
                int64_t base = 0;
                if (bHasDelay) {
                    if (!m_bAnchorSet) {
                        m_ulLiveAnchor = 0;
                        // The anchor is held just for an aligning call outside setup; until then
                        // the next call chooses it afresh.
                        m_bAnchorSet = bAlign && !bSetup;
                    }
                    base = ulDelay;
                } else {
                    if (m_bAnchorSet) {
                        base = m_ulLiveAnchor;
                    } else {
                        m_ulLiveAnchor = P2;
                        m_bAnchorSet = bAlign && !bSetup;
                        base = P2;
                    }
                    base += pushdown;
                }
                m_llLiveOffset = base;
                // The player has moved on since the anchor, so sync time and offset grow alike.
                // Anchored at 0 with a sync time of 10000 and called at 400, they become 10400 and
                // 400, and the stream starts at 10400.
                if (MixTimeDiff(m_ulLiveAnchor, P2) < 0) {
                    const uint32_t grown = P2 - m_ulLiveAnchor;
                    m_ulLiveSyncStart += grown;
                    m_llLiveOffset += grown;
                }
                // How far the stream's start lies ahead of the player. A Delay of 500 at player
                // time 0 gives 500, so with a sync time of 10000 the timeline starts at 9500 and
                // needs no data until 10000.
                const int64_t o = m_llLiveOffset - P2 - pushdown;
                const auto S = m_ulLiveSyncStart;
                const auto start = static_cast<uint32_t>(static_cast<int64_t>(S) - o);
                m_ulLastInputStart = start;
                m_llLastWriteTime = start;
                m_ulWraps = 0;
                // Subtracting a negative offset can give a smaller number just by wrapping at 32
                // bits, so the 64-bit write time gets the wrap added.
                if (o < 0 && start < S)
                    m_llLastWriteTime += kWrapSpan;
                m_ulStartTime = S;
                m_bStartPending = true;
                m_lAdjustedDifference = m_pOwner->GetLastAdjustedTimeDifference();
                bTimesSet = true;
            } else {
                if (bEndLive) {
                    m_bLive = false;
                    m_bHasLiveSyncStart = false;
                    m_ulLiveSyncStart = 0;
                    m_bStartPending = false;
                }
                if (IsRewound()) {
                    m_ulStartTime = std::max(ulDelay, P);
                    m_llLastWriteTime = P;
                    m_bStartPending = bHasDelay;
                    m_lAdjustedDifference = m_pOwner->GetLastAdjustedTimeDifference();
                    bTimesSet = true;
                }
            }
        }
    } else if (IsRewound()) {
        const uint32_t P = m_pOwner->GetOwnerPlayBackTime();
        m_llLastWriteTime = P;
        // With a Delay of 500 and the player at 0, writing starts at 0 and the start time is 500;
        // with the player already at 1000, both are 1000.
        m_ulStartTime = std::max(ulDelay, P);
        m_bStartPending = true;
        m_lAdjustedDifference = m_pOwner->GetLastAdjustedTimeDifference();
        bTimesSet = true;
    }
    if ((bSkipToAlign || !bTimesSet) && bAlign && IsRewound()) {
        const int64_t pd = session ? session->GetCurrentRawAudioDevicePushdown() : 0;
        bool bMove = false;
        if (m_data.empty()) {
            bMove = !(StartPendingNotPassed() && m_ulStartTime - m_llLastWriteTime < pd);
        } else {
            int64_t h = m_data.front().ulStartTime;
            if (StartPendingNotPassed() && m_ulStartTime > h)
                h = m_ulStartTime;
            bMove = m_llLastWriteTime + pd == h;
        }
        if (bMove) {
            m_llLastWriteTime = std::max<int64_t>(0, m_llLastWriteTime + pd);
            m_ulFlags &= ~kRewoundBit;
        }
    }
    // The engine keeps its own clock and MixIntoBuffer copies it back after a block, so a new
    // write time that was not passed on would be lost at the next mix.
    if (bTimesSet)
        m_engine.ResetTimeLineInMillis(m_llLastWriteTime);
}

// Steps back by one granularity, but not if that would reach zero or go below it.
void QZAudioStream::RollBackTimestamp()
{
    if (m_llLastWriteTime > m_ulGranularity)
        m_llLastWriteTime -= m_ulGranularity;
}

// Keeps at most the last 1000 ms, whatever is asked for. Switching it off frees the history at
// once.
void QZAudioStream::SaveLastNMilliSeconds(bool bKeep, uint32_t ulMs)
{
    if (bKeep) {
        m_ulFlags |= kKeepHistoryBit;
        m_ulHistoryLimit = std::min(ulMs, 1000u);
    } else {
        m_ulFlags &= ~kKeepHistoryBit;
        m_ulHistoryLimit = ulMs;
        FreeHistory();
    }
}

// Moves the write time back when playing and returns history entries to the list, so that they are
// mixed again. A second call before the next mixed block does nothing.
void QZAudioStream::RewindStream(uint32_t ulMs)
{
    if (IsRewound())
        return;
    if (m_state == E_PLAYER_PLAYING) {
        m_llLastWriteTime -= ulMs;
        if (m_pOwner)
            m_lAdjustedDifference = m_pOwner->GetLastAdjustedTimeDifference();
        m_engine.ResetTimeLineInMillis(m_llLastWriteTime);
    }
    const bool bHadHistory = !m_history.empty();
    if ((m_ulFlags & kKeepHistoryBit) && bHadHistory) {
        // Goes from newest to oldest, so pushing to the front keeps the list in order, and stops
        // at the first entry that covers the new time. Going back from 600 to 300 with 100 ms
        // entries, the one starting at 300 is the last returned; FreeHistory drops the older ones.
        while (!m_history.empty()) {
            QZAudioInfo entry = m_history.back();
            m_history.pop_back();
            m_data.push_front(entry);
            if (entry.ulStartTime + static_cast<int64_t>(m_ulWraps) * kWrapSpan <= m_llLastWriteTime)
                break;
        }
    }
    if (bHadHistory && !m_data.empty())
        m_data.front().ulType = 2;
    FreeHistory();
    for (MappingRecord& record : m_mappedRecords) {
        // MapPendingRecords adds to ulMapped, so it must start from the announced timestamp again
        // or the old advance would count twice.
        record.ulMapped = record.ulTimestamp;
        m_pendingRecords.push_back(record);
    }
    m_mappedRecords.clear();
    m_ulFlags |= kRewoundBit;
}

// Rewinds by what the session reports as the device's pushdown, with a negative value taken as 0.
// A rewound stream answers OK before the session is looked for, so it needs none.
QZRESULT QZAudioStream::Rewind()
{
    if (IsRewound())
        return QZR_OK;
    CQZAudioSession* session = m_pOwner ? m_pOwner->GetOwnerSession() : nullptr;
    if (!session)
        return QZR_FAIL;
    RewindStream(static_cast<uint32_t>(std::max(0, session->GetCurrentRawAudioDevicePushdown())));
    return QZR_OK;
}

QZRESULT QZAudioStream::Register()
{
    if (m_bRegistered)
        return QZR_UNEXPECTED;
    m_bRegistered = true;
    return QZR_OK;
}

// Dropping the records makes ConvertCurrentTime fall back to the player's adjusted difference.
QZRESULT QZAudioStream::UnRegister()
{
    if (!m_bRegistered)
        return QZR_UNEXPECTED;
    m_bRegistered = false;
    m_pendingRecords.clear();
    m_mappedRecords.clear();
    return QZR_OK;
}

// Pairs the renderer's timestamp with the input range of the last written buffer, so it has to be
// called after that buffer's Write and before the next one.
QZRESULT QZAudioStream::FudgeTimestamp(uint32_t, uint32_t ulTimestamp)
{
    const auto t = static_cast<uint32_t>(ulTimestamp + m_llLiveOffset - m_ulLiveSyncStart);
    m_pendingRecords.push_back({0, t, t, m_ulLastInputStart, m_ulLastInputEnd, 0});
    return QZR_OK;
}

void QZAudioStream::MapPendingRecords()
{
    const auto L = static_cast<uint32_t>(m_llLastWriteTime);
    while (!m_pendingRecords.empty()) {
        MappingRecord& record = m_pendingRecords.front();
        // The mix has already passed the whole range, so the record can no longer be tied to a
        // byte position.
        if (MixTimeDiff(record.ulInputEnd, L) < 0) {
            m_pendingRecords.pop_front();
            continue;
        }
        if (MixTimeDiff(record.ulInputStart, L) > 0)
            break;
        record.dBytesWritten = m_pOwner ? m_pOwner->NumberOfBytesWritten() : 0;
        // The timestamp moves on by the part of the buffer already mixed: 0 to 50 ms announced as
        // 5000 and mixed to 50 maps to 5050 with nothing remaining; 60 to 110 announced as 7000
        // and mixed to 100 maps to 7040 with 10 remaining.
        record.ulMapped += L - record.ulInputStart;
        record.ulRemaining = record.ulInputEnd - L;
        m_mappedRecords.push_back(record);
        m_pendingRecords.pop_front();
    }
}

// Turns the number of bytes played into the renderer's time by means of the mapped records.
// Without registration, or before the first record's byte position, the answer is the given time
// plus the player's adjusted difference.
QZRESULT QZAudioStream::ConvertCurrentTime(double dPlayed, uint32_t ulNow, uint32_t& ulAdjusted)
{
    ulAdjusted = ulNow;
    if (!m_bRegistered) {
        ulAdjusted = ulNow + m_lAdjustedDifference;
        return QZR_OK;
    }
    if (m_mappedRecords.empty())
        return QZR_OK;
    if (m_mappedRecords.front().dBytesWritten > dPlayed) {
        ulAdjusted = ulNow + m_lAdjustedDifference;
        return QZR_OK;
    }
    size_t q = 0;
    while (q + 1 < m_mappedRecords.size() && m_mappedRecords[q + 1].dBytesWritten <= dPlayed)
        ++q;
    const MappingRecord& Q = m_mappedRecords[q];
    if (q + 1 < m_mappedRecords.size()) {
        const MappingRecord& R = m_mappedRecords[q + 1];
        // A mapped time that steps back is held at Q, as the unsigned difference would wrap. The
        // search stopped because R lies past dPlayed and Q does not, so the divisor is above zero.
        // With 5050 at byte 0 and 7040 at byte 9600, byte 4800 gives 6045.
        if (R.ulMapped < Q.ulMapped || R.dBytesWritten < Q.dBytesWritten)
            ulAdjusted = Q.ulMapped;
        else
            ulAdjusted = Q.ulMapped + static_cast<uint32_t>((dPlayed - Q.dBytesWritten) /
                                                             (R.dBytesWritten - Q.dBytesWritten) *
                                                             (R.ulMapped - Q.ulMapped));
    } else {
        ulAdjusted = Q.ulMapped;
        if (dPlayed > Q.dBytesWritten) {
            const double d = m_pOwner ? m_pOwner->ConvertMsToBytes(Q.ulRemaining) : 0;
            // Past the last record the time runs on for its remaining part and then stands still.
            // With 10 ms remaining that make 1920 bytes, 960 bytes add 5 ms. A d of 0 goes to the
            // other branch, so nothing is divided by it.
            if (dPlayed - Q.dBytesWritten < d)
                ulAdjusted += static_cast<uint32_t>(Q.ulRemaining * (dPlayed - Q.dBytesWritten) / d);
            else
                ulAdjusted += Q.ulRemaining;
        }
    }
    // Q itself stays, as the next call may still need it as its lower point.
    m_mappedRecords.erase(m_mappedRecords.begin(), m_mappedRecords.begin() + static_cast<ptrdiff_t>(q));
    return QZR_OK;
}

// A negative offset works on the unsigned times by wrapping: 0 moved by -10 becomes 0xFFFFFFF6,
// while the 64-bit write time becomes -10. The entries' sample ranges are not touched.
QZRESULT QZAudioStream::UpdatePacketTimeOffset(int32_t lOffset)
{
    for (QZAudioInfo& entry : m_data)
        entry.ulStartTime += static_cast<uint32_t>(lOffset);
    for (QZAudioInfo& entry : m_history)
        entry.ulStartTime += static_cast<uint32_t>(lOffset);
    m_ulLastInputStart += static_cast<uint32_t>(lOffset);
    m_ulLastInputEnd += static_cast<uint32_t>(lOffset);
    m_llLastWriteTime += lOffset;
    m_ulHistoryFirst += static_cast<uint32_t>(lOffset);
    m_ulHistoryLast += static_cast<uint32_t>(lOffset);
    return QZR_OK;
}

QZRESULT QZAudioStream::StartCrossFade(CQZAudioStream*, uint32_t ulStart, uint32_t ulDuration, bool bFadeIn)
{
    const int64_t rate = m_deviceFormat.ulSamplesPerSec;
    const int64_t channels = m_deviceFormat.uChannels;
    // Dividing before multiplying by the channels keeps the position on a whole frame: 5 ms at
    // 44.1 kHz stereo give 220 frames and sample 440, not 441. The device format is used because
    // the fade is placed in the output.
    const int64_t start = static_cast<int64_t>(ulStart) * rate / 1000 * channels;
    const int64_t end = (static_cast<int64_t>(ulStart) + ulDuration) * rate / 1000 * channels;
    m_engine.SetCrossFade(bFadeIn ? eCrossfadeIn : eCrossfadeOut, start, end);
    return QZR_OK;
}
