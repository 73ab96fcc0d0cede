/*
 * Connects an engine stream to the audio streams of a player, leaving packet assembly and decoding
 * to a format object. InitPlugin gathers services from the context, StartStream takes the stream
 * and player, and OnHeader builds the format object, adds an audio stream and settles the preroll.
 * Seek, pause and end-of-packets calls then change shared state, mostly under m_pMutex, and
 * rebuffer reports go back to the engine stream. EndStream undoes StartStream and OnHeader, then
 * Close releases what InitPlugin obtained.
 */
#include "framework/renderers/audio/audio_renderer.h"

#include <new>

#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream.h"
#include "framework/audio/audio_stream_maker_interface.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

CAudioRenderer::CAudioRenderer()
{
    // Room for four streams at first; CreateAndAddNewAudioStream doubles the capacity whenever it
    // is full.
    m_streams.reserve(4);
}

// Also covers a renderer destroyed without EndStream. After EndStream these members are already
// empty.
CAudioRenderer::~CAudioRenderer()
{
    ReleaseHeld(m_pFormat);
    for (IQZAudioStream*& stream : m_streams)
        ReleaseHeld(stream);
    ReleaseHeld(m_pAudioPlayer);
    ReleaseHeld(m_pStream);
    ReleaseHeld(m_pBackChannel);
    Close();
}

// Looks among the renderer's own interfaces first, then asks the aggregated values object, which
// is how a caller reaches IQZValues through the renderer. After Close that object is gone and only
// the listed interfaces answer.
QZRESULT CAudioRenderer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin),         QZ_QI_ENTRY(IQZPlugin),         QZ_QI_ENTRY(IQZRenderer),
        QZ_QI_ENTRY(IQZStatistics),             QZ_QI_ENTRY(IQZInterruptSafe),  QZ_QI_ENTRY(IQZDryNotification),
        QZ_QI_ENTRY(IQZPlaybackVelocity),
    };
    if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
        return QZR_OK;
    if (m_pInnerValues)
        return m_pInnerValues->QueryInterface(iid, out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT CAudioRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                       const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan Audio Renderer Plugin";
    pszCopyright = "Copyright (c) Tessolan. All rights reserved.";
    pszMoreInfo = "Writes the timed PCM its format object decodes into an audio stream.";
    ulVersion = 0xA0000000;
    return QZR_OK;
}

// Needs a context that offers a class factory; without one it fails. Preferences, registry and
// error messages are optional, so the results of those queries are ignored.
QZRESULT CAudioRenderer::InitPlugin(IUnknown* pContext)
{
    // The new context is referenced before the old one is released, so passing the same context
    // twice does not destroy it.
    if (pContext)
        pContext->AddRef();
    ReleaseHeld(m_pContext);
    m_pContext = pContext;
    if (!m_pContext)
        return QZR_INVALID_PARAMETER;
    QZRESULT res = m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    // The values object is aggregated with this renderer as its outer object. The cast to
    // IQZPlugin picks one IUnknown among the several interface bases, the same base the IUnknown
    // entry in QueryInterface names.
    if (QZ_SUCCEEDED(res) && m_pFactory && !m_pInnerValues)
        m_pFactory->CreateInstanceAggregatable(IID_IQZValues, reinterpret_cast<void**>(&m_pInnerValues),
                                               static_cast<IQZPlugin*>(this));
    m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences));
    m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry));
    if (QZ_SUCCEEDED(res) && m_pFactory) {
        // A mutex and statistics object from an earlier call are kept, so a repeated InitPlugin
        // does not replace a mutex in use.
        if (!m_pMutex)
            res = CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), m_pContext);
        if (QZ_SUCCEEDED(res) && !m_pStatistics) {
            m_pStatistics = new (std::nothrow) CAudioStatistics(m_pContext);
            if (!m_pStatistics)
                res = QZR_OUTOFMEMORY;
        }
    } else if (QZ_SUCCEEDED(res)) {
        // The query reported success but gave no factory, which counts as a missing interface.
        res = QZR_NOINTERFACE;
    }
    ReleaseHeld(m_pErrorMessages);
    m_pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&m_pErrorMessages));
    // After a failure the factory, preferences and registry are dropped at once; the context and
    // anything else already made stay until Close.
    if (QZ_FAILED(res)) {
        ReleaseHeld(m_pFactory);
        ReleaseHeld(m_pPreferences);
        ReleaseHeld(m_pRegistry);
    }
    return res;
}

