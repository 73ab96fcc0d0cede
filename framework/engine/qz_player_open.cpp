// Opening URLs: the client's URL or request becomes a presentation of one group with one
// track, and every track a source entry with a file or a network source. Log lines and error
// texts carry URLs without their passwords.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/engine/engine_factories.h"
#include "framework/engine/meta_info.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/engine/source_kinds.h"
#include "framework/engine/url_schemes.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/statistics_sets.h"

namespace {

// With null values the function answers false and leaves ulValue untouched, so callers set a
// default before the call.
bool NumberProperty(IQZValues* pValues, const char* pszName, uint32_t& ulValue)
{
    return pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue));
}

// The URL's text as parsed (its "url" property), else the text it was made from.
std::string URLText(CQZURL& url)
{
    IQZValues* pProperties = url.GetProperties();
    std::string text = PropertyText(pProperties, "url");
    QZReleaseAndNull(pProperties);
    // A URL that could not be parsed may have no "url" property; the text that was passed in then
    // stands in for it.
    if (text.empty())
        text = static_cast<const char*>(url.GetPassedURL());
    return text;
}

} // namespace

CQZString QZPlayer::LoggableURL(const char* pszURL) { return QZURLUtil::RemovePassword(pszURL); }

// Wraps the URL in a new request and opens it. A call that arrives while a source is being set up
// is ignored and answers QZR_OK.
QZRESULT QZPlayer::OpenURL(const char* pszURL)
{
    if (m_bInSourceSetup)
        return QZR_OK;
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::OpenURL(): %s", static_cast<void*>(this),
                 static_cast<const char*>(LoggableURL(pszURL)));
    SetClientState(QZ_CLIENT_STATE_CONNECTING);
    m_ulOpenStartTick = GetTickCount();
    std::unique_ptr<CQZURL> url(new CQZURL(pszURL, m_pEngine));
    QZReleaseAndNull(m_pRequest);
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&m_pRequest), m_pEngine)) ||
        !m_pRequest) {
        m_pRequest = nullptr;
        return QZR_OUTOFMEMORY;
    }
    m_pRequest->SetURL(URLText(*url).c_str());
    m_bOpenedByClient = true;
    // The sink gets the request before DoURLOpen runs, so it sees it before any source is created.
    if (m_pClientRequestSink)
        m_pClientRequestSink->OnNewRequest(m_pRequest);
    return DoURLOpen(url.get());
}

QZRESULT QZPlayer::OpenRequest(IQZRequest* pRequest)
{
    if (!pRequest)
        return QZR_UNEXPECTED;
    // The new reference is taken before the old one is released. If the caller passes the request
    // already held, releasing first could destroy it.
    pRequest->AddRef();
    QZReleaseAndNull(m_pRequest);
    m_pRequest = pRequest;
    m_bOpenedByClient = true;
    SetClientState(QZ_CLIENT_STATE_CONNECTING);
    const char* pszURL = nullptr;
    if (QZ_FAILED(m_pRequest->GetURL(pszURL)) || !pszURL)
        return QZR_UNEXPECTED;
    if (m_pClientRequestSink)
        m_pClientRequestSink->OnNewRequest(m_pRequest);
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::OpenRequest(): %s", static_cast<void*>(this),
                 static_cast<const char*>(LoggableURL(pszURL)));
    // The URL object is built before SetURL below, because pszURL points to the request's own
    // text, which SetURL may replace.
    std::unique_ptr<CQZURL> url(new CQZURL(pszURL, m_pEngine));
    m_pRequest->SetURL(URLText(*url).c_str());
    return DoURLOpen(url.get());
}

// Differs from OpenURL in what it leaves out: the client state and the start tick are not set, and
// the request sink is not told.
QZRESULT QZPlayer::OpenRedirect(const char* pszURL)
{
    if (m_bInSourceSetup)
        return QZR_OK;
    std::unique_ptr<CQZURL> url(new CQZURL(pszURL, m_pEngine));
    QZReleaseAndNull(m_pRequest);
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&m_pRequest), m_pEngine)) ||
        !m_pRequest) {
        m_pRequest = nullptr;
        return QZR_OUTOFMEMORY;
    }
    m_pRequest->SetURL(URLText(*url).c_str());
    m_bOpenedByClient = true;
    return DoURLOpen(url.get());
}

