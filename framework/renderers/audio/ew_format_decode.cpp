// CEwFormat's frame production: decoding blocks with delay compensation and snapping, the
// trims to the play range, time ranges and cross-fades, concealment for lost stretches, and
// the cross-fade cuts.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/renderers/audio/ew_format.h"
#include "framework/runtime/qz_guids.h"

namespace {

// Bounds the turns of the loops in GetAudioData and GetNextAudioDataTime. A turn that decodes
// takes at most one block, so with 40 ms blocks one GetAudioData call can skip up to 1200 ms of
// audio before it gives QZR_NO_DATA; the caller then has to ask again.
constexpr int kPasses = 30;

}  // namespace

// On success the caller owns the one reference in pBuffer. Every failure gives QZR_OUTOFMEMORY
// with pBuffer null, so callers have nothing to release. A ulSize of 0 skips SetSize, for buffers
// that are sized or filled later.
QZRESULT CEwFormat::MakeBuffer(IQZCommonClassFactory* pFactory, uint32_t ulSize, IQZBuffer*& pBuffer) const
{
    pBuffer = nullptr;
    if (!pFactory)
        return QZR_OUTOFMEMORY;
    QZRESULT res = pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer));
    if (QZ_SUCCEEDED(res) && pBuffer && ulSize)
        res = pBuffer->SetSize(ulSize);
    if (QZ_FAILED(res) || !pBuffer) {
        if (pBuffer)
            pBuffer->Release();
        pBuffer = nullptr;
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

// Releases the buffer a record holds, so pData must be null or an owned reference when a record
// comes in. ulActualTime is kept apart from the record and is not reset here.
void CEwFormat::ClearRecord(QZAudioData& record) const
{
    if (record.pData)
        record.pData->Release();
    record.pData = nullptr;
    record.ulAudioTime = 0;
    record.ulType = 0;
}

uint32_t CEwFormat::FrameDuration(uint32_t ulBytes) const
{
    return uint32_t(ConvertBytesToMs(ulBytes));
}

uint32_t CEwFormat::PcmBytes(double dMs) const
{
    // The 8000 is 8 bits a byte times 1000 ms a second: 40 ms of mono 16-bit audio at 8000 Hz
    // gives 40 * 1 * 16 * 8000 / 8000 = 640 bytes.
    return EWRound(dMs * m_param.usNumChannels * m_param.usBitsPerSample * m_param.ulSampleRate / 8000.0);
}

QZRESULT CEwFormat::GetAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulAudioState,
                                 uint32_t ulExpectedTime, uint32_t ulWriteTime)
{
    if (!m_pFeeder)
        return QZR_NO_DATA;
    // The "no time" mark must not be shifted by the offset, or DecodeAudioData would take it for a
    // real expected time. The write time needs no such test because it is read only when an
    // expected time is given.
    const uint32_t expected = ulExpectedTime == EW_NO_TIME ? EW_NO_TIME : UnAdjust(ulExpectedTime);
    const uint32_t write = UnAdjust(ulWriteTime);
    QZRESULT result = QZR_NO_DATA;
    bool frame = false;
    // Each turn tops up the super block being filled, then tries to decode one block. A block that
    // gives no frame (skipped, held back by the codec or cut away) leaves QZR_NO_DATA in result
    // and the loop goes on; a failure ends the call at once.
    for (int pass = 0; pass < kPasses && !frame; ++pass) {
        ClearRecord(record);
        m_pFeeder->FillISuperBlock();
        if (ulAudioState >= 1 && ulAudioState <= 4 && !m_bufs.DataAvailable(ulAudioState))
            m_bufs.DeInterleaveData();
        if (m_bufs.DataAvailable(ulAudioState)) {
            result = DecodeAudioData(record, ulActualTime, expected, write);
            if (result == QZR_OK)
                frame = true;
            else if (QZ_FAILED(result))
                return result;
            continue;
        }
        const bool ended = m_pFeeder->IsCurrentTimeRangeEnded();
        const bool empty = m_pFeeder->IsCurrentTimeRangeEmpty();
        // Getting here means DataAvailable refused the blocks at hand for this audio state. While
        // the time range is still open the call waits for more packets instead of draining the
        // buffers.
        if (!m_bufs.IsDSuperBlockEmpty() || (m_bufs.IsAwaitingSuperBlock() && empty)) {
            if (!ended)
                return QZR_NO_DATA;
            // The range has ended: its last blocks go out without waiting for another one.
            result = DecodeAudioData(record, ulActualTime, expected, write);
            // In a range that has ended, a missing frame and a decode failure are both reported as
            // QZR_STREAM_DONE.
            result = result == QZR_OK ? QZR_OK : QZR_STREAM_DONE;
            // The switch waits until the last block has been taken, because SetupForNextTimeRange
            // flushes the codec and switches the buffers off.
            if (m_bufs.IsDSuperBlockEmpty())
                SetupForNextTimeRange();
            return result;
        }
        if (m_bufs.IsISuperBlockFilled())
            m_bufs.DeInterleaveData();
        if (m_bufs.IsDSuperBlockEmpty() && !m_pFeeder->FillISuperBlock())
            return QZR_NO_DATA;
    }
    // The discard time has done its work once the following block would begin past it. With a
    // discard time of 130 and a 40 ms block, a frame cut to start at 130 gives 170, so the mark is
    // dropped. ulActualTime has already been moved by the time offset, hence UnAdjust.
    if (frame && m_ulDiscardTime != EW_NO_TIME &&
        EWTimeDiff(UnAdjust(ulActualTime) + uint32_t(m_bufs.BlockDuration()), m_ulDiscardTime) >= 1)
        m_ulDiscardTime = EW_NO_TIME;
    return result;
}

