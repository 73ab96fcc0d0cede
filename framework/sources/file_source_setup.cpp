// The file source's set-up: the file system and file object for the URL, the metafile probe,
// the type of the file and the file format it selects, stream descriptions read whole, HTTP
// redirects, and the taking apart.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/engine/playback_velocity_proxy_ff.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/qz_xfile.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/runtime/url_escape_util.h"
#include "framework/sources/file_source.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/sources/metafile_format.h"
#include "framework/sources/simple_file_system.h"

namespace {

bool StartsWithNoCase(const char* pszText, const char* pszPrefix)
{
    return pszText && strncasecmp(pszText, pszPrefix, std::strlen(pszPrefix)) == 0;
}

// The schemes a redirect of a downloaded file may lead to: those the engine opens over the
// network. A local scheme would let a server reach the files of this machine.
bool IsNetworkRedirectScheme(const char* pszURL)
{
    for (const char* pszScheme : {"https://", "http://", "chttp://", "rtsp://", "rtspt://", "rtspu://", "qjm://", "mms://"}) {
        if (StartsWithNoCase(pszURL, pszScheme))
            return true;
    }
    return false;
}

// One MIME type and the function that makes its format. With bPrefix set, the type need only begin
// with pszType, so "audio/x-qj-auvela-x" would select the "audio/x-qj-auvela" row; otherwise the
// whole text must be equal.
struct FormatRow {
    const char* pszType;
    bool bPrefix;
    QZRESULT (*pfCreate)(IUnknown**);
};

const FormatRow kFileFormatRows[] = {
    {"application/ewm", false, &EWMFF_QZCREATEINSTANCE},
    {"audio/x-qj-auvela", true, &QZFileSourceHooks::CreateContainerFormat},
    {"audio/x-qj-multirate-auvela", true, &QZFileSourceHooks::CreateContainerFormat},
    {"application/vnd.tq-kaldor", true, &QZFileSourceHooks::CreateContainerFormat},
    {"application/x-qj-kaldor", true, &QZFileSourceHooks::CreateContainerFormat},
    {"video/x-qj-vistrel", true, &QZFileSourceHooks::CreateContainerFormat},
    {"application/x-qj-vendra", true, &QZFileSourceHooks::CreateContainerFormat},
    {"video/x-qj-multirate-vistrel", true, &QZFileSourceHooks::CreateContainerFormat},
    {"application/vnd.ms-asf", false, &QZFileSourceHooks::CreateASFFormat},
    {"audio/x-ms-wma", false, &QZFileSourceHooks::CreateASFFormat},
    {"video/x-ms-wmv", false, &QZFileSourceHooks::CreateASFFormat},
    {"video/x-ms-asf", false, &QZFileSourceHooks::CreateASFFormat},
};

// The first matching row wins, and case counts, unlike in the scheme tests. Parameters must be cut
// off before the call, since "audio/x-ms-wma;a=b" equals no row. The "*" that FinishSetup stores
// for an unknown type has no row either and gives null.
const FormatRow* FindFormatRow(const std::string& type)
{
    for (const FormatRow& row : kFileFormatRows) {
        const bool bMatch = row.bPrefix ? type.compare(0, std::strlen(row.pszType), row.pszType) == 0 : type == row.pszType;
        if (bMatch)
            return &row;
    }
    return nullptr;
}

}  // namespace

// Receives the file system's MIME mapping and the content recogniser's answer.
class CQZFileSource::CMimeFinderFileResponse final : public IQZFileMimeMapperResponse, public IQZFileRecognizerResponse {
public:
    // The pointer to the source is not counted. The source must call Detach before it lets go,
    // because a mapper or recogniser may still hold this object and answer later.
    explicit CMimeFinderFileResponse(CQZFileSource* pSource) : m_pSource(pSource) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both bases derive from IUnknown, so the identity entry names one of them, and a query
        // for IUnknown gets the same pointer whichever base it came through.
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileMimeMapperResponse),
                                            QZ_QI_ENTRY(IQZFileMimeMapperResponse),
                                            QZ_QI_ENTRY(IQZFileRecognizerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT MimeTypeFound(QZRESULT status, const char* pszMimeType) override
    {
        return m_pSource ? m_pSource->FinishSetup(status, pszMimeType) : QZR_OK;
    }
    QZRESULT GetMimeTypeDone(QZRESULT status, IQZBuffer* pMimeType) override
    {
        std::string type;
        const bool bTaken = QZ_SUCCEEDED(status) && pMimeType;
        if (bTaken)
            type = BufferTextView(pMimeType);
        // QZR_FAIL counts as "not recognised" rather than as an error: FinishSetup then gets
        // success with a null type and goes on with "*". Other failure codes pass unchanged and
        // are reported there.
        if (status == QZR_FAIL)
            status = QZR_OK;
        return m_pSource ? m_pSource->FinishSetup(status, bTaken ? type.c_str() : nullptr) : QZR_OK;
    }
    void Detach() { m_pSource = nullptr; }

private:
    virtual ~CMimeFinderFileResponse() = default;
    CQZFileSource* m_pSource;
};

