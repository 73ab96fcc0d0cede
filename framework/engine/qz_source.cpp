// Construction, Init, interface tables, the small forwarding operations, Stop and clean-up
// of the source base.
#include "framework/engine/qz_source.h"

#include "framework/engine/asm/asm_stream.h"
#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stats_manager.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/statistics_sets.h"

// Sets up a playback source, answers interface queries, forwards small requests to the objects it
// holds, and tears everything down again. Init takes a reference on the player and obtains the
// preferences, registry, scheduler and context through it, so ReadPreferences belongs after Init.
// Stop gives up the services and the statistics, while DoCleanup resets what belongs to one clip:
// stream records, stream objects, headers and forwarding targets. The destructor covers both sets
// again, so pointers dropped earlier have to be null by then. Flags shared by these methods live
// in m_ulSourceState.
QZSource::QZSource()
    : m_pStreamTable(new CQZMapLongToObj), m_ulSourceState((1u << 5) | STATE_INITIAL_BUFFERING | STATE_NOT_RESUMED)
{
}

QZSource::~QZSource()
{
    DropRecordControl();
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pVelocityResponse);
    QZReleaseAndNull(m_pRecordVelocity);
    delete[] m_pszURLText;
    // DeleteStreamTable frees the records but keeps the map object, which is deleted separately
    // here.
    if (m_pStreamTable) {
        DeleteStreamTable();
        delete m_pStreamTable;
    }
    DeleteAllEvents();
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;) {
        void* item = m_streams.GetNext(pos);
        static_cast<QZStream*>(item)->Release();
    }
    m_streams.RemoveAll();
    ReleaseAudioStreams(m_pAudioStreams);
    delete m_pAudioStreams;
    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pASMSource);
    QZReleaseAndNull(m_pBackChannel);
    QZReleaseAndNull(m_pTransportTimeSink);
    QZReleaseAndNull(m_pBufferingStats);
    delete m_pSubclassURL1;
    delete m_pSubclassURL2;
    delete m_pURL;
    delete m_pBufferManager;
    // Release only drops this source's reference, so the cleanup is requested explicitly first, as
    // in Stop.
    if (m_pStatsManager) {
        m_pStatsManager->DoCleanup();
        m_pStatsManager->Release();
    }
    delete m_pSourceStats;
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pPlayer);
    QZReleaseAndNull(m_pContext);
}