// Takes one block from the interleave buffers and turns it into a timed frame. QZR_NO_DATA means
// that no block was there or that the block was used up without giving a frame. ulExpected and
// ulWrite are stream times; AdjustAudioData moves the resulting times by the offset at the end.
QZRESULT CEwFormat::DecodeAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulExpected,
                                    uint32_t ulWrite)
{
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(MakeBuffer(OutputFactory(), 0, buffer))) {
        ClearRecord(record);
        return QZR_OUTOFMEMORY;
    }
    ClearRecord(record);
    record.pData = buffer;
    const uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    uint32_t blockFlags = 0;
    uint32_t t = 0;
    QZRESULT res = m_bufs.GetBlock(block, blockSize, blockFlags, t);
    if (QZ_FAILED(res) || res == QZR_NO_DATA) {
        ClearRecord(record);
        return res;
    }
    // The block counts as used before it is decoded, so a block that fails to decode is not tried
    // again on the next call.
    m_bufs.NextBlock();
    const double b = m_bufs.BlockDuration();
    const bool beforeStart = m_bHasStart && EWTimeDiff(t, m_ulStartTime) < 0;
    const bool beforeDiscard = m_ulDiscardTime != EW_NO_TIME && EWTimeDiff(t, m_ulDiscardTime) < 0;
    if (beforeStart || beforeDiscard) {
        const uint32_t limit = m_ulDiscardTime != EW_NO_TIME ? m_ulDiscardTime : m_ulStartTime;
        const auto d = uint32_t(b);
        // A block that ends at or before the limit is dropped without decoding; one that straddles
        // it is decoded and cut later by AdjustAudioData. With a start of 90 and 40 ms blocks,
        // those at 0 and 40 go (they end at 40 and 80), while the one at 80 is decoded and loses
        // 10 ms. The byte count still advances as if the audio had been made.
        if (EWTimeDiff(t + d, limit) <= 0) {
            m_bufs.NumDecodedBytes(PcmBytes(d));
            m_bDiscontinuity = true;
            ClearRecord(record);
            return QZR_NO_DATA;
        }
    }
    if (QZ_FAILED(record.pData->SetSize(m_ulOutputSize))) {
        ClearRecord(record);
        return QZR_OUTOFMEMORY;
    }
    uint32_t decoded = m_ulOutputSize;
    res = DecodeAudioBlock(block, blockSize, record.pData->GetBuffer(), decoded, blockFlags);
    if (QZ_FAILED(res)) {
        ClearRecord(record);
        return res;
    }
    if (decoded == 0) {
        // The codec kept this block back (decoder delay): later frames move back by it.
        m_dCompensation += b;
        ClearRecord(record);
        return QZR_NO_DATA;
    }
    record.pData->SetSize(decoded);
    double frameTime = t;
    const double missing = b - m_bufs.CalcMs(decoded);
    // A short block keeps its own time, since missing is added to both frameTime and the
    // compensation, but every later frame moves back by it. With 40 ms already compensated, a
    // block at 80 that gives 20 of its 40 ms lands at 80 + 20 - 60 = 40, and the next, at 120,
    // lands at 60, right after it. Gaps under 3 ms are ignored.
    if (decoded < m_ulFullOutput && missing >= 3) {
        frameTime += missing;
        m_dCompensation += missing;
    }
    frameTime -= m_dCompensation;
    // The compensation can push the time below zero. Going through int64_t makes it wrap as a
    // 32-bit time, whereas converting a negative double straight to uint32_t is undefined.
    auto frameMs = uint32_t(int64_t(std::floor(frameTime)));
    m_bufs.NumDecodedBytes(frameMs, decoded);
    record.ulType = 2;
    ulActualTime = frameMs;
    if (ulExpected != EW_NO_TIME) {
        const int32_t distance = EWTimeDiff(frameMs, ulExpected);
        // Beyond the tolerance the gap is kept: a frame at 80 expected at 60 with a write time of
        // 1080 goes to 1100. Within it the frame sits exactly on the write time, and its type
        // drops to 0 unless it follows a discontinuity. ulActualTime keeps the unsnapped time in
        // both cases.
        if (uint32_t(std::abs(int64_t(distance))) > m_ulTolerance) {
            frameMs = ulWrite + uint32_t(distance);
        } else {
            frameMs = ulWrite;
            if (!m_bDiscontinuity)
                record.ulType = 0;
        }
    }
    record.ulAudioTime = frameMs;
    // Must be cleared before AdjustAudioData, which may reach the end of a range and set the flag
    // again through SetupForNextTimeRange; clearing it afterwards would lose that mark.
    m_bDiscontinuity = false;
    if (!AdjustAudioData(record, ulActualTime, EW_NO_TIME)) {
        m_bDiscontinuity = true;
        ClearRecord(record);
        return QZR_NO_DATA;
    }
    return QZR_OK;
}

