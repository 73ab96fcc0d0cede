// The base audio renderer's writing: packets and time syncs, frame production up to the
// write-ahead limit, writes into the audio stream with recovery from refusals, dry
// notifications with rebuffer reports, and the switch to another audio stream when the
// decoded format changes.
#include "framework/renderers/audio/audio_renderer.h"

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

namespace {

// Times are compared by their signed difference, so that they survive wrap-around.
int32_t TimeDiff(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}

}  // namespace

QZRESULT CAudioRenderer::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    // Before a header made the format object there is nothing to hand the packet to.
    if (!pPacket || m_bSeekPending || m_lVelocity != 100 || !m_pFormat)
        return QZR_OK;
    m_lTimeOffset = lTimeOffset;
    Lock();
    m_bWaitingForData = false;
    if (m_bFirstPacketPending) {
        m_pFormat->SetStartTime(pPacket->GetTime());
        m_pFormat->Reset();
        m_bFirstPacketPending = false;
    }
    m_pFormat->Enqueue(pPacket);
    // Before playback every packet fills the audio stream at once; during it they are queued.
    if (m_state != AUDIO_RENDERER_PLAYING) {
        uint32_t time = 0;
        DoAudio(time, AUDIO_STATE_NORMAL);
    }
    Unlock();
    return QZR_OK;
}

QZRESULT CAudioRenderer::OnTimeSync(uint32_t)
{
    m_state = AUDIO_RENDERER_PLAYING;
    Lock();
    if (m_pFormat) {
        uint32_t time = 0;
        DoAudio(time, AUDIO_STATE_NORMAL);
    }
    Unlock();
    return QZR_OK;
}

QZRESULT CAudioRenderer::DoAudio(uint32_t& ulTime, uint32_t ulAudioState)
{
    ulTime = 0;
    const uint32_t entryEnd = m_ulLastWriteEnd;
    QZAudioData record;
    QZRESULT res = QZR_OK;
    for (;;) {
        res = m_pFormat->CreateAudioFrame(record, m_bEndOfPackets ? AUDIO_STATE_END_OF_PACKETS : ulAudioState);
        if (res != QZR_OK)
            break;
        record.ulType = 2;
        record.ulAudioTime = AdjustTimestamp(record.ulAudioTime, m_lTimeOffset);
        if (m_ulLastWriteEnd != AUDIO_NO_TIME && TimeDiff(record.ulAudioTime, m_ulLastWriteEnd) <= 5)
            record.ulType = 0;
        ulTime = record.ulAudioTime;
        // A refused frame has been re-timed, clipped or given up: the frames after it go on.
        res = WriteToAudioServices(record);
        if (ulAudioState == AUDIO_STATE_DRY || m_ulLastWriteEnd - entryEnd >= m_ulWriteAheadLimit)
            break;
    }
    if (record.pData) {
        record.pData->Release();
        record.pData = nullptr;
    }
    return res;
}

QZRESULT CAudioRenderer::WriteToAudioServices(QZAudioData& record)
{
    if (m_bCanChangeAudioStream) {
        bool bChanged = false;
        const QZRESULT res = CheckForAudioStreamChange(bChanged);
        if (QZ_FAILED(res))
            return res;
        if (bChanged)
            record.ulType = 2;
    }
    QZRESULT res = QZR_OK;
    for (;;) {
        res = CheckAudioServices();
        if (QZ_FAILED(res))
            return res;
        IQZAudioStream* stream = CurrentStream();
        res = stream ? stream->Write(&record) : QZR_OK;
        if (QZ_SUCCEEDED(res)) {
            const uint32_t end = record.ulAudioTime + m_pFormat->ConvertBytesToMs(record.pData->GetSize());
            if (m_ulLastWriteEnd == AUDIO_NO_TIME || TimeDiff(m_ulLastWriteEnd, end) < 0)
                m_ulLastWriteEnd = end;
            break;
        }
        // Where the stream's audio ends decides how the refused frame goes on.
        QZAudioData query;
        stream->Write(&query);
        const int32_t d = TimeDiff(query.ulAudioTime, record.ulAudioTime);
        if (d < 0) {
            // A gap before the frame: once more as a timed write, then given up.
            if (record.ulType == 2)
                break;
            record.ulType = 2;
            continue;
        }
        const int32_t duration = int32_t(m_pFormat->ConvertBytesToMs(record.pData->GetSize()));
        if (d >= 1 && d - duration < 1) {
            // The stream already holds the frame's start: the rest is written.
            if (m_pFormat->ClipAudioBuffer(record, query.ulAudioTime, true))
                continue;
            break;
        }
        // The frame lies behind the stream's end: older queued packets are not needed either.
        m_pFormat->DiscardAudioUntil(query.ulAudioTime);
        break;
    }
    if (m_ulRebufferTarget != AUDIO_NO_TIME && TimeDiff(m_ulLastWriteEnd, m_ulRebufferTarget) >= 0)
        EndRebuffer();
    return res;
}

