/*
 * Takes the renderer from plug-in set-up through stream start and header to stream end and close,
 * and fills in its first statistics. InitPlugin obtains the services and the three mutexes that
 * the later calls rely on; OnHeader then builds the per-stream objects: smoother, format and blt
 * queue. EndStream stops the pacing threads and drops the format but keeps the plug-in's services,
 * while Close releases those too. Interface pointers held in members are counted references,
 * cleared on release so that teardown can run again. Virtual getters supply versions, names and
 * tunables, so a derived renderer changes behaviour without replacing these steps.
 */
#include "framework/video/video_renderer.h"

#include <new>

#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/video/video_format.h"

namespace {

// The list holds just its terminator, so the base renderer claims no type and GetUpgradeMimeType
// gets null from entry 0.
const char* const kBaseVideoMimeTypes[] = {nullptr};

uint32_t VersionMajor(uint32_t ulVersion) { return ulVersion >> 28; }

uint32_t VersionMinor(uint32_t ulVersion) { return (ulVersion >> 20) & 0xFF; }

// A version that is newer than the supported one: major greater, or majors equal and
// minor greater.
bool IsNewerVersion(uint32_t ulVersion, uint32_t ulMajor, uint32_t ulMinor)
{
    // The low 20 bits play no part. Against a supported 0.0, 0x00100000 (major 0, minor 1) is
    // newer, while 0x000FFFFF still counts as 0.0.
    const uint32_t major = VersionMajor(ulVersion);
    return major > ulMajor || (major == ulMajor && VersionMinor(ulVersion) > ulMinor);
}

}  // namespace

CVideoRenderer::~CVideoRenderer()
{
    // Close is virtual, but a call from this destructor runs CVideoRenderer's own version, since
    // the derived part is already gone. The two deletes follow because Close leaves these plain
    // heap objects alone.
    Close();
    delete surface2Properties;
    delete clipRect;
}

QZRESULT CVideoRenderer::QueryInterface(const GUID& iid, void** out)
{
    // The class has many interface bases, so the unknown entry names one of them, IQZPlugin, to
    // give IUnknown queries a single, constant answer.
    QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZCallback),
        QZ_QI_ENTRY(IQZInterruptSafe),
        QZ_QI_ENTRY(IQZUpdateProperties),
        QZ_QI_ENTRY(IQZRenderTimeLine),
        QZ_QI_ENTRY(IQZUntimedRenderer),
        QZ_QI_ENTRY(IQZPaceMakerResponse),
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin),
        QZ_QI_ENTRY(IQZPlugin),
        QZ_QI_ENTRY(IQZRenderer),
        QZ_QI_ENTRY(IQZSiteUser),
        QZ_QI_ENTRY(IQZStatistics),
        QZ_QI_ENTRY(IQZMediaPushdown),
        QZ_QI_ENTRY(IQZFrameInfo),
        QZ_QI_ENTRY(IQZPlaybackVelocity),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CVideoRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                       const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan Video Renderer Plugin";
    pszCopyright = "Copyright (c) Mirovo developers. All rights reserved.";
    pszMoreInfo = "Mirovo framework video renderer";
    ulVersion = 0xA0000000;
    return QZR_OK;
}