// Trims a frame to the limits in force, then moves both of its times by the offset. Cuts are
// measured from ulActualTime, the frame's place in the stream, because ulAudioTime may already be
// a write time. False means no audio is left or a cut failed, and the caller must clear the
// record.
bool CEwFormat::AdjustAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulExtraEnd)
{
    const bool trims = m_bHasStart || m_bHasEnd || m_ulDiscardTime != EW_NO_TIME || m_ulCrossFadeEnd != EW_NO_TIME ||
                       ulExtraEnd != EW_NO_TIME;
    bool left = true;
    if (trims) {
        uint32_t duration = FrameDuration(record.pData->GetSize());
        const uint32_t startCut = m_ulDiscardTime != EW_NO_TIME ? m_ulDiscardTime
                                  : m_bHasStart                  ? m_ulStartTime
                                                                 : EW_NO_TIME;
        if (startCut != EW_NO_TIME) {
            const int32_t cut = EWTimeDiff(startCut, ulActualTime);
            if (cut >= 1) {
                if (!ClipAudioData(record, ulActualTime, uint32_t(cut), true))
                    return false;
                // The front cut has moved ulActualTime forward, so the duration has to shrink with
                // it or the end tests below would see too late an end.
                duration -= std::min<uint32_t>(duration, uint32_t(cut));
            }
        }
        if (m_bHasEnd) {
            const int32_t excess = EWTimeDiff(ulActualTime + duration, m_ulEndTime);
            if (excess >= 1) {
                const bool clipped = ClipAudioData(record, ulActualTime, uint32_t(excess), false);
                // Runs even when nothing of the frame is left, since the range is over either way.
                // It also resets m_ulCrossFadeEnd, so the cross-fade test below is passed over
                // after this cut.
                SetupForNextTimeRange();
                if (!clipped)
                    return false;
                duration -= std::min<uint32_t>(duration, uint32_t(excess));
            }
        }
        if (m_ulCrossFadeEnd != EW_NO_TIME) {
            const int32_t excess = EWTimeDiff(ulActualTime + duration, m_ulCrossFadeEnd);
            if (excess >= 1) {
                left = ClipAudioData(record, ulActualTime, uint32_t(excess), false);
                SetupForNextTimeRange();
                if (left)
                    duration -= std::min<uint32_t>(duration, uint32_t(excess));
            }
        }
        if (ulExtraEnd != EW_NO_TIME && left) {
            const int32_t excess = EWTimeDiff(ulActualTime + duration, ulExtraEnd);
            if (excess >= 1)
                left = ClipAudioData(record, ulActualTime, uint32_t(excess), false);
        }
    }
    record.ulAudioTime = Adjust(record.ulAudioTime);
    ulActualTime = Adjust(ulActualTime);
    return left;
}

