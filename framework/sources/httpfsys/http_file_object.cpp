// The HTTP file object's life: creation, the context services, the interfaces it answers,
// the store shared by the objects reading one URL, and closing.
#include "framework/sources/httpfsys/http_file_object.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_server_control_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/sources/httpfsys/http_results.h"
#include "framework/sources/httpfsys/http_tcp_response.h"

namespace {

// The stores of the URLs being read, each with one cursor per object reading it.
std::map<std::string, CChunkyRes*>& HTTPStoreMap()
{
    // The map is built on first use and shared by all the file objects. ReleaseStore erases an
    // entry when the last cursor leaves, so a key found here belongs to a store still in use.
    // There is no lock, so callers must stay on one thread.
    static std::map<std::string, CChunkyRes*> stores;
    return stores;
}

// Seconds from a preference, in milliseconds; the default when absent, empty or 0.
uint32_t HTTPTimeoutPreference(IQZPreferences* pPreferences, const char* pszName, uint32_t ulDefault)
{
    uint32_t ulSeconds = 0;
    if (!pPreferences || QZ_FAILED(ReadPrefUINT32(pPreferences, pszName, ulSeconds)) || ulSeconds == 0)
        return ulDefault;
    // The bound is checked before multiplying, so the product can't wrap: 4294966 seconds gives
    // 4294966000 ms, while 4294967 or more falls back to the default.
    return ulSeconds >= 0xFFFFFFFFu / 1000 ? ulDefault : ulSeconds * 1000;
}

} // namespace

CHTTPFileObject::CHTTPFileObject(IUnknown* pContext, const std::string& baseURL)
    : m_pContext(pContext), m_baseURL(baseURL), m_parser(pContext)
{
    // The services are optional. The results of these queries aren't checked, so later code has to
    // test each pointer before using it, as ScheduleIdle does with the scheduler.
    if (m_pContext) {
        m_pContext->AddRef();
        m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
        m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences));
        m_pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&m_pErrorMessages));
        // Only its presence counts.
        IUnknown* pServerControl = nullptr;
        m_bServerMode = QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZServerControl,
                                                                reinterpret_cast<void**>(&pServerControl))) &&
                        pServerControl;
        QZReleaseAndNull(pServerControl);
    }
    // This must follow the query for the preferences above; with a null m_pPreferences both
    // timeouts take the defaults given here.
    m_ulConnectionTimeout = HTTPTimeoutPreference(m_pPreferences, "ConnectionTimeout", 30000);
    m_ulServerTimeout = HTTPTimeoutPreference(m_pPreferences, "ServerTimeout", 20000);
    if (m_pPreferences) {
        ReadPrefUINT32(m_pPreferences, "HTTPBufferAheadAmount", m_ulBufferAheadAmount);
        ReadPrefUINT32(m_pPreferences, "HTTPMemCacheSize", m_ulMemCacheSize);
        ReadPrefUINT32(m_pPreferences, "config.HTTPChunkedEncodingMaxChunkSize", m_ulMaxChunkSize);
        ReadPrefBOOL(m_pPreferences, "MangleCookies", m_bMangleCookies);
    }
    ReadLanguage();
    CacheSupport_InitObject();
    // The callback is given this object as its context and leads back to CallbackProc. The
    // reference taken below is released by the destructor, after Close has cancelled what is
    // pending.
    m_pCallback = new CQZGenericCallback(this, &CHTTPFileObject::CallbackProc);
    m_pCallback->AddRef();
}

CHTTPFileObject::~CHTTPFileObject()
{
    // Close may already have run, in which case it returns at once. When it runs from here the
    // reference count is 0, so it drops the response without calling CloseDone.
    Close();
    QZReleaseAndNull(m_pCallback);
}