// Reads a file whole, 4096 bytes at a time, for the source's GetFileDone.
class CQZFileSource::CFileReader final : public IQZFileResponse {
public:
    explicit CFileReader(CQZFileSource* pSource) : m_pSource(pSource) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetFile(IQZFileObject* pFileObject)
    {
        // Only one read runs at a time. The return value says just that the read was accepted; its
        // outcome, including a failed start, arrives through the source's GetFileDone.
        if (m_bBusy || !m_pSource)
            return QZR_FAIL;
        QZReleaseAndNull(m_pData);
        // The new reference is taken before the old one is dropped, so passing the file object
        // already held does not destroy it.
        if (pFileObject)
            pFileObject->AddRef();
        QZReleaseAndNull(m_pFileObject);
        m_pFileObject = pFileObject;
        m_bBusy = true;
        if (!m_pFileObject || QZ_FAILED(m_pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, this))) {
            // Init may call InitDone before it returns, and a failure there has already cleared
            // m_bBusy and handed on the result. The test keeps GetFileDone from being called twice
            // for one read.
            if (m_bBusy) {
                m_bBusy = false;
                Hand(QZR_FAIL, nullptr);
            }
        }
        return QZR_OK;
    }
    QZRESULT InitDone(QZRESULT status) override
    {
        // An answer that comes after the read has ended, or after Clear, is dropped. This also
        // protects the use of m_pFileObject below, which Clear sets to null.
        if (!m_bBusy)
            return QZR_OK;
        if (QZ_SUCCEEDED(status))
            return m_pFileObject->Read(kSDPReadSize);
        m_bBusy = false;
        return Hand(QZR_FAIL, nullptr);
    }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        if (!m_bBusy)
            return QZR_OK;
        // Each block is joined to what came before in a new buffer, and the next read is asked
        // for. Blocks of 4096, 4096 and 1808 bytes give buffers of 4096, 8192 and 10000 bytes. An
        // empty or failed read ends the loop, and the data gathered so far is handed over as the
        // whole file.
        if (QZ_SUCCEEDED(status) && pBuffer && pBuffer->GetSize() != 0) {
            const uint32_t ulHave = m_pData ? m_pData->GetSize() : 0;
            IQZBuffer* pJoined = nullptr;
            if (QZ_FAILED(CreateSizedBufferCCF(pJoined, m_pSource->m_pContext, ulHave + pBuffer->GetSize(), false, 0))) {
                m_bBusy = false;
                return Hand(QZR_OUTOFMEMORY, nullptr);
            }
            if (ulHave)
                std::memcpy(pJoined->GetBuffer(), m_pData->GetBuffer(), ulHave);
            std::memcpy(pJoined->GetBuffer() + ulHave, pBuffer->GetBuffer(), pBuffer->GetSize());
            QZReleaseAndNull(m_pData);
            m_pData = pJoined;
            return m_pFileObject->Read(kSDPReadSize);
        }
        m_bBusy = false;
        if (m_pData)
            return Hand(QZR_OK, m_pData);
        m_pFileObject->Seek(0, false);
        return Hand(QZR_FAIL, nullptr);
    }
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }

    // Cuts the tie to the source first, so that answers still on their way find neither a source
    // nor a read in progress. DoCleanup calls it before releasing the reader, which the file
    // object may still refer to.
    void Clear()
    {
        m_pSource = nullptr;
        m_bBusy = false;
        QZReleaseAndNull(m_pData);
        QZReleaseAndNull(m_pFileObject);
    }

private:
    virtual ~CFileReader() { Clear(); }
    QZRESULT Hand(QZRESULT status, IQZBuffer* pData)
    {
        // The buffer is only lent for the call; the reader keeps its reference until the next
        // GetFile or Clear.
        return m_pSource ? m_pSource->GetFileDone(status, pData) : QZR_OK;
    }

    CQZFileSource* m_pSource;
    bool m_bBusy = false;
    IQZBuffer* m_pData = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
};

// Makes local playback count as network playback for the bandwidth manager.
class CQZFileSource::SourceBandwidthInfo final : public IQZSourceBandwidthInfo {
public:
    // The object has no behaviour of its own, as InitBw accepts its input and does nothing. What
    // counts is that CQZFileSource::QueryInterface can find this interface through
    // m_pBandwidthInfo.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceBandwidthInfo),
                                            QZ_QI_ENTRY(IQZSourceBandwidthInfo)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitBw(IQZBandwidthManagerInput*) override { return QZR_OK; }

private:
    virtual ~SourceBandwidthInfo() = default;
};

CQZFileSource::CQZFileSource() = default;