// Cuts ulCutMs from the front or the tail by putting a new buffer in the record. When the cut
// would take the whole frame, or a buffer call fails, it returns false and leaves the record as it
// was.
bool CEwFormat::ClipAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulCutMs, bool bFromStart)
{
    if (!record.pData)
        return false;
    const uint32_t frameBytes = std::max<uint32_t>(1, m_param.usNumChannels * (m_param.usBitsPerSample / 8));
    uint64_t bytes = uint64_t(ulCutMs) * m_param.usNumChannels * m_param.usBitsPerSample * m_param.ulSampleRate;
    bytes = (bytes + 4000) / 8000;
    // Rounds down to whole sample frames, so that the channels stay in step and no sample is
    // split.
    bytes -= bytes % frameBytes;
    const uint32_t size = record.pData->GetSize();
    if (bytes >= size)
        return false;
    IQZBuffer* clipped = nullptr;
    if (QZ_FAILED(MakeBuffer(m_pFactory, 0, clipped)))
        return false;
    const uint8_t* from = record.pData->GetBuffer() + (bFromStart ? bytes : 0);
    if (QZ_FAILED(clipped->Set(from, size - uint32_t(bytes)))) {
        clipped->Release();
        return false;
    }
    // The old buffer can go only now, because from points into it. A front cut then moves both
    // times forward; a tail cut leaves them alone.
    record.pData->Release();
    record.pData = clipped;
    if (bFromStart) {
        record.ulAudioTime += ulCutMs;
        ulActualTime += ulCutMs;
    }
    return true;
}

bool CEwFormat::ClipAudioBuffer(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulTime, bool bFromStart)
{
    if (!record.pData)
        return false;
    const uint32_t s = record.ulAudioTime;
    const uint32_t end = s + FrameDuration(record.pData->GetSize());
    // A time outside the frame cuts nothing and still gives true, even if the whole frame lies on
    // the side to be cut. Here the cut is measured on ulAudioTime, the time that has already left
    // the format.
    if (EWTimeDiff(end, ulTime) <= 0 || EWTimeDiff(s, ulTime) >= 0)
        return true;
    if (bFromStart)
        return ClipAudioData(record, ulActualTime, ulTime - s, true);
    return ClipAudioData(record, ulActualTime, end - ulTime, false);
}