QZRESULT CHTTPFileObject::QueryInterface(const GUID& iid, void** out)
{
    // Many bases derive from IUnknown, so the first entry fixes one of them, IQZFileObject, as the
    // identity given for IUnknown. A newly inherited interface is answered once it is added to
    // this table.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileObject), QZ_QI_ENTRY(IQZFileObject),
                                  QZ_QI_ENTRY(IQZRequestHandler),     QZ_QI_ENTRY(IQZHTTPRedirect),
                                  QZ_QI_ENTRY(IQZFileStat),           QZ_QI_ENTRY(IQZFileMimeMapper),
                                  QZ_QI_ENTRY(IQZPendingStatus),      QZ_QI_ENTRY(IQZAdvise),
                                  QZ_QI_ENTRY(IQZFileExists),         QZ_QI_ENTRY(IQZPDStatusMgr),
                                  QZ_QI_ENTRY(IQZClientAuthResponse), QZ_QI_ENTRY(IQZFileObjectExt2),
                                  QZ_QI_ENTRY(IQZGetFileFromSamePool), QZ_QI_ENTRY(IQZTimeoutSettings)};
    return QIFind(entries, iid, out);
}

void CHTTPFileObject::CallbackProc(void* pContext)
{
    auto* pThis = static_cast<CHTTPFileObject*>(pContext);
    // ProcessIdle can call out to responses that let go of this object. The extra reference keeps
    // it alive until the pass has returned.
    pThis->AddRef();
    pThis->ProcessIdle();
    pThis->Release();
}

void CHTTPFileObject::ScheduleIdle(uint32_t ulMs)
{
    // After Close has set m_bClosed nothing is scheduled any more, so a late call can't revive a
    // closed object.
    if (m_pScheduler && m_pCallback && !m_bClosed)
        m_pCallback->ScheduleRelative(m_pScheduler, ulMs);
}

QZRESULT CHTTPFileObject::SetRequest(IQZRequest* pRequest)
{
    // The new request is referenced before the old one is released, so setting the same request
    // again can't destroy it in between. A null request just clears the member and succeeds.
    if (pRequest)
        pRequest->AddRef();
    QZReleaseAndNull(m_pRequest);
    m_pRequest = pRequest;
    if (!m_pRequest)
        return QZR_OK;
    const char* pszURL = nullptr;
    if (QZ_FAILED(m_pRequest->GetURL(pszURL)) || !pszURL)
        return QZR_FAIL;
    m_filename = CleanHTTPRequestURL(pszURL, m_baseURL);
    // The hint stands in for the size until an answer arrives: Init uses it for the total duration
    // and Stat can reply from it.
    m_ulFileSize = HTTPFileSizeHint(m_filename);
    // A copy is kept because SetURL below may replace the text that pszURL points to, and
    // ReadURLOptions still needs to know how the original URL began.
    const std::string requestURL = pszURL;
    if (m_bServerMode) {
        const std::string withoutBitrate = RemoveHTTPBitrateParameter(m_filename);
        if (withoutBitrate != m_filename) {
            m_filename = withoutBitrate;
            m_pRequest->SetURL(m_filename.c_str());
        }
    }
    // The scheme is tested on the caller's text and not on m_filename, which the base URL may have
    // completed in the meantime.
    ReadURLOptions(strncasecmp(requestURL.c_str(), "http://", 7) == 0 || strncasecmp(requestURL.c_str(), "chttp://", 8) == 0);
    CacheSupport_SetRequest();
    if (m_bMangleCookies) {
        IQZValues* pHeaders = nullptr;
        m_mangledCookies.clear();
        if (QZ_SUCCEEDED(m_pRequest->GetRequestHeaders(pHeaders)) && pHeaders) {
            IQZBuffer* pCookie = nullptr;
            if (QZ_SUCCEEDED(pHeaders->GetPropertyCString("Cookie", pCookie)) && pCookie) {
                const char* pszCookie = reinterpret_cast<const char*>(pCookie->GetBuffer());
                // The length is bounded by the buffer, so the text needs no terminator, and it
                // ends at the first zero byte if there is one. A 5-byte buffer holding "a=b" and
                // two zeros gives 3 characters.
                m_mangledCookies.assign(pszCookie ? pszCookie : "", pszCookie ? strnlen(pszCookie, pCookie->GetSize()) : 0);
                pCookie->Release();
            }
            pHeaders->Release();
        }
        // This filters the request's "Cookie" text, so the unfiltered text has to be copied to
        // m_mangledCookies first.
        UnmangleAllCookies(m_pRequest);
    }
    return QZR_OK;
}