QZRESULT QZSource::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is answered through one fixed base, IQZStreamSource: many bases carry their own
    // IUnknown, and object identity needs the same pointer each time.
    QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZStreamSource),
        QZ_QI_ENTRY(IQZStreamSource2),
        QZ_QI_ENTRY(IQZPendingStatus),
        QZ_QI_ENTRY(IQZInfoLogger),
        QZ_QI_ENTRY(IQZPrivateStreamSource),
        QZ_QI_ENTRY(IQZRegistryID),
        QZ_QI_ENTRY(IQZClientRateAdaptControl),
        QZ_QI_ENTRY(IQZSourceLatencyStats),
        QZ_QI_ENTRY(IQZHyperNavigate),
        QZ_QI_ENTRY(IQZHyperNavigate2),
        QZ_QI_ENTRY(IQZAudioLevelNormalization),
        QZ_QI_UNKNOWN_ENTRY(IQZStreamSource),
        QZ_QI_ENTRY(IQZTransportTimeManager),
        QZ_QI_ENTRY(IQZPlaybackVelocity),
        QZ_QI_ENTRY(IQZFastStartControl),
    };
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    // Offered only while a back channel is held, so the answer can change after SetBackChannel or
    // DoCleanup. The caller gets this object, whose PacketReady forwards to the held one.
    if (IsEqualGUID(iid, IID_IQZBackChannel)) {
        if (!m_pBackChannel)
            return QZR_NOINTERFACE;
        *out = static_cast<IQZBackChannel*>(this);
        AddRef();
        return QZR_OK;
    }
    if (IsEqualGUID(iid, IID_IQZASMSource)) {
        if (!m_pASMSource)
            return QZR_NOINTERFACE;
        *out = static_cast<IQZASMSource*>(this);
        AddRef();
        return QZR_OK;
    }
    // Here the held statistics object itself is handed out, so the reference is counted on it and
    // not on the source.
    if (IsEqualGUID(iid, IID_IQZSourceBufferingStats3) && m_pBufferingStats) {
        *out = m_pBufferingStats;
        m_pBufferingStats->AddRef();
        return QZR_OK;
    }
    // Remaining ids are offered to the request first and then to the file header, so the request
    // wins where both answer. The pointer returned then belongs to that object.
    if (m_pRequest && m_pRequest->QueryInterface(iid, out) == QZR_OK)
        return QZR_OK;
    if (m_pFileHeader && m_pFileHeader->QueryInterface(iid, out) == QZR_OK)
        return QZR_OK;
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT QZSource::Init(IQZSourcePlayerHost* pPlayer, uint32_t ulRegistryId)
{
    if (!pPlayer)
        return QZR_INVALID_PARAMETER;
    // The new player is referenced before the old one is released, so calling Init again with the
    // same player cannot drop its last reference in between.
    pPlayer->AddRef();
    QZReleaseAndNull(m_pPlayer);
    m_pPlayer = pPlayer;

    QZReleaseAndNull(m_pPreferences);
    m_pPreferences = QZQueryAs<IQZPreferences>(m_pPlayer, IID_IQZPreferences);
    // Created once and kept over repeated Init calls until Stop deletes it. The nothrow form turns
    // an allocation failure into the null tested below.
    if (!m_pBufferManager)
        m_pBufferManager = new (std::nothrow) CBufferManager(this, m_pStreamTable, m_pPreferences);
    QZReleaseAndNull(m_pRegistry);
    m_pRegistry = QZQueryAs<IQZRegistry>(m_pPlayer, IID_IQZRegistry);
    // The registry is optional: without one Init carries on and the id is not stored.
    if (m_pRegistry)
        m_ulRegistryId = ulRegistryId;

    // A failed return from here on leaves what was already acquired in the members; Stop or the
    // destructor releases it.
    if (!m_pBufferManager)
        return QZR_OUTOFMEMORY;
    if (!m_pPreferences)
        return QZR_INVALID_PARAMETER;
    QZReleaseAndNull(m_pScheduler);
    m_pScheduler = QZQueryAs<IQZScheduler>(m_pPlayer, IID_IQZScheduler);
    if (!m_pScheduler)
        return QZR_INVALID_PARAMETER;

    ReadPrefUINT32(m_pPreferences, "MinAudioZinteraPushdown", m_ulMinAudioZinteraPushdown);
    ReadPrefUINT32(m_pPreferences, "MinVideoZinteraPushdown", m_ulMinVideoZinteraPushdown);

    QZReleaseAndNull(m_pContext);
    // The context is optional too. A player that does not answer IQZPlayer leaves it null and Init
    // still succeeds.
    if (IQZPlayer* player = QZQueryAs<IQZPlayer>(m_pPlayer, IID_IQZPlayer)) {
        player->GetClientEngine(m_pContext);
        player->Release();
    }
    return QZR_OK;
}

QZRESULT QZSource::ReadPreferences()
{
    ReadPrefUINT32(m_pPreferences, "PalomirTime", m_ulPalomirTime);
    // The buffered-play default is the Palomir time just read.
    m_ulBufferedPlayTime = m_ulPalomirTime;
    // A stored preference replaces the copied default. With PalomirTime at 20 and no
    // BufferedPlayTime stored, both members end up as 20.
    ReadPrefUINT32(m_pPreferences, "BufferedPlayTime", m_ulBufferedPlayTime);
    ReadPrefBOOL(m_pPreferences, "PalomirEntireClip", m_bPalomirEntireClip);
    return QZR_OK;
}

QZRESULT QZSource::GetPlayer(IQZPlayer*& pPlayer)
{
    pPlayer = QZQueryAs<IQZPlayer>(m_pPlayer, IID_IQZPlayer);
    return QZR_OK;
}

uint16_t QZSource::GetStreamCount()
{
    return static_cast<uint16_t>(m_streams.GetCount());
}

// The index is a zero-based position in the order the streams were added, not a stream number. The
// result carries a reference the caller must release; an index past the end gives null and
// QZR_INVALID_PARAMETER.
QZRESULT QZSource::GetStream(uint16_t unIndex, IUnknown*& pStream)
{
    pStream = nullptr;
    uint16_t index = 0;
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;) {
        void* item = m_streams.GetNext(pos);
        // The counter advances on every item: for unIndex 2 it compares 0, 1 and 2 and answers
        // with the third stream.
        if (index++ == unIndex)
            return static_cast<QZStream*>(item)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pStream));
    }
    return QZR_INVALID_PARAMETER;
}

