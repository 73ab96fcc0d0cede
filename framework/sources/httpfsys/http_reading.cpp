// Progressive reading of the HTTP file object: body bytes stored by offset (ICY metadata
// dropped), reads served from the store as soon as the bytes are there, seeks inside the
// stored data, onto the running download or as byte-range requests, reconnection after a
// dropped connection, and the idle step that drives the download and the owed answers.
#include <algorithm>
#include <cstdio>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_log_category.h"
#include "framework/sources/httpfsys/http_results.h"

QZRESULT CHTTPFileObject::StoreBody(const char* pData, uint32_t ulLength)
{
    if (m_bGzip) {
        QZLog2(kHTTPLogCategory, "gzip content found when we didn't request it!");
        SetReadContentsDone(true);
        return QZR_FAIL;
    }
    if (!m_pChunked)
        return StorePlain(pData, ulLength);
    if (m_pChunked->IsComplete())
        return QZR_OK;
    const QZRESULT res = m_pChunked->Decode(pData, ulLength, [this](const char* pBody, uint32_t ulBody) {
        return StorePlain(pBody, ulBody);
    });
    if (m_pChunked->IsComplete())
        SetReadContentsDone(true);
    return res;
}

QZRESULT CHTTPFileObject::StorePlain(const char* pData, uint32_t ulLength)
{
    while (ulLength > 0) {
        if (m_ulMetaInterval && m_ulMetaSkip > 0) {
            const uint32_t ulDrop = std::min(m_ulMetaSkip, ulLength);
            m_ulMetaSkip -= ulDrop;
            pData += ulDrop;
            ulLength -= ulDrop;
            continue;
        }
        uint32_t ulStore = ulLength;
        if (m_ulMetaInterval) {
            if (m_ulNextMetaOffset < m_ulWritePosition) {
                // Out of step: the rest of this answer is kept whole.
                m_ulMetaInterval = 0;
            } else if (uint64_t{m_ulWritePosition} + ulLength > m_ulNextMetaOffset) {
                ulStore = m_ulNextMetaOffset - m_ulWritePosition;
                if (ulStore == 0) {
                    m_ulMetaSkip = static_cast<uint8_t>(*pData) * 16u + 1;
                    m_ulNextMetaOffset += m_ulMetaInterval;
                    continue;
                }
            }
        }
        if (uint64_t{m_ulWritePosition} + ulStore > CChunkyRes::kAddressLimit)
            return QZR_INVALID_PARAMETER;
        const QZRESULT res = m_pChunkyRes->SetData(m_ulWritePosition, pData, ulStore, this);
        if (QZ_FAILED(res))
            return res;
        m_ulWritePosition += ulStore;
        m_ulBodyBytes += ulStore;
        pData += ulStore;
        ulLength -= ulStore;
    }
    return QZR_OK;
}

void CHTTPFileObject::SetReadContentsDone(bool bDone)
{
    m_bReadContentsDone = bDone;
    if (!bDone || m_bReportedComplete)
        return;
    ReportProgress(true);
    ReportChange(8);
}

void CHTTPFileObject::CheckComplete()
{
    if (m_bReadContentsDone || !m_bHeaderParsed)
        return;
    // Complete once nothing is missing: a download that skipped ahead leaves holes behind it.
    if (m_bSizeKnown) {
        if ((m_ulWritePosition >= m_ulContentSize && ContiguousEnd() >= m_ulContentSize) || WholeStored())
            SetReadContentsDone(true);
        else if (m_ulWritePosition >= m_ulContentSize && m_pSocket && m_bSupportsByteRanges)
            CloseConnection();
    } else if (!m_pChunked && m_bHaveContentLength && m_ulBodyBytes >= m_ulContentLength && !m_bSizeKnown) {
        SetReadContentsDone(true);
    }
}