QZRESULT CAudioRenderer::OnDryNotification(uint32_t ulCurrentTime, uint32_t ulMinimumDuration)
{
    QZLog_Set_FileAndLine("audrend", __LINE__);
    QZLog2(0x42415544, "OnDryNotification(%lu,%lu)", static_cast<unsigned long>(ulCurrentTime),
           static_cast<unsigned long>(ulMinimumDuration));
    if (m_lVelocity != 100)
        return QZR_OK;
    Lock();
    QZRESULT result = QZR_OK;
    const uint32_t c = ulCurrentTime;
    if (m_bEnded || !m_pFormat) {
        Unlock();
        return result;
    }
    // The device played more than 5 ms past what was written: that stretch is given up.
    if (m_ulLastWriteEnd != AUDIO_NO_TIME && TimeDiff(c - 5, m_ulLastWriteEnd) >= 1)
        m_ulLastWriteEnd = c;
    const bool bBeforeStart = TimeDiff(c + m_ulPreroll, m_ulDelay) < 1;
    const bool bAheadAlready = m_ulLastWriteEnd != AUDIO_NO_TIME && TimeDiff(c + 5, m_ulLastWriteEnd) < 1;
    if (!m_bWaitingForData && !bBeforeStart && !bAheadAlready) {
        const uint32_t target = c + ulMinimumDuration;
        QZRESULT last = QZR_OK;
        while (last == QZR_OK && TimeDiff(target, m_ulLastWriteEnd) >= 0) {
            uint32_t time = 0;
            last = DoAudio(time, AUDIO_STATE_DRY);
        }
        if ((last == QZR_NO_DATA || QZ_FAILED(last)) && !m_bEndOfPackets && TimeDiff(c, m_ulDelay) >= 0 &&
            TimeDiff(m_ulLastWriteEnd, target) < 0) {
            result = QZR_WOULD_BLOCK;
            if (m_pStream)
                ReportRebuffer(target);
        }
    }
    Unlock();
    return result;
}

bool CAudioRenderer::IsCompatible(IQZAudioStream* pStream, bool& bCompatible)
{
    bCompatible = false;
    IQZAudioStream2* stream2 = nullptr;
    if (!pStream || QZ_FAILED(pStream->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&stream2))) ||
        !stream2)
        return false;
    QZAudioFormat streamFormat;
    const QZRESULT res = stream2->GetAudioFormat(&streamFormat);
    stream2->Release();
    QZAudioFormat format;
    if (QZ_FAILED(res) || QZ_FAILED(m_pFormat->GetAudioFormat(format)))
        return false;
    bCompatible = streamFormat.uChannels == format.uChannels && streamFormat.uBitsPerSample == format.uBitsPerSample &&
                  streamFormat.ulSamplesPerSec == format.ulSamplesPerSec &&
                  streamFormat.ulMaxBlockSize >= format.ulMaxBlockSize;
    return true;
}

QZRESULT CAudioRenderer::CheckForAudioStreamChange(bool& bChanged)
{
    bChanged = false;
    if (!m_pFormat)
        return QZR_FAIL;
    bool bCompatible = false;
    if (!IsCompatible(CurrentStream(), bCompatible) || bCompatible)
        return QZR_OK;
    uint32_t chosen = AUDIO_NO_TIME;
    for (uint32_t i = 0; i < m_streams.size(); ++i) {
        if (i == m_ulCurrentStream || !m_streams[i])
            continue;
        if (!IsCompatible(m_streams[i], bCompatible))
            break;
        if (bCompatible) {
            chosen = i;
            break;
        }
    }
    const bool bAppended = chosen == AUDIO_NO_TIME;
    if (bAppended) {
        if (QZ_FAILED(CreateAndAddNewAudioStream()))
            return QZR_FAIL;
        chosen = uint32_t(m_streams.size() - 1);
    }
    const QZRESULT res = SwitchToNewAudioStream(m_ulCurrentStream, chosen);
    if (QZ_SUCCEEDED(res)) {
        m_ulCurrentStream = chosen;
        bChanged = true;
    } else if (bAppended) {
        if (m_streams.back())
            m_streams.back()->Release();
        m_streams.pop_back();
    }
    return res;
}

QZRESULT CAudioRenderer::SwitchToNewAudioStream(uint32_t ulCurrent, uint32_t ulChosen)
{
    if (ulCurrent >= m_streams.size() || ulChosen >= m_streams.size() || !m_streams[ulCurrent])
        return QZR_FAIL;
    // The current stream keeps playing what it holds.
    IQZAudioStream2* stream2 = nullptr;
    if (QZ_SUCCEEDED(m_streams[ulCurrent]->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&stream2))) &&
        stream2) {
        stream2->RemoveDryNotification(this);
        stream2->Release();
    }
    return InitAudioStream(m_pHeader, ulChosen);
}
