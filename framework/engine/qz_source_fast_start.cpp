// Fast start of a source: whether it may start before its full preroll, and whether the
// audio and video outputs already hold enough data (the push-down checks).
#include "framework/audio/audio_services.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/source_log.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kAudioPushdownDone = 0x1;
constexpr uint32_t kVideoPushdownDone = 0x2;

} // namespace

void QZSource::EnterFastStart()
{
    m_ulSourceFlags1 |= FLAGS1_FASTSTART_ON;
}

void QZSource::LeaveFastStart(ZinteraOffReason reason)
{
    m_ulZinteraOffReason = reason;
    m_ulSourceFlags1 &= ~FLAGS1_FASTSTART_ON;
}

bool QZSource::CanBeFastStarted()
{
    m_ulSourceFlags1 |= FLAGS1_FASTSTART_ON;
    if (m_pPlayer && !m_pPlayer->CanBeFastStarted(m_pSourceInfo)) {
        m_ulZinteraOffReason = m_pPlayer->GetFastStartOffReason();
        m_ulSourceFlags1 &= ~FLAGS1_FASTSTART_ON;
        return false;
    }
    if (ShouldDisableFastStart()) {
        m_ulSourceFlags1 &= ~FLAGS1_FASTSTART_ON;
        return false;
    }
    if (m_ulServerZinteraSetting == 2) {
        QZSOURCE_LOG("TRAN", "(%p) Disabled By Server - Zintera Off", static_cast<void*>(this));
        LeaveFastStart(2);
        return false;
    }
    IQZSourcePlayerServices* services = AskPlayerServices();
    const bool rob = services && services->IsROBPresentation();
    if (services)
        services->Release();
    if (rob) {
        QZSOURCE_LOG("TRAN", "(%p) ROB Presentation - Zintera Off", static_cast<void*>(this));
        LeaveFastStart(8);
        return false;
    }
    EnterFastStart();
    return IsFastStartOn();
}

bool QZSource::FastStartPrerequisitesFullfilled(uint16_t& unStatusCode, uint16_t& unPercentDone)
{
    if (!IsFastStartOn() && !(m_ulSourceState & STATE_FASTSTART_PREREQUISITES))
        return false;
    if (IsPersistentSource())
        return false;
    return IsFaststartPushdownFullfilled(unStatusCode, unPercentDone) == QZR_OK;
}