bool CHTTPFileObject::WholeStored()
{
    // Before the walk from offset 0, which crosses every stored chunk: a whole store also
    // holds the bytes from the write position to the end, and while the download runs ahead
    // of what is stored that walk ends at once.
    if (m_ulWritePosition < m_ulContentSize &&
        m_pChunkyRes->GetContiguousLength(m_ulWritePosition) < m_ulContentSize - m_ulWritePosition)
        return false;
    return m_pChunkyRes->GetContiguousLength(0) >= m_ulContentSize;
}

uint32_t CHTTPFileObject::ContiguousEnd()
{
    if (!m_pChunkyRes)
        return m_ulReadPosition;
    const uint64_t ullEnd = uint64_t{m_ulReadPosition} + m_pChunkyRes->GetContiguousLength(m_ulReadPosition);
    m_ulContiguousEnd = static_cast<uint32_t>(std::min<uint64_t>(ullEnd, 0xFFFFFFFFu));
    return m_ulContiguousEnd;
}

bool CHTTPFileObject::SocketReadingPaused()
{
    // A waiting read larger than the amount ahead is served first: it would wait for ever.
    const uint32_t ulAhead = m_PendingReads.empty() ? m_ulBufferAheadAmount
                                                    : std::max(m_ulBufferAheadAmount, m_PendingReads.front());
    if (m_ulBufferAheadAmount && m_ulWritePosition >= m_ulReadPosition &&
        m_ulWritePosition - m_ulReadPosition >= ulAhead)
        return true;
    return m_ulMemCacheSize && (!m_pChunkyRes || m_pChunkyRes->GetCurrentMemoryUsage() >= m_ulMemCacheSize);
}

QZRESULT CHTTPFileObject::Read(uint32_t ulCount)
{
    if (QZ_FAILED(m_LastError))
        return m_LastError;
    if (m_bSeekPending && !m_bReadDuringSeek) {
        QZLog2(kHTTPLogCategory, "Read (%d) cancelled! Seek is pending!", static_cast<int>(ulCount));
        m_bInReadDone = true;
        if (m_pFileResponse)
            m_pFileResponse->ReadDone(QZR_SEEK_PENDING, nullptr);
        m_bInReadDone = false;
        return QZR_UNEXPECTED;
    }
    m_PendingReads.push_back(ulCount);
    if (m_bInReadDone && ++m_ulNestedReads > kMaxNestedReads) {
        ScheduleIdle(0);
        return QZR_OK;
    }
    if (!m_pSocket && m_bOpenDone && Available() < ulCount && !m_bReadContentsDone)
        ServerReconnect();
    return ProcessPendingReads();
}

QZRESULT CHTTPFileObject::ProcessPendingReads()
{
    QZRESULT res = QZR_OK;
    CheckComplete();
    while (!m_PendingReads.empty() && !m_bClosed) {
        const uint32_t ulCount = m_PendingReads.front();
        const uint32_t ulAvailable = m_pChunkyRes ? Available() : 0;
        uint32_t ulServe = 0;
        if (ulAvailable >= ulCount) {
            ulServe = ulCount;
        } else if (m_bReadContentsDone || m_bGaveUp || (m_bSizeKnown && m_ulReadPosition >= m_ulContentSize)) {
            if (ulAvailable == 0) {
                m_PendingReads.pop_front();
                const QZRESULT failure = m_bGaveUp ? QZR_SERVER_DISCONNECTED : QZR_READ_ERROR;
                QZLog2(kHTTPLogCategory, "ProcessPendingReads Read() failure due to insufficient content");
                if (m_bGaveUp) {
                    m_LastError = QZR_SERVER_DISCONNECTED;
                    ReportLostConnection();
                }
                if (m_pFileResponse)
                    m_pFileResponse->ReadDone(failure, nullptr);
                continue;
            }
            // A read cut short by the lost connection: told before the reader sees it, so the
            // presentation ends with the lost connection rather than with a damaged file.
            if (m_bGaveUp && !m_bReadContentsDone)
                ReportLostConnection();
            ulServe = ulAvailable;
        } else if (m_bSizeKnown && uint64_t{m_ulReadPosition} + ulCount >= m_ulContentSize &&
                   ContiguousEnd() >= m_ulContentSize) {
            ulServe = m_ulContentSize - m_ulReadPosition;
        } else {
            break;
        }
        IQZBuffer* pBuffer = nullptr;
        if (ulServe > 0) {
            res = CreateSizedBufferCCF(pBuffer, m_pContext, ulServe, false, 0);
            if (QZ_FAILED(res) || !pBuffer)
                return QZR_OUTOFMEMORY;
            uint32_t ulCopied = 0;
            m_pChunkyRes->GetData(m_ulReadPosition, reinterpret_cast<char*>(pBuffer->GetBuffer()), ulServe, ulCopied);
            m_ulReadPosition += ulCopied;
            m_pChunkyRes->AddCursor(this, m_ulReadPosition);
        } else {
            CreateBufferCCF(pBuffer, m_pContext);
        }
        m_PendingReads.pop_front();
        m_bInReadDone = true;
        AddRef();
        if (m_pFileResponse)
            m_pFileResponse->ReadDone(ulServe ? QZR_OK : QZR_FAIL, pBuffer);
        m_bInReadDone = false;
        QZReleaseAndNull(pBuffer);
        if (m_ulNestedReads > 0)
            --m_ulNestedReads;
        const bool bClosed = m_bClosed;
        Release();
        if (bClosed)
            return QZR_OK;
    }
    if (QZ_FAILED(m_LastError))
        return m_LastError;
    if (!m_PendingReads.empty())
        ScheduleIdle(kPollMs);
    return res;
}