CQZFileSource::~CQZFileSource()
{
    DoCleanup(END_CODE_STOPPED);
}

// Null when there is no player or when the player is not a QZPlayer, so callers must test the
// result.
QZPlayer* CQZFileSource::Player() const
{
    return dynamic_cast<QZPlayer*>(m_pPlayer);
}

QZRESULT CQZFileSource::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (QZSource::QueryInterface(iid, out) == QZR_OK)
        return QZR_OK;
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZPDStatusMgr),
                                        QZ_QI_ENTRY(IQZPDStatusObserver), QZ_QI_ENTRY(IQZFileFormatFinder),
                                        QZ_QI_ENTRY(IQZHTTPRedirectResponse)};
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    // Interfaces the source lacks are lent from the objects it holds, in this order: an interface
    // that both the file format and the player offer comes from the format. The answer can change
    // as the set-up goes on, because m_pFileFormat is replaced or dropped on the way.
    IUnknown* const chain[] = {m_pFileFormat, m_pBandwidthInfo, m_pPlayer, m_pContext};
    for (IUnknown* pNext : chain) {
        if (pNext && pNext->QueryInterface(iid, out) == QZR_OK)
            return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

// An enumerator set here before Setup changes its path: no file system is opened, and the metafile
// probe, the MIME mapper and the recogniser are left out. The reference is taken before the old
// one is released, so setting the same enumerator again is harmless.
void CQZFileSource::SetSchemeExtensionPairClaimedEnumerator(IQZPluginSearchEnumerator* pEnumerator)
{
    if (!pEnumerator)
        return;
    pEnumerator->AddRef();
    QZReleaseAndNull(m_pClaimedEnumerator);
    m_pClaimedEnumerator = pEnumerator;
}

// m_lastError keeps the first failure of a set-up, while later ones still reach the player. Setup
// returns that first failure, which is how errors from steps that answer QZR_OK get back to its
// caller.
void CQZFileSource::RecordAndReport(QZRESULT code)
{
    if (QZ_SUCCEEDED(m_lastError))
        m_lastError = code;
    if (m_pPlayer)
        m_pPlayer->ReportError(this, code, m_pszURLText);
}

// Makes the file system for the URL and one file object from it. A failed creation returns its own
// code, such as QZR_NOTIMPL from an unfilled HTTP hook; a missing interface or a failed later step
// gives QZR_NOT_INITIALIZED.
QZRESULT CQZFileSource::OpenFileSystem()
{
    IUnknown* pSystem = nullptr;
    const QZRESULT created = m_bLocal ? SMPLFSYS_QZCREATEINSTANCE(&pSystem)
                                      : QZFileSourceHooks::CreateHTTPFileSystem(&pSystem);
    if (QZ_FAILED(created) || !pSystem)
        return QZ_FAILED(created) ? created : QZR_NOT_INITIALIZED;
    m_pFileSystem = QZQueryAs<IQZFileSystemObject>(pSystem, IID_IQZFileSystemObject);
    IQZPlugin* pPlugin = QZQueryAs<IQZPlugin>(pSystem, IID_IQZPlugin);
    pSystem->Release();
    IUnknown* pFile = nullptr;
    // The order of the tests matters: the plug-in is initialised with this source before it is
    // asked to create a file.
    const bool bMade = m_pFileSystem && pPlugin &&
                       QZ_SUCCEEDED(pPlugin->InitPlugin(static_cast<IQZStreamSource*>(this))) &&
                       QZ_SUCCEEDED(m_pFileSystem->CreateFile(pFile)) && pFile;
    QZReleaseAndNull(pPlugin);
    if (bMade) {
        m_pFileObject = QZQueryAs<IQZFileObject>(pFile, IID_IQZFileObject);
        m_pRequestHandler = QZQueryAs<IQZRequestHandler>(pFile, IID_IQZRequestHandler);
        // Redirect support is optional. A file object without this interface still opens, and
        // RedirectDone is then not connected to it.
        if (IQZHTTPRedirect* pRedirect = QZQueryAs<IQZHTTPRedirect>(pFile, IID_IQZHTTPRedirect)) {
            pRedirect->SetResponseObject(static_cast<IQZHTTPRedirectResponse*>(this));
            pRedirect->Release();
        }
    }
    QZReleaseAndNull(pFile);
    return bMade && m_pFileObject && m_pRequestHandler ? QZR_OK : QZR_NOT_INITIALIZED;
}

// Success does not mean that the format is ready: the file object, mapper, recogniser and format
// may answer later through their callbacks. It means only that no step failed before this call
// returned. pURL must stay valid throughout, as it is still read after the stored URL has been
// replaced.
QZRESULT CQZFileSource::Setup(CQZURL* pURL, bool bAltURL)
{
    m_lastError = QZR_OK;
    const char* pszText = pURL ? static_cast<const char*>(pURL->GetPassedURL()) : nullptr;
    if (!pszText || !*pszText)
        return QZR_INVALID_PATH;
    QZRESULT registryResult = QZR_OK;
    // ReSetup sets m_bReSetup, so a repeated set-up keeps the registry entries and the delay saved
    // the first time. The mark is cleared at once and covers one call only.
    if (!m_bReSetup) {
        registryResult = SetupRegistry();
        m_ulSavedDelay = m_ulDelay;
    }
    m_bReSetup = false;
    ReadPreferences();
    // The text and the URL are copied before the stored ones are dropped, because the argument may
    // refer to them.
    const std::string url = pszText;
    CQZURL* pCopy = new (std::nothrow) CQZURL(*pURL);
    delete[] m_pszURLText;
    m_pszURLText = nullptr;
    SetURL(nullptr);

    if (m_pSourceBufferStats) {
        m_pSourceBufferStats->Close();
        QZReleaseAndNull(m_pSourceBufferStats);
    }
    m_pSourceBufferStats = new (std::nothrow) QZSourceBufferStats;
    // Buffer statistics are optional: if they cannot be made or initialised, the pointer goes back
    // to null and the set-up continues.
    if (m_pSourceBufferStats) {
        m_pSourceBufferStats->AddRef();
        if (QZ_FAILED(m_pSourceBufferStats->Init(static_cast<IQZStreamSource*>(this)))) {
            m_pSourceBufferStats->Close();
            QZReleaseAndNull(m_pSourceBufferStats);
        }
    }

    m_pszURLText = new (std::nothrow) char[url.size() + 1];
    if (!m_pszURLText || !pCopy) {
        delete pCopy;
        return QZR_OUTOFMEMORY;
    }
    std::memcpy(m_pszURLText, url.c_str(), url.size() + 1);
    m_bLocal = StartsWithNoCase(m_pszURLText, "file:/") || StartsWithNoCase(m_pszURLText, "fd:/");
    SetURL(pCopy);

    if (SOURCE_STATS* pStats = GetSourceStats()) {
        if (pStats->m_pSourceName)
            pStats->m_pSourceName->SetStr(m_pszURLText);
        if (pStats->m_pTransportMode)
            pStats->m_pTransportMode->SetStr(pURL->GetProtocol() == QZ_PROTOCOL_HTTP ? "HTTP" : "Local");
    }
    if (m_pPlayer && !m_pBandwidthInfo && m_pRegistry) {
        int32_t lUseNetwork = 0;
        // Only the exact value 1 turns this on. The object is made once and kept across ReSetup,
        // until DoCleanup releases it.
        if (QZ_SUCCEEDED(m_pRegistry->GetIntByName("UseNetBandwidthForLocalPlayback", lUseNetwork)) && lUseNetwork == 1) {
            m_pBandwidthInfo = new (std::nothrow) SourceBandwidthInfo;
            if (m_pBandwidthInfo)
                m_pBandwidthInfo->AddRef();
        }
    }

    QZRESULT res = QZR_OK;
    if (!m_pClaimedEnumerator) {
        // A text without a scheme names no file system: nothing could be read from it.
        res = url.find(':') == std::string::npos ? QZR_INVALID_PATH : OpenFileSystem();
    }
    if (QZ_SUCCEEDED(res))
        res = SetRequest(*pURL, bAltURL);
    if (QZ_SUCCEEDED(res)) {
        if (m_pClaimedEnumerator) {
            ExtendedSetup(m_pszURLText);
        } else {
            QZPlayer* pPlayer = Player();
            // The mark is up only during SetRequest and comes down before the result is examined,
            // so a failed request does not leave it set.
            if (pPlayer)
                pPlayer->SetSourceSetupMark(true);
            const QZRESULT requested = m_pRequestHandler->SetRequest(m_pRequest);
            if (pPlayer)
                pPlayer->SetSourceSetupMark(false);
            if (QZ_FAILED(requested))
                res = QZR_NOT_INITIALIZED;
            else
                ExtendedSetup(m_pszURLText);
        }
        // ExtendedSetup's own result is not used. Failures met while it ran are in m_lastError,
        // which also holds those from callbacks that came during SetRequest.
        if (QZ_SUCCEEDED(res))
            res = m_lastError;
    }
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(m_pFileSystem);
        return res;
    }
    // A registry failure does not stop the set-up and is returned only if nothing else failed.
    return QZ_FAILED(registryResult) ? registryResult : res;
}