QZRESULT CHTTPFileObject::GetRequest(IQZRequest*& pRequest)
{
    pRequest = m_pRequest;
    if (pRequest)
        pRequest->AddRef();
    return QZR_OK;
}

QZRESULT CHTTPFileObject::GetFilename(const char*& pszFileName)
{
    const size_t slash = m_filename.rfind('/');
    pszFileName = m_filename.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return QZR_OK;
}

QZRESULT CHTTPFileObject::Init(uint32_t, IQZFileResponse* pResponse)
{
    // Referencing before releasing allows the same response to be passed again.
    if (pResponse)
        pResponse->AddRef();
    QZReleaseAndNull(m_pFileResponse);
    m_pFileResponse = pResponse;
    if (m_pFileResponse) {
        IQZMediaBytesToMediaDur* pConverter = nullptr;
        if (QZ_SUCCEEDED(m_pFileResponse->QueryInterface(IID_IQZMediaBytesToMediaDur,
                                                         reinterpret_cast<void**>(&pConverter)))) {
            QZReleaseAndNull(m_pBytesToDur);
            m_pBytesToDur = pConverter;
            uint32_t ulTotal = kUnknownSize;
            // With a size hint the total duration can be reported before the server has answered;
            // ReportProgress corrects it later if the size turns out different.
            if (m_ulFileSize != kUnknownSize && QZ_SUCCEEDED(m_pBytesToDur->GetFileDuration(m_ulFileSize, ulTotal))) {
                m_ulTotalDur = ulTotal;
                ReportChange(4);
            }
        }
    }
    // The open may have finished earlier for another caller, such as FindMimeType or DoesExist.
    // The response is then answered inside this call, and after a successful open reading starts
    // again from offset 0.
    if (m_bOpenDone) {
        const QZRESULT status = QZ_FAILED(m_LastError) ? QZR_FAIL : QZR_OK;
        if (status == QZR_OK)
            m_ulReadPosition = 0;
        if (m_pFileResponse)
            m_pFileResponse->InitDone(status);
        return status;
    }
    m_bInitPending = true;
    // An open is already under way, so a second one isn't started; the flag set above records that
    // InitDone is owed.
    if (m_bOpenPending)
        return QZR_OK;
    const QZRESULT res = OpenFile();
    // QZR_WOULD_BLOCK means that the open is waiting for the proxy choice, so it isn't treated as
    // a failure. For real failures the first error recorded is kept, and m_bOpenDone makes later
    // calls answer with the failure instead of opening again.
    if (QZ_FAILED(res) && res != QZR_WOULD_BLOCK) {
        m_bInitPending = false;
        if (QZ_SUCCEEDED(m_LastError))
            m_LastError = res;
        m_bOpenDone = true;
        if (m_pFileResponse)
            m_pFileResponse->InitDone(QZR_FAIL);
    }
    return res;
}

QZRESULT CHTTPFileObject::Init(IQZHTTPRedirectResponse* pResponse)
{
    const QZRESULT res = SetResponseObject(pResponse);
    if (QZ_FAILED(res))
        return res;
    // The response is stored before the open starts, so it is in place when the first redirect
    // arrives. An open that is pending or done isn't repeated.
    return m_bOpenPending || m_bOpenDone ? QZR_OK : OpenFile();
}

QZRESULT CHTTPFileObject::SetResponseObject(IQZHTTPRedirectResponse* pResponse)
{
    if (!pResponse)
        return QZR_FAIL;
    pResponse->AddRef();
    QZReleaseAndNull(m_pRedirectResponse);
    m_pRedirectResponse = pResponse;
    return QZR_OK;
}