bool CHTTPFileObject::StopRedundantDownload()
{
    if (!m_bSupportsByteRanges || m_bGaveUp || m_bSeekPending || !m_bHeaderParsed || m_bOpenPending)
        return false;
    const uint32_t ulEnd = ContiguousEnd();
    if (ulEnd <= m_ulWritePosition || m_ulReadPosition > m_ulWritePosition)
        return false;
    // The download fetches bytes already stored. When what follows them is stored too (up
    // to the end, or up to where another reader of the store stands) it is stopped; else it
    // is moved to the first byte missing.
    bool bAnotherReaderThere = false;
    void* pOwner = nullptr;
    uint32_t ulPosition = 0;
    for (uint32_t n = 0; QZ_SUCCEEDED(m_pChunkyRes->GetNthCursorInformation(n, pOwner, ulPosition)); ++n)
        bAnotherReaderThere |= pOwner != this && ulPosition == ulEnd;
    if (bAnotherReaderThere || (m_bSizeKnown && ulEnd >= m_ulContentSize)) {
        if (m_pCallback && m_pScheduler)
            m_pCallback->Cancel(m_pScheduler);
        CloseConnection();
        m_ulWritePosition = m_bSizeKnown ? std::min(ulEnd, m_ulContentSize) : ulEnd;
        CheckComplete();
        ScheduleIdle(0);
        return false;
    }
    QZLog2(kHTTPLogCategory, "need byte range seek (was reading already-valid content at %lu)",
           static_cast<unsigned long>(m_ulWritePosition));
    return QZ_SUCCEEDED(ByteRangeSeek(ulEnd));
}

bool CHTTPFileObject::TrimMemCacheIfNeeded()
{
    const uint32_t ulLimit = m_ulMemCacheSize;
    if (!ulLimit || !m_pChunkyRes || m_pChunkyRes->GetCurrentMemoryUsage() < ulLimit)
        return false;
    const uint32_t ulCursors = std::max<uint32_t>(1, m_pChunkyRes->CountCursors());
    const uint32_t ulAhead = ulLimit / 4 / ulCursors;
    if (Available() >= ulAhead || (m_bSizeKnown && ContiguousEnd() >= m_ulContentSize))
        return false;
    // What each reader needs next stays; the least recently used rest goes down to three
    // quarters of the limit, and is asked for again by range when a reader comes back to it.
    void* pOwner = nullptr;
    uint32_t ulPosition = 0;
    for (uint32_t n = 0; QZ_SUCCEEDED(m_pChunkyRes->GetNthCursorInformation(n, pOwner, ulPosition)); ++n)
        m_pChunkyRes->TouchRange(pOwner == this ? m_ulReadPosition : ulPosition, ulAhead);
    m_pChunkyRes->SetMemUsageThreshold(ulLimit - ulLimit / 4);
    m_ulContiguousEnd = 0;
    return true;
}