// Looks for the MIME type in three places in turn: the response's Content-Type, the file object's
// mapper, and the URL itself. The first two are used once per set-up, which their flags record.
// InitDone calls this again after a failed metafile probe, and the search then moves on to the
// places not yet used.
QZRESULT CQZFileSource::ExtendedSetup(const char* pszURL)
{
    IQZValues* pHeaders = nullptr;
    if (m_pRequest && QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pHeaders)) && pHeaders) {
        std::string type = PropertyText(pHeaders, "Content-Type");
        pHeaders->Release();
        // Parameters are cut off: "audio/x-ms-wma; a=b" becomes "audio/x-ms-wma", which the format
        // table can match. A semicolon at the very start leaves the text as it is.
        const size_t semicolon = type.find(';');
        if (semicolon != std::string::npos && semicolon != 0)
            type.resize(semicolon);
        // "text/plain" and "application/octet-stream" are too general to choose a format, so they
        // are passed over and the search goes on.
        if (!type.empty() && type != "text/plain" && type != "application/octet-stream" && !m_bContentTypeTaken) {
            m_bContentTypeTaken = true;
            FinishSetup(QZR_OK, type.c_str());
            return m_lastError;
        }
    }
    if (!m_pClaimedEnumerator && !m_bMapperAsked) {
        m_bMapperAsked = true;
        if (IQZFileMimeMapper* pMapper = QZQueryAs<IQZFileMimeMapper>(m_pFileObject, IID_IQZFileMimeMapper)) {
            if (!m_pMimeFinder) {
                m_pMimeFinder = new CMimeFinderFileResponse(this);
                m_pMimeFinder->AddRef();
            }
            const QZRESULT asked = pMapper->FindMimeType(pszURL, m_pMimeFinder);
            pMapper->Release();
            // The mapper has taken the question, and MimeTypeFound carries on from there. Going
            // further here would finish the set-up a second time for the same question.
            if (QZ_SUCCEEDED(asked))
                return QZR_OK;
        }
    }
    std::string url = pszURL ? pszURL : "";
    url = url.substr(0, url.find('?'));
    FinishSetup(QZR_OK, QZXFile::IsPlusURL(url.c_str()) ? kPlusURLType : nullptr);
    return m_lastError;
}

