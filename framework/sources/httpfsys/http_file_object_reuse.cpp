// Reading another URL with the same HTTP file object (Reset, then OpenURL), which keeps a
// connection whose answer was read to its end for the next request to the same server;
// objects of the same pool; the time limits.
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/httpfsys/http_file_object.h"

// Returns the object to its state before an open, in a fixed order: stop the callbacks, decide
// about the connection from the old answer's fields, then clear those fields. Clearing first would
// make each answer look unfinished and close each connection.
QZRESULT CHTTPFileObject::Reset()
{
    m_PendingReads.clear();
    ReleaseStore();
    // Cancelled early, so that no scheduled callback finds the object half reset.
    if (m_pCallback && m_pScheduler)
        m_pCallback->Cancel(m_pScheduler);
    AbortProxyQuery();
    // A connection stays only when the answer was read to its end and the server keeps it.
    const bool bBodyComplete =
        m_bHeaderParsed && m_ulBodySkip == 0 &&
        (m_pChunked ? m_pChunked->IsComplete() : m_bHaveContentLength && m_ulBodyBytes >= m_ulContentLength);
    // With a Content-Length of 5000, 5000 body bytes keep the connection and 4999 close it, since
    // the missing byte would be read as the start of the next answer. An answer with neither a
    // length nor chunks counts as incomplete, because only the closing of the connection ends it.
    if (m_bConnecting || (m_bRequestSent && !bBodyComplete) || !m_bServerKeepAlive || !m_bHeaderParsed ||
        m_bAuthPending) {
        CloseConnection();
        if (m_pResolver) {
            m_pResolver->Close();
            QZReleaseAndNull(m_pResolver);
        }
    }
    m_bConnecting = false;
    // Pending answers are forgotten, never given.
    QZReleaseAndNull(m_pMimeMapperResponse);
    QZReleaseAndNull(m_pStatResponse);
    QZReleaseAndNull(m_pExistsResponse);
    m_authConversation.Release();
    QZReleaseAndNull(m_pRequest);
    m_bInitPending = m_bMimeMapperPending = m_bExistsPending = false;
    m_bOpenPending = m_bOpenDone = m_bSucceeded = false;
    m_bAuthPending = m_bAuthRetryPending = false;
    m_bNoAutoConfig = false;
    // OpenURL records its error only while this holds a success, so an old error left here would
    // hide the new one.
    m_LastError = QZR_OK;

    m_filename.clear();
    m_url = HTTPURLParts{};
    m_request.clear();
    m_ulRequestWritten = 0;
    m_bRequestSent = false;
    m_ulPostBodyRemaining = 0;
    m_headerFragment.clear();
    m_pChunked.reset();
    m_mimeType.clear();
    m_mangledCookies.clear();
    m_urlAgent.clear();
    m_bSaveToFile = false;
    m_saveFileName.clear();
    m_ulSavedUpTo = 0;

    m_bHeaderParsed = m_bReadContentsDone = m_bSizeKnown = m_bHaveContentLength = false;
    // Assumed true until an answer says otherwise. The old keep-alive value was needed for the
    // decision above.
    m_bServerKeepAlive = m_bSupportsByteRanges = m_bAllowLinearSeek = true;
    m_bUseHTTP10 = false;
    m_bRangeRequested = m_bAwaitingRangeConfirm = m_bSeekPending = m_bReadDuringSeek = false;
    m_bICY = m_bGzip = m_bPartialContent = m_bConnectTimedOut = m_bGaveUp = m_bLossReported = false;
    m_bReportedComplete = m_bSeekSupportReported = m_bProgressReported = false;
    m_ulNestedReads = m_ulRangeStart = m_ulReadPosition = m_ulWritePosition = m_ulContiguousEnd = 0;
    m_ulContentSize = m_ulContentLength = m_ulBodyBytes = 0;
    // Not zero, because zero is a possible size of a file.
    m_ulFileSize = kUnknownSize;
    m_ulMetaInterval = m_ulNextMetaOffset = m_ulMetaSkip = 0;
    m_ulMinHeaderBytes = 5;
    m_ulRedirectCount = 0;
    m_ulBodySkip = 0;
    m_ulTotalDur = m_ulReportedTotalDur = m_ulDurSoFar = m_ulBytesSoFar = kUnknownSize;
    CacheSupport_Reset();
    return QZR_OK;
}

