// Renderer set-up of a source entry: a renderer record per stream of the source, the renderer
// of each from its MIME type, started on its stream, and hooked to its display site.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/engine/client_preroll_helper.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/renderer_factories.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/engine/time_sync_callback.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"

namespace {

// The finest spacing of a renderer's time syncs, ms.
constexpr uint32_t kMinimumGranularity = 20;

// The whole string has to match, in any letter case, so a type with parameters after it, such as
// "application/x-tq-objects; a=b", is not taken for an object stream.
bool IsObjectStreamType(const std::string& mimeType)
{
    for (const char* type : {"application/vnd.tq-objectsstream", "application/x-tq-objects", "application/vnd.tq-objects"}) {
        if (strcasecmp(mimeType.c_str(), type) == 0)
            return true;
    }
    return false;
}

// Compares the first six characters only, slash included: "AUDIO/x-qj-auvela" passes, a bare
// "audio" does not.
bool IsAudioType(const std::string& mimeType)
{
    return strncasecmp(mimeType.c_str(), "audio/", 6) == 0;
}

// The stream record's "playto" set, made when missing; "playto" from the set's "region", or
// else the record's address as text.
IQZValues* DisplayTarget(STREAM_INFO* pStreamInfo, IUnknown* pContext)
{
    // The set is made on first use and stays with the record. If creation fails the pointer is put
    // back to null, so later users of displayTarget meet either a usable set or null.
    if (!pStreamInfo->displayTarget && QZ_FAILED(CreateValuesCCF(pStreamInfo->displayTarget, pContext)))
        pStreamInfo->displayTarget = nullptr;
    IQZValues* target = pStreamInfo->displayTarget;
    // A "playto" already present wins, which keeps the value stable when the same stream record
    // goes through set-up again.
    if (!target || !PropertyText(target, "playto").empty())
        return target;
    std::string playTo = PropertyText(target, "region");
    if (playTo.empty()) {
        // At most 14 characters: "0x" and the 12 hex digits a user-space address has, so the texts of
        // two records never meet.
        char address[24];
        // The width of 10 counts the "0x", so a short address is padded with zeros: 0x1234 becomes
        // "0x00001234". Longer addresses are written in full, since a width never cuts.
        std::snprintf(address, sizeof address, "%#010lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pStreamInfo)));
        playTo.assign(address, std::min<std::size_t>(std::strlen(address), 14));
    }
    SetCStringPropertyCCF(target, "playto", playTo.c_str(), pContext, false);
    return target;
}

} // namespace

// Runs one set-up attempt and remembers its first error in m_initializationError. QZR_OK does not
// by itself mean that the renderers are ready: the call also returns it when the entry is busy or
// the source is not initialised yet, so a caller that needs to know has to ask
// AreRenderersInitialized().
QZRESULT SourceInfo::InitializeAndSetupRendererSites()
{
    // The error is sticky: once an attempt has failed, further calls give the same code back and
    // create no more renderers.
    if (QZ_FAILED(m_initializationError))
        return m_initializationError;
    // The calls below reach into the player and the source. If one of them leads back here, the
    // nested call leaves at once instead of walking the map a second time.
    if (m_ulState & STATE_BUSY)
        return QZR_OK;
    EnterBusy();
    bool initialized = false;
    const QZRESULT res = InitializeRenderers(initialized);
    if (QZ_FAILED(res)) {
        // An error recorded by someone else while InitializeRenderers ran is older than this one
        // and is kept.
        if (QZ_SUCCEEDED(m_initializationError))
            m_initializationError = res;
    } else if (AreRenderersInitialized() && m_pSource) {
        // A good result alone does not lead here, because InitializeRenderers also returns QZR_OK
        // when it did nothing. The source is tested again too, as it may have gone during the
        // set-up.
        m_pSource->SetMinimumPreroll();
        // While the player's layout clean-up is set, the sites are set up with the flag off.
        SetupRendererSites(!(m_pPlayer && m_pPlayer->IsLayoutCleanupSet()));
        if (m_pPlayer && !IsPersistent())
            m_pPlayer->SendDoneChangeLayout();
        if (m_pSource->TryResume() && m_pPlayer)
            m_pPlayer->RegisterSourcesDone();
        Begin();
    }
    LeaveBusy();
    return m_initializationError;
}

// Makes and starts a renderer for each record in the map. QZR_OK with bInitialized false means
// "not yet", and the call can be repeated. A stream whose renderer fails does not keep the others
// from being tried; a missing MIME type or lack of memory ends the walk.
QZRESULT SourceInfo::InitializeRenderers(bool& bInitialized)
{
    bInitialized = false;
    // These early exits come before any state is changed, so a later call starts from the same
    // point.
    if (!m_pSource || (m_pPlayer && m_pPlayer->AtInterruptTime()))
        return QZR_OK;
    if (QZ_FAILED(m_pSource->m_lastError) || !m_pSource->IsInitialized())
        return QZR_OK;
    bInitialized = true;
    // Fetched before the loop because SetupRenderer announces each renderer to this sink as soon
    // as it has started.
    if (m_pPlayer && !m_pRendererAdviseSink)
        m_pRendererAdviseSink = m_pPlayer->GetComponentRendererAdviseSink(m_ulPersistentComponentId);

    // The result is held back, not returned here. It is used below when the first stream finds no
    // renderer, or when the map is empty because SetupStreams dropped the records it had made.
    const QZRESULT setupResult = SetupStreams();

    if (m_pPlayer) {
        // An entry that repeats without end is treated like a live one, as its length cannot be
        // stated either.
        const bool live = (m_unRepeatBits & REPEAT_INDEFINITE) || m_pSource->IsLive() || m_pPlayer->IsLive();
        // The presentation only grows with its entries: with 8000 at the player and an active
        // duration of 10000 it becomes 10000. For a live presentation it is set to 0 instead,
        // unless the source's live end is fixed.
        uint32_t presentationTime = std::max(m_pPlayer->GetPresentationTime(), GetActiveDuration());
        if (live) {
            m_pPlayer->SetLivePresentation();
            if (!(m_pSource->GetSourceState() & QZSource::STATE_LIVE_END_FIXED))
                presentationTime = 0;
        }
        m_pPlayer->SetPresentationTime(presentationTime);
    }

    QZRESULT result = QZR_OK;
    // Two codes are kept apart: result holds the first failure of a single stream, after which the
    // loop goes on, and stop holds the reason for leaving the loop early.
    QZRESULT stop = QZR_OK;
    bool allRendererDriven = true;
    bool first = true;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it, first = false) {
        auto* info = static_cast<RendererInfo*>(*it);
        STREAM_INFO* streamInfo = info->streamInfo;
        IQZValues* header = streamInfo ? streamInfo->header : nullptr;
        const std::string mimeType = PropertyText(header, "MimeType");
        // The rest of the loop body uses header and streamInfo without testing them, so a record
        // that lacks them has to leave here.
        if (mimeType.empty()) {
            stop = QZR_NOT_INITIALIZED;
            break;
        }

        uint32_t stoppable = 0;
        // A value in the header overrules what the type implies, and only 1 switches the flag on;
        // 0 and 2 both clear it, even for a type that would otherwise get it.
        if (QZ_SUCCEEDED(header->GetPropertyULONG32("CanBeStoppedAnyTime", stoppable))) {
            if (stoppable == 1)
                streamInfo->flags |= STREAM_INFO::kCanBeStoppedAnyTime;
            else
                streamInfo->flags &= ~STREAM_INFO::kCanBeStoppedAnyTime;
        } else if (strcasecmp(mimeType.c_str(), "application/x-qj-tallivo") == 0 ||
                   strcasecmp(mimeType.c_str(), "syncMM/x-qj-vistrel") == 0) {
            streamInfo->flags |= STREAM_INFO::kCanBeStoppedAnyTime;
        } else if (IsObjectStreamType(mimeType) && m_pPlayer && !info->countedObjectStream) {
            // The mark on the record keeps a repeated set-up from adding the same stream to the
            // player's count again. It is set before a renderer is looked for, so the stream
            // counts even if none exists.
            info->countedObjectStream = true;
            m_pPlayer->ChangeObjectStreamCount(1);
        }

        // A source whose record control refused a stream header gets no renderers: its
        // streams are set up without one.
        IUnknown* made = nullptr;
        // made holds the reference from creation and renderer the one from QueryInterface. Both
        // are released after SetupRenderer, which takes a reference of its own.
        IQZRenderer* renderer = nullptr;
        QZRESULT created = QZR_OK;
        if (!m_pSource->m_ulRecordFailure) {
            created = QZCreateRendererForMimeType(mimeType.c_str(), header, made);
            // For the first stream an earlier SetupStreams error tells more than "no renderer", so
            // it takes that code's place.
            if (created == QZR_NO_RENDERER && first && QZ_FAILED(setupResult))
                created = setupResult;
            if (QZ_SUCCEEDED(created) &&
                (QZ_FAILED(created = made->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&renderer))) ||
                 !renderer)) {
                renderer = nullptr;
                // QueryInterface may succeed and still hand out null. That case has no error code
                // of its own and becomes QZR_NOINTERFACE.
                created = QZ_FAILED(created) ? created : QZR_NOINTERFACE;
            }
            if (QZ_SUCCEEDED(created) && info->stream)
                created = info->stream->SetRenderer(made);
        }
        // Also reached with a null renderer after a record failure; SetupRenderer accepts that.
        if (QZ_SUCCEEDED(created)) {
            uint32_t sourceId = 0;
            if (m_pPlayer && QZ_SUCCEEDED(m_pSource->GetID(sourceId)))
                m_pPlayer->CheckTrackAndSourceOnTrackStarted(m_unGroupIndex, m_unTrackIndex, sourceId);
            // The target has to exist before the renderer starts and before SetupRendererSites
            // hands it to the player. The return value is not needed, as the set stays in the
            // record.
            DisplayTarget(streamInfo, m_pPlayer);
            created = SetupRenderer(info, renderer, streamInfo, info->stream);
        }
        QZReleaseAndNull(renderer);
        QZReleaseAndNull(made);

        if (created == QZR_OUTOFMEMORY) {
            if (m_pPlayer)
                m_pPlayer->Report(3, QZR_OUTOFMEMORY, 0, nullptr, nullptr);
            stop = QZR_OUTOFMEMORY;
            // Leaves before the remaining streams are tried and before the upgrade request below,
            // since a lack of memory says nothing about the MIME type.
            break;
        }
        if (QZ_FAILED(created)) {
            // Only the first failure becomes the result, but the MIME type of each failing stream
            // goes into the upgrade request.
            if (QZ_SUCCEEDED(result)) {
                result = created;
                bInitialized = false;
            }
            m_pSource->MergeUpgradeRequest(false, mimeType.c_str());
        }
        // One stream without active driven delivery is enough to clear this; an empty map leaves
        // it true.
        if (!(info->secondFlags & RendererInfo::kDrivenDeliveryActive))
            allRendererDriven = false;
    }

    // A stream failure takes precedence over the reason for stopping: if stream one had no
    // renderer and stream two ran out of memory, the result is QZR_NO_RENDERER.
    if (QZ_SUCCEEDED(result) && (QZ_FAILED(stop) || (m_pRendererMap->IsEmpty() && QZ_FAILED(setupResult)))) {
        result = QZ_FAILED(stop) ? stop : setupResult;
        bInitialized = false;
    }

    if (QZ_SUCCEEDED(result) && (m_ulState & STATE_TRACK_STARTED_PENDING)) {
        if (m_pPlayer)
            m_pPlayer->GroupTrackStarted(m_unGroupIndex, m_unTrackIndex, false);
        m_ulState &= ~STATE_TRACK_STARTED_PENDING;
        // The peer's mark goes as well, so that the start of the track is not announced a second
        // time through it.
        if (m_pPeer)
            m_pPeer->m_ulState &= ~STATE_TRACK_STARTED_PENDING;
    }

    if (QZ_SUCCEEDED(result)) {
        // The extension can still take bInitialized back, so the entry is marked as initialised
        // only after it has agreed.
        const QZRESULT ext = InitializeRenderersExt(bInitialized);
        if (QZ_FAILED(ext))
            result = ext;
        else if (bInitialized)
            FinishInitialization();
    }

    m_pSource->m_bAllRendererDriven = allRendererDriven;
    return result;
}