// Only a null or empty URL is refused through the return value. Other failures answer QZR_OK and
// travel through m_lastError and the timeline loop to the error sinks, so a caller cannot tell
// from the result whether the presentation opened.
QZRESULT QZPlayer::DoURLOpen(CQZURL* pURL)
{
    if (!pURL || pURL->GetPassedURL().IsEmpty())
        return QZR_INVALID_PARAMETER;
    // The error state has to be empty before the presentation is built, since m_lastError is what
    // tells below whether building it worked.
    ClearErrorState();
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);

    // The failure of a source that could not be set up, kept over the reset below.
    QZRESULT setupError = QZR_OK;
    if (pURL->GetLastError() == QZR_OK) {
        // A presentation that is still going is stopped and reset first; one that is done skips
        // this.
        if (!m_bDone) {
            StopAllStreams(END_CODE_STOPPED);
            ResetPlayer();
        }
        if (m_pMetaInfo)
            m_pMetaInfo->ResetMetaInfo();
        m_bStopped = false;
        m_bDone = false;
        m_bPresentationOpen = true;
        m_bLiveLumbrel = false;
        ReadPrefBOOL(m_pPreferences, "LiveLumbrel", m_bLiveLumbrel);
        SetSingleURLPresentation(pURL);
        // SetSingleURLPresentation answers QZR_OK even on failure, so the test is on m_lastError.
        if (m_lastError == QZR_OK) {
            SchedulePlayer(0x17);
            // The play state is announced once; the flag holds back further announcements until it
            // is cleared elsewhere.
            if (!m_bPlayStateNotified) {
                m_bPlayStateNotified = true;
                NotifyEnginePlayState(true);
            }
            return QZR_OK;
        }
        setupError = m_lastError;
        m_bPresentationOpen = false;
        ResetPlayer();
        TellSiteSupplierDone();
    }

    // The open failed: the error reaches the error sinks through the timeline loop, with
    // the URL (without its password) as its text when it has none.
    if (m_lastError == QZR_OK && !m_pszLastUserString) {
        // The copy takes GetLength() + 1 bytes to include the terminating zero.
        const CQZString text = LoggableURL(pURL->GetPassedURL());
        m_pszLastUserString = new char[text.GetLength() + 1];
        std::memcpy(m_pszLastUserString, static_cast<const char*>(text), text.GetLength() + 1);
    }
    // The first error found wins: the one from setting up the source, then one already recorded,
    // then the URL's own parse error. If a well-formed URL fails in setup, the setup error is the
    // one reported.
    SetLastError(setupError != QZR_OK ? setupError : m_lastError != QZR_OK ? m_lastError : pURL->GetLastError());
    if (m_lastError != QZR_OK) {
        // m_bStopped is false only around the scheduling call and true afterwards, so the player
        // counts as stopped once the round that carries the error is scheduled.
        m_bStopped = false;
        SchedulePlayer(0x07);
        m_bStopped = true;
    }
    return QZR_OK;
}

// Builds one group with one track and makes it current. Each step runs only if the one before it
// succeeded. The result goes to m_lastError; the return value is QZR_OK either way.
QZRESULT QZPlayer::SetSingleURLPresentation(CQZURL* pURL)
{
    m_unGroupCount = 0;
    IQZGroup* pGroup = nullptr;
    IQZValues* pTrack = nullptr;
    QZRESULT result = m_pGroupManager ? m_pGroupManager->CreateGroup(pGroup) : QZR_UNEXPECTED;
    if (QZ_SUCCEEDED(result))
        result = CreateValuesCCF(pTrack, m_pEngine);
    if (QZ_SUCCEEDED(result)) {
        const std::string text = URLText(*pURL);
        // The size includes the terminating zero, so the stored buffer can be read as a C string.
        result = SetBufferPropertyCCF(pTrack, "url", reinterpret_cast<const uint8_t*>(text.c_str()),
                                      static_cast<uint32_t>(text.size() + 1), m_pEngine);
    }
    // The group is added before its track and made current last, so the sinks hear of the group,
    // then the track, then the current group.
    if (QZ_SUCCEEDED(result))
        result = m_pGroupManager->AddGroup(pGroup);
    if (QZ_SUCCEEDED(result))
        result = pGroup->AddTrack(pTrack);
    if (QZ_SUCCEEDED(result))
        m_pGroupManager->SetCurrentGroup(0);
    // These are the references from creation. Both pointers may still be null if an early step
    // failed.
    QZReleaseAndNull(pTrack);
    QZReleaseAndNull(pGroup);
    UpdateSourceActive();
    // A presentation that cannot even be built records why.
    if (QZ_FAILED(result))
        SetLastError(result);
    return QZR_OK;
}

// Opens one track as a source entry. The "url" property is preferred and "src" is used when it is
// empty; with neither the path is invalid.
QZRESULT QZPlayer::OpenTrack(IQZValues* pTrack, uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    std::string text = PropertyText(pTrack, "url");
    if (text.empty())
        text = PropertyText(pTrack, "src");
    if (text.empty())
        return QZR_INVALID_PATH;

    delete m_pCurrentURL;
    // The URL is kept in the member because PrepareSourceInfo, CreateSourceInfo and the open
    // routines all read it from there. It has to be replaced before any of them runs.
    m_pCurrentURL = new CQZURL(text.c_str(), m_pEngine);
    if (QZ_FAILED(m_pCurrentURL->GetLastError()))
        return m_pCurrentURL->GetLastError();
    OpenTrackExt();
    // The track's timing is stored as URL options, where GetTimingFromURL finds it again. A track
    // with Start 5000 and nothing else leads to SetPlayTimes(5000, 0, 0, 0), provided the URL has
    // no timing options of its own.
    for (const char* pszOption : {"Start", "End", "Delay", "Duration"}) {
        uint32_t ulValue = 0;
        if (NumberProperty(pTrack, pszOption, ulValue))
            m_pCurrentURL->AddOption(pszOption, ulValue);
    }

    SourceInfo* pEntry = NewSourceInfo();
    if (!pEntry)
        return QZR_OUTOFMEMORY;
    pEntry->m_unGroupIndex = unGroupIndex;
    pEntry->m_unTrackIndex = unTrackIndex;
    pEntry->m_trackId = PropertyText(pTrack, "id").c_str();
    // This has to come before AddURL, which decides by m_bPrefetchSource where the entry goes.
    PrepareSourceInfo(pTrack, pEntry);
    // On failure the entry has already been deleted and pEntry is null, so there is nothing to
    // free here.
    const QZRESULT result = AddURL(pEntry, false);
    if (QZ_SUCCEEDED(result)) {
        if (m_bOpeningNextGroup && pEntry && pEntry->m_pSource && m_pNextGroupManager)
            m_pNextGroupManager->AddSource(pEntry);
        SchedulePlayer(0x17);
    }
    return result;
}