QZRESULT CAudioRenderer::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return QZR_NOTIMPL;
}

// The values are only stored here, and the third argument is ignored.
QZRESULT CAudioRenderer::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool)
{
    m_lVelocity = lVelocity;
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT CAudioRenderer::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT CAudioRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    // The list ends with a null entry and has static lifetime, so callers neither free it nor need
    // the renderer alive to read it.
    static const char* mimeTypes[] = {"audio/NULL", nullptr};
    ppMimeTypes = mimeTypes;
    ulGranularity = 100;
    return QZR_OK;
}

const char* CAudioRenderer::GetUpgradeMimeType()
{
    const char** types = nullptr;
    uint32_t granularity = 0;
    GetRendererInfo(types, granularity);
    return types ? types[0] : nullptr;
}

void CAudioRenderer::GetStreamVersion(uint32_t& ulMajor, uint32_t& ulMinor)
{
    ulMajor = 0;
    ulMinor = 0;
}

void CAudioRenderer::GetContentVersion(uint32_t& ulMajor, uint32_t& ulMinor)
{
    ulMajor = 0;
    ulMinor = 0;
}

QZRESULT CAudioRenderer::GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer)
{
    ulFlags = 0;
    pBuffer = nullptr;
    return QZR_OK;
}

// Returns an object carrying one reference that the caller owns, or null when memory runs out.
// OnHeader releases that reference.
CAudioFormat* CAudioRenderer::CreateFormatObject(IQZValues*)
{
    auto* format = new (std::nothrow) CAudioFormat(m_pFactory, this);
    if (format)
        format->AddRef();
    return format;
}

// Lets go of the previous stream, back channel and player before taking new ones, so it can be
// called again. A null player fails, but the stream has been taken by then.
QZRESULT CAudioRenderer::StartStream(IQZStream* pStream, IUnknown* pPlayer)
{
    ReleaseHeld(m_pStream);
    ReleaseHeld(m_pBackChannel);
    m_bStream2 = false;
    IQZStream2* stream2 = nullptr;
    if (pStream && QZ_SUCCEEDED(pStream->QueryInterface(IID_IQZStream2, reinterpret_cast<void**>(&stream2))) && stream2) {
        // QueryInterface already returned a reference, so no AddRef is needed here, unlike in the
        // plain branch. m_bStream2 records that m_pStream holds an IQZStream2, which
        // ReportRebufferStatus relies on for its cast.
        m_pStream = stream2;
        m_bStream2 = true;
    } else if (pStream) {
        pStream->AddRef();
        m_pStream = pStream;
    }
    IQZStreamSource* source = nullptr;
    if (m_pStream && QZ_SUCCEEDED(m_pStream->GetSource(source)) && source) {
        // The back channel is optional: m_pBackChannel stays null when the source does not offer
        // one.
        source->QueryInterface(IID_IQZBackChannel, reinterpret_cast<void**>(&m_pBackChannel));
        source->Release();
    }
    ReleaseHeld(m_pAudioPlayer);
    if (!pPlayer)
        return QZR_INVALID_PARAMETER;
    return pPlayer->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&m_pAudioPlayer));
}

QZRESULT CAudioRenderer::CreatePlayerAudioStream(IQZAudioStream*& pStream)
{
    return CreateAudioStreamThroughMaker(m_pAudioPlayer, pStream);
}

// Asks the player to remove every stream held in m_streams. It needs both the player and the
// streams, so EndStream calls it before releasing either. A player without IQZAudioPlayer2 is left
// alone.
void CAudioRenderer::RemovePlayerAudioStreams()
{
    // These pointers are borrowed; m_streams keeps the references during the call.
    std::vector<IUnknown*> streams;
    for (IQZAudioStream* stream : m_streams)
        if (stream)
            streams.push_back(stream);
    IQZAudioPlayer2* player = nullptr;
    if (streams.empty() || !m_pAudioPlayer ||
        QZ_FAILED(m_pAudioPlayer->QueryInterface(IID_IQZAudioPlayer2, reinterpret_cast<void**>(&player))) || !player)
        return;
    player->ManageAudioStreams(streams.data(), uint32_t(streams.size()), QZ_AUDIO_STREAMS_REMOVE, 0);
    player->Release();
}