// Marks the entry as ready and settles what had to wait for that. It needs a source, which
// InitializeRenderers has checked.
void SourceInfo::FinishInitialization()
{
    m_ulState |= STATE_RENDERERS_INITIALIZED;
    m_pSource->ClearUpgradeRequest();
    if (m_ulState & STATE_REFLUSH_HINT)
        m_pSource->SetAudioDeviceReflushHint();
    if (m_unSoundLevel != 100 || m_pSource->GetSoundLevelOffset() != 0)
        m_pSource->SetSoundLevel(m_unSoundLevel, false);
    if (!m_pSetupOrder)
        m_pSetupOrder = new CQZSimpleList;
    // The list holds the same record pointers as the map and is rebuilt from it, so nothing from
    // an earlier set-up remains. DropRendererInfo has to keep the two in step.
    m_pSetupOrder->RemoveAll();
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it)
        m_pSetupOrder->AddTail(*it);
}

// Makes a QZStream and a renderer record for each stream header. It is all or nothing for the map:
// on failure the records made here are dropped and STATE_STREAMS_SET_UP stays clear, so a later
// call can try again.
QZRESULT SourceInfo::SetupStreams()
{
    if (m_ulState & STATE_STREAMS_SET_UP)
        return QZR_OK;
    if (!m_pSource || !m_pSource->IsInitialized())
        return QZR_UNEXPECTED;

    // Records left from an earlier set-up whose stream records went with the source's
    // clean-up are made again below or dropped.
    std::vector<uint16_t> stale;
    // The keys are collected first because DropRendererInfo removes entries from the map, which
    // must not happen under a running iterator.
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        if (!static_cast<RendererInfo*>(*it)->streamInfo)
            stale.push_back(static_cast<uint16_t>(it.get_key()));
    }
    for (uint16_t streamNumber : stale)
        DropRendererInfo(streamNumber);

    const uint16_t count = m_pSource->GetNumStreams();
    const uint32_t buckets = m_pRendererMap->GetBucketCount() ? m_pRendererMap->GetBucketCount()
                                                              : CQZMapLongToObj::z_defaultNumBuckets;
    // The hash table is resized only while the map is empty, and only downwards: two streams give
    // two buckets if there were more. A count of zero never reaches InitHashTable.
    if (count > 0 && m_pRendererMap->IsEmpty() && count < buckets)
        m_pRendererMap->InitHashTable(count);

    std::vector<uint16_t> made;
    QZRESULT res = QZR_OK;
    for (uint16_t i = 0; i < count && QZ_SUCCEEDED(res); ++i) {
        IQZValues* header = nullptr;
        if (QZ_FAILED(m_pSource->GetStreamHeaderInfo(i, header)) || !header) {
            res = QZR_FAIL;
            break;
        }
        auto* stream = new (std::nothrow) QZStream;
        if (!stream) {
            header->Release();
            res = QZR_OUTOFMEMORY;
            break;
        }
        // This reference belongs to the loop and is dropped at the end of the turn. A record that
        // is kept takes a second one, so on failure the stream goes away by itself.
        stream->AddRef();
        res = stream->Init(m_pPlayer, m_pSource, header, nullptr);
        uint32_t streamNumber = 0;
        STREAM_INFO* record = nullptr;
        // The record is found by the header's StreamNumber, not by the index i: the header at
        // index 0 may well belong to stream 1.
        if (QZ_SUCCEEDED(res) &&
            (QZ_FAILED(header->GetPropertyULONG32("StreamNumber", streamNumber)) ||
             QZ_FAILED(m_pSource->GetStreamInfo(static_cast<uint16_t>(streamNumber), record)) || !record))
            res = QZR_FAIL;
        RendererInfo* info = QZ_SUCCEEDED(res) ? NewRendererInfo() : nullptr;
        if (QZ_SUCCEEDED(res) && !info)
            res = QZR_OUTOFMEMORY;
        if (info) {
            info->streamInfo = record;
            info->secondFlags &= ~RendererInfo::kAudioStream;
            if (IsAudioType(PropertyText(header, "MimeType")))
                info->secondFlags |= RendererInfo::kAudioStream;
            info->timeSyncGranularity = 0;
            info->endTime = record->durationEnd;
            info->seekState = 0;
            info->timeSyncCallback = new (std::nothrow) CTimeSyncCallback(this, info, &SourceInfo::TimeSyncCallback);
            if (!info->timeSyncCallback) {
                // The record is not in the map yet and holds no stream, so a plain delete is
                // enough. The failed res keeps the code below from touching it.
                delete info;
                res = QZR_OUTOFMEMORY;
            }
        }
        if (QZ_SUCCEEDED(res)) {
            info->timeSyncCallback->AddRef();
            stream->AddRef();
            info->stream = stream;
            m_ulLongestStreamDuration = std::max(m_ulLongestStreamDuration, record->durationEnd);
            // A record already filed under this number, from before or from a duplicate header,
            // has to go first, or SetAt would replace its pointer and nobody would free it.
            DropRendererInfo(record->streamNumber);
            m_pRendererMap->SetAt(record->streamNumber, info);
            made.push_back(record->streamNumber);
            if (stream->IsCorvanta())
                m_pSource->m_bMultiRate = true;
            m_pSource->AddQZStream(stream);
        }
        stream->Release();
        header->Release();
    }

    if (QZ_FAILED(res)) {
        // A number listed twice does no harm, as DropRendererInfo ignores one that is no longer in
        // the map.
        for (uint16_t streamNumber : made)
            DropRendererInfo(streamNumber);
        return res;
    }
    m_ulState |= STATE_STREAMS_SET_UP;
    return QZR_OK;
}