// Reads the track's properties into the entry. It runs for new entries and also for a prefetch
// entry being taken over, which is why the defaults are written first.
QZRESULT QZPlayer::PrepareSourceInfo(IQZValues* pTrack, SourceInfo* pEntry)
{
    pEntry->m_ulState &= ~SourceInfo::STATE_REFLUSH_HINT;
    pEntry->m_unRepeatBits &= ~SourceInfo::REPEAT_INDEFINITE;
    pEntry->m_unSoundLevel = 100;
    pEntry->m_ulMaxDuration = 0;
    pEntry->m_ulPersistentComponentId = 0xFFFFFFFF;
    pEntry->m_ulPersistentRegistryNumber = 0xFFFFFFFF;

    uint32_t ulCount = 0;
    // A track's own list of alternates replaces the one derived from the URL. Missing numbers are
    // skipped: with NumAltURLs 3 and no AltURL1, the first and third are added.
    if (NumberProperty(pTrack, "NumAltURLs", ulCount) && ulCount != 0) {
        for (uint32_t i = 0; i < ulCount; ++i) {
            const std::string name = "AltURL" + std::to_string(i);
            const std::string alternate = PropertyText(pTrack, name.c_str());
            IQZBuffer* pBuffer = nullptr;
            if (!alternate.empty() && QZ_SUCCEEDED(CreateStringBufferCCF(pBuffer, alternate.c_str(), m_pEngine))) {
                pEntry->AddToAltURLList(pBuffer, 0);
                pBuffer->Release();
            }
        }
    } else if (m_pCurrentURL) {
        IQZPluginSearchEnumerator* pEnumerator = nullptr;
        // An alternate is derived from the URL only when no file format plugin claims the URL as
        // it is.
        if (!CanFileFormatClaimSchemeExtensionPair(m_pCurrentURL, pEnumerator, m_pCurrentURL->IsNetworkProtocol())) {
            int32_t bBuilt = 0;
            if (char* pszAlternate = m_pCurrentURL->GetAltURL(bBuilt)) {
                IQZBuffer* pBuffer = nullptr;
                if (QZ_SUCCEEDED(CreateStringBufferCCF(pBuffer, pszAlternate, m_pEngine))) {
                    pEntry->AddToAltURLList(pBuffer, bBuilt ? 1 : 0);
                    pBuffer->Release();
                }
                // The text from GetAltURL belongs to this function and was allocated as an array.
                delete[] pszAlternate;
            }
        }
        QZReleaseAndNull(pEnumerator);
    }

    uint32_t ulValue = 0;
    // A PrefetchType of 0 is stored but does not make the track a prefetch track.
    if (NumberProperty(pTrack, "PrefetchType", ulValue)) {
        pEntry->m_ulPrefetchType = ulValue;
        if (ulValue != 0) {
            pEntry->m_bPrefetchSource = true;
            pEntry->m_ulState |= SourceInfo::STATE_PREFETCH;
        }
    }
    if (NumberProperty(pTrack, "PrefetchValue", ulValue) && ulValue != 0)
        pEntry->m_ulPrefetchValue = ulValue;
    if (NumberProperty(pTrack, "audioDeviceReflushHint", ulValue) && ulValue != 0)
        pEntry->m_ulState |= SourceInfo::STATE_REFLUSH_HINT;
    if (NumberProperty(pTrack, "soundLevel", ulValue))
        pEntry->m_unSoundLevel = static_cast<uint16_t>(ulValue);
    if (NumberProperty(pTrack, "indefiniteduration", ulValue) && ulValue != 0)
        pEntry->m_unRepeatBits |= SourceInfo::REPEAT_INDEFINITE;
    if (NumberProperty(pTrack, "maxduration", ulValue))
        pEntry->m_ulMaxDuration = ulValue;
    if (NumberProperty(pTrack, "PersistentComponentID", ulValue))
        pEntry->m_ulPersistentComponentId = ulValue;
    if (NumberProperty(pTrack, "fill", ulValue))
        pEntry->m_ulFillMode = ulValue;
    // Three cases: without the property the bit stays as it is, 0 clears it, and any other value
    // sets it. The tolerance is read only when the property is present.
    if (NumberProperty(pTrack, "SeekOnLateBegin", ulValue)) {
        if (ulValue != 0)
            pEntry->m_ulState |= SourceInfo::STATE_SEEK_ON_LATE_BEGIN;
        else
            pEntry->m_ulState &= ~SourceInfo::STATE_SEEK_ON_LATE_BEGIN;
        if (NumberProperty(pTrack, "SeekOnLateBeginTolerance", ulValue))
            pEntry->m_ulLateBeginTolerance = ulValue;
    }
    return QZR_OK;
}