// Builds the format object first, because InitAudioStream reads the PCM format from it and may
// give it another factory. Each failure releases what this call has made so far, so a failed
// header leaves no format object behind.
QZRESULT CAudioRenderer::OnHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    uint32_t simpleCore = 0;
    pHeader->GetPropertyULONG32("SimpleCore", simpleCore);
    // A nonzero SimpleCore sets the limit to 0xFFFFFFFF, the largest value; otherwise it is 200.
    m_ulWriteAheadLimit = simpleCore ? AUDIO_NO_TIME : 200;
    pHeader->GetPropertyULONG32("Delay", m_ulDelay);
    // A second header replaces the format object of the first.
    ReleaseHeld(m_pFormat);
    m_pFormat = CreateFormatObject(pHeader);
    if (!m_pFormat)
        return QZR_OUTOFMEMORY;
    QZRESULT res = m_pFormat->Init(pHeader);
    if (QZ_FAILED(res)) {
        ReleaseHeld(m_pFormat);
        return res;
    }
    res = CreateAndAddNewAudioStream();
    if (QZ_FAILED(res)) {
        ReleaseHeld(m_pFormat);
        return res;
    }
    // The new slot is the last one, so after a second header the current stream is the newly added
    // one while earlier streams stay in the list.
    m_ulCurrentStream = uint32_t(m_streams.size() - 1);
    res = InitAudioStream(pHeader, m_ulCurrentStream);
    if (QZ_FAILED(res)) {
        // Removing the failed slot keeps the list free of an empty entry that CurrentStream could
        // return.
        ReleaseHeld(m_streams.back());
        m_streams.pop_back();
        m_ulCurrentStream = 0;
        ReleaseHeld(m_pFormat);
        return res;
    }
    pHeader->GetPropertyULONG32("Preroll", m_ulPreroll);
    // Zero means no preroll was given, so the format's default applies, and the result is then
    // capped at the format's maximum. With the base format, 0 becomes 2000 and 10000 becomes 7500.
    if (m_ulPreroll == 0)
        m_ulPreroll = m_pFormat->GetDefaultPreroll(pHeader);
    const uint32_t maximum = m_pFormat->GetMaximumPreroll(pHeader);
    if (m_ulPreroll > maximum)
        m_ulPreroll = maximum;
    // The settled value goes back into the header, so whoever reads the header later sees the
    // preroll in use.
    pHeader->SetPropertyULONG32("Preroll", m_ulPreroll);
    m_bCanChangeAudioStream = m_pFormat->CanChangeAudioStream();
    // Referenced before the old header is released, in case both are the same object.
    pHeader->AddRef();
    ReleaseHeld(m_pHeader);
    m_pHeader = pHeader;
    return QZR_OK;
}

// Appends an empty slot that InitAudioStream fills. An allocation failure is turned into QZR_FAIL
// so that no exception reaches OnHeader's caller.
QZRESULT CAudioRenderer::CreateAndAddNewAudioStream()
{
    try {
        if (m_streams.size() == m_streams.capacity())
            m_streams.reserve(m_streams.capacity() * 2);
        m_streams.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return QZR_FAIL;
    }
    return QZR_OK;
}