// Takes the record out of every place that refers to it, the set-up order, the map and the queued
// events, and frees it last. Freed earlier, it would leave a dangling pointer in one of them.
void SourceInfo::DropRendererInfo(uint16_t unStreamNumber)
{
    RendererInfo* info = LookupRendererInfo(unStreamNumber);
    if (!info)
        return;
    if (m_pSetupOrder) {
        if (CQZSimpleList::Position pos = m_pSetupOrder->Find(info))
            m_pSetupOrder->RemoveAt(pos);
    }
    m_pRendererMap->RemoveKey(unStreamNumber);
    RemoveQueuedEvents(info);
    FreeRendererInfo(info);
}

// Starts the renderer in the order InitPlugin, StartStream, OnHeader, then fills the record from
// what it reports. A null renderer skips that part, and the stream is still timed and entered in
// the begin list. An early return leaves the stream out of that list.
QZRESULT SourceInfo::SetupRenderer(RendererInfo* pInfo, IQZRenderer* pRenderer, STREAM_INFO* pStreamInfo,
                                   QZStream* pStream)
{
    // The new reference is taken before the old one is released, so passing the renderer the
    // record already holds does not destroy it.
    if (pRenderer)
        pRenderer->AddRef();
    QZReleaseAndNull(pInfo->renderer);
    pInfo->renderer = pRenderer;
    IQZValues* header = pStreamInfo ? pStreamInfo->header : nullptr;

    if (pRenderer) {
        IQZPlugin* plugin = nullptr;
        if (QZ_FAILED(pRenderer->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&plugin))) || !plugin)
            return QZR_NOT_INITIALIZED;
        const QZRESULT initResult = plugin->InitPlugin(static_cast<IQZStreamSource*>(m_pSource));
        plugin->Release();
        // The renderer's own code is replaced here, while failures of StartStream and OnHeader are
        // passed on unchanged.
        if (QZ_FAILED(initResult))
            return QZR_NOT_INITIALIZED;
        if (pStreamInfo)
            BindStatistics(pRenderer, pStreamInfo->streamNumber);
        QZRESULT res = pRenderer->StartStream(pStream, m_pPlayer);
        if (QZ_FAILED(res))
            return res;
        res = pRenderer->OnHeader(header);
        if (QZ_FAILED(res)) {
            // StartStream has succeeded by now, so it needs its counterpart before the renderer is
            // given up.
            pRenderer->EndStream();
            return res;
        }

        // Interface and flags of an earlier renderer are cleared first, because the answers below
        // only ever add flags.
        QZReleaseAndNull(pInfo->drivenDelivery);
        pInfo->secondFlags &= ~(RendererInfo::kDrivenDeliveryActive | RendererInfo::kDrivenDeliveryDecidesFetching);
        if (QZ_SUCCEEDED(pRenderer->QueryInterface(IID_IQZRendererDrivenPacketDelivery,
                                                   reinterpret_cast<void**>(&pInfo->drivenDelivery))) &&
            pInfo->drivenDelivery) {
            if (pInfo->drivenDelivery->IsPacketDeliveryEnabled())
                pInfo->secondFlags |= RendererInfo::kDrivenDeliveryDecidesFetching;
            if (pInfo->drivenDelivery->IsBufferingEnabled())
                pInfo->secondFlags |= RendererInfo::kDrivenDeliveryActive;
        } else {
            pInfo->drivenDelivery = nullptr;
        }
        // Active delivery needs the pending status as well. Without it only this flag is
        // withdrawn; the delivery interface and the flag about fetching stay.
        if (pInfo->secondFlags & RendererInfo::kDrivenDeliveryActive) {
            QZReleaseAndNull(pInfo->pendingStatus);
            if (QZ_FAILED(pRenderer->QueryInterface(IID_IQZPendingStatus, reinterpret_cast<void**>(&pInfo->pendingStatus))) ||
                !pInfo->pendingStatus) {
                pInfo->pendingStatus = nullptr;
                pInfo->secondFlags &= ~RendererInfo::kDrivenDeliveryActive;
            }
        }

        const char** mimeTypes = nullptr;
        // 100 stands if the renderer does not set a value. A reported 5 is raised to 20, a
        // reported 50 stays, and the player's minimum is only ever lowered.
        uint32_t granularity = 100;
        pRenderer->GetRendererInfo(mimeTypes, granularity);
        granularity = std::max(granularity, kMinimumGranularity);
        if (m_pPlayer && granularity < m_pPlayer->GetMinimumGranularity())
            m_pPlayer->SetMinimumGranularity(granularity);
        pInfo->timeSyncGranularity = granularity;
    } else {
        // A stream without a renderer still has its time syncs (they deliver the player's
        // events): spaced by the floor, never rescheduled at once.
        pInfo->timeSyncGranularity = kMinimumGranularity;
    }

    if (pStreamInfo) {
        pStreamInfo->delay = m_pSource->m_ulDelay;
        pInfo->endTime = pStreamInfo->durationEnd;
    }

    if (IsAudioType(PropertyText(header, "MimeType")) && m_pPlayer) {
        IQZAudioPushdown2* pushdown = nullptr;
        uint32_t ahead = 0;
        if (QZ_SUCCEEDED(m_pPlayer->QueryInterface(IID_IQZAudioPushdown2, reinterpret_cast<void**>(&pushdown))) &&
            pushdown) {
            pushdown->GetAudioPushdown(ahead);
            pushdown->Release();
            uint32_t postDecodeDelay = 0;
            header->GetPropertyULONG32("PostDecodeDelay", postDecodeDelay);
            // The player's audio pushdown is added to the delay the stream already asks for: 200
            // in the header and 300 from the player give 500. It is written before the preroll is
            // taken from the same header below.
            header->SetPropertyULONG32("PostDecodeDelay", postDecodeDelay + ahead);
        }
    }

    if (pStreamInfo) {
        pStreamInfo->bufferingState.UpdatePreroll(ClientPrerollHelper::GetPreroll(header));
        pStreamInfo->UpdateStartTimes();
    }

    IQZInterruptSafe* safe = nullptr;
    bool interruptSafe = false;
    if (pRenderer && QZ_SUCCEEDED(pRenderer->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&safe))) &&
        safe) {
        interruptSafe = safe->IsInterruptSafe();
        safe->Release();
    }
    pInfo->secondFlags = static_cast<uint8_t>((pInfo->secondFlags & ~RendererInfo::kInterruptSafe) |
                                              (interruptSafe ? RendererInfo::kInterruptSafe : 0));
    // A stream without a renderer counts as not interrupt safe as well, and one such stream is
    // enough to tell the player.
    if (!interruptSafe && m_pPlayer)
        m_pPlayer->SetNotInterruptSafe();

    if (m_pPlayer)
        m_pPlayer->EnterToBeginList(pInfo);

    if (m_pRendererAdviseSink && pStream && !IsPersistent())
        AdviseRendererInitialized(pInfo, pStream, pStreamInfo);

    if (IsPersistent() && m_pPlayer)
        m_pPlayer->ClearLayoutCleanup();
    return QZR_OK;
}