QZRESULT CVideoRenderer::InitPlugin(IUnknown* pContext)
{
    QZEnableLogging(pContext);
    // The new reference is taken before the old one is dropped; if the same context is passed
    // again, its count cannot reach zero in between.
    if (pContext)
        pContext->AddRef();
    QZReleaseAndNull(context);
    context = pContext;
    QZRESULT res = QZR_FAIL;
    // Without a context the result stays QZR_FAIL. The class factory and the scheduler are
    // required; the results for preferences and registry are ignored, so users of those pointers
    // must test for null.
    if (context) {
        res = context->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&classFactory));
        if (QZ_SUCCEEDED(res))
            context->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&preferences));
        context->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&registry));
    }
    if (QZ_SUCCEEDED(res))
        res = context->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler));
    for (IQZMutex** ppMutex : {&stateMutex, &decodeMutex, &displayMutex}) {
        if (QZ_FAILED(res))
            break;
        // A mutex left by an earlier successful call is kept. A creation that reports success but
        // yields null is turned into out of memory below, so success means that all three exist.
        if (!*ppMutex)
            res = CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(ppMutex), context);
        if (QZ_SUCCEEDED(res) && !*ppMutex)
            res = QZR_OUTOFMEMORY;
    }
    if (QZ_SUCCEEDED(res) && !statistics) {
        statistics = new (std::nothrow) CVideoStatistics(context, 2);
        if (!statistics)
            res = QZR_OUTOFMEMORY;
    }
    // Clearing all three mutexes together lets EndStream test stateMutex alone to learn whether
    // set-up succeeded. The context reference is kept until Close or another InitPlugin replaces
    // it.
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(classFactory);
        QZReleaseAndNull(preferences);
        QZReleaseAndNull(registry);
        QZReleaseAndNull(scheduler);
        QZReleaseAndNull(stateMutex);
        QZReleaseAndNull(decodeMutex);
        QZReleaseAndNull(displayMutex);
    }
    return res;
}

QZRESULT CVideoRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    ppMimeTypes = const_cast<const char**>(kBaseVideoMimeTypes);
    ulGranularity = 20;
    return QZR_OK;
}

const char* CVideoRenderer::GetUpgradeMimeType()
{
    const char** ppTypes = nullptr;
    uint32_t granularity = 0;
    // The call is virtual, so a derived renderer that overrides GetRendererInfo has the first type
    // of its own list used here.
    GetRendererInfo(ppTypes, granularity);
    return ppTypes ? ppTypes[0] : nullptr;
}

void CVideoRenderer::GetStreamVersion(uint32_t& ulMajor, uint32_t& ulMinor)
{
    ulMajor = 0;
    ulMinor = 0;
}

void CVideoRenderer::GetContentVersion(uint32_t& ulMajor, uint32_t& ulMinor)
{
    ulMajor = 0;
    ulMinor = 0;
}

QZRESULT CVideoRenderer::StartStream(IQZStream* pStream, IUnknown* pPlayer)
{
    if (pPlayer)
        pPlayer->AddRef();
    QZReleaseAndNull(player);
    player = pPlayer;
    if (pStream)
        pStream->AddRef();
    QZReleaseAndNull(stream);
    stream = pStream;
    // A null stream is accepted: it just drops the previous one, and the back channel is left as
    // it was.
    if (!stream)
        return QZR_OK;
    IQZStreamSource* pSource = nullptr;
    if (QZ_SUCCEEDED(stream->GetSource(pSource)) && pSource) {
        QZReleaseAndNull(backChannel);
        // The back channel is optional: the query result is ignored and StartStream still succeeds
        // without one.
        pSource->QueryInterface(IID_IQZBackChannel, reinterpret_cast<void**>(&backChannel));
        pSource->Release();
    }
    return QZR_OK;
}

// Accepts a missing header or a missing version property; a version is refused only when present
// and newer than the getter's answer. ContentVersion is looked at only if StreamVersion passed. On
// refusal the upgrade type is registered if there is one, and the failure makes OnHeader give up
// before it creates a format.
QZRESULT CVideoRenderer::CheckStreamVersions(IQZValues* pHeader)
{
    bool ok = true;
    uint32_t version = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    if (pHeader && QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamVersion", version))) {
        GetStreamVersion(major, minor);
        ok = !IsNewerVersion(version, major, minor);
    }
    if (ok && pHeader && QZ_SUCCEEDED(pHeader->GetPropertyULONG32("ContentVersion", version))) {
        GetContentVersion(major, minor);
        ok = !IsNewerVersion(version, major, minor);
    }
    if (ok)
        return QZR_OK;
    const char* pszUpgrade = GetUpgradeMimeType();
    if (pszUpgrade && *pszUpgrade)
        AddToAutoUpgradeCollection(pszUpgrade, context);
    return QZR_FAIL;
}