// Opens the source and files the entry in one of three places: left for the next-group manager,
// added to the prefetch manager, or entered in the source map. The first two return early so that
// they are not counted as active. On failure pEntry is null afterwards.
QZRESULT QZPlayer::AddURL(SourceInfo*& pEntry, bool bAltURL)
{
    const QZRESULT result = CreateSourceInfo(pEntry, bAltURL);
    if (QZ_FAILED(result))
        return result;
    if (QZSource* pSource = pEntry->m_pSource) {
        // Sources opened ahead are counted among the active ones only when they join the
        // source map.
        if (m_bOpeningNextGroup) {
            // The delay is compared with 2000 directly, not with the current play time, which
            // belongs to the group still playing. m_unNearStartSourceCount is raised only when the
            // group is taken over.
            pEntry->m_bNearStart = pSource->m_ulDelay <= 2000;
            pEntry->m_ulState &= ~SourceInfo::STATE_COUNTED_ACTIVE;
            return result;
        }
        if (pEntry->m_bPrefetchSource) {
            // The prefetch manager is created with the first prefetch source.
            if (!m_pPrefetchManager)
                m_pPrefetchManager = new PrefetchManager(this);
            m_pPrefetchManager->AddSource(pEntry);
            pEntry->m_ulState &= ~SourceInfo::STATE_COUNTED_ACTIVE;
            return result;
        }
        m_pSourceMap->SetAt(pSource, pEntry);
        const uint32_t ulDelay = pSource->m_ulDelay;
        // The first comparison keeps the unsigned subtraction from wrapping. At play time 5000 a
        // delay of 6500 is 1500 ahead and counts as near, 8000 is 3000 ahead and does not, and
        // 4000 fails the first test.
        if (ulDelay >= m_ulCurrentPlayTime && ulDelay - m_ulCurrentPlayTime <= 2000) {
            pEntry->m_bNearStart = true;
            ++m_unNearStartSourceCount;
        }
        m_bSourceMapEmpty = false;
        m_bSourcesChanged = true;
        m_bStatisticsDirty = true;
    }
    ++m_unActiveSourceCount;
    ++m_unActiveSourcesNotDone;
    return result;
}

// Chooses between a file source and a network source. A network URL still gets a file source if a
// file format plugin claims its scheme and extension, or if a network source has already failed
// for this entry.
QZRESULT QZPlayer::CreateSourceInfo(SourceInfo*& pEntry, bool bAltURL)
{
    IQZPluginSearchEnumerator* pEnumerator = nullptr;
    const bool bNetwork = m_pCurrentURL && m_pCurrentURL->IsNetworkProtocol();
    bool bClaimed = CanFileFormatClaimSchemeExtensionPair(m_pCurrentURL, pEnumerator, bNetwork);
    QZRESULT result = QZR_OK;
    if (!bNetwork || bClaimed || pEntry->m_bNetworkSourceFailed) {
        // The search is repeated by the rules for local URLs, which also accept a match on the
        // scheme alone, so that the file source can still be given matching plugins.
        if (bNetwork && !bClaimed)
            CanFileFormatClaimSchemeExtensionPair(m_pCurrentURL, pEnumerator, false);
        result = DoFileSystemOpen(pEntry, bAltURL, pEnumerator);
    } else {
        m_bNetworkUsed = true;
        result = DoNetworkOpen(pEntry, bAltURL);
    }
    QZReleaseAndNull(pEnumerator);

    // On failure this function frees the entry and clears the caller's pointer, so callers must
    // not touch the old address.
    if (QZ_FAILED(result)) {
        delete pEntry;
        pEntry = nullptr;
        return result;
    }
    IQZValues* pOptions = m_pCurrentURL->GetOptions();
    uint32_t ulOffset = 0;
    bool bHasOffset = NumberProperty(pOptions, "soundLevelOffset", ulOffset);
    // The offset may be stored as a number or as text. The text "-10" is parsed to -10, passes
    // through the unsigned variable as 4294967286, and becomes -10 again in the cast to int16_t.
    if (!bHasOffset) {
        const std::string text = PropertyText(pOptions, "soundLevelOffset");
        if (!text.empty()) {
            ulOffset = static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
            bHasOffset = true;
        }
    }
    QZReleaseAndNull(pOptions);
    if (bHasOffset && pEntry->m_pSource)
        pEntry->m_pSource->SetSoundLevelOffset(static_cast<int16_t>(ulOffset));
    // The source is new, so its renderers still have to be initialized.
    pEntry->m_ulState &= ~SourceInfo::STATE_RENDERERS_INITIALIZED;
    return result;
}

// Looks for file format plugins that claim the URL. Whatever pEnumerator held is released on
// entry; it is set on return only if the answer is true, and the caller then has to release it.
bool QZPlayer::CanFileFormatClaimSchemeExtensionPair(CQZURL* pURL, IQZPluginSearchEnumerator*& pEnumerator,
                                                     bool bNetwork)
{
    QZReleaseAndNull(pEnumerator);
    if (!pURL || !m_pPluginHandler)
        return false;
    IQZValues* pProperties = pURL->GetProperties();
    const std::string scheme = PropertyText(pProperties, "scheme");
    const std::string path = PropertyText(pProperties, "fullpath");
    QZReleaseAndNull(pProperties);
    if (scheme.empty() || path.empty())
        return false;
    // The extension is taken from the file name alone, so a dot in a directory name does not
    // count: "/media/a.b/clip" has no extension, while "/media/a.b/clip.qzm" gives "qzm".
    const size_t slash = path.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = fileName.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    if (bNetwork && extension.empty())
        return false;

    void* found = nullptr;
    if (QZ_FAILED(m_pPluginHandler->QueryInterface(IID_IQZPluginHandler3, &found)) || !found)
        return false;
    auto* pHandler = static_cast<IQZPluginHandler3*>(found);
    // Each search drops the result of the one before, so at most one enumerator is held. An
    // enumerator without plugins counts as no match.
    auto search = [pHandler, &pEnumerator](const std::string& key) {
        QZReleaseAndNull(pEnumerator);
        const QZRESULT result = pHandler->FindGroupOfPluginsUsingStrings(
            "PluginType", "PLUGIN_FILE_FORMAT", "ClaimedSchemeExtensionPairs", key.c_str(), pEnumerator);
        if (QZ_FAILED(result))
            QZReleaseAndNull(pEnumerator);
        return pEnumerator && pEnumerator->GetNumPlugins() > 0;
    };
    // The key is "scheme:extension", for example "file:qzm", or the scheme alone when there is no
    // extension. For local URLs the scheme alone is tried second.
    bool bFound = search(extension.empty() ? scheme : scheme + ":" + extension);
    if (!bFound && !bNetwork && !extension.empty())
        bFound = search(scheme);
    pHandler->Release();
    if (!bFound)
        QZReleaseAndNull(pEnumerator);
    return bFound;
}