bool CHTTPFileObject::EnsureReadingWisely()
{
    if (!m_bSupportsByteRanges || m_bGaveUp || m_bSeekPending || !m_bHeaderParsed || m_bOpenPending || !m_pChunkyRes)
        return false;
    const uint32_t ulEnd = ContiguousEnd();
    if (m_ulWritePosition < m_ulReadPosition) {
        if (m_bSizeKnown && ulEnd == m_ulContentSize)
            return false;
        QZLog2(kHTTPLogCategory, "need byte range seek (backwards seek happened)");
        return QZ_SUCCEEDED(ByteRangeSeek(ulEnd));
    }
    if (ulEnd < m_ulWritePosition) {
        QZLog2(kHTTPLogCategory, "need byte range seek (was reading at %lu)",
               static_cast<unsigned long>(m_ulWritePosition));
        return QZ_SUCCEEDED(ByteRangeSeek(ulEnd));
    }
    return ulEnd > m_ulWritePosition && StopRedundantDownload();
}

void CHTTPFileObject::EndSeek(QZRESULT status)
{
    if (!m_bSeekPending)
        return;
    m_bSeekPending = false;
    m_bReadDuringSeek = false;
    if (m_pFileResponse)
        m_pFileResponse->SeekDone(status);
}

QZRESULT CHTTPFileObject::Seek(uint32_t ulOffset, bool bRelative)
{
    if (QZ_FAILED(m_LastError))
        return m_LastError;
    while (!m_PendingReads.empty()) {
        m_PendingReads.pop_front();
        if (m_pFileResponse)
            m_pFileResponse->ReadDone(QZR_CANCELLED, nullptr);
    }
    const uint64_t ullTarget = bRelative ? uint64_t{m_ulReadPosition} + ulOffset : ulOffset;
    if (ullTarget >= 0xFFFFFFFFull) {
        if (m_pFileResponse)
            m_pFileResponse->SeekDone(QZR_FAIL);
        return QZR_OK;
    }
    m_ulReadPosition = static_cast<uint32_t>(ullTarget);
    if (m_bSupportsByteRanges && !m_bGaveUp) {
        SetReadContentsDone(false);
        CheckComplete();
    }
    if (m_pChunkyRes)
        m_pChunkyRes->AddCursor(this, m_ulReadPosition);
    TrimMemCacheIfNeeded();
    // This seek replaces one still pending. Stored bytes at the target answer it at once,
    // unless the download is moved to what follows them: then it is answered with that move.
    m_bSeekPending = false;
    const bool bStored = Available() > 0;
    const bool bMoved = bStored && EnsureReadingWisely();
    m_bSeekPending = true;
    if (bMoved)
        return QZR_OK;
    if (bStored || (m_bSizeKnown && m_ulReadPosition == m_ulContentSize) || m_ulReadPosition == m_ulWritePosition) {
        EndSeek(QZR_OK);
        return QZR_OK;
    }
    if (m_bSupportsByteRanges && !m_bGaveUp &&
        (m_ulReadPosition < m_ulWritePosition || m_ulReadPosition - m_ulWritePosition > kSeekAheadWindow ||
         !m_pSocket)) {
        QZLog2(kHTTPLogCategory, "Seek: need to reconnect");
        if (QZ_FAILED(ByteRangeSeek(m_ulReadPosition)))
            EndSeek(QZR_FAIL);
        return QZR_OK;
    }
    CheckPendingSeek();
    return QZR_OK;
}

void CHTTPFileObject::CheckPendingSeek()
{
    if (!m_bSeekPending || (m_bRangeRequested && !m_bHeaderParsed && !m_bGaveUp))
        return;
    if (Available() > 0 || m_ulWritePosition == m_ulReadPosition) {
        EndSeek(QZR_OK);
    } else if (m_bReadContentsDone || m_bGaveUp) {
        if (m_bGaveUp)
            ReportServerDisconnected();
        EndSeek(QZR_FAIL);
    }
}