QZRESULT QZSource::GetContext(IUnknown*& pContext)
{
    pContext = m_pContext;
    // No context still counts as success, so callers have to test the pointer as well as the
    // result.
    if (pContext)
        pContext->AddRef();
    return QZR_OK;
}

// Fails until SetSourceInfo has supplied an entry, and again after Stop, which clears it. The
// output is left untouched on failure.
QZRESULT QZSource::GetGroupIndex(uint16_t& unGroupIndex)
{
    if (!m_pSourceInfo)
        return QZR_FAIL;
    unGroupIndex = m_pSourceInfo->m_unGroupIndex;
    return QZR_OK;
}

QZRESULT QZSource::GetTrackIndex(uint16_t& unTrackIndex)
{
    if (!m_pSourceInfo)
        return QZR_FAIL;
    unTrackIndex = m_pSourceInfo->m_unTrackIndex;
    return QZR_OK;
}

QZRESULT QZSource::GetPersistentComponentID(uint32_t& ulComponentId)
{
    // An id of 0xFFFFFFFF in the entry is treated as having no id.
    if (!m_pSourceInfo || m_pSourceInfo->m_ulPersistentComponentId == 0xFFFFFFFF)
        return QZR_FAIL;
    ulComponentId = m_pSourceInfo->m_ulPersistentComponentId;
    return QZR_OK;
}

QZRESULT QZSource::PacketReady(IQZPacket* pPacket)
{
    return m_pBackChannel ? m_pBackChannel->PacketReady(pPacket) : QZR_FAIL;
}

// Forwards to the held rule source. An interface pointer obtained earlier stays usable after
// DoCleanup drops that source, but its calls then return QZR_FAIL.
QZRESULT QZSource::Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    return m_pASMSource ? m_pASMSource->Subscribe(unStreamNumber, unRuleNumber) : QZR_FAIL;
}

QZRESULT QZSource::Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    return m_pASMSource ? m_pASMSource->Unsubscribe(unStreamNumber, unRuleNumber) : QZR_FAIL;
}

QZRESULT QZSource::GoToURL(const char* pURL, const char* pTarget)
{
    return Execute(pURL, pTarget, nullptr, nullptr, nullptr);
}

// A failure on one stream is reported as a failure of the whole source. The result is QZR_OK
// either way; the status travels through ReportFailure.
QZRESULT QZSource::OnStreamDone(QZRESULT status, uint16_t)
{
    if (QZ_FAILED(status))
        ReportFailure(status);
    return QZR_OK;
}

QZRESULT QZSource::OnTermination(QZRESULT status)
{
    if (QZ_FAILED(status))
        ReportFailure(status);
    return QZR_OK;
}

QZRESULT QZSource::EnableFastStart()
{
    EnterFastStart();
    return QZR_OK;
}

QZRESULT QZSource::ProcessIdle(uint32_t a, uint32_t b)
{
    return _ProcessIdle(false, a, b);
}

// Without a player the event is refused and not freed here.
QZRESULT QZSource::EventReady(CQZEvent* pEvent)
{
    return m_pPlayer ? m_pPlayer->EventReady(this, pEvent) : QZR_FAIL;
}

// Both permissions are rewritten on each call, not added to. Passing 0x3 and later 0x1 leaves
// saving allowed and withdraws the Palomir permission.
QZRESULT QZSource::SetFlags(uint16_t unFlags)
{
    m_unSourceOptions = unFlags;
    if (unFlags & 0x2)
        m_ulSourceState |= STATE_PALOMIR_ALLOWED;
    else
        m_ulSourceState &= ~STATE_PALOMIR_ALLOWED;
    if (unFlags & 0x1)
        m_ulSourceState |= STATE_SAVE_ALLOWED;
    else
        m_ulSourceState &= ~STATE_SAVE_ALLOWED;
    return QZR_OK;
}

// With no buffer manager, as before Init or after Stop, there is nothing to adjust and the call
// succeeds.
QZRESULT QZSource::AddSeekGap(uint32_t ulGap)
{
    return m_pBufferManager ? m_pBufferManager->AddSeekGap(ulGap) : QZR_OK;
}

