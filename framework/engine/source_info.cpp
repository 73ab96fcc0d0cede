// The source entry's life and bookkeeping: construction and destruction, its source,
// registration with the bandwidth manager, its renderer records and their clean-up, the
// renderers' statistics and first frames, sound level, second-chance requests and the list
// of alternate URLs.
#include "framework/engine/source_info.h"

#include <new>

#include "framework/engine/connection_bw_info.h"
#include "framework/engine/event_list.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/shared_wall_clock.h"
#include "framework/engine/stream_records.h"
#include "framework/engine/time_sync_callback.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/statistics_sets.h"

// Builds and tears down an entry and keeps the records, references and marks that its set-up,
// per-pass work and playback control rely on. SetSource gives the entry its source, Register
// announces it, UnRegister takes that back, and CloseRenderers drops the source and, through
// RenderersCleanup, frees each renderer record. UnRegister reaches the bandwidth manager only
// while the source is still held, so it belongs before CloseRenderers. The state bits make
// repeated calls harmless: registering, unregistering and leaving the active count each act once
// per mark. The player, scheduler and mutex may be null, and the methods test for that before
// using them.
SourceInfo::SourceInfo(IQZSourceEntryHost* pPlayer) : m_pRendererMap(new CQZMapLongToObj), m_pPlayer(pPlayer)
{
    // Made before the player is looked at, so an entry without a player has its callback too and
    // the destructor can release it unconditionally.
    m_pProcessCallback = new CQZGenericCallback(this, &SourceInfo::ProcessCallbackFunction);
    m_pProcessCallback->AddRef();
    if (!m_pPlayer)
        return;
    m_pPlayer->AddRef();
    if (QZ_FAILED(m_pPlayer->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler))))
        m_pScheduler = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), m_pPlayer)))
        m_pMutex = nullptr;
}

// The order matters: callbacks are cancelled while the scheduler is still held, first the entry's
// own and then, in FreeRendererInfo, those of the records. Records still in the map are only freed
// here; the report to the advise sink and the removal of queued events belong to RenderersCleanup.
SourceInfo::~SourceInfo()
{
    // A callback left scheduled would run with a pointer to the deleted entry.
    if (m_pScheduler)
        m_pProcessCallback->Cancel(m_pScheduler);
    if (m_pRepeatList) {
        while (!m_pRepeatList->IsEmpty())
            delete static_cast<RepeatElement*>(m_pRepeatList->RemoveHead());
        delete m_pRepeatList;
    }
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it)
        FreeRendererInfo(static_cast<RendererInfo*>(*it));
    delete m_pRendererMap;
    delete m_pSetupOrder;
    if (m_pWallClock)
        m_pWallClock->RemoveUser(this);
    ClearAltURLList();
    QZReleaseAndNull(m_pSource);
    QZReleaseAndNull(m_pRendererAdviseSink);
    QZReleaseAndNull(m_pPendingStatus);
    QZReleaseAndNull(m_pMutex);
    QZReleaseAndNull(m_pProcessCallback);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pPlayer);
}

void SourceInfo::SetSource(QZSource* pSource)
{
    // The new source is referenced before the old one is released, so setting the same source
    // again cannot drop its last reference in between.
    if (pSource)
        pSource->AddRef();
    QZReleaseAndNull(m_pSource);
    m_pSource = pSource;
    // The pending status belongs to the previous source and is replaced along with it; it stays
    // null when the new source does not offer the interface.
    QZReleaseAndNull(m_pPendingStatus);
    if (m_pSource &&
        QZ_FAILED(m_pSource->QueryInterface(IID_IQZPendingStatus, reinterpret_cast<void**>(&m_pPendingStatus))))
        m_pPendingStatus = nullptr;
}

// The mark is a single bit, not a count: the first LeaveBusy clears it, so calls come in pairs
// that do not nest.
void SourceInfo::EnterBusy()
{
    m_ulState |= STATE_BUSY;
    if (m_pMutex)
        m_pMutex->Lock();
}

void SourceInfo::LeaveBusy()
{
    if (m_pMutex)
        m_pMutex->Unlock();
    m_ulState &= ~STATE_BUSY;
}

QZRESULT SourceInfo::Register()
{
    if (m_ulState & STATE_REGISTERED)
        return QZR_OK;
    if (m_pSource) {
        m_pSource->CanBeFastStarted();
        if (m_pSource->m_bMultiRate && m_pPlayer)
            m_pPlayer->CorvantaSourceRegistered(this);
    }
    // Set even when there is no source or no manager to tell, so a second call returns QZR_OK at
    // once until UnRegister clears the mark.
    m_ulState |= STATE_REGISTERED;
    if (!m_pSource || m_pSource->IsRateAdaptationUsed() || !m_pPlayer)
        return QZR_OK;
    // A player without a bandwidth manager is no error; only the manager's own answer can make the
    // result a failure.
    IQZBandwidthManager* manager = nullptr;
    if (QZ_FAILED(m_pPlayer->QueryInterface(IID_IQZBandwidthManager, reinterpret_cast<void**>(&manager))) ||
        !manager)
        return QZR_OK;
    const QZRESULT res = manager->RegisterSource(m_pSource, m_pPlayer);
    manager->Release();
    return res;
}

