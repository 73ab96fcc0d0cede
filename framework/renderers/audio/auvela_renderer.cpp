#include "framework/renderers/audio/auvela_renderer.h"

#include <new>

#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream_maker_interface.h"
#include "framework/renderers/audio/audio_renderer.h"
#include "framework/renderers/audio/auvela_renderer_log.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/qz_stream.h"
#include "framework/formats/kaldor/kaldor_metadata.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

CAuvelaRenderer::CAuvelaRenderer() = default;

CAuvelaRenderer::~CAuvelaRenderer()
{
    EndStream();
    ReleaseHeld(m_pSourceProperties);
}

QZRESULT CAuvelaRenderer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin),    QZ_QI_ENTRY(IQZPlugin),           QZ_QI_ENTRY(IQZRenderer),
        QZ_QI_ENTRY(IQZInterruptSafe),     QZ_QI_ENTRY(IQZDryNotification),  QZ_QI_ENTRY(IQZUpdateProperties),
        QZ_QI_ENTRY(IQZUpdateProperties2), QZ_QI_ENTRY(IQZPlaybackVelocity), QZ_QI_ENTRY(IQZStatistics),
        QZ_QI_ENTRY(IQZValues),            QZ_QI_ENTRY(IQZBandwidthLister),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CAuvelaRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                        const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan Auvela Renderer Plugin";
    pszCopyright = "Copyright (c) Tessolan. All rights reserved.";
    pszMoreInfo = "Decodes Auvela audio streams, single-rate and multi-rate, into timed PCM.";
    ulVersion = 0xA00048E9;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    pContext->AddRef();
    ReleaseHeld(m_pContext);
    m_pContext = pContext;
    ReleaseHeld(m_pFactory);
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory))) ||
        !m_pFactory)
        return QZR_FAIL;
    ReleaseHeld(m_pRegistry);
    m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry));
    QZEnableLogging(m_pContext);
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    static const char* mimeTypes[] = {"audio/x-qj-auvela", "audio/x-qj-multirate-auvela",
                                      "audio/x-qj-multirate-auvela-live", nullptr};
    ppMimeTypes = mimeTypes;
    ulGranularity = m_ulGranularity;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::StartStream(IQZStream* pStream, IUnknown* pPlayer)
{
    ReleaseHeld(m_pStream);
    m_bStream2 = false;
    if (pStream) {
        IQZStream2* stream2 = nullptr;
        if (QZ_SUCCEEDED(pStream->QueryInterface(IID_IQZStream2, reinterpret_cast<void**>(&stream2))) && stream2) {
            m_pStream = stream2;
            m_bStream2 = true;
        } else {
            pStream->AddRef();
            m_pStream = pStream;
        }
    }
    IQZErrorMessages* errors = nullptr;
    IQZAudioPlayer* audioPlayer = nullptr;
    if (pPlayer) {
        pPlayer->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&errors));
        pPlayer->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&audioPlayer));
    }
    if (!errors || !audioPlayer) {
        ReleaseHeld(errors);
        ReleaseHeld(audioPlayer);
        return QZR_FAIL;
    }
    ReleaseHeld(m_pErrorMessages);
    ReleaseHeld(m_pAudioPlayer);
    m_pErrorMessages = errors;
    m_pAudioPlayer = audioPlayer;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::CreatePlayerAudioStream(IQZAudioStream*& pStream)
{
    return CreateAudioStreamThroughMaker(m_pAudioPlayer, pStream);
}

void CAuvelaRenderer::ReleaseSubStreams()
{
    for (size_t i = 0; i < m_formats.size(); ++i) {
        CEwFormat* format = m_formats[i];
        if (format && format->m_pTimeSync) {
            if (format->m_bTimeSyncRegistered)
                format->m_pTimeSync->UnRegister();
            format->m_bTimeSyncRegistered = false;
            ReleaseHeld(format->m_pTimeSync);
        }
        delete format;
    }
    m_formats.clear();
    std::vector<IUnknown*> made;
    for (IQZAudioStream* stream : m_audioStreams)
        if (stream)
            made.push_back(stream);
    IQZAudioPlayer2* player = nullptr;
    if (!made.empty() && m_pAudioPlayer &&
        QZ_SUCCEEDED(m_pAudioPlayer->QueryInterface(IID_IQZAudioPlayer2, reinterpret_cast<void**>(&player))) && player) {
        player->ManageAudioStreams(made.data(), uint32_t(made.size()), QZ_AUDIO_STREAMS_REMOVE, 0);
        player->Release();
    }
    for (IQZAudioStream*& stream : m_audioStreams)
        ReleaseHeld(stream);
    m_audioStreams.clear();
    m_depacketizers.clear();
    m_audioFormats.clear();
    m_unSubStreams = 0;
    m_ruleMap.clear();
    m_pRuleFlags.reset();
}