// The answers about the type meet here, whether from the header, the mapper, the URL or the
// recogniser. A null or empty type becomes "*". A failure is reported only if none was recorded
// before, and QZR_OK is returned even so.
QZRESULT CQZFileSource::FinishSetup(QZRESULT status, const char* pszMimeType)
{
    if (QZ_FAILED(status)) {
        if (QZ_SUCCEEDED(m_lastError))
            RecordAndReport(status);
        return QZR_OK;
    }
    m_mimeType = pszMimeType && *pszMimeType ? pszMimeType : "*";
    // Until the probe is done, the metafile format is tried first, whatever the type is. Its
    // InitDone then decides whether the source is a metafile or the search for a type goes on.
    if (!m_bProbeDone && !m_pClaimedEnumerator)
        return AttempToLoadFilePlugin(kMetafileType);
    if (strcasecmp(m_mimeType.c_str(), kSDPType) == 0) {
        if (!m_pFileReader) {
            m_pFileReader = new CFileReader(this);
            m_pFileReader->AddRef();
        }
        // A stream description selects no file format. The reader collects its text, and
        // GetFileDone turns that into a new URL.
        m_pFileReader->GetFile(m_pFileObject);
        return QZR_OK;
    }
    // With the type still unknown, the content is examined once. The answer returns to FinishSetup
    // through GetMimeTypeDone, and m_bRecogniserStarted keeps a second "*" from starting the
    // recogniser again: it goes on to the format table, finds no row and ends as
    // QZR_NO_FILEFORMAT.
    if (!IsMetafileView() && m_mimeType == "*" && !m_pRecognizer && !m_pClaimedEnumerator && !m_bRecogniserStarted) {
        m_bRecogniserStarted = true;
        m_pRecognizer = new (std::nothrow) CQZFileRecognizer(m_pContext);
        if (m_pRecognizer) {
            m_pRecognizer->AddRef();
            if (!m_pMimeFinder) {
                m_pMimeFinder = new CMimeFinderFileResponse(this);
                m_pMimeFinder->AddRef();
            }
            m_pRecognizer->GetMimeType(m_pFileObject, m_pMimeFinder);
            return QZR_OK;
        }
    }
    return AttempToLoadFilePlugin(m_mimeType.c_str());
}

QZRESULT CQZFileSource::AttempToLoadFilePlugin(const char* pszMimeType)
{
    QZRESULT res = QZR_OK;
    // A format already waiting in m_pPendingFormat is used as it is, and the type is then not
    // looked up.
    if (!m_pPendingFormat) {
        const std::string type = pszMimeType ? pszMimeType : "*";
        const FormatRow* pRow = FindFormatRow(type);
        if (!pRow) {
            std::printf("Error: Don't support mime type: %s\n", type.c_str());
            res = QZR_NO_FILEFORMAT;
        } else {
            res = pRow->pfCreate(&m_pPendingFormat);
            // A create function that reports success but leaves the pointer null counts as having
            // no format, so InitializeFileFormat does not go on with the format of an earlier
            // step.
            if (QZ_SUCCEEDED(res) && !m_pPendingFormat)
                res = QZR_NO_FILEFORMAT;
        }
    }
    if (QZ_SUCCEEDED(res))
        res = InitializeFileFormat();
    if (QZ_FAILED(res))
        RecordAndReport(res);
    return res;
}