QZRESULT QZSource::SetGranularity(uint16_t unStreamNumber, uint32_t ulGranularity)
{
    // The lookup only checks that the stream is known; an unknown number is ignored and still
    // returns QZR_OK.
    if (LookupStreamInfo(unStreamNumber) && m_pPlayer)
        m_pPlayer->SetGranularity(this, unStreamNumber, ulGranularity);
    return QZR_OK;
}

QZRESULT QZSource::LeavePrefetch()
{
    // Cleared before the player is told, so a call back into the source already sees prefetching
    // as over.
    m_ulSourceState &= ~STATE_PREFETCHING;
    if (m_pSourceInfo && m_pPlayer)
        m_pPlayer->PrefetchTrackDone(m_pSourceInfo->m_unGroupIndex, m_pSourceInfo->m_unTrackIndex, QZR_OK);
    return QZR_OK;
}

QZRESULT QZSource::EnterPrefetch(uint32_t ulType, uint32_t ulValue)
{
    m_ulSourceState |= STATE_PREFETCHING;
    m_ulPrefetchType = ulType;
    m_ulPrefetchValue = ulValue;
    return QZR_OK;
}

bool QZSource::IsPlaying()
{
    return m_pPlayer && m_pPlayer->IsPlaying();
}

void QZSource::SetASMSource(IQZASMSource* pSource)
{
    // Referencing the new object before releasing the old one keeps it alive when both are the
    // same. Passing null just drops the current one.
    if (pSource)
        pSource->AddRef();
    QZReleaseAndNull(m_pASMSource);
    m_pASMSource = pSource;
}

void QZSource::SetBackChannel(IQZBackChannel* pBackChannel)
{
    if (pBackChannel)
        pBackChannel->AddRef();
    QZReleaseAndNull(m_pBackChannel);
    m_pBackChannel = pBackChannel;
}

// A provider that lacks one of the interfaces clears the matching target, so nothing from an
// earlier provider stays in use.
void QZSource::TakeASMSourceAndBackChannelOf(IUnknown* pProvider)
{
    IQZBackChannel* pBackChannel = QZQueryAs<IQZBackChannel>(pProvider, IID_IQZBackChannel);
    SetBackChannel(pBackChannel);
    // The query returned its own reference and the setter took another, so the local one is given
    // back.
    QZReleaseAndNull(pBackChannel);
    IQZASMSource* pRules = QZQueryAs<IQZASMSource>(pProvider, IID_IQZASMSource);
    SetASMSource(pRules);
    QZReleaseAndNull(pRules);
}

void QZSource::SetURL(CQZURL* pURL)
{
    // Setting the URL already held must not delete it, since the same pointer is stored again
    // below.
    if (pURL != m_pURL)
        delete m_pURL;
    m_pURL = pURL;
}

QZRESULT QZSource::SetSrcBufStats(IQZSourceBufferingStats3* pStats)
{
    if (pStats)
        pStats->AddRef();
    QZReleaseAndNull(m_pBufferingStats);
    m_pBufferingStats = pStats;
    return QZR_OK;
}

// The record stays owned by the table, so the pointer is dead once DeleteStreamTable runs. Null
// means either no table or an unknown number.
STREAM_INFO* QZSource::LookupStreamInfo(uint16_t unStreamNumber) const
{
    void* value = nullptr;
    if (!m_pStreamTable || !m_pStreamTable->Lookup(unStreamNumber, value))
        return nullptr;
    return static_cast<STREAM_INFO*>(value);
}

// Needs a non-null table. The map is emptied along with the records, so no lookup can find a
// deleted one, and it can be filled again for the next clip.
void QZSource::DeleteStreamTable()
{
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it)
        delete static_cast<STREAM_INFO*>(*it);
    m_pStreamTable->RemoveAll();
    m_ulStreamsProcessed = 0;
    m_unStreamHeaderCount = 0;
}

void QZSource::DeleteAllEvents()
{
    for (CQZSimpleList::Position pos = m_eventList.GetHeadPosition(); pos;) {
        void* item = m_eventList.GetNext(pos);
        // The list holds untyped pointers, so the cast is what makes the event's destructor run.
        // GetNext has already moved the position on.
        delete static_cast<CQZEvent*>(item);
    }
    m_eventList.RemoveAll();
}