CVideoFormat* CVideoRenderer::CreateFormatObject(IQZValues* /*pHeader*/)
{
    // The nothrow form returns null when memory runs out, which OnHeader turns into
    // QZR_OUTOFMEMORY.
    return new (std::nothrow) CVideoFormat(classFactory, this);
}

QZRESULT CVideoRenderer::OnHeader(IQZValues* pHeader)
{
    // A clip rectangle belongs to the previous header's picture, so a new header starts without
    // one.
    delete clipRect;
    clipRect = nullptr;
    if (pHeader)
        pHeader->AddRef();
    QZReleaseAndNull(streamHeader);
    streamHeader = pHeader;

    delete smoother;
    smoother = new (std::nothrow) CQZTimeSyncSmoother;
    QZRESULT res = smoother ? CheckStreamVersions(streamHeader) : QZR_OUTOFMEMORY;
    if (QZ_SUCCEEDED(res)) {
        format = CreateFormatObject(streamHeader);
        if (!format)
            res = QZR_OUTOFMEMORY;
        else {
            // This is the renderer's own reference. It is taken before Init so that a failed Init
            // can go through the common Close and release at the end.
            format->AddRef();
            res = format->Init(streamHeader);
        }
    }
    // Success here implies that smoother and format both exist, so neither is tested again. The
    // tunables are read before the queue is built because bltQueueSize sets its capacity.
    if (QZ_SUCCEEDED(res)) {
        earlyFrameTolerance = GetEarlyFrameTolerance();
        lateFrameTolerance = GetLateFrameTolerance();
        maxOptimizedVideoLead = GetMaxOptimizedVideoLead();
        maxSleepTime = GetMaxSleepTime();
        noFramesPollingInterval = GetNoFramesPollingInterval();
        bltQueueSize = GetBltPacketQueueSize();
        smoother->maxSamples = GetSyncGoalSmoothingDepth();
        smoother->speedupSamples = GetSpeedupGoalSmoothingDepth();
        smoother->maxBadSeqSamples = GetMaxBadSeqSamples();

        const uint32_t minPreroll = format->GetMinimumPreroll(streamHeader);
        const uint32_t maxPreroll = format->GetMaximumPreroll(streamHeader);
        uint32_t value = 0;
        // The header's preroll wins over the format's default, and either is then held to the
        // format's limits. With limits of 1000 and 10000, a value of 500 becomes 1000 and 12000
        // becomes 10000.
        if (!streamHeader || QZ_FAILED(streamHeader->GetPropertyULONG32("Preroll", value)))
            value = format->GetDefaultPreroll(streamHeader);
        if (value > maxPreroll)
            value = maxPreroll;
        else if (value < minPreroll)
            value = minPreroll;
        preroll = value;

        uint32_t postDecodeDelay = 0;
        avgBitRate = 0;
        if (streamHeader) {
            streamHeader->GetPropertyULONG32("PostDecodeDelay", postDecodeDelay);
            // Both values are written back into the shared header object, so its other holders see
            // the delay including the output queue and the preroll after limiting. A delay of 100
            // with a queue duration of 150 is stored as 250.
            streamHeader->SetPropertyULONG32("PostDecodeDelay", postDecodeDelay + format->GetOutputQueueDuration());
            streamHeader->SetPropertyULONG32("Preroll", preroll);
            streamHeader->GetPropertyULONG32("AvgBitRate", avgBitRate);
        }
        delete bltQueue;
        bltQueue = new (std::nothrow) CQZRingBuffer(bltQueueSize);
        if (!bltQueue || !bltQueue->IsValid())
            res = QZR_OUTOFMEMORY;
    }
    // Runs even when a step above failed, hence the separate test of format.
    if (preferences) {
        bool dropLate = false;
        if (format && QZ_SUCCEEDED(ReadPrefBOOL(preferences, "PlaybackVelocity\\DropLateAccelKeyFrames", dropLate)))
            format->dropLateAccelKeyFrames = dropLate;
        ReadPrefUINT32(preferences, "RebufferOnVideo", rebufferOnVideo);
    }
    if (QZ_FAILED(res) && format) {
        format->Close();
        QZReleaseAndNull(format);
    }
    return res;
}