QZRESULT CAuvelaRenderer::EndStream()
{
    if (m_unCurrent != EW_NO_SUBSTREAM) {
        IQZAudioStream2* stream2 = nullptr;
        IQZAudioStream* stream = AudioStream(m_unCurrent);
        if (stream && QZ_SUCCEEDED(stream->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&stream2))) &&
            stream2) {
            stream2->RemoveDryNotification(this);
            stream2->Release();
        }
        m_unCurrent = EW_NO_SUBSTREAM;
    }
    m_state = STATE_NONE;
    FlushUnregisterQueue(true);
    ReleaseHeld(m_pMutex);
    ReleaseHeld(m_pKeptHeader);
    ReleaseHeld(m_pHeader);
    ReleaseHeld(m_pRegistry);
    ReleaseHeld(m_pASMStream);
    ReleaseSubStreams();
    ReleaseHeld(m_pStream);
    ReleaseHeld(m_pAudioPlayer);
    ReleaseHeld(m_pErrorMessages);
    ReleaseHeld(m_pFactory);
    ReleaseHeld(m_pContext);
    FlushUnregisterQueue(true);
    return QZR_OK;
}

bool CAuvelaRenderer::Lock()
{
    if (!m_pMutex)
        return false;
    m_pMutex->Lock();
    return true;
}

void CAuvelaRenderer::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

uint16_t CAuvelaRenderer::SubStreamOf(IQZPacket* pPacket) const
{
    const uint16_t rule = pPacket->GetASMRuleNumber();
    if ((m_ulFlags & kMultiRate) && !m_ruleMap.empty() && rule < m_unRules)
        return m_ruleMap[rule];
    return 0;
}

QZRESULT CAuvelaRenderer::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    if (!pPacket)
        return QZR_FAIL;
    if (m_lVelocity != 100)
        return QZR_OK;
    // Before a header has been taken there is nothing to route the packet to.
    if (!m_pMutex)
        return QZR_OK;
    if (!pPacket->IsLost()) {
        const uint16_t s = SubStreamOf(pPacket);
        if (s >= m_unSubStreams)
            return QZR_FAIL;
        if (CVBRSimpleDepacketizer* depacketizer = Depacketizer(s)) {
            depacketizer->PutPacket(pPacket);
            IQZPacket* frame = nullptr;
            while (QZ_SUCCEEDED(depacketizer->GetPacket(frame)) && frame) {
                _OnPacket(frame, lTimeOffset);
                frame->Release();
            }
            return QZR_OK;
        }
    }
    _OnPacket(pPacket, lTimeOffset);
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::_OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    m_lTimeOffset = lTimeOffset;
    if (!pPacket || (m_ulFlags & kSeeking))
        return QZR_OK;
    if (!Lock())
        return QZR_OK;
    const bool lost = pPacket->IsLost();
    uint16_t s = 0;
    uint32_t t = 0;
    if (lost) {
        if (m_ulFlags & kMultiRate) {
            for (CEwFormat* format : m_formats)
                format->LossOccured();
        } else if (CEwFormat* format = Format(0)) {
            format->OnPacket(pPacket, lTimeOffset, m_pRuleFlags.get());
        }
        Log(6, "p\tLost\t?\t?");
    } else {
        s = SubStreamOf(pPacket);
        t = pPacket->GetTime();
        CEwFormat* format = Format(s);
        Log(6, "CAuvelaRenderer(%p)::OnPacket() SubStrm=%u TimeStamp=%lu TimeOffset=%ld ASMRule=%u",
            static_cast<void*>(this), unsigned(s), static_cast<unsigned long>(t), static_cast<long>(lTimeOffset),
            unsigned(pPacket->GetASMRuleNumber()));
        if (format && (format->m_ulLastPacketTime == EW_NO_TIME || EWTimeDiff(t, format->m_ulLastPacketTime) >= 0)) {
            if (!(m_ulFlags & kFirstPacketSeen)) {
                IQZStreamSource* source = nullptr;
                if (m_pStream)
                    m_pStream->GetSource(source);
                if (source && source->IsLive()) {
                    m_ulDelay = AdjustTimestamp(t, lTimeOffset);
                    m_ulCurrentTime = m_ulDelay;
                }
                ReleaseHeld(source);
                m_ulFlags |= kFirstPacketSeen;
                if (m_ulFlags & kNoStreamFactory) {
                    // An empty priming write: the audio services learn the stream is there.
                    for (IQZAudioStream* stream : m_audioStreams) {
                        IQZBuffer* empty = nullptr;
                        if (QZ_SUCCEEDED(CreateBufferCCF(empty, m_pContext)) && empty) {
                            QZAudioData priming{empty, 0, 1};
                            stream->Write(&priming);
                            empty->Release();
                        }
                    }
                }
            }
            if (m_ulFlags & kDryOnFirstPacket) {
                AddDryNotification(s);
                m_ulFlags &= ~kDryOnFirstPacket;
            }
            format->OnPacket(pPacket, lTimeOffset, m_pRuleFlags.get());
            format->m_ulLastPacketTime = t;
        }
    }
    if (m_state != STATE_PLAYING)
        RunWriteLoop();
    if (!lost && (m_ulFlags & kBuffering))
        LeaveBufferingOnPacket(s, t);
    Unlock();
    return QZR_OK;
}

