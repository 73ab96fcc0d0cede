/*
 * Plays a timed event or advertisement stream by handing it to one sub-renderer picked from the
 * stream header. InitPlugin and StartStream store the context and the stream; OnHeader then checks
 * the versions, reads the MIME type and builds the sub-renderer, so both have to come first for
 * the source URL to be found. Packets and time syncs are passed on only at velocity 100, seeks at
 * any velocity. With no sub-renderer these calls return success and do nothing.
 */
#include "framework/formats/kaldor/sync_renderer.h"

#include <cstring>

#include "framework/engine/renderer_factories.h"
#include "framework/formats/kaldor/sync_ad.h"
#include "framework/formats/kaldor/sync_mm.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"

namespace {

constexpr uint32_t kSyncRendererVersion = 0xA0002CAE;
const char* const kSyncDescription = "Tessolan Synchronized Renderer Plugin";
const char* const kSyncNotice = "Plays the timed events and advertisement schedules of a presentation.";
const char* const kSyncMoreInfo = "";

// The major (top 4 bits) and minor (next 8 bits) numbers of a version.
uint32_t SyncMajor(uint32_t ulVersion)
{
    return ulVersion >> 28;
}

// The mask drops the major bits: 0x0FFFFFFF has major 0 and minor 0xFF, and 0x00200000 has minor
// 2.
uint32_t SyncMinor(uint32_t ulVersion)
{
    return (ulVersion >> 20) & 0xFF;
}

}  // namespace

// The null entry ends the table, since GetRendererInfo passes out no count. OnHeader compares with
// its own literals, so a type added here needs a branch there as well.
const char* const SyncRenderer::zm_pStreamMimeTypes[] = {"application/x-qj-tallivo", "syncMM/x-qj-vistrel",
                                                         "application/x-qj-vendra", nullptr};

CSync::~CSync()
{
    QZReleaseAndNull(m_pSourceURL);
}

void CSync::SetSourceURL(IQZBuffer* pURL)
{
    if (!pURL)
        return;
    // The new buffer is referenced before the old one is released, so passing the buffer already
    // held cannot free it in between.
    pURL->AddRef();
    QZReleaseAndNull(m_pSourceURL);
    m_pSourceURL = pURL;
}

IQZStreamSource* SyncStreamSource(IQZStream* pStream)
{
    IQZStreamSource* pSource = nullptr;
    if (pStream)
        pStream->GetSource(pSource);
    return pSource;
}

IQZBuffer* SyncSourceURL(IQZStream* pStream, IUnknown* pContext)
{
    IQZStreamSource* pSource = SyncStreamSource(pStream);
    const char* pszURL = pSource ? pSource->GetURL() : nullptr;
    IQZBuffer* pBuffer = nullptr;
    // Without a context there is no class factory to make the buffer, so the result is null even
    // when the source has a URL.
    if (pszURL && pContext && QZ_FAILED(CreateStringBufferCCF(pBuffer, pszURL, pContext)))
        pBuffer = nullptr;
    // Released only here, because pszURL came from the source and is read by the buffer creation
    // above.
    QZReleaseAndNull(pSource);
    return pBuffer;
}

SyncRenderer::~SyncRenderer()
{
    // The sub-renderer keeps a plain pointer to this renderer, so it goes before the references
    // below are dropped.
    delete m_pSync;
    QZReleaseAndNull(m_pHeader);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pStream);
}