QZRESULT CVideoRenderer::GetDisplayType(uint32_t& ulFlags, IQZBuffer*& /*pBuffer*/)
{
    ulFlags = 15;
    return QZR_OK;
}

// Neither mutex is tested for null, so a successful InitPlugin must come first. UnlockDisplay
// releases in reverse order.
void CVideoRenderer::LockDisplay()
{
    decodeMutex->Lock();
    displayMutex->Lock();
}

void CVideoRenderer::UnlockDisplay()
{
    displayMutex->Unlock();
    decodeMutex->Unlock();
}

void CVideoRenderer::DeleteCurrentFrame()
{
    CMediaPacket::DeletePacket(currentFrame);
    currentFrame = nullptr;
}

QZRESULT CVideoRenderer::EndStream()
{
    // Without mutexes InitPlugin has not succeeded or Close has already run, so there is no stream
    // to end.
    if (!stateMutex)
        return QZR_OK;
    {
        CQZMutexLock lock(stateMutex);
        playState = VIDEO_STOPPED;
    }
    LockDisplay();
    pushdownUnknown = false;
    // The pointer is detached under the locks, so code that takes them afterwards finds no
    // decoder. The stop and the wait happen with the locks released: the decode thread takes them
    // itself, and waiting while holding them could deadlock.
    IQZPaceMaker* pDecoder = decoderPaceMaker;
    decoderPaceMaker = nullptr;
    UnlockDisplay();
    if (pDecoder) {
        pDecoder->Hibernate(false);
        pDecoder->Stop();
        pDecoder->Signal();
        pDecoder->WaitForStop();
        pDecoder->Release();
    }
    // The reset comes after the decode thread has ended, so that thread can no longer add to what
    // is being cleared.
    LockDisplay();
    if (format)
        format->Reset();
    UnlockDisplay();
    QZReleaseAndNull(stream);
    QZReleaseAndNull(player);
    QZReleaseAndNull(backChannel);
    if (bltPaceMaker) {
        bltPaceMaker->Stop();
        bltPaceMaker->Signal();
    }
    if (surface2Active && site)
        FlushVideoSurface2(site);
    // The pace maker was told to stop before the flush; its reference is dropped only once the
    // wait has returned.
    if (bltPaceMaker) {
        bltPaceMaker->WaitForStop();
        QZReleaseAndNull(bltPaceMaker);
    }
    LockDisplay();
    DeleteCurrentFrame();
    if (format) {
        format->Close();
        QZReleaseAndNull(format);
    }
    UnlockDisplay();
    return QZR_OK;
}

void CVideoRenderer::RemovePendingCallback()
{
    // The atomic exchange lets one caller alone claim the handle, so two threads cannot both
    // remove the same callback. In untimed mode the handle is just cleared.
    const uint32_t handle = callbackHandle.exchange(0);
    if (!untimed && handle && ActiveScheduler())
        ActiveScheduler()->Remove(handle);
    callbackPending = false;
}