void QZPlayer::GetTimingFromURL(CQZURL* pURL, uint32_t& ulStart, uint32_t& ulEnd, uint32_t& ulDelay,
                                uint32_t& ulDuration)
{
    // Options that are missing, or a null URL, leave their times at 0.
    ulStart = ulEnd = ulDelay = ulDuration = 0;
    IQZValues* pOptions = pURL ? pURL->GetOptions() : nullptr;
    NumberProperty(pOptions, "Start", ulStart);
    NumberProperty(pOptions, "End", ulEnd);
    NumberProperty(pOptions, "Delay", ulDelay);
    NumberProperty(pOptions, "Duration", ulDuration);
    QZReleaseAndNull(pOptions);
}

// Finds or creates the registry entry under which a source keeps its values. 0 means that no entry
// could be named.
uint32_t QZPlayer::SourceRegistryId(uint16_t unTrackIndex, bool bNetworkSource)
{
    // A file source needs the player's statistics and, while the next group opens, that
    // group's name; a network source falls back to the player's name.
    if (!m_pRegistry || (!bNetworkSource && !m_pPlayerStats))
        return 0;
    IQZBuffer* pName = nullptr;
    bool bNamed = false;
    if (m_bOpeningNextGroup)
        bNamed = QZ_SUCCEEDED(m_pRegistry->GetPropName(m_ulNextGroupRegistryId, pName)) && pName;
    if (!bNamed && (!m_bOpeningNextGroup || bNetworkSource)) {
        pName = nullptr;
        bNamed = QZ_SUCCEEDED(m_pRegistry->GetPropName(m_ulRegistryId, pName)) && pName;
    }
    if (!bNamed)
        return 0;
    char key[256];
    // A parent named "Main" and track 2 give the key "Main.Source2". Longer results are cut to fit
    // the 256 bytes with their terminating zero.
    std::snprintf(key, sizeof key, "%s.Source%u", std::string(BufferTextView(pName)).c_str(),
                  static_cast<unsigned>(unTrackIndex));
    pName->Release();
    // An entry that already exists is used again, so reopening a track at the same index under the
    // same parent returns to the same entry.
    const uint32_t ulId = m_pRegistry->GetId(key);
    return ulId ? ulId : m_pRegistry->AddComp(key);
}

// The factory may be unset; null then makes DoFileSystemOpen answer QZR_OUTOFMEMORY. NewNetSource
// and DoNetworkOpen follow the same rule.
QZFileSource* QZPlayer::NewFileSource()
{
    const QZEngineFactories& factories = QZGetEngineFactories();
    return factories.newFileSource ? factories.newFileSource() : nullptr;
}

QZNetSource* QZPlayer::NewNetSource()
{
    const QZEngineFactories& factories = QZGetEngineFactories();
    return factories.newNetSource ? factories.newNetSource() : nullptr;
}

// Creates a file source and sets it up from m_pCurrentURL. Play times, state bits and plugin
// enumerator are all given to the source before Setup runs, so Setup can rely on them.
QZRESULT QZPlayer::DoFileSystemOpen(SourceInfo* pEntry, bool bAltURL, IQZPluginSearchEnumerator* pEnumerator)
{
    QZFileSource* pSource = NewFileSource();
    if (!pSource)
        return QZR_OUTOFMEMORY;
    // The entry gets the source before anything can fail, so the failure branch at the end can
    // always take it back through SetSource(nullptr).
    pEntry->SetSource(pSource);

    uint32_t ulStart = 0, ulEnd = 0, ulDelay = 0, ulDuration = 0;
    GetTimingFromURL(m_pCurrentURL, ulStart, ulEnd, ulDelay, ulDuration);
    IQZValues* pProperties = m_pCurrentURL ? m_pCurrentURL->GetProperties() : nullptr;
    QZRESULT result = pProperties ? QZR_OK : QZR_FAIL;
    QZReleaseAndNull(pProperties);
    if (QZ_SUCCEEDED(result)) {
        pSource->SetSourceInfo(pEntry);
        result = pSource->Init(static_cast<IQZSourcePlayerHost*>(this),
                               SourceRegistryId(pEntry->m_unTrackIndex, false));
    }
    if (QZ_SUCCEEDED(result)) {
        pSource->SetPlayTimes(ulStart, ulEnd, ulDelay, ulDuration);
        if (m_bOpeningNextGroup)
            pSource->SetSourceStateBits(QZSource::STATE_PART_OF_NEXT_GROUP);
        else
            pSource->ClearSourceStateBits(QZSource::STATE_PART_OF_NEXT_GROUP);

        // The player watches one download status manager at a time, that of the file source opened
        // last. It stops observing the old one before giving up its reference. If the new source
        // has no such interface, the member stays null.
        if (m_pDownloadStatusManager)
            m_pDownloadStatusManager->RemoveObserver(static_cast<IQZPDStatusObserver*>(this));
        QZReleaseAndNull(m_pDownloadStatusManager);
        void* found = nullptr;
        if (QZ_SUCCEEDED(pSource->QueryInterface(IID_IQZPDStatusMgr, &found)) && found) {
            m_pDownloadStatusManager = static_cast<IQZPDStatusMgr*>(found);
            m_pDownloadStatusManager->AddObserver(static_cast<IQZPDStatusObserver*>(this));
        }
        if (pEnumerator)
            pSource->SetSchemeExtensionPairClaimedEnumerator(pEnumerator);
        result = pSource->Setup(m_pCurrentURL, bAltURL);
    }
    // The source is stopped and cleaned up before it is taken from the entry. The entry itself is
    // deleted by CreateSourceInfo.
    if (QZ_FAILED(result)) {
        pSource->Stop();
        pSource->DoCleanup(END_CODE_STOPPED);
        pEntry->SetSource(nullptr);
    }
    return result;
}