QZRESULT SourceInfo::UnRegister()
{
    if (!(m_ulState & STATE_REGISTERED))
        return QZR_OK;
    // Cleared before the player and the manager are called, so a call coming back in from them
    // returns at once.
    m_ulState &= ~STATE_REGISTERED;
    if (m_pSource && m_pSource->m_bMultiRate && m_pPlayer)
        m_pPlayer->CorvantaSourceUnRegistered(this);
    QZRESULT res = QZR_OK;
    IQZBandwidthManager* manager = nullptr;
    if (m_pPlayer && m_pSource &&
        QZ_SUCCEEDED(m_pPlayer->QueryInterface(IID_IQZBandwidthManager, reinterpret_cast<void**>(&manager))) &&
        manager) {
        res = manager->UnRegisterSource(m_pSource);
        manager->Release();
    }
    CheckIfDone();
    return res;
}

// Null when memory runs out, not an exception, so the result needs a check.
RendererInfo* SourceInfo::NewRendererInfo()
{
    return new (std::nothrow) RendererInfo;
}

void SourceInfo::RenderersCleanupExt(RendererInfo*) {}

QZRESULT SourceInfo::InitializeRenderersExt(bool&)
{
    return QZR_OK;
}

RendererInfo* SourceInfo::LookupRendererInfo(uint16_t unStreamNumber) const
{
    void* info = nullptr;
    return m_pRendererMap->Lookup(unStreamNumber, info) ? static_cast<RendererInfo*>(info) : nullptr;
}

// Cancels the record's time sync before releasing it, since the scheduled callback works on this
// record. The caller takes the pointer out of the map and the set-up order.
void SourceInfo::FreeRendererInfo(RendererInfo* pInfo)
{
    if (pInfo->timeSyncCallback && m_pScheduler)
        pInfo->timeSyncCallback->Cancel(m_pScheduler);
    QZReleaseAndNull(pInfo->timeSyncCallback);
    QZReleaseAndNull(pInfo->stream);
    QZReleaseAndNull(pInfo->renderer);
    QZReleaseAndNull(pInfo->drivenDelivery);
    QZReleaseAndNull(pInfo->pendingStatus);
    QZReleaseAndNull(pInfo->fallbackProvider);
    delete pInfo;
}

void SourceInfo::BindStatistics(IQZRenderer* pRenderer, uint16_t unStreamNumber)
{
    IQZStatistics* stats = nullptr;
    if (!pRenderer || !m_pSource ||
        QZ_FAILED(pRenderer->QueryInterface(IID_IQZStatistics, reinterpret_cast<void**>(&stats))) || !stats)
        return;
    // A stream without a record, without statistics or with registry id 0 leaves the renderer
    // unbound.
    STREAM_INFO* record = nullptr;
    if (QZ_SUCCEEDED(m_pSource->GetStreamInfo(unStreamNumber, record)) && record && record->streamStats &&
        record->streamStats->GetRegistryId())
        stats->InitializeStatistics(record->streamStats->GetRegistryId());
    stats->Release();
}

void SourceInfo::ReInitializeStats()
{
    if (!AreRenderersInitialized())
        return;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (info->streamInfo)
            BindStatistics(info->renderer, info->streamInfo->streamNumber);
    }
}

// One renderer still waiting for its first frame makes the answer false. Renderers that do not
// offer IQZFrameInfo are passed over, so an entry with none that do answers true once set up.
bool SourceInfo::FirstFrameDisplayed()
{
    if (!m_pSource || !m_pSource->IsInitialized() || !AreRenderersInitialized())
        return false;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        IQZFrameInfo* frames = nullptr;
        if (!info->renderer ||
            QZ_FAILED(info->renderer->QueryInterface(IID_IQZFrameInfo, reinterpret_cast<void**>(&frames))) || !frames)
            continue;
        const bool shown = frames->FirstFrameDisplayed();
        frames->Release();
        if (!shown)
            return false;
    }
    return true;
}

QZRESULT SourceInfo::SetSoundLevel(uint16_t unLevel, bool bFlag)
{
    // Kept even without a source, so the level is remembered on the entry.
    m_unSoundLevel = unLevel;
    if (m_pSource)
        m_pSource->SetSoundLevel(unLevel, bFlag);
    return QZR_OK;
}

QZRESULT SourceInfo::HandleSDPRequest()
{
    return m_pPlayer ? m_pPlayer->HandleSDPRequest(this) : QZR_FAIL;
}

QZRESULT SourceInfo::HandleRedirectRequest()
{
    return m_pPlayer ? m_pPlayer->HandleRedirectRequest(this) : QZR_FAIL;
}