QZRESULT CHTTPFileObject::FindMimeType(const char*, IQZFileMimeMapperResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    if (m_bOpenDone) {
        if (QZ_FAILED(m_LastError)) {
            pResponse->MimeTypeFound(m_LastError, nullptr);
            return QZR_FAIL;
        }
        // An open that succeeded without a MIME type is reported as success with a null type, so
        // the response must accept null.
        pResponse->MimeTypeFound(QZR_OK, m_mimeType.empty() ? nullptr : m_mimeType.c_str());
        return QZR_OK;
    }
    pResponse->AddRef();
    QZReleaseAndNull(m_pMimeMapperResponse);
    m_pMimeMapperResponse = pResponse;
    m_bMimeMapperPending = true;
    if (m_bOpenPending)
        return QZR_OK;
    const QZRESULT res = OpenFile();
    if (QZ_FAILED(res) && res != QZR_WOULD_BLOCK) {
        m_bMimeMapperPending = false;
        // The member's reference is dropped before the answer goes out; the call below relies on
        // the caller's own reference to the response.
        QZReleaseAndNull(m_pMimeMapperResponse);
        pResponse->MimeTypeFound(QZR_INVALID_PATH, nullptr);
        return QZR_FAIL;
    }
    return QZR_OK;
}

QZRESULT CHTTPFileObject::Stat(IQZFileStatResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    // Before the header is parsed a size hint is enough for an answer. Without one the response is
    // kept for later, but no open is started here, unlike in FindMimeType and DoesExist.
    if (!m_bHeaderParsed) {
        if (m_ulFileSize != kUnknownSize) {
            pResponse->StatDone(QZR_OK, m_ulFileSize, 0, 0, 0, 0);
            return QZR_OK;
        }
        pResponse->AddRef();
        QZReleaseAndNull(m_pStatResponse);
        m_pStatResponse = pResponse;
        return QZR_OK;
    }
    // The size from the answer wins over the hint. With neither, the status is QZR_FAIL and the
    // size passed is kUnknownSize.
    if (m_bSizeKnown)
        pResponse->StatDone(QZR_OK, m_ulContentSize, 0, 0, 0, 0);
    else
        pResponse->StatDone(m_ulFileSize == kUnknownSize ? QZR_FAIL : QZR_OK, m_ulFileSize, 0, 0, 0, 0);
    return QZR_OK;
}

QZRESULT CHTTPFileObject::Advise(uint32_t ulInfo)
{
    switch (ulInfo) {
    case QZ_ADVISE_LINEAR: {
        // These two exact sizes are taken as marks of an endless stream, not as real lengths. With
        // 99999999, "audio/mpeg" prefers linear reading, while another type that supports ranges
        // and isn't ICY gets QZR_OK. For other sizes, a missing content length asks for linear
        // reading unless the body is gzip.
        const bool bEndless = m_bSizeKnown && (m_ulContentSize == 54000000 || m_ulContentSize == 99999999);
        if (!m_bSupportsByteRanges || m_bICY || (bEndless && strcasecmp(m_mimeType.c_str(), "audio/mpeg") == 0) ||
            (!bEndless && !m_bHaveContentLength && !m_bGzip))
            return QZR_ADVISE_PREFER_LINEAR;
        return QZR_OK;
    }
    case 2:
    case 6:
        return QZR_ADVISE_NETWORK_ACCESS;
    case 4:
        m_bAllowLinearSeek = false;
        return QZR_OK;
    case 5:
        m_bAllowLinearSeek = true;
        return QZR_OK;
    // Byte ranges are given up for this object and HTTP/1.0 is chosen. The observer hears that
    // seeking isn't supported only when a duration converter exists, as with the progress reports.
    case 0x0004008F:
        m_bSupportsByteRanges = false;
        m_bUseHTTP10 = true;
        if (m_pBytesToDur)
            ReportChange(32);
        return QZR_OK;
    default:
        return QZR_OK;
    }
}

QZRESULT CHTTPFileObject::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = 4;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    // Once the whole content has been read, a missing connection is normal and no longer means
    // "contacting".
    if (!m_bConnected && !m_bReadContentsDone) {
        unStatusCode = 3;
        if (!m_url.host.empty())
            CreateStringBufferCCF(pStatusDesc, ("Contacting " + m_url.host + "...").c_str(), m_pContext);
        return QZR_OK;
    }
    if (m_bReadContentsDone || (!m_bSeekPending && m_PendingReads.empty()))
        return QZR_OK;
    unStatusCode = 2;
    // The goal is the end of the first pending read. With the read position at 1000, a read of 500
    // and the write position at 1200, the result is 1200 * 100 / 1500 = 80. The 64-bit arithmetic
    // keeps the sum and the product from wrapping, and a goal of 0 counts as 100 to avoid dividing
    // by zero.
    const uint64_t ullWanted = uint64_t{m_ulReadPosition} + (m_PendingReads.empty() ? 0 : m_PendingReads.front());
    unPercentDone = ullWanted == 0 ? 100 : static_cast<uint16_t>(std::min<uint64_t>(100, uint64_t{m_ulWritePosition} * 100 / ullWanted));
    return QZR_OK;
}