// Creates the player's stream in the given slot, passes it the PCM format and registers for its
// dry notifications. m_pFormat must already be initialised.
QZRESULT CAudioRenderer::InitAudioStream(IQZValues* pHeader, uint32_t ulSlot)
{
    // A reference into the vector, valid only because nothing below adds or removes slots.
    IQZAudioStream*& slot = m_streams[ulSlot];
    ReleaseHeld(slot);
    QZRESULT res = CreatePlayerAudioStream(slot);
    if (QZ_FAILED(res) || !slot)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    IQZCommonClassFactory* streamFactory = nullptr;
    if (QZ_SUCCEEDED(slot->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&streamFactory))) &&
        streamFactory) {
        // PCM buffers come from the audio stream's own factory.
        m_pFormat->OverrideFactory(streamFactory);
        streamFactory->Release();
    }
    QZAudioFormat format;
    m_pFormat->GetAudioFormat(format);
    if (m_pStatistics) {
        m_pStatistics->UpdateEntry(AUDIO_STAT_CHANNELS, int32_t(format.uChannels));
        m_pStatistics->UpdateEntry(AUDIO_STAT_SAMPLES_PER_SEC, int32_t(format.ulSamplesPerSec));
        m_pStatistics->UpdateEntry(AUDIO_STAT_BITS_PER_SAMPLE, int32_t(format.uBitsPerSample));
    }
    // Registered before Init, so a failed Init has to withdraw it again below.
    slot->AddDryNotification(this);
    QZLog_Set_FileAndLine("audrend", __LINE__);
    QZLog2(0x42415544, "IQZAudioStream(0x%08x)::Init((%u,%u,%lu,%u))", unsigned(uintptr_t(slot)), unsigned(format.uChannels),
           unsigned(format.uBitsPerSample), static_cast<unsigned long>(format.ulSamplesPerSec),
           unsigned(format.ulMaxBlockSize));
    res = slot->Init(format, pHeader);
    if (res != QZR_OK) {
        IQZAudioStream2* stream2 = nullptr;
        // RemoveDryNotification belongs to the second stream interface, which has to be queried
        // for. Withdrawing comes before the release because others may still hold the stream, and
        // it would keep a pointer to this renderer.
        if (QZ_SUCCEEDED(slot->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&stream2))) && stream2) {
            stream2->RemoveDryNotification(this);
            stream2->Release();
        }
        ReleaseHeld(slot);
    }
    return res;
}

// Clears everything tied to the old position under the mutex: end flags, the last write time, a
// running rebuffer, queued packets and the discard time.
QZRESULT CAudioRenderer::OnPreSeek(uint32_t, uint32_t ulNewTime)
{
    Lock();
    m_state = AUDIO_RENDERER_SEEKING;
    m_bEnded = false;
    m_bEndOfPackets = false;
    m_bSeekPending = true;
    m_bWaitingForData = true;
    m_ulLastWriteEnd = AUDIO_NO_TIME;
    EndRebuffer();
    if (m_pFormat) {
        // Reset does not touch the start time, so the new one survives the call below.
        m_pFormat->SetStartTime(ulNewTime);
        m_pFormat->Reset();
    }
    Unlock();
    return QZR_OK;
}

// Clears only the pending flag; m_state stays at seeking until another call changes it.
QZRESULT CAudioRenderer::OnPostSeek(uint32_t, uint32_t)
{
    m_bSeekPending = false;
    return QZR_OK;
}

QZRESULT CAudioRenderer::OnPause(uint32_t)
{
    Lock();
    m_state = AUDIO_RENDERER_PAUSED;
    Unlock();
    return QZR_OK;
}

QZRESULT CAudioRenderer::OnBegin(uint32_t)
{
    return QZR_OK;
}

QZRESULT CAudioRenderer::OnBuffering(uint32_t, uint16_t)
{
    m_state = AUDIO_RENDERER_BUFFERING;
    return QZR_OK;
}

QZRESULT CAudioRenderer::OnEndofPackets()
{
    m_bEndOfPackets = true;
    // No more packets will arrive to fill the buffer, so a running rebuffer is reported as over.
    EndRebuffer();
    // A write in progress finishes first.
    Lock();
    Unlock();
    return QZR_OK;
}

// Stores the registry id for UpdateStatistics, fills in the names and PCM format, then displays
// them. Without a codec name the renderer's name fills that entry as well.
QZRESULT CAudioRenderer::InitializeStatistics(uint32_t ulRegistryId)
{
    m_ulStatisticsId = ulRegistryId;
    if (!m_pStatistics)
        return QZR_UNEXPECTED;
    const char* codecName = GetCodecName();
    if (codecName)
        m_pStatistics->UpdateEntry(AUDIO_STAT_CODEC_NAME, codecName);
    m_pStatistics->UpdateEntry(AUDIO_STAT_NAME, GetRendererName());
    if (!codecName)
        m_pStatistics->UpdateEntry(AUDIO_STAT_CODEC_NAME, GetRendererName());
    if (const char* fourCC = GetCodecFourCC())
        m_pStatistics->UpdateEntry(AUDIO_STAT_CODEC_FOURCC, fourCC);
    QZAudioFormat format;
    if (m_pFormat)
        m_pFormat->GetAudioFormat(format);
    m_pStatistics->UpdateEntry(AUDIO_STAT_CHANNELS, int32_t(format.uChannels));
    m_pStatistics->UpdateEntry(AUDIO_STAT_SAMPLES_PER_SEC, int32_t(format.ulSamplesPerSec));
    m_pStatistics->UpdateEntry(AUDIO_STAT_BITS_PER_SAMPLE, int32_t(format.uBitsPerSample));
    return m_pStatistics->DisplayStats(ulRegistryId);
}