QZRESULT SourceInfo::CloseRenderers()
{
    // The bit is cleared along with the count, so closing twice lowers the player's count of
    // active sources once.
    if (m_ulState & STATE_COUNTED_ACTIVE) {
        m_ulState &= ~STATE_COUNTED_ACTIVE;
        if (m_pPlayer)
            m_pPlayer->LowerActiveSourceCount();
    }
    if (IsPersistent()) {
        if (m_pPlayer) {
            // Stays 0 when the player offers no registry id.
            uint32_t statistics = 0;
            IQZRegistryID* registryId = nullptr;
            if (QZ_SUCCEEDED(m_pPlayer->QueryInterface(IID_IQZRegistryID, reinterpret_cast<void**>(&registryId))) &&
                registryId) {
                registryId->GetID(statistics);
                registryId->Release();
            }
            m_pPlayer->UpdatePersistentSrcInfo(this, statistics, m_unTrackIndex);
        }
        // The source, the renderers and the advise sink all stay held, and the failure tells the
        // caller so.
        return QZR_FAIL;
    }
    QZReleaseAndNull(m_pSource);
    RenderersCleanup();
    // Released only after the clean-up, which reports each closed renderer to this sink.
    QZReleaseAndNull(m_pRendererAdviseSink);
    return QZR_OK;
}

// The caller owns the returned set and releases it.
IQZValues* SourceInfo::TrackProperties() const
{
    IQZValues* props = nullptr;
    if (QZ_FAILED(CreateValuesCCF(props, m_pPlayer)) || !props)
        return nullptr;
    props->SetPropertyULONG32("GroupIndex", m_unGroupIndex);
    props->SetPropertyULONG32("TrackIndex", m_unTrackIndex);
    if (!m_trackId.IsEmpty())
        SetCStringPropertyCCF(props, "id", m_trackId, m_pPlayer, true);
    return props;
}

void SourceInfo::RemoveQueuedEvents(RendererInfo* pInfo)
{
    if (!m_pPlayer)
        return;
    CQZEventList& events = m_pPlayer->GetEventList();
    for (CQZSimpleList::Position pos = events.GetHeadPosition(); pos;) {
        // Read before the node is removed, because the node cannot be followed afterwards.
        CQZSimpleList::Position next = pos->next;
        auto* event = static_cast<CQZEvent*>(pos->item);
        if (event->rendererInfo == pInfo) {
            events.RemoveNode(pos);
            delete event;
        }
        pos = next;
    }
    pInfo->queuedEvents = 0;
}

// For each record the sink hears of the renderer while it is still held, then the queued events
// go, then a derived entry does its own step, and the record is freed last. An event left in the
// player's list would point at a freed record.
void SourceInfo::RenderersCleanup()
{
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (m_pRendererAdviseSink && info->renderer) {
            if (IQZValues* props = TrackProperties()) {
                // The map is keyed by stream number.
                props->SetPropertyULONG32("StreamNumber", static_cast<uint32_t>(it.get_key()));
                m_pRendererAdviseSink->RendererClosed(info->renderer, props);
                props->Release();
            }
        }
        RemoveQueuedEvents(info);
        RenderersCleanupExt(info);
        FreeRendererInfo(info);
    }
    // The set-up order holds the same records without owning them, so it is emptied together with
    // the map to leave no freed pointers behind.
    if (m_pSetupOrder)
        m_pSetupOrder->RemoveAll();
    m_pRendererMap->RemoveAll();
}

QZRESULT SourceInfo::AddToAltURLList(IQZBuffer* pURL, uint32_t ulType)
{
    if (!pURL)
        return QZR_FAIL;
    // The list holds its own reference for as long as the URL is in it.
    pURL->AddRef();
    m_altURLs.push_back({pURL, ulType});
    return QZR_OK;
}

QZRESULT SourceInfo::GetAltURL(IQZBuffer*& pURL, uint32_t& ulType)
{
    pURL = nullptr;
    if (m_altURLs.empty())
        return QZR_FAIL;
    // The list's reference passes to the caller, who must release the buffer. With A and B added,
    // the calls give A, then B, then QZR_FAIL with a null URL and the type untouched.
    pURL = m_altURLs.front().pURL;
    ulType = m_altURLs.front().ulType;
    m_altURLs.erase(m_altURLs.begin());
    return QZR_OK;
}

void SourceInfo::ClearAltURLList()
{
    for (AltURL& alt : m_altURLs)
        alt.pURL->Release();
    m_altURLs.clear();
}

QZRESULT SourceInfo::CopyAltURLListToNewSourceInfo(SourceInfo* pOther)
{
    if (!pOther)
        return QZR_FAIL;
    // Each URL is appended after those the other entry already has, with a reference of its own,
    // and this entry's list stays as it was.
    for (const AltURL& alt : m_altURLs)
        pOther->AddToAltURLList(alt.pURL, alt.ulType);
    return QZR_OK;
}