// Network counterpart of DoFileSystemOpen, with host, port and resource taken from the parsed URL.
// It does not touch the download status manager.
QZRESULT QZPlayer::DoNetworkOpen(SourceInfo* pEntry, bool bAltURL)
{
    // The network services are started with the first network source, so a player that opens only
    // local files does not start them here. The flag is set first, so a second open does not
    // repeat the work.
    if (!m_bNetworkServicesStarted && m_pPreferredTransportManager) {
        m_bNetworkServicesStarted = true;
        if (m_pNetInterfaces)
            m_pNetInterfaces->UpdateNetInterfaces();
        m_pPreferredTransportManager->Initialize();
    }
    QZNetSource* pSource = NewNetSource();
    if (!pSource)
        return QZR_OUTOFMEMORY;
    pEntry->SetSource(pSource);
    pSource->SetSourceInfo(pEntry);
    QZRESULT result =
        pSource->Init(static_cast<IQZSourcePlayerHost*>(this), SourceRegistryId(pEntry->m_unTrackIndex, true));

    uint32_t ulStart = 0, ulEnd = 0, ulDelay = 0, ulDuration = 0;
    GetTimingFromURL(m_pCurrentURL, ulStart, ulEnd, ulDelay, ulDuration);
    IQZValues* pProperties = m_pCurrentURL ? m_pCurrentURL->GetProperties() : nullptr;
    if (QZ_SUCCEEDED(result) && !pProperties)
        result = QZR_FAIL;
    if (QZ_SUCCEEDED(result)) {
        // A URL without a port passes 0 to Setup; an empty host or resource is passed as null.
        uint32_t ulPort = 0;
        NumberProperty(pProperties, "port", ulPort);
        const std::string host = PropertyText(pProperties, "host");
        const std::string resource = PropertyText(pProperties, "resource");
        pSource->SetPlayTimes(ulStart, ulEnd, ulDelay, ulDuration);
        if (m_bOpeningNextGroup)
            pSource->SetSourceStateBits(QZSource::STATE_PART_OF_NEXT_GROUP);
        else
            pSource->ClearSourceStateBits(QZSource::STATE_PART_OF_NEXT_GROUP);
        // Prefetch mode has to be entered before Setup, which is where the source is given its
        // host and resource.
        if (pEntry->m_bPrefetchSource)
            pSource->EnterPrefetch(pEntry->m_ulPrefetchType, pEntry->m_ulPrefetchValue);
        result = pSource->Setup(host.empty() ? nullptr : host.c_str(), resource.empty() ? nullptr : resource.c_str(),
                                static_cast<uint16_t>(ulPort), true, m_pCurrentURL, bAltURL);
    }
    QZReleaseAndNull(pProperties);
    if (QZ_FAILED(result)) {
        pSource->Stop();
        pSource->DoCleanup(END_CODE_STOPPED);
        pEntry->SetSource(nullptr);
    }
    return result;
}

QZRESULT QZPlayer::HandleSDPRequest(SourceInfo* pEntry)
{
    if (!m_pSDPQueue)
        m_pSDPQueue = new CQZSimpleList;
    m_pSDPQueue->AddTail(pEntry);
    return QZR_OK;
}

// The entry is only queued here. DoRedirect handles it later, which matters because following the
// redirect can delete the entry and its source, and neither may go away during this call.
QZRESULT QZPlayer::HandleRedirectRequest(SourceInfo* pEntry)
{
    if (!m_pRedirectQueue)
        m_pRedirectQueue = new CQZSimpleList;
    m_pRedirectQueue->AddTail(pEntry);
    return QZR_OK;
}

// Type 0 takes the alternate URL, 1 the SDP URL, 2 the redirect URL, and any other value the
// source's own URL. The caller owns the text and frees it with delete[]. Null means that the
// source has no such URL.
char* QZPlayer::TakeSourceURL(SourceInfo* pEntry, uint32_t ulURLType, bool& bDefaultAlt)
{
    bDefaultAlt = false;
    QZSource* pSource = pEntry->m_pSource;
    const char* pszURL = nullptr;
    switch (ulURLType) {
    case 0:
        return pSource->GetAltURL(bDefaultAlt);
    case 1:
        pszURL = pSource->GetSDPURL();
        break;
    case 2:
        pszURL = pSource->GetRedirectURL();
        break;
    default:
        pszURL = pSource->GetURL();
        break;
    }
    if (!pszURL)
        return nullptr;
    const size_t length = std::strlen(pszURL);
    // The source keeps its own text, so a copy is made that stays valid after the source is gone.
    // The alternate URL above is handed on without a copy.
    char* copy = new char[length + 1];
    std::memcpy(copy, pszURL, length + 1);
    return copy;
}

// Refuses a step from a network URL to a local one; other changes are allowed. The log line names
// the URL the step came from, without its password.
bool QZPlayer::IsAllowedSourceURL(SourceInfo* pEntry, const char* pszNewURL)
{
    const char* pszOldURL = pEntry->m_pSource ? pEntry->m_pSource->GetURL() : nullptr;
    if (!LeadsFromNetworkToLocal(pszOldURL, pszNewURL))
        return true;
    QZPLAYER_LOG("CORE", "QZPlayer[%p] refused to follow %s to a local URL", static_cast<void*>(this),
                 static_cast<const char*>(LoggableURL(pszOldURL)));
    return false;
}