QZRESULT CQZFileSource::InitializeFileFormat()
{
    if (m_pPendingFormat) {
        // The waiting object becomes the current format, and the one before it is closed and
        // released. If the new object lacks the format interface, m_pFileFormat ends up null and
        // the call answers QZR_INVALID_FILE.
        IQZFileFormatObject* pFormat = QZQueryAs<IQZFileFormatObject>(m_pPendingFormat, IID_IQZFileFormatObject);
        QZReleaseAndNull(m_pPendingFormat);
        if (m_pFileFormat)
            m_pFileFormat->Close();
        QZReleaseAndNull(m_pFileFormat);
        m_pFileFormat = pFormat;
    }
    if (!m_pFileFormat)
        return QZR_INVALID_FILE;
    const bool bProbing = !m_bProbeDone && !m_pClaimedEnumerator;
    if (bProbing) {
        // A failed probe makes InitDone release m_pFileFormat, perhaps while that format's
        // InitFileFormat is still running. This second reference keeps the object alive until the
        // next probe, ReSetup or DoCleanup.
        m_pFileFormat->AddRef();
        QZReleaseAndNull(m_pProbeKeepAlive);
        m_pProbeKeepAlive = m_pFileFormat;
    }
    IQZPlugin* pPlugin = QZQueryAs<IQZPlugin>(m_pFileFormat, IID_IQZPlugin);
    const bool bPlugged = pPlugin && QZ_SUCCEEDED(pPlugin->InitPlugin(static_cast<IQZStreamSource*>(this)));
    QZReleaseAndNull(pPlugin);
    IQZRequest* pRequest = nullptr;
    // The handler's current request comes before the one the source stored. Either way pRequest
    // holds a reference of its own, which the exits below must release.
    if (m_pRequestHandler)
        m_pRequestHandler->GetRequest(pRequest);
    if (!pRequest && m_pRequest) {
        pRequest = m_pRequest;
        pRequest->AddRef();
    }
    if (!bPlugged || !pRequest) {
        QZReleaseAndNull(pRequest);
        return QZR_NOT_INITIALIZED;
    }

    // Outside the probe, the velocity proxy is put in front of the format and takes its place in
    // m_pFileFormat. The calls that follow, including InitFileFormat and later GetFileHeader,
    // therefore go through the proxy.
    if (!bProbing) {
        auto* pProxy = new (std::nothrow) CQZPlaybackVelocityProxyFF(static_cast<IQZStreamSource*>(this), m_pFileFormat);
        if (!pProxy) {
            pRequest->Release();
            return QZR_OUTOFMEMORY;
        }
        pProxy->AddRef();
        m_pFileFormat->Release();
        m_pFileFormat = pProxy;
    }
    IQZPlaybackVelocity* pVelocity = QZQueryAs<IQZPlaybackVelocity>(m_pFileFormat, IID_IQZPlaybackVelocity);
    QZRESULT res = pVelocity ? QZR_OK : QZR_NOINTERFACE;
    if (pVelocity) {
        // The reference from the query passes to m_pRecordVelocity. A waiting velocity response is
        // handed over once and then released. Missing velocity control ends the set-up of a real
        // format but not of a probe.
        QZReleaseAndNull(m_pRecordVelocity);
        m_pRecordVelocity = pVelocity;
        if (m_pVelocityResponse) {
            res = pVelocity->InitVelocityControl(m_pVelocityResponse);
            QZReleaseAndNull(m_pVelocityResponse);
        }
    }
    if (QZ_FAILED(res) && !bProbing) {
        pRequest->Release();
        return res;
    }

    // InitFileFormat may call InitDone before it returns, and that may release or replace
    // m_pFileFormat. The local reference keeps this object valid for the rest of the method.
    IQZFileFormatObject* pFormat = m_pFileFormat;
    pFormat->AddRef();
    res = pFormat->InitFileFormat(pRequest, static_cast<IQZFormatResponse*>(this), m_pFileObject);
    pRequest->Release();
    if (QZ_FAILED(res)) {
        pFormat->Release();
        // Three codes that say what is wrong with the content are passed on; other failures become
        // QZR_INVALID_FILE.
        return (res == QZR_DOC_MISSING || res == QZR_UNSUPPORTED_VIDEO || res == QZR_UNSUPPORTED_AUDIO) ? res
                                                                                                     : QZR_INVALID_FILE;
    }
    // The observer is added only if the format is still the current one, not if a callback has
    // replaced it in the meantime.
    if (pFormat == m_pFileFormat) {
        if (IQZPDStatusMgr* pStatus = QZQueryAs<IQZPDStatusMgr>(pFormat, IID_IQZPDStatusMgr)) {
            pStatus->AddObserver(static_cast<IQZPDStatusObserver*>(this));
            pStatus->Release();
        }
    }
    pFormat->Release();
    return QZR_OK;
}