void CHTTPFileObject::SetDestinationFile(const std::string& fileName)
{
    // An empty name turns saving off. Resetting the saved offset makes a new file start from the
    // first byte.
    m_bSaveToFile = !fileName.empty();
    m_saveFileName = fileName;
    m_ulSavedUpTo = 0;
}

QZRESULT CHTTPFileObject::Write(IQZBuffer* pBuffer)
{
    if (!pBuffer || !m_pSocket || !m_bConnected || !m_bRequestSent || m_ulPostBodyRemaining == 0)
        return QZR_FAIL;
    // Never more than the body announced: bytes past it would be read as another request.
    const uint32_t ulCount = std::min(pBuffer->GetSize(), m_ulPostBodyRemaining);
    IQZBuffer* pPart = pBuffer;
    // This reference lets both paths end in the same Release after the write, whether pPart is the
    // caller's buffer or a shortened copy. With 300 bytes given and 100 still owed, the copy holds
    // the first 100.
    pPart->AddRef();
    if (ulCount < pBuffer->GetSize()) {
        pPart->Release();
        pPart = nullptr;
        const QZRESULT made = CreateBufferCCF(pPart, m_pContext);
        if (QZ_FAILED(made) || !pPart)
            return QZ_FAILED(made) ? made : QZR_OUTOFMEMORY;
        pPart->Set(pBuffer->GetBuffer(), ulCount);
    }
    const QZRESULT res = m_pSocket->Write(pPart);
    pPart->Release();
    if (QZ_FAILED(res))
        return res;
    // The count goes down only after the socket has accepted the data, so a failed write leaves
    // the amount owed unchanged.
    m_ulPostBodyRemaining -= ulCount;
    m_ulLastDataTick = GetTickCount();
    // The next step runs from the scheduler and not inside this call, so a caller that writes
    // again from its response doesn't nest deeper each time.
    ScheduleIdle(0);
    return QZR_OK;
}

void CHTTPFileObject::AddNoCacheHeader()
{
    if (!m_pRequest)
        return;
    IQZValues* pHeaders = nullptr;
    if (QZ_FAILED(m_pRequest->GetRequestHeaders(pHeaders)) || !pHeaders) {
        // A request without headers gets a new set, which is attached before the property is
        // added. The Release at the end matches the reference from whichever call supplied the
        // set.
        if (QZ_FAILED(CreateValuesCCF(pHeaders, m_pContext)) || !pHeaders)
            return;
        m_pRequest->SetRequestHeaders(pHeaders);
    }
    SetCStringPropertyCCF(pHeaders, "Pragma", "no-cache", m_pContext);
    pHeaders->Release();
}

QZRESULT CHTTPFileObject::DoesExist(const char*, IQZFileExistsResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    if (m_bOpenDone) {
        const bool bExists = QZ_SUCCEEDED(m_LastError);
        if (bExists)
            AddNoCacheHeader();
        pResponse->DoesExistDone(bExists);
        return QZR_OK;
    }
    pResponse->AddRef();
    QZReleaseAndNull(m_pExistsResponse);
    m_pExistsResponse = pResponse;
    // A response that also answers IQZProxyAutoConfig is the auto-configuration service fetching
    // its own data. Waiting for that service would then never end, so the flag must be set before
    // OpenFile chooses a proxy.
    IQZProxyAutoConfig* pService = nullptr;
    if (QZ_SUCCEEDED(pResponse->QueryInterface(IID_IQZProxyAutoConfig, reinterpret_cast<void**>(&pService))) &&
        pService) {
        m_bNoAutoConfig = true;
        pService->Release();
    }
    m_bExistsPending = true;
    if (m_bOpenPending)
        return QZR_OK;
    const QZRESULT res = OpenFile();
    // The failure reaches the caller through DoesExistDone(false); the return value stays QZR_OK
    // because the question itself was answered.
    if (QZ_FAILED(res) && res != QZR_WOULD_BLOCK) {
        m_bExistsPending = false;
        QZReleaseAndNull(m_pExistsResponse);
        pResponse->DoesExistDone(false);
    }
    return QZR_OK;
}