// Removes the entry from whichever table holds it, without stopping or deleting it. The lookup
// goes by the source, so the entry must still have one.
void QZPlayer::TakeEntryOut(SourceInfo* pEntry)
{
    SourceInfo* pFound = nullptr;
    if (m_pNextGroupManager && m_pNextGroupManager->Lookup(pEntry->m_pSource, pFound)) {
        m_pNextGroupManager->RemoveSource(pEntry);
        // With the flag set, AddURL treats the replacement as a source of the next group as well.
        // DoURLOpenFromSource clears it after adding the new entry.
        m_bOpeningNextGroup = true;
        return;
    }
    if (m_pPrefetchManager && m_pPrefetchManager->Lookup(pEntry->m_pSource, pFound)) {
        m_pPrefetchManager->RemoveSource(pEntry);
        return;
    }
    if (m_pSourceMap && m_pSourceMap->RemoveKey(pEntry->m_pSource))
        m_bSourcesChanged = true;
    // The entry's share of the near-start count is taken back. The test for zero keeps the
    // unsigned counter from wrapping.
    if (pEntry->m_bNearStart) {
        pEntry->m_bNearStart = false;
        if (m_unNearStartSourceCount > 0)
            --m_unNearStartSourceCount;
    }
}

void QZPlayer::CleanupLayoutForReplacedEntry(SourceInfo* pEntry)
{
    QZPersistentComponentManager* pManager = m_pPersistentComponentManager;
    QZPersistentComponent* pRoot = pManager ? pManager->GetRoot() : nullptr;
    QZPersistentComponent* pComponent = pManager ? pManager->Find(pEntry->m_ulPersistentComponentId) : nullptr;
    // A track nested in a component of type 2 keeps the layout of its root.
    if (pComponent && pRoot && pComponent->GetPersistentType() == 2 && pRoot->GetEntry() != pEntry)
        return;
    // In the other cases the whole layout is taken down, and the root component, if there is one,
    // is told so.
    CleanupLayout();
    if (pRoot)
        pRoot->SetLayoutCleaned();
}

// Decides whether a track inside a persistent component may redirect the whole presentation.
bool QZPlayer::IsRedirectAllowedByComponents(SourceInfo* pEntry)
{
    QZPersistentComponentManager* pManager = m_pPersistentComponentManager;
    QZPersistentComponent* pRoot = pManager ? pManager->GetRoot() : nullptr;
    QZPersistentComponent* pComponent = pManager ? pManager->Find(pEntry->m_ulPersistentComponentId) : nullptr;
    // A track in no component moves the presentation as any other.
    if (!pRoot || !pComponent || pComponent == pRoot)
        return true;
    // Walks from the track's component up to the root and refuses at the first component of type
    // 2. For a component of type 1 whose parent has type 2, the first step passes and the second
    // refuses.
    for (; pComponent && pComponent != pRoot; pComponent = pComponent->GetParent()) {
        if (pComponent->GetPersistentType() == 2)
            return false;
    }
    // If the walk ran out of parents without meeting the root, the redirect is allowed. If it
    // reached the root, the root's type has to be 1.
    return !pComponent || pRoot->GetPersistentType() == 1;
}

// The source is stopped before its renderers are closed, and the entry is deleted last, since both
// calls need it.
void QZPlayer::DiscardEntry(SourceInfo* pEntry)
{
    pEntry->Stop(END_CODE_STOPPED);
    pEntry->CloseRenderers();
    delete pEntry;
}

// Replaces an entry by a new one for the same track, opened from one of the URLs that
// TakeSourceURL can fetch. The old entry is deleted on every path past the first test, so callers
// must not use pEntry afterwards.
QZRESULT QZPlayer::DoURLOpenFromSource(SourceInfo* pEntry, uint32_t ulURLType)
{
    if (!pEntry || !pEntry->m_pSource)
        return QZR_OK;
    // This has to happen while the entry still has its source, because the tables are searched by
    // it.
    TakeEntryOut(pEntry);
    CleanupLayoutForReplacedEntry(pEntry);

    // The entry is out of every table now: on any failure below it is stopped and deleted,
    // so neither it nor its running source is left behind.
    bool bDefaultAlt = false;
    // The URL is copied out now, before the old entry and its source are stopped and deleted.
    std::unique_ptr<char[]> newURL(TakeSourceURL(pEntry, ulURLType, bDefaultAlt));
    QZRESULT result = QZR_OK;
    if (!newURL || !*newURL.get())
        result = QZR_UNEXPECTED;
    else if ((ulURLType == 0 || ulURLType == 2) && !IsAllowedSourceURL(pEntry, newURL.get()))
        result = QZR_INVALID_PROTOCOL;
    std::unique_ptr<CQZURL> url;
    if (QZ_SUCCEEDED(result)) {
        url.reset(new CQZURL(newURL.get(), m_pEngine));
        result = url->GetLastError();
    }
    if (QZ_FAILED(result)) {
        DiscardEntry(pEntry);
        SetLastError(result);
        return result;
    }

    m_bStopped = false;
    m_bOpenedByClient = false;
    delete m_pCurrentURL;
    // Ownership passes from the local pointer to the player, which deletes the URL when the next
    // one replaces it.
    m_pCurrentURL = url.release();
    pEntry->Stop(END_CODE_STOPPED);
    pEntry->CloseRenderers();

    SourceInfo* pNewEntry = NewSourceInfo();
    if (!pNewEntry) {
        delete pEntry;
        return QZR_OUTOFMEMORY;
    }
    // The new entry takes the old one's place: same group, track, component and prefetch mark. The
    // failure marks go along too, so CreateSourceInfo still knows that a network source has failed
    // and picks a file source.
    pNewEntry->m_unGroupIndex = pEntry->m_unGroupIndex;
    pNewEntry->m_unTrackIndex = pEntry->m_unTrackIndex;
    pNewEntry->m_bPrefetchSource = pEntry->m_bPrefetchSource;
    pNewEntry->m_trackId = pEntry->m_trackId;
    pNewEntry->m_bOpenedFromAltURL = ulURLType == 0;
    pNewEntry->m_retryError = pEntry->m_retryError;
    pNewEntry->m_retryErrorText = pEntry->m_retryErrorText;
    pNewEntry->m_ulPersistentComponentId = pEntry->m_ulPersistentComponentId;
    pNewEntry->m_bNetworkSourceFailed = pEntry->m_bNetworkSourceFailed;
    pNewEntry->m_bFileSourceFailed = pEntry->m_bFileSourceFailed;
    // The list of alternates moves on with the track, so that another one can be tried if this
    // open fails as well.
    pEntry->CopyAltURLListToNewSourceInfo(pNewEntry);

    // AddURL deletes the new entry on failure and sets the pointer to null; it must not be used
    // without a test after this.
    result = AddURL(pNewEntry, true);
    // An entry of the next group stays the next group's.
    if (QZ_SUCCEEDED(result) && m_bOpeningNextGroup && pNewEntry && pNewEntry->m_pSource && m_pNextGroupManager)
        m_pNextGroupManager->AddSource(pNewEntry);
    m_bOpeningNextGroup = false;
    // The old entry can be deleted only now, after its values and its alternates have been copied.
    delete pEntry;
    SchedulePlayer(0x17);
    return result;
}