QZRESULT CHTTPFileObject::ByteRangeSeek(uint32_t ulOffset)
{
    QZLog2(kHTTPLogCategory, "_HandleByteRangeSeek(%lu)", static_cast<unsigned long>(ulOffset));
    if (m_bSizeKnown && ulOffset >= m_ulContentSize)
        return QZR_FAIL;
    m_ulRangeStart = ulOffset;
    m_bRangeRequested = true;
    CloseConnection();
    return ReOpen();
}

QZRESULT CHTTPFileObject::ServerReconnect()
{
    if (m_bGaveUp)
        return QZR_SERVER_DISCONNECTED;
    if (!m_bSupportsByteRanges)
        return m_bSizeKnown && ContiguousEnd() >= m_ulContentSize ? QZR_OK : QZR_SERVER_DISCONNECTED;
    if (m_bRangeRequested && !m_bHeaderParsed)
        return QZR_SERVER_DISCONNECTED;
    QZLog2(kHTTPLogCategory, "Server disconnect: trying to reconnect");
    const QZRESULT res = ByteRangeSeek(ContiguousEnd());
    if (QZ_FAILED(res))
        m_bGaveUp = true;
    return res;
}

void CHTTPFileObject::SaveNewBytes()
{
    if (!m_bSaveToFile || !m_pChunkyRes)
        return;
    // Only the stored prefix that is contiguous from the start, in order.
    const uint32_t ulEnd = m_pChunkyRes->GetContiguousLength(0);
    if (ulEnd <= m_ulSavedUpTo)
        return;
    std::string bytes(ulEnd - m_ulSavedUpTo, '\0');
    uint32_t ulCopied = 0;
    m_pChunkyRes->GetData(m_ulSavedUpTo, bytes.data(), static_cast<uint32_t>(bytes.size()), ulCopied);
    if (FILE* pFile = std::fopen(m_saveFileName.c_str(), "ab")) {
        std::fwrite(bytes.data(), 1, ulCopied, pFile);
        std::fclose(pFile);
        m_ulSavedUpTo += ulCopied;
    }
}

QZRESULT CHTTPFileObject::ProcessIdle()
{
    if (m_bClosed)
        return QZR_OK;
    QZRESULT res = QZR_OK;
    // An authentication dialogue answered: the request goes out again with its credentials.
    if (m_bAuthRetryPending) {
        m_bAuthRetryPending = false;
        m_bAuthPending = false;
        res = ReOpen();
    }
    // Read after the retry, whose connect may have just started: an earlier time would put
    // the connect's start in the future and give it up at once.
    const uint32_t ulNow = GetTickCount();
    // The connect is given up only once its time has really passed; never while a dialogue runs.
    if (QZ_SUCCEEDED(res) && !m_bAuthPending && m_bConnecting && !m_bConnected &&
        ulNow - m_ulConnectStartTick >= m_ulConnectionTimeout) {
        m_bConnecting = false;
        m_bConnectTimedOut = true;
        ReportConnectionTimeout();
        AbortProxyQuery();
        QZLog2(kHTTPLogCategory, "Connect Timeout: closing socket");
        CloseConnection();
        if (m_bOpenPending)
            res = QZR_NET_CONNECT;
        else
            m_bGaveUp = true;
    }
    if (m_pSocket && m_bConnected && !m_bRequestSent)
        res = WriteRequest();
    // The caller is asked for the next part of a POST body.
    if (QZ_SUCCEEDED(res) && m_pSocket && m_bConnected && m_bRequestSent && m_ulPostBodyRemaining > 0 &&
        m_pFileResponse) {
        m_pFileResponse->WriteDone(QZR_OK);
        if (m_bClosed)
            return QZR_OK;
    }
    // A server that stays silent is treated like one that dropped the connection.
    if (QZ_SUCCEEDED(res) && !m_bAuthPending && m_pSocket && m_bConnected && !m_bReadContentsDone &&
        ulNow - m_ulLastDataTick >= m_ulServerTimeout) {
        CloseConnection();
        HandleConnectionEnd();
    }
    if (QZ_SUCCEEDED(res)) {
        TrimMemCacheIfNeeded();
        ReadFromSocket();
        CheckPendingSeek();
        res = ProcessPendingReads();
        if (m_bClosed)
            return QZR_OK;
        EnsureReadingWisely();
        if (!m_pSocket && !m_PendingReads.empty() && !m_bReadContentsDone && !m_bGaveUp)
            ServerReconnect();
    }
    if (QZ_FAILED(res) && QZ_SUCCEEDED(m_LastError))
        m_LastError = res;
    QZRESULT status = QZ_FAILED(m_LastError) ? m_LastError : res;
    // An open through a proxy of the auto-configuration answer that failed tries the next one.
    while (m_bOpenPending && QZ_FAILED(status) && TryNextProxy())
        status = m_LastError;
    if (m_bOpenPending) {
        if (QZ_FAILED(status))
            FinishOpen(status);
        else if (m_bSucceeded && (m_ulWritePosition > 0 || m_bReadContentsDone))
            FinishOpen(QZR_OK);
    }
    if (!m_bClosed && QZ_SUCCEEDED(status) &&
        (m_bSeekPending || !m_PendingReads.empty() || (!m_bReadContentsDone && !m_bGaveUp && m_bOpenDone) ||
         m_bOpenPending))
        ScheduleIdle(m_bConnected || m_bOpenDone ? kPollMs : ConnectWaitLeft());
    return status;
}