QZRESULT CHTTPFileObject::AddObserver(IQZPDStatusObserver* pObserver)
{
    // The flag stays set after RemoveObserver, so removing the observer doesn't by itself make
    // room for another.
    if (!pObserver || m_bObserverListMade)
        return QZR_INVALID_PARAMETER;
    m_bObserverListMade = true;
    pObserver->AddRef();
    m_pObserver = pObserver;
    return QZR_OK;
}

QZRESULT CHTTPFileObject::RemoveObserver(IQZPDStatusObserver* pObserver)
{
    if (!pObserver)
        return QZR_INVALID_PARAMETER;
    if (!m_bObserverListMade)
        return QZR_FAIL;
    // A pointer that isn't the current observer changes nothing and still returns QZR_OK.
    if (pObserver == m_pObserver)
        QZReleaseAndNull(m_pObserver);
    return QZR_OK;
}

QZRESULT CHTTPFileObject::SetStatusUpdateGranularityMsec(uint32_t ulMs)
{
    m_ulStatusGranularity = ulMs;
    return QZR_OK;
}

void CHTTPFileObject::ReportChange(uint32_t ulBits)
{
    IQZPDStatusObserver* pObserver = m_pObserver;
    if (!pObserver)
        return;
    // The observer may remove itself during one of these calls. The local pointer and its
    // reference keep it valid for the remaining bits.
    pObserver->AddRef();
    if (ulBits & 1)
        pObserver->OnDownloadProgress(nullptr, m_ulDurSoFar, m_ulBytesSoFar, 0x7FFFFFFF);
    if (ulBits & 4) {
        // The value is remembered as reported before the call, so ReportProgress sets bit 4 again
        // only when the duration differs.
        m_ulReportedTotalDur = m_ulTotalDur;
        pObserver->OnTotalDurChanged(nullptr, m_ulTotalDur);
    }
    if (ulBits & 8) {
        m_bReportedComplete = true;
        pObserver->OnDownloadComplete(nullptr);
    }
    // Seeking support is one answer or the other: if both bits are set, 16 wins.
    if (ulBits & 16)
        pObserver->SrcClaimsSeekSupport(nullptr, true);
    else if (ulBits & 32)
        pObserver->SrcClaimsSeekSupport(nullptr, false);
    pObserver->Release();
}

void CHTTPFileObject::ReportProgress(bool bForce)
{
    if (!m_pBytesToDur)
        return;
    const uint32_t ulNow = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
    // is 512 ms. With a granularity of 3000 a report at exactly 3000 ms is still held back.
    // m_bProgressReported lets the first report through, when there is no earlier tick to compare.
    if (!bForce && m_bProgressReported && ulNow - m_ulLastReportTick <= m_ulStatusGranularity)
        return;
    m_bProgressReported = true;
    m_ulLastReportTick = ulNow;
    // Only the unbroken run from offset 0 counts, so bytes stored behind a hole after a seek don't
    // raise the progress.
    m_ulBytesSoFar = m_pChunkyRes ? m_pChunkyRes->GetContiguousLength(0) : 0;
    uint32_t ulDuration = 0;
    if (QZ_SUCCEEDED(m_pBytesToDur->ConvertFileOffsetToDur(m_ulBytesSoFar, m_ulFileSize, ulDuration)))
        m_ulDurSoFar = ulDuration;
    uint32_t ulBits = 1;
    uint32_t ulTotal = kUnknownSize;
    if (m_ulFileSize != kUnknownSize && QZ_SUCCEEDED(m_pBytesToDur->GetFileDuration(m_ulFileSize, ulTotal)) &&
        ulTotal != m_ulReportedTotalDur) {
        m_ulTotalDur = ulTotal;
        ulBits |= 4;
    }
    ReportChange(ulBits);
}