void CAuvelaRenderer::RunWriteLoop()
{
    uint32_t base = EW_NO_TIME;
    uint32_t prev = EW_NO_TIME;
    for (;;) {
        uint32_t v = 0;
        const QZRESULT res = DoAudio(v, AUVELA_STATE_PACKET);
        if (base == EW_NO_TIME)
            base = prev;
        if (res != QZR_OK)
            break;
        prev = v;
        if (v == base || v - base >= m_ulWriteAheadLimit)
            break;
    }
}

void CAuvelaRenderer::LeaveBufferingOnPacket(uint16_t unSubStream, uint32_t ulTime)
{
    // The packet's audio is held by a format that still has a block to give; while the player stands,
    // though, the write loop hands every block to the audio stream as it arrives, and then the audio
    // written so far is what is buffered.
    uint32_t ulBuffered = EW_NO_TIME;
    for (CEwFormat* format : m_formats) {
        uint32_t start = 0;
        uint32_t end = 0;
        if (format->IsActive() && format->GetNextAudioDataTime(start, end) == QZR_OK && start != EW_NO_TIME) {
            ulBuffered = AdjustTimestamp(ulTime, m_lTimeOffset);
            break;
        }
    }
    if (ulBuffered == EW_NO_TIME)
        ulBuffered = m_ulLatestStreamTime;
    if (ulBuffered == EW_NO_TIME)
        return;
    const uint32_t lead = std::max<uint32_t>(m_ulPreroll, 1000);
    if (EWTimeDiff(ulBuffered - lead, m_ulCurrentTime) >= 0) {
        m_ulFlags &= ~kBuffering;
        ReportRebuffer(1);
        Log(5, "Leaving Buffering\t%u\t%u\t%lu", unsigned(m_unCurrent), unsigned(unSubStream),
            static_cast<unsigned long>(ulTime));
    }
}

void CAuvelaRenderer::ReportRebuffer(uint8_t unAvailable)
{
    // A stream with the second interface takes audio rebuffer reports; any other the plain one.
    if (!m_pStream)
        return;
    if (m_bStream2)
        static_cast<IQZStream2*>(m_pStream)->ReportAudioRebufferStatus(1, unAvailable);
    else
        m_pStream->ReportRebufferStatus(1, unAvailable);
}

