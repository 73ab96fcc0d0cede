#include "framework/renderers/audio/hw_renderer.h"

#include "framework/audio/audio_player.h"
#include "framework/engine/renderer_factories.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/runtime/qz_guids.h"

namespace {

constexpr AudioFormatFlags kAACLowComplexity = 2;
constexpr uint32_t kAACFramesPerPacket = 1024;
constexpr uint16_t kKeyFrameRuleFlag = 0x0002;

} // namespace

const char* const HwRenderer::zm_pStreamMimeTypes[] = {"audio/x-qj-auvela", nullptr};

HwRenderer::HwRenderer(AQWrapper::QueueMaker maker)
    : m_pWrapper(std::make_unique<AQWrapper>(std::move(maker))),
      m_pDepacketizer(std::make_unique<CVBRSimpleDepacketizer>())
{
}

HwRenderer::~HwRenderer()
{
    // Closing the wrapper joins its worker before the members it reads go away.
    if (m_pWrapper)
        m_pWrapper->Close();
    ReleaseHeld(m_pPreviousPlayer);
    ReleaseHeld(m_pPlayer);
    ReleaseHeld(m_pFactory);
    ReleaseHeld(m_pContext);
}

QZRESULT HwRenderer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<IQZPlugin*>(this))},
        QZ_QI_ENTRY(IQZPlugin),
        QZ_QI_ENTRY(IQZRenderer),
        QZ_QI_ENTRY(IQZInterruptSafe),
        QZ_QI_ENTRY(IQZDryNotification),
        QZ_QI_ENTRY(IQZRendererDrivenPacketDelivery),
    };
    return QIFind(entries, iid, out);
}

QZRESULT HwRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                   const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan hardware Renderer Plugin";
    pszCopyright = "Plays AAC audio through the platform's audio queue";
    pszMoreInfo = "";
    ulVersion = 0;
    return QZR_OK;
}

QZRESULT HwRenderer::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_NOTIMPL;
    pContext->AddRef();
    ReleaseHeld(m_pContext);
    m_pContext = pContext;
    ReleaseHeld(m_pFactory);
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory))) ||
        !m_pFactory)
        return QZR_NOTIMPL;
    return QZR_OK;
}

QZRESULT HwRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    ppMimeTypes = const_cast<const char**>(zm_pStreamMimeTypes);
    ulGranularity = 50;
    return QZR_OK;
}

QZRESULT HwRenderer::StartStream(IQZStream*, IUnknown* pPlayer)
{
    if (pPlayer)
        pPlayer->AddRef();
    ReleaseHeld(m_pPlayer);
    m_pPlayer = pPlayer;
    if (!m_pPlayer)
        return QZR_OK;
    ReleaseHeld(m_pPreviousPlayer);
    m_pPlayer->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&m_pPreviousPlayer));
    IQZAudioPlayerManager* manager = nullptr;
    if (QZ_FAILED(m_pPlayer->QueryInterface(IID_IQZAudioPlayerManager, reinterpret_cast<void**>(&manager))) || !manager)
        return QZR_OK;
    auto* hardwarePlayer = new CQZAudioPlayer_new(this);
    hardwarePlayer->AddRef();
    const QZRESULT res = manager->Replace(hardwarePlayer);
    hardwarePlayer->Release();
    manager->Release();
    return res == QZR_OK ? QZR_OK : QZR_FAIL;
}