QZRESULT CHTTPFileObject::OpenFile()
{
    // An object that opens again, for example after a redirect, keeps the store it has already
    // joined. For a new one the key is the URL alone, which lets objects share the data; with a
    // memory bound the object's address is added, so trimming can't take data from another reader.
    if (!m_pChunkyRes) {
        // Stores keep their chunks in memory only (none has a temporary file), as a server
        // host and a memory bound both ask.
        m_storeKey = m_ulMemCacheSize ? m_filename + "#" + std::to_string(reinterpret_cast<uintptr_t>(this)) : m_filename;
        // This refers to the map's own slot. A new key gets a null pointer, and assigning to
        // pStore below puts the new store into the map.
        CChunkyRes*& pStore = HTTPStoreMap()[m_storeKey];
        if (!pStore)
            pStore = new CChunkyRes(m_pContext);
        m_pChunkyRes = pStore;
        m_pChunkyRes->AddCursor(this, 0);
    }
    const QZRESULT analysed = AnalyzeHTTPURL(m_filename, m_url);
    if (QZ_FAILED(analysed))
        return analysed;
    CacheSupport_OpenFile();
    const QZRESULT chosen = ChooseProxy();
    // The open counts as pending while the proxy service thinks, so other calls queue their
    // responses instead of starting a second open.
    if (chosen == QZR_WOULD_BLOCK)
        m_bOpenPending = true;
    if (QZ_FAILED(chosen))
        return chosen;
    const QZRESULT res = BeginGet();
    if (QZ_SUCCEEDED(res))
        m_bOpenPending = true;
    return res;
}

void CHTTPFileObject::ReleaseStore()
{
    if (!m_pChunkyRes)
        return;
    // The cursor goes first so that the count shows only the other readers. At 0 the entry is
    // erased under the saved m_storeKey, since m_filename may have changed since the open, and
    // then the store is deleted. Erasing keeps a later open from finding a deleted store.
    m_pChunkyRes->RemoveCursor(this);
    if (m_pChunkyRes->CountCursors() == 0) {
        HTTPStoreMap().erase(m_storeKey);
        delete m_pChunkyRes;
    }
    m_pChunkyRes = nullptr;
}

QZRESULT CHTTPFileObject::Close()
{
    if (m_bClosed)
        return QZR_OK;
    // Setting the flag first makes a nested Close return at once and stops ScheduleIdle while the
    // connections and services are taken down.
    m_bClosed = true;
    AbortProxyQuery();
    QZReleaseAndNull(m_pProxyAutoConfig);
    CloseConnection();
    if (m_pResolver) {
        m_pResolver->Close();
        QZReleaseAndNull(m_pResolver);
    }
    if (m_pTCPResponse) {
        // Others may still hold references to the relay, so it is detached before the release; a
        // late network event then doesn't reach this object.
        m_pTCPResponse->Detach();
        m_pTCPResponse->Release();
        m_pTCPResponse = nullptr;
    }
    // The cancel needs the scheduler, so it must come before m_pScheduler is released below.
    if (m_pCallback && m_pScheduler)
        m_pCallback->Cancel(m_pScheduler);
    ReleaseStore();
    CacheSupport_Close();
    QZReleaseAndNull(m_pRequest);
    m_authConversation.Release();
    QZReleaseAndNull(m_pRedirectResponse);
    QZReleaseAndNull(m_pMimeMapperResponse);
    QZReleaseAndNull(m_pStatResponse);
    QZReleaseAndNull(m_pExistsResponse);
    QZReleaseAndNull(m_pObserver);
    QZReleaseAndNull(m_pBytesToDur);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pContext);
    m_PendingReads.clear();
    IQZFileResponse* pResponse = m_pFileResponse;
    // The member is cleared before the callback, so the response can't be reached through this
    // object again while CloseDone runs.
    m_pFileResponse = nullptr;
    // CloseDone may release the last outside reference, so this object holds one of its own until
    // the call is over. A count of 0 means the destructor is running: AddRef and Release would
    // then destroy the object a second time, so the response is only released. After the Release
    // here no member may be touched.
    if (pResponse && m_lRefCount > 0) {
        AddRef();
        pResponse->CloseDone(QZR_OK);
        pResponse->Release();
        Release();
    } else if (pResponse) {
        pResponse->Release();
    }
    return QZR_OK;
}