// Wraps the URL in a request and opens it. The outcome is reported twice: as the return value and,
// on an immediate failure, through InitDone. A closed object is refused before either happens.
QZRESULT CHTTPFileObject::OpenURL(const char* pszURL, bool bForceNewConnection)
{
    if (!pszURL || m_bClosed)
        return QZR_INVALID_PARAMETER;
    IQZRequest* pRequest = nullptr;
    QZRESULT res = CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), m_pContext);
    // A success that delivers no object is turned into an out-of-memory error.
    if (QZ_FAILED(res) || !pRequest)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    pRequest->SetURL(pszURL);
    res = SetRequest(pRequest);
    pRequest->Release();
    // Placed between SetRequest and OpenFile, so that the open finds no kept connection to reuse.
    if (bForceNewConnection)
        CloseConnection();
    // The response may release its last reference to this object inside InitDone; this one keeps
    // the members valid until the end.
    AddRef();
    if (QZ_SUCCEEDED(res))
        res = OpenFile();
    // QZR_WOULD_BLOCK means the open is under way, so it is marked pending and not reported as a
    // failure.
    if (QZ_SUCCEEDED(res) || res == QZR_WOULD_BLOCK) {
        m_bInitPending = true;
    } else {
        // A more exact error set during the open is kept. InitDone gets the general QZR_FAIL, the
        // caller the real result.
        if (QZ_SUCCEEDED(m_LastError))
            m_LastError = res;
        m_bOpenDone = true;
        if (m_pFileResponse)
            m_pFileResponse->InitDone(QZR_FAIL);
    }
    Release();
    return res;
}

QZRESULT CHTTPFileObject::GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    // Everything before the last slash or backslash becomes the pool of the new object: "dir/clip"
    // gives "dir". A name without either has no pool, and both the response and the caller get
    // QZR_FAIL.
    const size_t end = m_filename.find_last_of("/\\");
    if (end == std::string::npos) {
        pResponse->FileObjectReady(QZR_FAIL, nullptr);
        return QZR_FAIL;
    }
    auto* pFile = new (std::nothrow) CHTTPFileObject(m_pContext, m_filename.substr(0, end));
    if (!pFile) {
        pResponse->FileObjectReady(QZR_OUTOFMEMORY, nullptr);
        return QZR_OUTOFMEMORY;
    }
    // Held across the response call. A receiver that wants the object must take its own reference
    // there, because this one is released right after.
    pFile->AddRef();
    pFile->SetFileSystemAgent(m_fsAgent);
    pResponse->FileObjectReady(QZR_OK, static_cast<IQZFileObject*>(pFile));
    pFile->Release();
    return QZR_OK;
}

QZRESULT CHTTPFileObject::GetConnectionTimeout(uint32_t& ulMs)
{
    ulMs = m_ulConnectionTimeout;
    return QZR_OK;
}

QZRESULT CHTTPFileObject::SetConnectionTimeout(uint32_t ulMs)
{
    // Stored without a range check, in milliseconds. Reset does not assign either time limit, so
    // both carry over to the next URL.
    m_ulConnectionTimeout = ulMs;
    return QZR_OK;
}

QZRESULT CHTTPFileObject::GetServerTimeout(uint32_t& ulMs)
{
    ulMs = m_ulServerTimeout;
    return QZR_OK;
}

QZRESULT CHTTPFileObject::SetServerTimeout(uint32_t ulMs)
{
    m_ulServerTimeout = ulMs;
    return QZR_OK;
}