QZRESULT CVideoRenderer::Close()
{
    EndOptimizedBlt();
    DeleteCurrentFrame();
    lastFrameTime = 0;
    QZReleaseAndNull(streamHeader);
    if (format) {
        format->Close();
        QZReleaseAndNull(format);
    }
    // Must precede the release of the schedulers, because ActiveScheduler needs one of them to
    // cancel the callback.
    RemovePendingCallback();
    QZReleaseAndNull(optimizedScheduler);
    QZReleaseAndNull(scheduler);
    QZReleaseAndNull(preferences);
    QZReleaseAndNull(registry);
    if (bltQueue) {
        // Queued frames are handed to ReleasePacket before the buffer goes, since its entries are
        // the way to reach them. Pop's null ends the loop.
        while (CMediaPacket* frame = bltQueue->Pop())
            ReleasePacket(frame, false);
        delete bltQueue;
        bltQueue = nullptr;
    }
    delete statistics;
    statistics = nullptr;
    delete smoother;
    smoother = nullptr;
    QZReleaseAndNull(stateMutex);
    QZReleaseAndNull(decodeMutex);
    QZReleaseAndNull(displayMutex);
    QZReleaseAndNull(classFactory);
    QZReleaseAndNull(site);
    QZReleaseAndNull(stream);
    QZReleaseAndNull(player);
    QZReleaseAndNull(backChannel);
    QZReleaseAndNull(context);
    return QZR_OK;
}

QZRESULT CVideoRenderer::UpdatePacketTimeOffset(int32_t lOffset)
{
    // The cast makes the subtraction wrap in 32-bit arithmetic, so a negative offset adds: from
    // 100, an offset of -5 gives 105.
    if (smoother)
        smoother->packetTimeOffset -= static_cast<uint32_t>(lOffset);
    return QZR_OK;
}

void CVideoRenderer::CountDroppedFrame()
{
    if (statistics)
        ++statistics->framesDropped;
}

QZRESULT CVideoRenderer::InitializeStatistics(uint32_t ulRegistryId)
{
    // Stored before the null test; UpdateStatistics later publishes under this same id.
    statisticsRegistryId = ulRegistryId;
    if (!statistics)
        return QZR_UNEXPECTED;
    CRendererStatisticsDisplay* pDisplay = statistics->Display();
    if (pDisplay) {
        const char* pszCodec = GetCodecName();
        const char* pszName = GetRendererName();
        if (pszCodec)
            pDisplay->UpdateEntry(VIDEO_STAT_CODEC_NAME, pszCodec);
        // A renderer without a codec name shows its own name in both entries; the base class
        // therefore reports "Basic Video" twice.
        if (pszName) {
            pDisplay->UpdateEntry(VIDEO_STAT_NAME, pszName);
            if (!pszCodec)
                pDisplay->UpdateEntry(VIDEO_STAT_CODEC_NAME, pszName);
        }
        if (const char* pszFourCC = GetCodecFourCC())
            pDisplay->UpdateEntry(VIDEO_STAT_CODEC_FOURCC, pszFourCC);
        pDisplay->UpdateEntry(VIDEO_STAT_SURFACE_MODE, surface2Active ? 2 : 1);
        pDisplay->UpdateEntry(VIDEO_STAT_CURRENT_FRAME_RATE, "0.0");
        pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_DISPLAYED, "100.0");
        pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_DROPPED, 0);
        pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_UPSAMPLED, "0.0");
        pDisplay->UpdateEntry(VIDEO_STAT_FAILED_BLTS, 0);
        pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_LOST, 0);
        pDisplay->UpdateEntry(VIDEO_STAT_CORVANTA, "FALSE");
        // Zeroes a run of entries by number, so the identifiers from image width to codec frame
        // height must stay contiguous and hold numeric entries.
        for (uint32_t entry = VIDEO_STAT_IMAGE_WIDTH; entry <= VIDEO_STAT_CODEC_FRAME_HEIGHT; ++entry)
            pDisplay->UpdateEntry(entry, 0);
    }
    // The derived class's hook runs before the first publication, so entries it sets up are in
    // place by then.
    InitExtraStats();
    return statistics->DisplayStats(ulRegistryId);
}

QZRESULT CVideoRenderer::UpdateStatistics()
{
    if (!statistics)
        return QZR_UNEXPECTED;
    return statistics->DisplayStats(statisticsRegistryId);
}