QZRESULT QZSource::IsFaststartPushdownFullfilled(uint16_t& unStatusCode, uint16_t& unPercentDone)
{
    unStatusCode = 4;
    unPercentDone = 100;
    if ((m_ulPushdownDone & (kAudioPushdownDone | kVideoPushdownDone)) == (kAudioPushdownDone | kVideoPushdownDone))
        return QZR_OK;
    if (!m_pPlayer)
        return QZR_FAIL;
    if (!(m_ulSourceState & STATE_INITIALIZED) || !m_pSourceInfo || !m_pSourceInfo->AreRenderersInitialized()) {
        unStatusCode = 1;
        unPercentDone = 0;
        return QZR_OK;
    }

    IQZSourcePlayerServices* services = AskPlayerServices();
    const bool quickSeek = services && services->IsQuickSeekMode();
    if (services)
        services->Release();

    bool noAudio = false;
    bool audioExamined = (m_ulPushdownDone & kAudioPushdownDone) != 0;
    if (!(m_ulPushdownDone & kAudioPushdownDone)) {
        if (!m_pAudioStreams && !quickSeek)
            CollectAudioStreams(m_pAudioStreams);
        if (!m_pAudioStreams || m_pAudioStreams->IsEmpty() || quickSeek || m_pPlayer->GetVelocity() != 100) {
            noAudio = true;
        } else {
            uint32_t now = PlayerTime();
            if (IsLive())
                now += m_ulLiveOffset;
            for (CQZSimpleList::Position pos = m_pAudioStreams->GetHeadPosition(); pos;) {
                void* item = m_pAudioStreams->GetNext(pos);
                QZAudioData probe;
                static_cast<CQZAudioStream*>(item)->Write(&probe);
                const int32_t have = static_cast<int32_t>(probe.ulAudioTime - now);
                if (have >= static_cast<int32_t>(m_ulMinAudioZinteraPushdown)) {
                    m_ulPushdownDone |= kAudioPushdownDone;
                    QZSOURCE_LOG("TRAN", "(%p) AudioPushDown Satisfied: Have=%ld Needed=%lu",
                                 static_cast<void*>(this), static_cast<long>(have),
                                 static_cast<unsigned long>(m_ulMinAudioZinteraPushdown));
                    break;
                }
            }
            audioExamined = true;
        }
    }

    bool videoPresent = (m_ulPushdownDone & kVideoPushdownDone) != 0;
    bool videoGaugeless = false;
    if (!(m_ulPushdownDone & kVideoPushdownDone)) {
        bool anyRenderer = false;
        bool anyGauge = false;
        bool walkStopped = false;
        uint32_t have = 0;
        uint32_t frames = 0;
        for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;) {
            void* item = m_streams.GetNext(pos);
            auto* stream = static_cast<QZStream*>(item);
            IUnknown* renderer = nullptr;
            if (QZ_FAILED(stream->GetRenderer(0, renderer)) || !renderer)
                continue;
            anyRenderer = true;
            IQZMediaPushdown* gauge = nullptr;
            renderer->QueryInterface(IID_IQZMediaPushdown, reinterpret_cast<void**>(&gauge));
            renderer->Release();
            if (!gauge)
                continue;
            anyGauge = true;
            if (stream->postSeekMark & 1) {
                gauge->Release();
                walkStopped = true;
                break;
            }
            gauge->GetCurrentPushdown(have, frames);
            gauge->Release();
            if (have >= m_ulMinVideoZinteraPushdown || (quickSeek && frames > 0)) {
                stream->SetBufferingFullfilled();
                continue;
            }
            walkStopped = true;
            break;
        }
        videoPresent = walkStopped;
        if (!walkStopped && anyRenderer) {
            if (anyGauge) {
                m_ulPushdownDone |= kVideoPushdownDone;
                videoPresent = true;
                QZSOURCE_LOG("TRAN", "(%p) VideoPushDown Satisfied: Have=%lu Needed=%lu QueuedFrames=%lu",
                             static_cast<void*>(this), static_cast<unsigned long>(have),
                             static_cast<unsigned long>(m_ulMinVideoZinteraPushdown),
                             static_cast<unsigned long>(frames));
            } else {
                videoGaugeless = true;
            }
        }
    }

    if (noAudio && videoPresent) {
        m_ulPushdownDone |= kAudioPushdownDone;
        QZSOURCE_LOG("TRAN", "(%p) AudioPushDown Satisfied(no audio)", static_cast<void*>(this));
    }
    if (videoGaugeless && audioExamined) {
        m_ulPushdownDone |= kVideoPushdownDone;
        QZSOURCE_LOG("TRAN", "(%p) VideoPushDown Satisfied(no video pushdown gauge)",
                     static_cast<void*>(this));
    }
    if ((m_ulPushdownDone & (kAudioPushdownDone | kVideoPushdownDone)) != (kAudioPushdownDone | kVideoPushdownDone)) {
        unStatusCode = 2;
        unPercentDone = 0;
        return QZR_FAIL;
    }

    InitialBufferingDone();
    m_unHighestPercent = 100;
    m_ulZinteraStartTick = GetTickCount();
    QZSOURCE_LOG("TRAN", "(%p) ZINTERA Started", static_cast<void*>(this));
    return QZR_OK;
}

void QZSource::FastStartUpdateInfo()
{
    if (IsFastStartOn() && !m_bZinteraReached && m_unZinteraState == 4) {
        m_bZinteraReached = true;
        m_ulZinteraRampTime = GetTickCount() - m_ulZinteraStateTick;
    }
}