QZRESULT CAudioRenderer::UpdateStatistics()
{
    if (!m_pStatistics)
        return QZR_UNEXPECTED;
    return m_pStatistics->DisplayStats(m_ulStatisticsId);
}

// The state changes under the mutex first, since Close at the end releases the mutex. The player
// and audio streams go only after RemovePlayerAudioStreams has used them.
QZRESULT CAudioRenderer::EndStream()
{
    Lock();
    m_state = AUDIO_RENDERER_STOPPED;
    m_bEnded = true;
    Unlock();
    ReleaseHeld(m_pFormat);
    ReleaseHeld(m_pStream);
    ReleaseHeld(m_pBackChannel);
    RemovePlayerAudioStreams();
    ReleaseHeld(m_pAudioPlayer);
    for (IQZAudioStream*& stream : m_streams) {
        if (!stream)
            continue;
        IQZAudioStream2* stream2 = nullptr;
        if (QZ_SUCCEEDED(stream->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&stream2))) && stream2) {
            // Withdrawn before the release for the same reason as in InitAudioStream: the player
            // may keep the stream alive longer than this renderer.
            stream2->RemoveDryNotification(this);
            stream2->Release();
        }
        ReleaseHeld(stream);
    }
    // With no slots and index 0, CurrentStream returns null from here on.
    m_streams.clear();
    m_ulCurrentStream = 0;
    return Close();
}

// Runs once from EndStream and again from the destructor, so each member must be empty after the
// first pass; that is why m_pStatistics is set to null after the delete.
QZRESULT CAudioRenderer::Close()
{
    delete m_pStatistics;
    m_pStatistics = nullptr;
    ReleaseHeld(m_pMutex);
    ReleaseHeld(m_pInnerValues);
    ReleaseHeld(m_pContext);
    ReleaseHeld(m_pHeader);
    ReleaseHeld(m_pErrorMessages);
    ReleaseHeld(m_pFactory);
    ReleaseHeld(m_pPreferences);
    ReleaseHeld(m_pRegistry);
    return QZR_OK;
}

// Does nothing while there is no mutex, which is the case before InitPlugin and after Close, so
// those stages run without locking. Unlock follows the same rule.
void CAudioRenderer::Lock()
{
    if (m_pMutex)
        m_pMutex->Lock();
}

void CAudioRenderer::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

// The returned pointer is borrowed from m_streams and carries no extra reference. It is null when
// the index is past the end or the slot is still empty.
IQZAudioStream* CAudioRenderer::CurrentStream() const
{
    return m_ulCurrentStream < m_streams.size() ? m_streams[m_ulCurrentStream] : nullptr;
}

// Starts a rebuffer. A target other than AUDIO_NO_TIME is what marks it as running, so passing
// AUDIO_NO_TIME would report a start that EndRebuffer never ends.
void CAudioRenderer::ReportRebuffer(uint32_t ulTarget)
{
    m_ulRebufferTarget = ulTarget;
    ReportRebufferStatus(0);
}

// The stream sees the pair 1, 0 when a rebuffer starts and 1, 1 when it ends.
void CAudioRenderer::ReportRebufferStatus(uint8_t unAvailable)
{
    // A stream with the second interface takes audio rebuffer reports; any other the plain one.
    if (!m_pStream)
        return;
    // The cast holds because StartStream sets m_bStream2 only when m_pStream came from the
    // IQZStream2 query.
    if (m_bStream2)
        static_cast<IQZStream2*>(m_pStream)->ReportAudioRebufferStatus(1, unAvailable);
    else
        m_pStream->ReportRebufferStatus(1, unAvailable);
}

// Can be called at any time: with no rebuffer running it reports nothing, so a seek followed by
// end of packets reports the end only once.
void CAudioRenderer::EndRebuffer()
{
    if (m_ulRebufferTarget == AUDIO_NO_TIME)
        return;
    m_ulRebufferTarget = AUDIO_NO_TIME;
    ReportRebufferStatus(1);
}