// The renderer's own interfaces are tried first, then a short list of engine services is asked of
// the context. Anything else is refused even if the context has it: IID_IQZPreferences gives
// QZR_NOINTERFACE here, and EventsEnabled asks m_pContext itself.
QZRESULT SyncRenderer::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZRenderer),
                                        QZ_QI_ENTRY(IQZStatistics), QZ_QI_ENTRY(IQZPlaybackVelocity)};
    if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
        return QZR_OK;
    const GUID* const forwarded[] = {&IID_IQZScheduler,         &IID_IQZRegistry,          &IID_IQZHyperNavigate,
                                     &IID_IQZMediaMarkerManager, &IID_IQZCommonClassFactory, &IID_IQZEventManager};
    for (const GUID* pIid : forwarded)
        if (IsEqualGUID(iid, *pIid))
            return m_pContext ? m_pContext->QueryInterface(iid, out) : (*out = nullptr, QZR_NOINTERFACE);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT SyncRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                     const char*& pszMoreInfoURL, uint32_t& ulVersionNumber)
{
    bLoadMultiple = true;
    pszDescription = kSyncDescription;
    pszCopyright = kSyncNotice;
    pszMoreInfoURL = kSyncMoreInfo;
    ulVersionNumber = kSyncRendererVersion;
    return QZR_OK;
}

QZRESULT SyncRenderer::InitPlugin(IUnknown* pContext)
{
    QZReleaseAndNull(m_pContext);
    m_pContext = QZHeld(pContext);
    return QZR_OK;
}

QZRESULT SyncRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    ppMimeTypes = const_cast<const char**>(zm_pStreamMimeTypes);
    ulGranularity = 100;
    return QZR_OK;
}

QZRESULT SyncRenderer::StartStream(IQZStream* pStream, IUnknown*)
{
    QZReleaseAndNull(m_pStream);
    m_pStream = QZHeld(pStream);
    return QZR_OK;
}

QZRESULT SyncRenderer::EndStream()
{
    QZReleaseAndNull(m_pHeader);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pStream);
    return QZR_OK;
}

// A version passes when its major is 0 and its minor is at most 0 for StreamVersion or 1 for
// ContentVersion; an absent property passes. For example, 0x00100000 is major 0, minor 1: refused
// as StreamVersion, accepted as ContentVersion. The low 20 bits play no part.
bool SyncRenderer::VersionsSupported(IQZValues* pHeader)
{
    uint32_t ulVersion = 0;
    bool bSupported = true;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamVersion", ulVersion)) &&
        (SyncMajor(ulVersion) > 0 || SyncMinor(ulVersion) > 0))
        bSupported = false;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("ContentVersion", ulVersion)) &&
        (SyncMajor(ulVersion) > 0 || SyncMinor(ulVersion) > 1))
        bSupported = false;
    // Stands after both checks, so a header with two unsupported versions makes one request.
    if (!bSupported && m_pContext)
        AddToAutoUpgradeCollection(zm_pStreamMimeTypes[0], m_pContext);
    return bSupported;
}

// A missing context, preference service or value leaves the events on; only the exact text "0"
// turns them off.
bool SyncRenderer::EventsEnabled()
{
    IQZPreferences* pPreferences = nullptr;
    if (!m_pContext ||
        QZ_FAILED(m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPreferences))) ||
        !pPreferences)
        return true;
    IQZBuffer* pValue = nullptr;
    bool bEnabled = true;
    if (QZ_SUCCEEDED(pPreferences->ReadPref("SynchMM", pValue)) && pValue) {
        const char* p = reinterpret_cast<const char*>(pValue->GetBuffer());
        // strnlen stops at the NUL or at the end of the buffer, so "0" has length 1 with or
        // without a NUL, while "00" has length 2 and leaves the events on.
        bEnabled = !(p && strnlen(p, pValue->GetSize()) == 1 && p[0] == '0');
        pValue->Release();
    }
    pPreferences->Release();
    return bEnabled;
}