// Tells the sink the track's duration once per entry, and then of each renderer with the track's
// properties.
void SourceInfo::AdviseRendererInitialized(RendererInfo* pInfo, QZStream* pStream, STREAM_INFO* pStreamInfo)
{
    const bool live = m_pSource->IsLive();
    // An entry that repeats without end has no last moment, so the largest 32-bit value stands for
    // its duration.
    m_ulAdvisedDuration = (m_unRepeatBits & REPEAT_INDEFINITE) ? 0xFFFFFFFF : SourceEnd();
    const uint32_t delay = pStreamInfo ? pStreamInfo->delay : 0;
    if (!(m_ulState & STATE_DURATION_ADVISED)) {
        // Set before the call, so that the second stream of the entry, or a call back from the
        // sink, does not announce the duration again.
        m_ulState |= STATE_DURATION_ADVISED;
        m_pRendererAdviseSink->TrackDurationSet(m_unGroupIndex, m_unTrackIndex, m_ulAdvisedDuration, delay, live);
    }
    IQZValues* props = TrackProperties();
    // Without a property set the renderer is not announced, though the duration already was.
    if (!props)
        return;
    props->SetPropertyULONG32("Delay", delay);
    props->SetPropertyULONG32("Duration", m_ulAdvisedDuration);
    props->SetPropertyULONG32("LiveSource", live ? 1 : 0);
    m_pRendererAdviseSink->RendererInitialized(pInfo->renderer, static_cast<IQZStream*>(pStream), props);
    props->Release();
}

// Gives a site to each renderer that reports a display; audio renderers and streams without a
// renderer are passed over.
void SourceInfo::SetupRendererSites(bool bFlag)
{
    if (!m_pPlayer)
        return;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        uint32_t flags = 0;
        IQZBuffer* display = nullptr;
        if (!info->renderer || QZ_FAILED(info->renderer->GetDisplayType(flags, display))) {
            QZReleaseAndNull(display);
            continue;
        }
        // Only the flags matter here, but the buffer that came with them carries a reference and
        // has to be released on both paths.
        QZReleaseAndNull(display);
        if ((flags & 1) && info->streamInfo)
            m_pPlayer->SetupRendererSite(info->renderer, info->streamInfo->displayTarget, bFlag ? 1 : 0);
    }
}