QZRESULT HwRenderer::OnHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    m_pHeader = pHeader;
    uint32_t ulStreamNumber = 0;
    pHeader->GetPropertyULONG32("StreamNumber", ulStreamNumber);
    IQZBuffer* opaque = nullptr;
    pHeader->GetPropertyBuffer("OpaqueData", opaque);
    const uint8_t* pOpaque = opaque ? opaque->GetBuffer() : nullptr;
    const uint32_t ulOpaque = opaque ? opaque->GetSize() : 0;
    m_pParam = std::make_unique<CStreamParam>();
    QZRESULT res = pOpaque ? m_pParam->ReadOneEWHeader(pOpaque, ulOpaque) : QZR_BAD_FORMAT;
    // Nothing can play from a header that does not read, or that names no rate or channels:
    // the wrapper is not started on it.
    if (QZ_SUCCEEDED(res) && (m_pParam->ulSampleRate == 0 || m_pParam->usNumChannels == 0))
        res = QZR_BAD_FORMAT;
    if (QZ_FAILED(res)) {
        ReleaseHeld(opaque);
        return res;
    }

    uint32_t ulInterleaved = 0;
    uint32_t ulStart = 0;
    uint32_t ulEnd = 0;
    pHeader->GetPropertyULONG32("IsInterleaved", ulInterleaved);
    const bool bHasStart = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("TrackStartTime", ulStart));
    const bool bHasEnd = QZ_SUCCEEDED(pHeader->GetPropertyULONG32("TrackEndTime", ulEnd));

    IQZBuffer* flags = nullptr;
    pHeader->GetPropertyBuffer("KDFF 1.0 Flags", flags);
    m_pRuleFlags = EWReadRuleFlags(flags);
    ReleaseHeld(flags);

    m_pFormat = std::make_unique<CEwFormat>(m_pContext, m_pFactory, nullptr, m_pRuleFlags.get(), 0);
    m_pFormat->StreamParam().ucIsInterleaved = static_cast<uint8_t>(ulInterleaved & 0xFF);

    m_unRule = 0;
    if (m_pRuleFlags) {
        for (size_t rule = 0; rule < m_pRuleFlags->flags.size(); ++rule) {
            if (m_pRuleFlags->flags[rule] & kKeyFrameRuleFlag) {
                m_unRule = static_cast<uint16_t>(rule);
                break;
            }
        }
    }

    // The front end is read only for its block duration; what else it opens is not used.
    uint32_t ulConsumed = 0;
    char codecList[7] = {};
    m_pFormat->NewReadEWHeader(pOpaque, ulOpaque, bHasStart, bHasEnd, ulStart, ulEnd, ulConsumed, codecList,
                               sizeof codecList);
    ReleaseHeld(opaque);
    res = m_pDepacketizer->Init(m_pContext, m_pFormat->BlockDuration(), static_cast<uint16_t>(ulStreamNumber), m_unRule,
                                false);

    m_queueFormat = AudioStreamBasicDescription{};
    m_queueFormat.mSampleRate = static_cast<double>(m_pParam->ulSampleRate);
    m_queueFormat.mFormatID = kAudioFormatMPEG4AAC;
    m_queueFormat.mFormatFlags = kAACLowComplexity;
    m_queueFormat.mFramesPerPacket = kAACFramesPerPacket;
    m_queueFormat.mChannelsPerFrame = m_pParam->usNumChannels;
    if (m_pWrapper)
        m_pWrapper->startAQWorkingThread(m_queueFormat);
    return res;
}

QZRESULT HwRenderer::OnPacket(IQZPacket* pPacket, int32_t)
{
    if (m_bInSeek || !pPacket)
        return QZR_OK;
    m_pDepacketizer->PutPacket(pPacket);
    IQZPacket* frame = nullptr;
    while (QZ_SUCCEEDED(m_pDepacketizer->GetPacket(frame)) && frame) {
        IQZBuffer* buffer = frame->GetBuffer();
        if (buffer && m_pWrapper)
            m_pWrapper->enqueuePacket(buffer->GetBuffer(), buffer->GetSize(), frame->GetTime());
        ReleaseHeld(buffer);
        frame->Release();
        frame = nullptr;
    }
    return QZR_OK;
}

QZRESULT HwRenderer::OnPreSeek(uint32_t, uint32_t)
{
    m_bInSeek = true;
    if (m_pWrapper)
        m_pWrapper->Stop();
    return QZR_OK;
}

QZRESULT HwRenderer::OnPostSeek(uint32_t, uint32_t)
{
    m_bInSeek = false;
    return QZR_OK;
}

QZRESULT HwRenderer::OnPause(uint32_t)
{
    if (m_pWrapper)
        m_pWrapper->Pause();
    return QZR_OK;
}

QZRESULT HwRenderer::OnBegin(uint32_t)
{
    if (m_pWrapper)
        m_pWrapper->Resume();
    return QZR_OK;
}

QZRESULT HwRenderer::GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer)
{
    ulFlags = 0;
    pBuffer = nullptr;
    return QZR_OK;
}

QZRESULT HwRenderer::OnEndofPackets()
{
    if (m_pWrapper)
        m_pWrapper->PacketEnd();
    return QZR_OK;
}

bool HwRenderer::CanAcceptPackets()
{
    return m_pWrapper && m_pWrapper->CanAcceptPackets();
}

QZRESULT HwRenderer::EndStream()
{
    if (m_pWrapper) {
        m_pWrapper->Close();
        m_pWrapper.reset();
    }
    ReleaseHeld(m_pContext);
    ReleaseHeld(m_pFactory);
    ReleaseHeld(m_pPlayer);
    return QZR_OK;
}

uint32_t HwRenderer::GetCurrentPlayBackTime()
{
    return m_pWrapper ? m_pWrapper->GetCurrentPlayBackTime() : 0;
}

IQZVolume* HwRenderer::GetDeviceVolume()
{
    auto* previous = dynamic_cast<QZAudioPlayer*>(m_pPreviousPlayer);
    return previous ? previous->GetDeviceVolume() : nullptr;
}

void InstallHwRenderer(AQWrapper::QueueMaker maker)
{
    QZGetRendererFactories().newHwRenderer = [maker]() -> IUnknown* {
        return static_cast<IQZRenderer*>(new HwRenderer(maker));
    };
}