// A pass that ran before the connect's time was up waits only for the rest of it: the scheduler may
// run a callback a little early, and waiting the whole time again doubled the time-out.
uint32_t CHTTPFileObject::ConnectWaitLeft() const
{
    if (!m_bConnecting)
        return m_ulConnectionTimeout;
    const uint32_t ulElapsed = GetTickCount() - m_ulConnectStartTick;
    return ulElapsed < m_ulConnectionTimeout ? m_ulConnectionTimeout - ulElapsed : 1;
}

void CHTTPFileObject::FinishOpen(QZRESULT status)
{
    m_bOpenPending = false;
    m_bOpenDone = true;
    // A refused authentication: the document is there, access to it is not.
    const bool bRefused = status == QZR_NOT_AUTHORIZED;
    // What the server did is told as such (access refused, a redirect loop); other failures as QZR_FAIL.
    const bool bServersAnswer = bRefused || status == QZR_FORBIDDEN || status == QZR_TOO_MANY_REDIRECTS;
    AddRef();
    if (m_bInitPending) {
        m_bInitPending = false;
        if (m_pFileResponse)
            // A 206 here answers the caller's own "Range": the file is only a part.
            m_pFileResponse->InitDone(bServersAnswer          ? status
                                      : QZ_FAILED(status)     ? QZR_FAIL
                                      : m_bPartialContent     ? QZR_RESOURCE_PARTIALCOPY
                                                              : QZR_OK);
    }
    if (m_bExistsPending && !m_bClosed) {
        m_bExistsPending = false;
        IQZFileExistsResponse* pExists = m_pExistsResponse;
        m_pExistsResponse = nullptr;
        if (pExists) {
            if (QZ_SUCCEEDED(status) || bRefused)
                AddNoCacheHeader();
            pExists->DoesExistDone(QZ_SUCCEEDED(status) || bRefused);
            pExists->Release();
        }
    }
    if (m_bMimeMapperPending && !m_bClosed) {
        m_bMimeMapperPending = false;
        IQZFileMimeMapperResponse* pMapper = m_pMimeMapperResponse;
        m_pMimeMapperResponse = nullptr;
        if (pMapper) {
            pMapper->MimeTypeFound(status, QZ_FAILED(status) || m_mimeType.empty() ? nullptr : m_mimeType.c_str());
            pMapper->Release();
        }
    }
    Release();
}