// Makes at most one block of concealment, so a longer gap takes repeated calls. The audio is
// placed at the write time, while its position for trimming is the start of the gap: a 40 ms block
// for a gap at 40 with an end limit of 60 loses its last 20 ms.
QZRESULT CEwFormat::GenerateLostAudioData(uint32_t ulEndLimit, QZAudioData& record, uint32_t& ulActualTime,
                                          uint32_t ulLostStart, uint32_t ulWriteTime)
{
    const uint32_t endLimit = ulEndLimit == EW_NO_TIME ? EW_NO_TIME : UnAdjust(ulEndLimit);
    const uint32_t lostStart = UnAdjust(ulLostStart);
    const uint32_t write = UnAdjust(ulWriteTime);
    if (!m_pCodec)
        InitDecoder();
    if (!m_pCodec)
        return QZR_NO_DATA;
    const std::vector<uint8_t> scratch(m_param.usInterleaveBlockSize, 0);
    IQZBuffer* buffer = nullptr;
    QZRESULT res = MakeBuffer(OutputFactory(), m_ulOutputSize, buffer);
    if (QZ_FAILED(res))
        return res;
    ClearRecord(record);
    record.pData = buffer;
    uint32_t decoded = m_ulOutputSize;
    // A block of zeros with flags of 0 stands for data that did not arrive, which leaves the codec
    // to fill the gap.
    res = DecodeAudioBlock(scratch.data(), uint32_t(scratch.size()), buffer->GetBuffer(), decoded, 0);
    if (QZ_SUCCEEDED(res) && decoded) {
        buffer->SetSize(decoded);
        record.ulAudioTime = write;
        record.ulType = 0;
        ulActualTime = lostStart;
        if (AdjustAudioData(record, ulActualTime, endLimit))
            return QZR_OK;
    }
    ClearRecord(record);
    return QZR_NO_DATA;
}

// Ends the current range and readies the format for the next one. The codec's held-back audio is
// flushed into a scratch buffer and thrown away, which is why the compensation returns to zero.
// The resets still happen when there is no decoder or no scratch buffer.
void CEwFormat::SetupForNextTimeRange()
{
    if (m_pFeeder)
        m_pFeeder->SetupForNextTimeRange();
    if (m_pCodec && m_pCodec->IsDecoderInitialized() && m_ulOutputSize) {
        IQZBuffer* scratch = nullptr;
        if (QZ_SUCCEEDED(MakeBuffer(m_pFactory, m_ulOutputSize, scratch))) {
            uint32_t flushed = 0;
            m_pCodec->Flush(scratch->GetBuffer(), m_ulOutputSize, &flushed);
            scratch->Release();
        }
    }
    m_dCompensation = 0;
    m_bDiscontinuity = true;
    m_ulCrossFadeEnd = EW_NO_TIME;
    m_ulDiscardTime = EW_NO_TIME;
    m_bufs.SwitchOff();
}

// Tells when the next block would play without decoding or using it up. It is not a pure query: it
// can fill and deinterleave super blocks and move on to the next time range. Both times are 0 when
// there is no data.
QZRESULT CEwFormat::GetNextAudioDataTime(uint32_t& ulStart, uint32_t& ulEnd)
{
    ulStart = ulEnd = 0;
    if (!m_pFeeder)
        return QZR_NO_DATA;
    m_pFeeder->FillISuperBlock();
    if (m_bEndOfPackets && !m_bufs.DataAvailable(4))
        m_bufs.DeInterleaveData();
    for (int pass = 0; pass < kPasses; ++pass) {
        m_pFeeder->FillISuperBlock();
        if (m_bufs.DataAvailable(2)) {
            uint32_t start = m_ulDiscardTime != EW_NO_TIME ? m_ulDiscardTime : m_bufs.DTime();
            if (m_bHasStart && EWTimeDiff(start, m_ulStartTime) < 0)
                start = m_ulStartTime;
            uint32_t end = start + uint32_t(m_bufs.BlockDuration());
            if (m_bHasEnd && end > m_ulEndTime)
                end = m_ulEndTime;
            ulStart = Adjust(start);
            ulEnd = Adjust(end);
            return QZR_OK;
        }
        const bool ended = m_pFeeder->IsCurrentTimeRangeEnded();
        if (!m_bufs.IsDSuperBlockEmpty() || (m_bufs.IsAwaitingSuperBlock() && m_pFeeder->IsCurrentTimeRangeEmpty())) {
            if (!ended)
                return QZR_NO_DATA;
            SetupForNextTimeRange();
            continue;
        }
        if (m_bufs.IsISuperBlockFilled())
            m_bufs.DeInterleaveData();
        if (m_bufs.IsDSuperBlockEmpty() && !m_pFeeder->FillISuperBlock()) {
            if (ended)
                SetupForNextTimeRange();
            return QZR_NO_DATA;
        }
    }
    return QZR_NO_DATA;
}