IQZSourcePlayerServices* QZSource::AskPlayerServices() const
{
    return QZQueryAs<IQZSourcePlayerServices>(m_pPlayer, IID_IQZSourcePlayerServices);
}

uint32_t QZSource::PlayerTime() const
{
    return m_pPlayer ? m_pPlayer->GetCurrentPlayTime() : 0;
}

bool QZSource::IsPersistentSource() const
{
    return m_pSourceInfo && m_pSourceInfo->IsPersistent();
}

void QZSource::ReportFailure(QZRESULT code)
{
    // Recorded before the player is told, so a Stop made from within that report already sees the
    // failure and drops the request.
    m_lastError = code;
    if (m_pPlayer)
        m_pPlayer->ReportError(this, code, nullptr);
}

QZRESULT QZSource::Stop()
{
    // The entry is only borrowed, hence no delete. From here the index getters fail and
    // LeavePrefetch no longer notifies the player.
    m_pSourceInfo = nullptr;
    // Zero means not stopped yet, so a repeated Stop keeps the first tick.
    if (m_ulStopTick == 0)
        m_ulStopTick = GetTickCount();
    delete m_pURL;
    m_pURL = nullptr;
    delete m_pBufferManager;
    m_pBufferManager = nullptr;
    // After a clean run the request is kept, and QueryInterface can still reach it; only a
    // recorded failure drops it here.
    if (QZ_FAILED(m_lastError))
        QZReleaseAndNull(m_pRequest);
    if (m_pStatsManager) {
        m_pStatsManager->DoCleanup();
        m_pStatsManager->Release();
        m_pStatsManager = nullptr;
    }
    delete m_pSourceStats;
    m_pSourceStats = nullptr;
    // Has to run while the registry is still held, before its release below. Zeroing the id keeps
    // a second Stop from deleting the key again.
    if (m_ulRegistryId && m_pRegistry) {
        m_pRegistry->DeleteById(m_ulRegistryId);
        m_ulRegistryId = 0;
    }
    DeleteAllEvents();
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pScheduler);
    return QZR_OK;
}

// Returns the source to its state before a clip was opened, leaving the player, preferences,
// scheduler and registry alone. The end code is not used here.
QZRESULT QZSource::DoCleanup(uint32_t)
{
    m_ulDuration = 0;
    m_ulMaxPreroll = 0;
    m_ulTotalAvgBitRate = 0;
    m_ulServerZinteraValue = 0;
    m_ulServerZinteraSetting = 0;
    m_ulRebufferStatus = 0;

    constexpr uint32_t cleared = (1u << 1) | STATE_CLIP_TIMES_APPLIED | STATE_PREBUFFERING_DONE | (1u << 5) |
                                 (1u << 6) | STATE_FILE_HEADER_DONE | STATE_PAUSED | STATE_RESUME_REGISTERED |
                                 (1u << 14) | STATE_FIRST_TRY_RESUME_DONE | (1u << 25) | (1u << 26);
    // Bits outside the mask survive, such as the save permission and the live flag. For example
    // 0x200890 (save allowed, paused, file header done, prebuffering done) becomes 0x201100: save
    // allowed, initial buffering, not resumed.
    m_ulSourceState = (m_ulSourceState & ~cleared) | STATE_INITIAL_BUFFERING | STATE_NOT_RESUMED;
    m_ulSourceFlags2 &= ~FLAGS2_SUBORDINATE_LIFETIME;

    ReleaseAudioStreams(m_pAudioStreams);
    delete m_pAudioStreams;
    m_pAudioStreams = nullptr;

    DeleteStreamTable();
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;) {
        void* item = m_streams.GetNext(pos);
        static_cast<QZStream*>(item)->Release();
    }
    // The references are gone, so the list must be emptied, or the destructor would release the
    // same streams twice.
    m_streams.RemoveAll();

    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pASMSource);
    QZReleaseAndNull(m_pBackChannel);

    delete m_pSubclassURL1;
    m_pSubclassURL1 = nullptr;
    delete m_pSubclassURL2;
    m_pSubclassURL2 = nullptr;
    m_bRedirectPending = false;

    QZReleaseAndNull(m_pTransportTimeSink);
    QZReleaseAndNull(m_pBufferingStats);
    DropRecordControl();
    QZReleaseAndNull(m_pVelocityResponse);
    QZReleaseAndNull(m_pRecordVelocity);
    return QZR_OK;
}