// The first answer of a set-up without a claimed enumerator belongs to the probe. If it succeeds,
// the source is marked as a metafile and its header is read below. If it fails, the probe's format
// is dropped and ExtendedSetup looks for the real type, whose format answers here a second time.
QZRESULT CQZFileSource::InitDone(QZRESULT status)
{
    if (!m_bProbeDone && !m_pClaimedEnumerator) {
        m_bProbeDone = true;
        if (QZ_SUCCEEDED(status)) {
            SetSourceStateBits(STATE_METAFILE_MIME);
            SetPlayTimes(0, 0, 0, 0);
        } else {
            ClearSourceStateBits(STATE_METAFILE_MIME);
            if (m_pFileFormat)
                m_pFileFormat->Close();
            QZReleaseAndNull(m_pFileFormat);
            QZReleaseAndNull(m_pPendingFormat);
            QZReleaseAndNull(m_pRecordVelocity);
            return ExtendedSetup(m_pszURLText);
        }
    }
    if (QZ_FAILED(status)) {
        RecordAndReport(status);
        return QZR_OK;
    }
    // Streams already counted mean that the header has been handled, so it is not asked for again.
    if (m_ulStreamCount != 0 || !m_pFileFormat)
        return QZR_OK;
    TakeASMSourceAndBackChannelOf(m_pFileFormat);
    return m_pFileFormat->GetFileHeader();
}

QZRESULT CQZFileSource::RedirectDone(IQZBuffer* pLocation)
{
    const std::string location(BufferTextView(pLocation));
    if (!StartsWithNoCase(m_pszURLText, "http://") || StartsWithNoCase(location.c_str(), "http://"))
        return QZR_NOTIMPL;
    if (!IsNetworkRedirectScheme(location.c_str())) {
        RecordAndReport(QZR_INVALID_PROTOCOL);
        return QZR_INVALID_PROTOCOL;
    }
    delete m_pSubclassURL1;
    m_pSubclassURL1 = new (std::nothrow) CQZURL(location.c_str(), m_pContext);
    if (!m_pSubclassURL1)
        return QZR_OUTOFMEMORY;
    // A source that belongs to the next group does not act on the redirect yet: the address is
    // kept and m_bRedirectPending marks it as waiting.
    if (GetSourceState() & STATE_PART_OF_NEXT_GROUP) {
        m_bRedirectPending = true;
        return QZR_NOTIMPL;
    }
    return m_pSourceInfo ? m_pSourceInfo->HandleRedirectRequest() : QZR_OK;
}

// Puts the whole description, escaped, behind its own scheme, so that the new URL carries the text
// itself and no second file has to be read. HandleSDPRequest then tells the source info about it;
// GetSDPURL gives the address.
QZRESULT CQZFileSource::GetFileDone(QZRESULT status, IQZBuffer* pData)
{
    if (QZ_FAILED(status)) {
        RecordAndReport(status);
        return QZR_OK;
    }
    const std::string text(BufferTextView(pData));
    const CQZString escaped = QZEscapeUtil::EscapeGeneric(CQZString(text.c_str()));
    const std::string url = std::string("vortane-sdp:") + static_cast<const char*>(escaped);
    delete m_pSubclassURL2;
    m_pSubclassURL2 = new (std::nothrow) CQZURL(url.c_str(), m_pContext);
    if (!m_pSubclassURL2)
        return QZR_OUTOFMEMORY;
    return m_pSourceInfo ? m_pSourceInfo->HandleSDPRequest() : QZR_OK;
}

const char* CQZFileSource::GetRedirectURL()
{
    return m_pSubclassURL1 ? static_cast<const char*>(m_pSubclassURL1->GetPassedURL()) : nullptr;
}

const char* CQZFileSource::GetSDPURL()
{
    return m_pSubclassURL2 ? static_cast<const char*>(m_pSubclassURL2->GetPassedURL()) : nullptr;
}

// The caller gets a reference of its own and must release it. After the probe of a source that is
// not a metafile, this is the velocity proxy and not the bare format.
QZRESULT CQZFileSource::FindFileFormat(IQZFileFormatObject*& pFileFormat)
{
    pFileFormat = m_pFileFormat;
    if (!pFileFormat)
        return QZR_FAIL;
    pFileFormat->AddRef();
    return QZR_OK;
}