void CEwFormat::SetCrossFadeEndTime(uint32_t ulTime)
{
    if (!m_pFeeder)
        return;
    m_ulCrossFadeEnd = UnAdjust(ulTime);
    // The feeder holds the latest packets, so it is asked first; true means the cut was settled
    // there. Otherwise the search goes back to the super block being filled, then to the
    // deinterleaved one.
    if (m_pFeeder->SetCrossFadeEndTime(m_ulCrossFadeEnd))
        return;
    const auto inside = [](uint32_t t, uint32_t start, uint32_t end) {
        return end < start ? (t >= start || t <= end) : (start <= t && t <= end);
    };
    const uint32_t iStart = m_bufs.IStart();
    const uint32_t iEnd = m_bufs.IEnd();
    if (iStart != EW_NO_TIME) {
        if (inside(m_ulCrossFadeEnd, iStart, iEnd) || EWTimeDiff(m_ulCrossFadeEnd, iEnd) > 0)
            return;
        // The cut falls before this super block, so its content is dropped. With a cut at 100, a
        // filling block from 160 goes, while deinterleaved blocks from 0 stay and AdjustAudioData
        // trims the one that crosses 100.
        m_bufs.RestartISuperBlock();
    }
    const uint32_t dStart = m_bufs.DTime();
    if (dStart == EW_NO_TIME || EWTimeDiff(dStart, m_ulCrossFadeEnd) > 0)
        SetupForNextTimeRange();
}

void CEwFormat::DiscardTillEndOfCrossFade(uint32_t ulTime)
{
    if (!m_pFeeder) {
        m_ulDiscardTime = EW_NO_TIME;
        return;
    }
    uint32_t d = UnAdjust(ulTime);
    // A time that happens to equal EW_NO_TIME would read as "no discard time", so 0 is used
    // instead.
    if (d == EW_NO_TIME)
        d = 0;
    m_ulDiscardTime = d;
    bool found = false;
    const uint32_t dStart = m_bufs.DTime();
    if (dStart != EW_NO_TIME && !m_bufs.IsDSuperBlockEmpty()) {
        // Three cases: audio that starts after the time needs no discarding, so the mark is
        // cleared; a time inside the super block keeps the mark, and decoding skips and cuts up to
        // it; a super block that ends by then is used up block by block. The filling super block
        // gets the same test below.
        if (EWTimeDiff(dStart, d) > 0) {
            m_ulDiscardTime = EW_NO_TIME;
            found = true;
        } else if (EWTimeDiff(m_bufs.DEnd(), d) > 0) {
            found = true;
        } else {
            while (!m_bufs.IsDSuperBlockEmpty())
                m_bufs.NextBlock();
        }
    }
    if (!found) {
        if (!m_bufs.IsISuperBlockFilled())
            m_pFeeder->FillISuperBlock();
        const uint32_t iStart = m_bufs.IStart();
        if (iStart != EW_NO_TIME) {
            if (EWTimeDiff(iStart, d) > 0) {
                m_ulDiscardTime = EW_NO_TIME;
                found = true;
            } else if (EWTimeDiff(m_bufs.IEnd(), d) > 0) {
                found = true;
            } else {
                m_bufs.RestartISuperBlock();
            }
        }
    }
    if (!m_pFeeder->DiscardTillEndOfCrossFade(d, found))
        m_ulDiscardTime = EW_NO_TIME;
}