QZRESULT SyncRenderer::OnHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_POINTER;
    pHeader->AddRef();
    QZReleaseAndNull(m_pHeader);
    m_pHeader = pHeader;
    // The old sub-renderer goes before the version check, so a refused header leaves none behind.
    delete m_pSync;
    m_pSync = nullptr;
    if (!VersionsSupported(pHeader))
        return QZR_FAIL;

    std::string mime;
    IQZBuffer* pMime = nullptr;
    if (QZ_SUCCEEDED(pHeader->GetPropertyCString("MimeType", pMime)) && pMime) {
        const char* p = reinterpret_cast<const char*>(pMime->GetBuffer());
        mime.assign(p, strnlen(p, pMime->GetSize()));
        pMime->Release();
    }
    // The comparison is case-sensitive. The preference is read only for the two event types; the
    // advertisement type is rendered whatever it says.
    if ((mime == "application/x-qj-tallivo" || mime == "syncMM/x-qj-vistrel") && EventsEnabled())
        m_pSync = new (std::nothrow) CSyncMM(this);
    else if (mime == "application/x-qj-vendra")
        m_pSync = new (std::nothrow) CSyncAd(this);
    // An unknown type, events turned off and a failed allocation all end here with success, and
    // the header's preroll stays as it was.
    if (!m_pSync)
        return QZR_OK;

    if (IQZBuffer* pURL = SyncSourceURL(m_pStream, m_pContext)) {
        m_pSync->SetSourceURL(pURL);
        pURL->Release();
    }
    // Cleared before the sub-renderer's OnHeader, which therefore sees 0. The write goes into the
    // caller's own header object: a Preroll of 5000 reads 0 there afterwards.
    uint32_t ulPreroll = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("Preroll", ulPreroll)) && ulPreroll != 0)
        pHeader->SetPropertyULONG32("Preroll", 0);
    m_pSync->OnHeader(pHeader);
    m_pSync->InitializeStatistics(m_ulStatisticsId);
    return QZR_OK;
}

QZRESULT SyncRenderer::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    if (m_pSync && m_lVelocity == 100)
        m_pSync->OnPacket(pPacket, lTimeOffset);
    return QZR_OK;
}

QZRESULT SyncRenderer::OnTimeSync(uint32_t ulTime)
{
    if (m_pSync && m_lVelocity == 100)
        m_pSync->OnTimeSync(ulTime);
    return QZR_OK;
}

QZRESULT SyncRenderer::OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    if (m_pSync)
        m_pSync->OnPreSeek(ulOldTime, ulNewTime);
    return QZR_OK;
}

QZRESULT SyncRenderer::OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    if (m_pSync)
        m_pSync->OnPostSeek(ulOldTime, ulNewTime);
    return QZR_OK;
}

QZRESULT SyncRenderer::GetDisplayType(uint32_t& ulFlags, IQZBuffer*&)
{
    ulFlags = 0;
    return QZR_OK;
}

QZRESULT SyncRenderer::InitializeStatistics(uint32_t ulRegistryId)
{
    // Kept as well as passed on, because the engine may call this before a header has built a
    // sub-renderer; OnHeader hands the stored id to each new one.
    m_ulStatisticsId = ulRegistryId;
    return m_pSync ? m_pSync->InitializeStatistics(ulRegistryId) : QZR_OK;
}

QZRESULT SyncRenderer::SetVelocity(int32_t lVelocity, bool, bool)
{
    // Only stored: OnPacket and OnTimeSync compare it with 100. What arrives at another velocity
    // is dropped, not queued for later.
    m_lVelocity = lVelocity;
    return QZR_OK;
}

QZRESULT SyncRenderer::GetContext(IUnknown*& pContext)
{
    if (!m_pContext)
        return QZR_FAIL;
    // On entry pContext must be null or a counted reference, because whatever it holds is
    // released. On QZR_FAIL it is left untouched.
    QZReleaseAndNull(pContext);
    pContext = QZHeld(m_pContext);
    return QZR_OK;
}

QZRESULT SMMRENDER_CREATE(IUnknown*& pOut)
{
    auto* pRenderer = new (std::nothrow) SyncRenderer;
    pOut = nullptr;
    if (!pRenderer)
        return QZR_OUTOFMEMORY;
    // The cast names IQZPlugin, the base that QueryInterface also uses for its IUnknown entry.
    // Code that casts the result back to SyncRenderer has to go through IQZPlugin too.
    pOut = static_cast<IQZPlugin*>(pRenderer);
    pOut->AddRef();
    return QZR_OK;
}

void InstallSyncRenderer()
{
    QZGetRendererFactories().smmRender = &SMMRENDER_CREATE;
}