bool CQZFileSource::UsesNetworkAccess()
{
    // The format is asked first. The file object's answer decides only if the format has no
    // IQZAdvise or does not report network access.
    if (IQZAdvise* pAdvise = QZQueryAs<IQZAdvise>(m_pFileFormat, IID_IQZAdvise)) {
        const bool bNetwork = pAdvise->Advise(2) == QZR_ADVISE_NETWORK_ACCESS;
        pAdvise->Release();
        if (bNetwork)
            return true;
    }
    return m_pFileObject && m_pFileObject->Advise(6) == QZR_ADVISE_NETWORK_ACCESS;
}

QZRESULT CQZFileSource::ReSetup()
{
    m_unLastPercent = 0;
    m_ulFirstPacketTime = 0;
    m_ulMaxMinBuffering = 0;
    ClearSourceStateBits(STATE_INITIALIZED);
    m_ulStreamCount = 0;
    m_ulPushdownDone = 0;
    m_bFirstPacketPending = true;
    m_bInitializationStarted = false;
    // The file is opened and its format chosen afresh, as at the first set-up: the file
    // objects, the marks of the choice and the stream records of the earlier set-up go, so
    // that the streams' headers are taken (and their bit rates counted) once more.
    if (m_pProbeKeepAlive && m_pProbeKeepAlive != m_pFileFormat)
        m_pProbeKeepAlive->Close();
    QZReleaseAndNull(m_pProbeKeepAlive);
    CleanupFileObjects();
    QZReleaseAndNull(m_pPendingFormat);
    // FinishSetup starts the recogniser only when this pointer is null and its flag is clear, so
    // both must be reset for the content to be examined again.
    QZReleaseAndNull(m_pRecognizer);
    m_bProbeDone = m_bContentTypeTaken = m_bMapperAsked = m_bRecogniserStarted = false;
    m_mimeType = "*";
    ClearSourceStateBits(STATE_METAFILE_MIME);
    // Must come before the stream table is deleted, because the statistics are reached through the
    // table's records.
    DeleteStreamStats();
    DeleteStreamTable();
    m_counts.clear();
    m_ulTotalAvgBitRate = 0;
    m_ulDuration = 0;
    m_ulMaxPreroll = 0;
    m_bPacketArrived = false;
    m_bSourceDone = false;
    m_bEndedAtClipEnd = false;
    m_unPendingSeeks = 0;
    m_bReSetup = true;
    if (!GetURLObject())
        return QZR_FAIL;
    // Setup replaces the stored URL while still reading its argument, so it is given a copy that
    // lives until the call returns.
    CQZURL url(*GetURLObject());
    return Setup(&url, false);
}

void CQZFileSource::DeleteStreamStats()
{
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        delete pRecord->streamStats;
        // Set to null so that a later pass over the same records, such as the one in DoCleanup,
        // does not delete the statistics twice.
        pRecord->streamStats = nullptr;
    }
}

// The format is closed before the file object it was given in InitFileFormat. The MIME finder is
// detached before its release, so an answer that comes late no longer reaches the source. ReSetup
// and DoCleanup share these steps.
void CQZFileSource::CleanupFileObjects()
{
    QZReleaseAndNull(m_pFileSystem);
    if (m_pFileFormat)
        m_pFileFormat->Close();
    QZReleaseAndNull(m_pFileFormat);
    if (m_pFileObject)
        m_pFileObject->Close();
    QZReleaseAndNull(m_pFileObject);
    QZReleaseAndNull(m_pRequestHandler);
    if (m_pMimeFinder)
        m_pMimeFinder->Detach();
    QZReleaseAndNull(m_pMimeFinder);
}

// The destructor calls this too, so it may follow an earlier clean-up; the pointers are set to
// null as they are released. The claimed enumerator and the bandwidth object go here, whereas
// ReSetup keeps them for the next Setup.
QZRESULT CQZFileSource::DoCleanup(uint32_t ulEndCode)
{
    m_bContentTypeTaken = false;
    m_bRecogniserStarted = false;
    m_bMapperAsked = false;
    if (m_pSourceInfo)
        m_pSourceInfo->UnRegister();
    CleanupFileObjects();
    if (m_pFileReader)
        m_pFileReader->Clear();
    QZReleaseAndNull(m_pFileReader);
    if (m_pProbeKeepAlive)
        m_pProbeKeepAlive->Close();
    QZReleaseAndNull(m_pProbeKeepAlive);
    QZReleaseAndNull(m_pPendingFormat);
    QZReleaseAndNull(m_pClaimedEnumerator);
    QZReleaseAndNull(m_pBandwidthInfo);
    m_mimeType = "*";
    QZReleaseAndNull(m_pRecognizer);
    DeleteStreamStats();
    m_counts.clear();
    QZReleaseAndNull(m_pObserver);
    if (m_pSourceBufferStats)
        m_pSourceBufferStats->Close();
    QZReleaseAndNull(m_pSourceBufferStats);
    return QZSource::DoCleanup(ulEndCode);
}