QZRESULT CAuvelaRenderer::OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    m_state = STATE_SEEKING;
    m_ulCurrentTime = ulNewTime;
    m_ulFlags &= ~(kDone | kEndOfPackets);
    m_ulFlags |= kSeeking | kDryOnFirstPacket;
    for (CEwFormat* format : m_formats) {
        format->OnSeek(ulOldTime, ulNewTime);
        format->m_ulLastPacketTime = EW_NO_TIME;
        if (format->m_pTimeSync && format->m_bTimeSyncRegistered) {
            format->m_pTimeSync->UnRegister();
            format->m_bTimeSyncRegistered = false;
        }
    }
    FlushUnregisterQueue(false);
    m_ulLatestStreamTime = EW_NO_TIME;
    m_ulLatestActualTime = EW_NO_TIME;
    m_dLatestPrecise = 0;
    m_ulFlags &= ~kEndOfPacketsHandled;
    if (m_unCurrent == EW_NO_SUBSTREAM)
        AddDryNotification(0);
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    Log(6, "CAuvelaRenderer(%p)::OnPostSeek(ulOldTime=%lu ulNewTime=%lu)", static_cast<void*>(this),
        static_cast<unsigned long>(ulOldTime), static_cast<unsigned long>(ulNewTime));
    for (auto& depacketizer : m_depacketizers)
        if (depacketizer)
            depacketizer->OnSeek();
    m_ulFlags &= ~kSeeking;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::OnPause(uint32_t ulTime)
{
    Log(6, "CAuvelaRenderer(%p)::OnPause(ulTime=%lu)", static_cast<void*>(this), static_cast<unsigned long>(ulTime));
    m_state = STATE_PAUSED;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::OnBegin(uint32_t ulTime)
{
    Log(6, "CAuvelaRenderer(%p)::OnBegin(ulTime=%lu)", static_cast<void*>(this), static_cast<unsigned long>(ulTime));
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::OnBuffering(uint32_t ulFlags, uint16_t unPercent)
{
    Log(6, "CAuvelaRenderer(%p)::OnBuffering(ulFlags=%lu, unPercentComplete=%hu)", static_cast<void*>(this),
        static_cast<unsigned long>(ulFlags), static_cast<unsigned short>(unPercent));
    m_state = STATE_BUFFERING;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer)
{
    ulFlags = 0;
    pBuffer = nullptr;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::UpdatePacketTimeOffset(int32_t lOffset)
{
    if (!Lock())
        return QZR_OK;
    const auto moved = [lOffset](uint32_t t) { return t == EW_NO_TIME ? t : t + uint32_t(lOffset); };
    m_ulCurrentTime += uint32_t(lOffset);
    m_ulLatestStreamTime = moved(m_ulLatestStreamTime);
    m_dLatestPrecise += lOffset;
    m_ulLatestActualTime = moved(m_ulLatestActualTime);
    m_lTimeOffset -= lOffset;
    QZRESULT res = QZR_OK;
    for (uint16_t i = 0; i < m_formats.size() && QZ_SUCCEEDED(res); ++i) {
        m_formats[i]->UpdatePacketTimeOffset(lOffset);
        IQZUpdateProperties* update = nullptr;
        IQZAudioStream* stream = AudioStream(i);
        res = stream ? stream->QueryInterface(IID_IQZUpdateProperties, reinterpret_cast<void**>(&update)) : QZR_OK;
        if (update) {
            update->UpdatePacketTimeOffset(lOffset);
            update->Release();
        }
    }
    Unlock();
    return res;
}

QZRESULT CAuvelaRenderer::UpdatePlayTimes(IQZValues* pValues)
{
    if (!Lock())
        return QZR_OK;
    if (pValues) {
        pValues->GetPropertyULONG32("Delay", m_ulDelay);
        pValues->GetPropertyULONG32("Duration", m_ulDuration);
    }
    for (CEwFormat* format : m_formats)
        format->UpdatePlayTimes(pValues);
    Unlock();
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::UpdateHeader(IQZValues* pHeader)
{
    if (!m_pKeptHeader || !pHeader)
        return QZR_FAIL;
    return VerifyKDStreamCompatibility(m_pKeptHeader, pHeader);
}

QZRESULT CAuvelaRenderer::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT CAuvelaRenderer::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool)
{
    m_lVelocity = lVelocity;
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT CAuvelaRenderer::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}