// Opens the queued entries one after another. pQueue refers to the player's own member and is
// tested again in each round, so a change made to the queue during an open is seen. Each entry is
// taken off before it is opened, because the open deletes it.
QZRESULT QZPlayer::ProcessWorkQueue(CQZSimpleList*& pQueue, uint32_t ulURLType, bool bWhileOK)
{
    ClearErrorState();
    QZRESULT result = QZR_OK;
    // Alternate URLs go on only while each open answered exactly QZR_OK; opposite-source
    // retries go on while none failed.
    while ((bWhileOK ? result == QZR_OK : QZ_SUCCEEDED(result)) && pQueue && !pQueue->IsEmpty())
        result = DoURLOpenFromSource(static_cast<SourceInfo*>(pQueue->RemoveHead()), ulURLType);
    return result;
}

// Type 0 opens the alternate URL. With three entries queued, a result other than QZR_OK from the
// second leaves the third in the queue.
QZRESULT QZPlayer::DoAltURL() { return ProcessWorkQueue(m_pAltURLQueue, 0, true); }

// Type 3 opens the source's own URL again. The marks of failed sources copied to the new entry can
// then lead to the other kind of source.
QZRESULT QZPlayer::DoOppositeQZSourceRetry() { return ProcessWorkQueue(m_pOppositeSourceQueue, 3, false); }

// Handles one queued redirect per call. A source that is not initialized yet is replaced on its
// own; an initialized one makes the whole presentation move to the new URL.
QZRESULT QZPlayer::DoRedirect()
{
    if (!m_pRedirectQueue || m_pRedirectQueue->IsEmpty())
        return QZR_OK;
    // Read before the player is reset, so that playback can be started again afterwards if it was
    // running.
    const bool bWasBegun = m_bBegun;
    m_bRedirecting = true;
    auto* pEntry = static_cast<SourceInfo*>(m_pRedirectQueue->RemoveHead());
    QZRESULT result = QZR_OK;
    if (!pEntry->m_pSource || !pEntry->m_pSource->IsInitialized()) {
        result = DoURLOpenFromSource(pEntry, 2);
    } else if (!IsRedirectAllowedByComponents(pEntry)) {
        // A source inside a nested persistent component cannot take the presentation away.
        Report(3, QZR_SERVER_DISCONNECTED, 0, nullptr, nullptr);
    } else {
        // The redirect URL is copied because StopAllStreams and ResetPlayer may destroy the source
        // that owns the text.
        const char* pszRedirect = pEntry->m_pSource->GetRedirectURL();
        const std::string redirect = pszRedirect ? pszRedirect : "";
        if (redirect.empty()) {
            result = QZR_UNEXPECTED;
        } else if (!IsAllowedSourceURL(pEntry, redirect.c_str())) {
            SetLastError(QZR_INVALID_PROTOCOL);
            result = QZR_INVALID_PROTOCOL;
        } else {
            IQZValues* pHeaders = nullptr;
            if (m_pRequest)
                m_pRequest->GetRequestHeaders(pHeaders);
            // The old request's headers say that a redirect is going on while the streams, the
            // player and the renderers are closed. The mark is set back before OpenRedirect, which
            // releases that request and creates a new one.
            if (pHeaders)
                pHeaders->SetPropertyULONG32("IsRedirecting", 1);
            StopAllStreams(END_CODE_REDIRECTED);
            ResetPlayer();
            CloseAllRenderers(m_unCurrentGroup);
            if (pHeaders)
                pHeaders->SetPropertyULONG32("IsRedirecting", 0);
            QZReleaseAndNull(pHeaders);
            result = OpenRedirect(redirect.c_str());
            // The new presentation starts by itself only if the old one had been begun and the
            // open gave no error code.
            if (QZ_SUCCEEDED(result) && bWasBegun)
                Begin();
        }
    }
    m_bRedirecting = false;
    return result;
}
