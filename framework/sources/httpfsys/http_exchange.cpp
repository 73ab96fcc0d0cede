// The HTTP file object's exchange with the server: the lookup, the connection, the request,
// the response header (repaired when it is ICY or has no "HTTP/" start), the status and what
// a success answer says of the body, and redirects.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/net/network_services_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/key_value_list.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"
#include "framework/sources/httpfsys/http_cookies.h"
#include "framework/sources/httpfsys/http_credential_store.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_log_category.h"
#include "framework/sources/httpfsys/http_request_text.h"
#include "framework/sources/httpfsys/http_results.h"
#include "framework/sources/httpfsys/http_tcp_response.h"

namespace {

// A text shorter than the prefix is simply no match: the comparison ends at the zero byte that
// c_str() guarantees. Case is ignored.
bool HTTPExchangeStartsWith(const std::string& text, const char* pszPrefix)
{
    return strncasecmp(text.c_str(), pszPrefix, std::strlen(pszPrefix)) == 0;
}

// Whether a Content-Range ("bytes first-last/total") names a first byte other than the one asked;
// an answer without one, or one that cannot be read, claims nothing.
bool RangeStartsElsewhere(const std::string& contentRange, uint32_t ulAsked)
{
    if (!HTTPExchangeStartsWith(contentRange, "bytes "))
        return false;
    const char* pszFirst = contentRange.c_str() + 6;
    char* pszEnd = nullptr;
    const unsigned long long ullFirst = std::strtoull(pszFirst, &pszEnd, 10);
    return pszEnd != pszFirst && *pszEnd == '-' && ullFirst != ulAsked;
}

// Adds to the new answer's headers the entries of the previous answer's (a redirect, a range
// request) whose names the new answer does not carry, so that what the earlier answer set (its
// "Set-Cookie" lines) still reaches the caller.
void KeepPreviousHTTPHeaders(IQZKeyValueList* pList, IQZValues* pPrevious)
{
    // Entries are gathered first and added after the walk, so that KeyExists sees only the new
    // answer's names. If they were added at once, the first of two earlier "Set-Cookie" lines
    // would make the name exist and the second would be lost.
    std::vector<std::pair<std::string, IQZBuffer*>> kept;
    IQZKeyValueList* pPreviousList = nullptr;
    IQZKeyValueListIter* pIter = nullptr;
    if (QZ_SUCCEEDED(pPrevious->QueryInterface(IID_IQZKeyValueList, reinterpret_cast<void**>(&pPreviousList))) &&
        pPreviousList && QZ_SUCCEEDED(pPreviousList->GetIter(pIter)) && pIter) {
        const char* pszKey = nullptr;
        IQZBuffer* pValue = nullptr;
        // Each step hands over a reference to the value: it is released here when the name is
        // already present, or held in kept until it has been added to the list.
        while (QZ_SUCCEEDED(pIter->GetNextPair(pszKey, pValue)) && pszKey && pValue) {
            if (pList->KeyExists(pszKey))
                pValue->Release();
            else
                kept.emplace_back(pszKey, pValue);
            pValue = nullptr;
        }
    } else {
        // Previous headers without the list interface are walked as plain properties, under the
        // same ownership rule.
        const char* pszName = nullptr;
        IQZBuffer* pValue = nullptr;
        for (QZRESULT res = pPrevious->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res) && pszName && pValue;
             res = pPrevious->GetNextPropertyCString(pszName, pValue)) {
            if (pList->KeyExists(pszName))
                pValue->Release();
            else
                kept.emplace_back(pszName, pValue);
            pValue = nullptr;
        }
    }
    QZReleaseAndNull(pIter);
    QZReleaseAndNull(pPreviousList);
    for (auto& [key, pValue] : kept) {
        pList->AddKeyValue(key.c_str(), pValue);
        pValue->Release();
    }
}

// The caller's request headers as name and value pairs.
std::vector<std::pair<std::string, std::string>> HTTPCallerHeaders(IQZRequest* pRequest)
{
    std::vector<std::pair<std::string, std::string>> headers;
    IQZValues* pValues = nullptr;
    if (!pRequest || QZ_FAILED(pRequest->GetRequestHeaders(pValues)) || !pValues)
        return headers;
    const char* pszName = nullptr;
    IQZBuffer* pValue = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res) && pszName;
         res = pValues->GetNextPropertyCString(pszName, pValue)) {
        if (pValue) {
            const char* pszText = reinterpret_cast<const char*>(pValue->GetBuffer());
            // The length is limited by the buffer's size as well as by a zero byte, so a value
            // stored without a terminator is not read past its end.
            headers.emplace_back(pszName, std::string(pszText, pszText ? strnlen(pszText, pValue->GetSize()) : 0));
            pValue->Release();
            pValue = nullptr;
        }
    }
    pValues->Release();
    return headers;
}

// A request header set without the named headers (credentials and cookies that must not
// follow a redirect to another origin).
void DropHTTPRequestHeaders(IQZRequest* pRequest, IUnknown* pContext, std::initializer_list<const char*> names)
{
    // The request gets a new set in place of the old one. Names are compared without case, and the
    // values that stay are copied as text.
    IQZValues* pNew = nullptr;
    if (!pRequest || QZ_FAILED(CreateValuesCCF(pNew, pContext)) || !pNew)
        return;
    for (const auto& header : HTTPCallerHeaders(pRequest)) {
        bool bDropped = false;
        for (const char* pszName : names)
            bDropped |= strcasecmp(header.first.c_str(), pszName) == 0;
        if (!bDropped)
            SetCStringPropertyCCF(pNew, header.first.c_str(), header.second.c_str(), pContext);
    }
    pRequest->SetRequestHeaders(pNew);
    pNew->Release();
}

// A Location resolved against the URL it answered: absolute URLs stay, "//host" takes the
// scheme, "/path" the scheme and authority, anything else replaces the last path segment.
std::string ResolveHTTPLocation(const std::string& current, const std::string& location)
{
    const size_t colon = location.find(':');
    const size_t slash = location.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        return location;
    const size_t schemeEnd = current.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "http:" : current.substr(0, schemeEnd + 1);
    if (location.compare(0, 2, "//") == 0)
        return scheme + location;
    const size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t pathStart = current.find_first_of("/?#", authorityStart);
    if (pathStart == std::string::npos)
        pathStart = current.size();
    if (!location.empty() && location[0] == '/')
        return current.substr(0, pathStart) + location;
    const size_t queryStart = current.find_first_of("?#", pathStart);
    const std::string path = current.substr(pathStart, queryStart == std::string::npos ? std::string::npos
                                                                                         : queryStart - pathStart);
    const size_t lastSlash = path.rfind('/');
    const std::string directory = lastSlash == std::string::npos ? "/" : path.substr(0, lastSlash + 1);
    return current.substr(0, pathStart) + directory + location;
}

} // namespace

// Builds the request text from m_url, the caller's headers and the kept credentials, then finds a
// connection for it. A kept connection to the same target is used again; otherwise a lookup starts
// and the work goes on in GetAddrInfoDone and in the connect event of EventPending, where
// WriteRequest sends the text. AnalyzeHTTPURL and the choice of proxy must come first, as they do
// in ReOpen.
QZRESULT CHTTPFileObject::BeginGet()
{
    if (m_url.host.empty())
        return QZR_INVALID_URL_HOST;
    HTTPRequestFields fields;
    fields.target = m_bUseProxy ? m_url.proxyURL : m_url.path;
    fields.bHTTP10 = m_bUseHTTP10;
    fields.agent = m_urlAgent.empty() ? m_fsAgent : m_urlAgent;
    fields.language = m_language;
    fields.callerHeaders = HTTPCallerHeaders(m_pRequest);
    // Proxy credentials go to the proxy alone.
    if (!m_bUseProxy)
        std::erase_if(fields.callerHeaders, [](const auto& header) {
            return strcasecmp(header.first.c_str(), "Proxy-Authorization") == 0;
        });
    m_ulPostBodyRemaining = 0;
    // A Range header of the caller's own turns m_bSupportsByteRanges off, so the connect event
    // then neither moves the write position to m_ulRangeStart nor waits for a range to be
    // confirmed. A "Content-length" above zero is what makes the request a POST.
    for (const auto& header : fields.callerHeaders) {
        if (strcasecmp(header.first.c_str(), "Range") == 0)
            m_bSupportsByteRanges = false;
        if (strcasecmp(header.first.c_str(), "Content-length") == 0) {
            const unsigned long long ullLength = std::strtoull(header.second.c_str(), nullptr, 10);
            // Held in 32 bits: "5000000000" becomes 4294967295. A value without digits reads as 0,
            // and the request is no POST.
            m_ulPostBodyRemaining = static_cast<uint32_t>(std::min<unsigned long long>(ullLength, 0xFFFFFFFFu));
        }
    }
    fields.bPost = m_ulPostBodyRemaining > 0;
    // Credentials the caller sends are kept, in memory, for this origin (or proxy) alone.
    for (const auto& header : fields.callerHeaders) {
        // An empty value must not reach the store, where it would erase the credentials kept for
        // the origin. One that would break the header line is not kept either.
        if (HTTPTextBreaksLine(header.second) || header.second.empty())
            continue;
        if (strcasecmp(header.first.c_str(), "Authorization") == 0)
            HTTPCredentialStore::Instance().Set(HTTPOriginOf(m_filename), false, header.second);
        else if (m_bUseProxy && strcasecmp(header.first.c_str(), "Proxy-Authorization") == 0)
            HTTPCredentialStore::Instance().Set(ProxyOrigin(), true, header.second);
    }
    fields.bServerMode = m_bServerMode;
    fields.host = m_url.host;
    fields.usPort = m_url.usPort;
    fields.bRangeRequested = m_bRangeRequested;
    // Read after the loop above has stored this request's credentials, so those just given and
    // those kept from an earlier request arrive the same way.
    fields.authorization = HTTPCredentialStore::Instance().Get(HTTPOriginOf(m_filename), false);
    if (m_bUseProxy)
        fields.proxyAuthorization = HTTPCredentialStore::Instance().Get(ProxyOrigin(), true);
    fields.ulRangeStart = m_ulRangeStart;
    if (QZ_FAILED(BuildHTTPRequestText(fields, m_request)))
        return QZR_INVALID_URL_PATH;
    // The state of sending and of the answer belongs to the new text from here on; WriteRequest
    // would send nothing while m_bRequestSent was still set.
    m_ulRequestWritten = 0;
    m_bRequestSent = false;
    m_bPartialContent = false;

    // A kept connection serves only the same origin through the same proxy (or none).
    const std::string& connectHost = m_bUseProxy ? m_proxyHost : m_url.host;
    const uint16_t usConnectPort = m_bUseProxy ? m_usProxyPort : m_url.usPort;
    // For a host h.test on port 80 the key is "h.test:80", with " via " and the proxy's origin
    // added when there is one. A change of proxy thus also changes the key and leads to a new
    // connection.
    const std::string connectKey =
        m_url.host + ":" + std::to_string(m_url.usPort) + (m_bUseProxy ? " via " + ProxyOrigin() : "");
    if (m_pSocket && m_bConnected && connectKey == m_lastConnectKey) {
        // HandleConnectionEnd reads this flag to tell a stale kept connection from a server that
        // dropped a fresh one. No connect event will follow here, so the idle pass is scheduled at
        // once.
        m_bReusedConnection = true;
        ScheduleIdle(0);
        return QZR_OK;
    }
    m_bReusedConnection = false;
    CloseConnection();
    m_lastConnectKey = connectKey;
    // A lookup still running (a reconnection overtaken by a seek) is dropped with its resolver.
    if (m_bConnecting && m_pResolver) {
        m_pResolver->Close();
        QZReleaseAndNull(m_pResolver);
    }
    if (!m_pResolver) {
        IQZNetServices* pNet = nullptr;
        if (!m_pContext || QZ_FAILED(m_pContext->QueryInterface(IID_IQZNetServices, reinterpret_cast<void**>(&pNet))) ||
            !pNet)
            return QZR_NOTIMPL;
        // The resolver stays for later lookups until it is closed and dropped, so this part runs
        // only when there is none.
        const QZRESULT made = pNet->CreateResolver(m_pResolver);
        pNet->Release();
        if (QZ_FAILED(made) || !m_pResolver)
            return QZ_FAILED(made) ? made : QZR_OUTOFMEMORY;
        if (!m_pTCPResponse) {
            // One response object serves the resolver here and the socket in GetAddrInfoDone, and
            // passes both kinds of result to this object. The reference taken here keeps it alive
            // between connections.
            m_pTCPResponse = new HTTPTCPResponse(this);
            m_pTCPResponse->AddRef();
        }
        m_pResolver->Init(static_cast<IQZResolveResponse*>(m_pTCPResponse));
    }
    // Set before the lookup starts, so that a result which arrives during the call finds the state
    // of this attempt.
    m_bConnectTimedOut = false;
    m_bConnecting = true;
    m_ulConnectStartTick = GetTickCount();
    const QZRESULT res = m_pResolver->GetAddrInfo(connectHost.c_str(), std::to_string(usConnectPort).c_str(), nullptr);
    if (QZ_FAILED(res))
        return res;
    // The idle pass at the end of the time limit is needed only while the connection is not up
    // yet.
    if (!m_bConnected)
        ScheduleIdle(m_ulConnectionTimeout);
    return QZR_OK;
}

void CHTTPFileObject::CloseConnection()
{
    if (m_pSocket) {
        m_pSocket->Close();
        QZReleaseAndNull(m_pSocket);
        // The count changes whenever a socket is given up. ReadFromSocket compares it to notice
        // that the connection it was reading was closed or replaced by something it called.
        ++m_ulConnectionCount;
    }
    m_bConnected = false;
}

QZRESULT CHTTPFileObject::MakeSocketSecure()
{
    // An https URL is never sent in the clear: without TLS on the socket the open fails.
    IQZTCPSecureSocket* pSecure = nullptr;
    if (QZ_FAILED(m_pSocket->QueryInterface(IID_IQZTCPSecureSocket, reinterpret_cast<void**>(&pSecure))) || !pSecure)
        return QZR_INVALID_PROTOCOL;
    // The host given to the secure socket is the URL's own, also when the connection goes through
    // a proxy. Failure of either step is told as QZR_INVALID_PROTOCOL, and the interface is
    // released in both cases.
    QZRESULT res = pSecure->SetSecure(true);
    if (QZ_SUCCEEDED(res))
        res = pSecure->SetSecureHost(m_url.host.c_str());
    pSecure->Release();
    return QZ_SUCCEEDED(res) ? QZR_OK : QZR_INVALID_PROTOCOL;
}

// Takes the lookup's result: with addresses it makes a socket and starts the connect, otherwise it
// ends the attempt with an error.
QZRESULT CHTTPFileObject::GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses)
{
    // A result that comes after the file was closed or the time limit passed is ignored.
    if (m_bClosed || m_bConnectTimedOut)
        return QZR_OK;
    if (QZ_SUCCEEDED(status) && ulCount > 0 && ppAddresses) {
        // Any older socket is given up before CreateSocket fills m_pSocket.
        CloseConnection();
        IQZNetServices* pNet = nullptr;
        if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZNetServices, reinterpret_cast<void**>(&pNet))) || !pNet)
            return QZR_FAIL;
        QZRESULT res = pNet->CreateSocket(m_pSocket);
        pNet->Release();
        if (QZ_SUCCEEDED(res) && m_pSocket) {
            // The order matters: the response is set before anything can be reported, and TLS is
            // switched on before the connect, so that an https request has no chance to go out in
            // the clear. The first failing step skips the rest.
            m_pSocket->SetResponse(static_cast<IQZSocketResponse*>(m_pTCPResponse));
            res = m_pSocket->Init(QZ_SOCK_FAMILY_INANY, QZ_SOCK_TYPE_TCP, QZ_SOCK_PROTO_ANY);
            if (QZ_SUCCEEDED(res) && m_url.bHTTPS)
                res = MakeSocketSecure();
            if (QZ_SUCCEEDED(res))
                res = m_pSocket->SelectEvents(0x33);
            if (QZ_SUCCEEDED(res))
                res = m_pSocket->ConnectToAny(ulCount, ppAddresses);
        }
        // The first error stays: a later one neither replaces it nor is reported again.
        if (QZ_FAILED(res) && QZ_SUCCEEDED(m_LastError)) {
            m_LastError = res;
            ReportConnectionFailure();
            // The idle pass waiting for the connect's time limit runs now instead.
            if (m_pCallback && m_pScheduler)
                m_pCallback->Cancel(m_pScheduler);
            ScheduleIdle(0);
        }
        return res;
    }
    // No address at all: whatever the status, the error becomes QZR_INVALID_HOST unless one is
    // already held. The resolver is dropped, so the next BeginGet makes a new one.
    m_bConnecting = false;
    if (QZ_SUCCEEDED(m_LastError))
        m_LastError = QZR_INVALID_HOST;
    ReportConnectionFailure();
    m_pResolver->Close();
    QZReleaseAndNull(m_pResolver);
    if (m_pCallback && m_pScheduler)
        m_pCallback->Cancel(m_pScheduler);
    ScheduleIdle(0);
    return QZR_OK;
}

// The socket's events enter here and drive the exchange: connect sends the request, read feeds the
// parser and the store, and close decides whether the answer was complete.
QZRESULT CHTTPFileObject::EventPending(uint32_t ulEvent, QZRESULT status)
{
    if (m_bClosed)
        return QZR_OK;
    switch (ulEvent) {
    case QZ_SOCK_EVENT_READ:
        // Reads the caller has waiting are looked at after the new bytes are stored, since those
        // may satisfy them.
        ReadFromSocket();
        ProcessPendingReads();
        break;
    case QZ_SOCK_EVENT_WRITE:
        if (!m_bRequestSent)
            ScheduleIdle(0);
        break;
    case QZ_SOCK_EVENT_CONNECT:
        // A connect that comes after the time limit has already been handled must not revive the
        // attempt.
        if (!m_pSocket || m_bConnectTimedOut)
            break;
        m_bConnecting = false;
        if (QZ_SUCCEEDED(status)) {
            QZLog2(kHTTPLogCategory, "EventPending connect done");
            m_bConnected = true;
            m_ulLastDataTick = GetTickCount();
            if (m_pCallback && m_pScheduler)
                m_pCallback->Cancel(m_pScheduler);
            ScheduleIdle(0);
            WriteRequest();
            if (m_bSupportsByteRanges) {
                // Storing starts at the range's first byte. With a range from 5000 both counters
                // begin at 5000; a 206 confirms that, while a 200 sends them back to 0 in
                // HandleResponse.
                m_ulWritePosition = m_ulBodyBytes = m_ulRangeStart;
                m_bAwaitingRangeConfirm = m_bRangeRequested;
            }
        } else {
            CloseConnection();
            // The idle pass waiting for the connect's time limit runs now instead.
            if (m_pCallback && m_pScheduler)
                m_pCallback->Cancel(m_pScheduler);
            // A range request of an opened file that cannot connect: the server is taken as
            // gone, and what is stored is all there is.
            if (m_bRangeRequested && !m_bOpenPending)
                m_bGaveUp = true;
            else if (QZ_SUCCEEDED(m_LastError))
                m_LastError = status;
            ReportConnectionFailure();
            ScheduleIdle(0);
        }
        break;
    case QZ_SOCK_EVENT_CLOSE:
        QZLog2(kHTTPLogCategory, "EventPending: closing socket (%08x)", static_cast<unsigned>(status));
        // Bytes that arrived before the close are still read, so that HandleConnectionEnd judges
        // completeness by all that was received.
        ReadFromSocket();
        CloseConnection();
        HandleConnectionEnd();
        ScheduleIdle(0);
        break;
    default:
        break;
    }
    return QZR_OK;
}

QZRESULT CHTTPFileObject::WriteRequest()
{
    // Makes a second call harmless: the text goes out once per BeginGet or ReOpen.
    if (m_bRequestSent || !m_pSocket)
        return QZR_OK;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateBufferCCF(pBuffer, m_pContext);
    if (QZ_FAILED(res) || !pBuffer)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    res = pBuffer->Set(reinterpret_cast<const uint8_t*>(m_request.data()) + m_ulRequestWritten,
                       static_cast<uint32_t>(m_request.size() - m_ulRequestWritten));
    if (QZ_SUCCEEDED(res))
        res = m_pSocket->Write(pBuffer);
    pBuffer->Release();
    // The write counts as whole or not at all. After a failure nothing is advanced, so a later
    // call sends the same bytes.
    if (QZ_SUCCEEDED(res)) {
        m_ulRequestWritten = m_request.size();
        m_bRequestSent = true;
    }
    return res;
}

QZRESULT CHTTPFileObject::ReadFromSocket()
{
    // A bounded number of socket buffers per pass keeps the engine thread responsive.
    // A pass ends when the connection is replaced (a range request made on the way).
    const uint32_t ulConnection = m_ulConnectionCount;
    for (int pass = 0; pass < 64 && m_pSocket && m_ulConnectionCount == ulConnection && !m_bClosed; ++pass) {
        // Reading may pause only once the header is in; before that, nothing is known of the body
        // and the header must be able to arrive.
        if (m_bHeaderParsed && SocketReadingPaused())
            return QZR_OK;
        IQZBuffer* pBuffer = nullptr;
        const QZRESULT res = m_pSocket->Read(pBuffer);
        // Nothing more to read for now; the next read event goes on from here.
        if (res == QZR_SOCK_WOULDBLOCK || (QZ_SUCCEEDED(res) && !pBuffer))
            return QZR_OK;
        // The connection is closed before HandleConnectionEnd runs, because that may open a new
        // one at once. The regular end of the stream is no error for the caller, other failures
        // are passed on.
        if (QZ_FAILED(res)) {
            CloseConnection();
            HandleConnectionEnd();
            ScheduleIdle(0);
            return res == QZR_SOCK_ENDSTREAM ? QZR_OK : res;
        }
        m_ulLastDataTick = GetTickCount();
        const QZRESULT handled =
            HandleData(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        pBuffer->Release();
        if (m_pCacheEntry)
            CacheSupport_ReadDone();
        // A refusal of the data ends the connection. The first error is kept, so a more exact one
        // set by the handler, as for status 416, is not overwritten.
        if (QZ_FAILED(handled)) {
            if (QZ_SUCCEEDED(m_LastError))
                m_LastError = handled;
            CloseConnection();
            ScheduleIdle(0);
            return handled;
        }
    }
    return QZR_OK;
}

QZRESULT CHTTPFileObject::HandleData(const char* pData, uint32_t ulLength)
{
    if (m_bHeaderParsed) {
        // The order counts: the bytes are stored before progress, completion and saving are worked
        // out from them.
        const QZRESULT res = StoreBody(pData, ulLength);
        ReportProgress(false);
        CheckComplete();
        SaveNewBytes();
        // Bytes already held at the write position mean that the download has caught up with a
        // part fetched earlier.
        if (m_pChunkyRes && m_pSocket && m_pChunkyRes->GetContiguousLength(m_ulWritePosition) > 0)
            StopRedundantDownload();
        return res;
    }
    // The rest of a refused answer's body is dropped before the next answer.
    if (m_ulBodySkip > 0) {
        // With 300 bytes left to skip and 500 received, the last 200 go on as the start of the
        // next answer's header.
        const uint32_t ulSkipped = std::min(m_ulBodySkip, ulLength);
        m_ulBodySkip -= ulSkipped;
        pData += ulSkipped;
        ulLength -= ulSkipped;
        if (ulLength == 0)
            return QZR_OK;
    }
    // An empty fragment means a new answer begins, so what was learned of the previous one (ICY,
    // its metadata interval, the minimum length) is reset here.
    if (m_headerFragment.empty()) {
        m_bICY = false;
        m_ulMinHeaderBytes = 5;
        m_ulMetaInterval = 0;
    }
    m_headerFragment.append(pData, ulLength);
    const QZRESULT res = HandleHeaderRead();
    SaveNewBytes();
    return res;
}

// Runs again on the whole collected text each time data arrives, until the parser finds a complete
// header. Until then it returns QZR_OK and leaves the text in m_headerFragment.
QZRESULT CHTTPFileObject::HandleHeaderRead()
{
    std::string& data = m_headerFragment;
    // Five bytes are enough to tell "RTSP/" and "HTTP/" apart.
    if (data.size() > 4) {
        if (HTTPExchangeStartsWith(data, "RTSP/"))
            return HandleFail(400);
        if (!HTTPExchangeStartsWith(data, "HTTP/")) {
            m_ulMinHeaderBytes = 1024;
            QZLog2(kHTTPLogCategory, "Non-standard Header (no HTTP prefix) in http response.");
        }
        if (HTTPExchangeStartsWith(data, "ICY") || std::strstr(data.c_str(), "icy-metaint")) {
            m_bICY = true;
            m_ulMinHeaderBytes = 1024;
            // In "ICY 404 Not Found" the number after the first three characters is 404, which
            // fails as 400; 400 and 401 fail as 503. A text that starts with "HTTP/" reads as 0
            // here, and its status is left to the parsed response.
            const uint32_t ulStatus = static_cast<uint32_t>(std::strtoul(data.c_str() + 3, nullptr, 10));
            if (ulStatus >= 400) {
                QZLog2(kHTTPLogCategory, "CHTTPFileObject::HandleHeaderRead ICY failed with status %u", ulStatus);
                return HandleFail(ulStatus <= 401 ? 503 : 400);
            }
        }
    }
    if (data.size() < m_ulMinHeaderBytes)
        return data.size() >= kMaxHTTPHeaderBlock ? QZR_FAIL : QZR_OK;
    // An ICY answer with a type other than MP3 has "ICY" replaced, so "ICY 200 OK" becomes
    // "HTTP/1.1 200 OK" and its header lines are parsed. Any other text without the "HTTP/" start
    // gets a complete empty header in front, and all that was received follows as body.
    if (!HTTPExchangeStartsWith(data, "HTTP/") || m_bICY) {
        const bool bMP3 = data.find("audio/mp3") != std::string::npos || data.find("audio/x-mp3") != std::string::npos ||
                          data.find("audio/mpeg") != std::string::npos || data.find("audio/x-mpeg") != std::string::npos;
        const bool bTyped = data.find("Content-Type") != std::string::npos || data.find("content-type") != std::string::npos;
        if (HTTPExchangeStartsWith(data, "ICY") && bTyped && !bMP3)
            data.replace(0, 3, "HTTP/1.1");
        else if (!HTTPExchangeStartsWith(data, "HTTP/"))
            data.insert(0, "HTTP/1.1 200 OK\r\n\r\n");
    }
    // The parser takes the length of the text and leaves that of the header in the same variable.
    // It counts in the repaired text, which is still in m_headerFragment when HandleSuccess cuts
    // the body off there.
    uint32_t ulLength = static_cast<uint32_t>(std::min<size_t>(data.size(), 0xFFFFFFFFu));
    std::unique_ptr<HTTPMessage> pMessage = m_parser.parse(data.data(), ulLength);
    if (QZ_FAILED(m_parser.lastResult()))
        return QZR_FAIL;
    if (!pMessage || pMessage->tag() != 1 || ulLength == 0)
        return QZR_OK;
    return HandleResponse(static_cast<HTTPResponseMessage&>(*pMessage), ulLength);
}

// Takes over what a parsed header says: its lines for the caller, range support, then the status,
// which picks the handler.
QZRESULT CHTTPFileObject::HandleResponse(HTTPResponseMessage& response, uint32_t ulHeaderLength)
{
    // From now on HandleData treats incoming bytes as body; ReOpen clears the flag when another
    // answer is to follow.
    m_bHeaderParsed = true;
    if (response.m_nMajor <= 1 && response.m_nMinor == 0)
        m_bServerKeepAlive = false;
    if (m_bICY) {
        if (response.getHeaderValue("content-type").empty())
            response.addHeader("content-type", "audio/tq-mpeg");
        uint32_t ulInterval = 0;
        if (response.getHeaderValue("icy-metaint", ulInterval)) {
            m_ulMetaInterval = ulInterval;
            // The first metadata block is expected one interval after the present position: with
            // position 0 and an interval of 8192, at offset 8192.
            m_ulNextMetaOffset = m_ulWritePosition + ulInterval;
        }
    }
    if (m_pRequest) {
        // A key-value list, so that a header the answer repeats (several "Set-Cookie" lines) keeps
        // every one of its lines.
        IQZKeyValueList* pList = nullptr;
        IQZValues* pHeaders = nullptr;
        if (QZ_SUCCEEDED(CreateInstanceCCF(IID_IQZKeyValueList, reinterpret_cast<void**>(&pList), m_pContext)) &&
            pList && QZ_SUCCEEDED(pList->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pHeaders))) &&
            pHeaders) {
            for (MIMEHeader* pHeader = response.getFirstHeader(); pHeader; pHeader = response.getNextHeader()) {
                // Several values within one header line are joined with ", ", while repeated lines
                // stay separate entries of the list.
                std::string joined;
                for (MIMEHeaderValue* pValue = pHeader->getFirstHeaderValue(); pValue;
                     pValue = pHeader->getNextHeaderValue())
                    joined += (joined.empty() ? "" : ", ") + pValue->value();
                IQZBuffer* pValue = nullptr;
                if (QZ_SUCCEEDED(CreateStringBufferCCF(pValue, joined.c_str(), m_pContext)) && pValue) {
                    pList->AddKeyValue(pHeader->name().c_str(), pValue);
                    pValue->Release();
                }
            }
            IQZValues* pPrevious = nullptr;
            if (QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pPrevious)) && pPrevious) {
                // The earlier headers are merged in before the new set replaces them on the
                // request. The cookies are mangled after that, since the call works on the
                // request's own headers.
                KeepPreviousHTTPHeaders(pList, pPrevious);
                pPrevious->Release();
            }
            m_pRequest->SetResponseHeaders(pHeaders);
            pHeaders->Release();
            if (m_bMangleCookies)
                MangleAllSetCookies(m_pRequest);
        }
        QZReleaseAndNull(pList);
    }
    // "Accept-Ranges: none" and HTTP 1.0 use turn ranges off, and any other value turns them on.
    // Without the header, a server that does not keep connections counts as having none, and
    // otherwise the earlier finding stands.
    const std::string acceptRanges = response.getHeaderValue("Accept-Ranges");
    const bool bRangesBefore = m_bSupportsByteRanges;
    if (!acceptRanges.empty())
        m_bSupportsByteRanges = strcasecmp(acceptRanges.c_str(), "none") != 0 && !m_bUseHTTP10;
    else if (!m_bServerKeepAlive)
        m_bSupportsByteRanges = false;
    else
        m_bSupportsByteRanges = bRangesBefore;
    // Reported with the first answer, and after that only when an answer's headers change it.
    if (!m_bSeekSupportReported || m_bSupportsByteRanges != bRangesBefore) {
        m_bSeekSupportReported = true;
        ReportChange(m_bSupportsByteRanges ? 16 : 32);
    }
    if (response.m_nMajor == 0)
        return QZR_OK;

    const uint32_t ulStatus = static_cast<uint32_t>(std::atoi(response.m_errorCode.c_str()));
    QZLog2(kHTTPLogCategory, "HandleHeaderRead: HTTP header status ==> %lu", static_cast<unsigned long>(ulStatus));
    switch (ulStatus) {
    case 206:
        // Bytes from elsewhere than the range asked would be stored, and read, as the bytes asked.
        if (m_bRangeRequested && RangeStartsElsewhere(response.getHeaderValue("content-range"), m_ulRangeStart)) {
            m_headerFragment.clear();
            ReportRangeMismatch();
            EndSeek(QZR_FAIL);
            return QZR_UNEXPECTED_MSG;
        }
        m_bPartialContent = true;
        if (m_bAwaitingRangeConfirm) {
            QZLog2(kHTTPLogCategory, "Confirmed that server supports byte ranges!");
            m_bAwaitingRangeConfirm = false;
            m_bSupportsByteRanges = true;
        }
        return HandleSuccess(response, ulHeaderLength);
    case 200:
        if (m_bAwaitingRangeConfirm) {
            // The server ignored the range: the body starts at 0 and seeks wait for it.
            m_bAwaitingRangeConfirm = false;
            m_bSupportsByteRanges = false;
            m_ulWritePosition = m_ulBodyBytes = 0;
            m_bRangeRequested = false;
            m_ulRangeStart = 0;
            // When a linear seek is allowed, the seek stays pending and is served from the body as
            // it arrives from 0.
            if (m_bSeekPending && !m_bAllowLinearSeek)
                EndSeek(QZR_FAIL);
            else if (m_bSeekPending)
                m_bReadDuringSeek = true;
            SetReadContentsDone(false);
        }
        return HandleSuccess(response, ulHeaderLength);
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return HandleRedirect(response, ulStatus);
    case 401:
    case 407:
        // The two lengths together tell how much of the refused answer's body is already in the
        // fragment.
        return HandleUnAuthorized(response, static_cast<uint32_t>(m_headerFragment.size()), ulHeaderLength);
    case 416:
        // Set before HandleFail, whose own result for 416 is QZR_DOC_MISSING: ReadFromSocket keeps
        // the error that is already there.
        m_LastError = QZR_INVALID_PARAMETER;
        EndSeek(QZR_FAIL);
        return HandleFail(416);
    case 400:
    case 403:
    case 404:
        return HandleFail(ulStatus);
    // Every status not named above, 5xx included, ends as the general failure.
    default:
        return HandleFail(400);
    }
}

QZRESULT CHTTPFileObject::HandleSuccess(HTTPResponseMessage& response, uint32_t ulHeaderLength)
{
    QZLog2(kHTTPLogCategory, "_HandleSuccess");
    m_bSucceeded = true;
    m_bAuthPending = false;
    if (m_pCacheEntry)
        CacheSupport_HandleSuccess(response);
    uint32_t ulLength = 0;
    const bool bSizeBefore = m_bSizeKnown;
    if (response.getHeaderValue("content-length", ulLength)) {
        const unsigned long long ullLength = std::strtoull(response.getHeaderValue("content-length").c_str(), nullptr, 10);
        // Sizes are held in 32 bits, and 4294967295 itself is refused too. The check reads the
        // text again in 64 bits, because the 32-bit value could not show the overflow.
        if (ullLength >= 0xFFFFFFFFull)
            return QZR_INVALID_PARAMETER;
        m_bHaveContentLength = true;
        m_ulContentLength = ulLength;
        // In a partial answer the length is that of the part, so it says nothing of the whole
        // file's size.
        if (!m_bPartialContent) {
            m_ulContentSize = ulLength;
            m_bSizeKnown = true;
        }
    }
    const std::string range = response.getHeaderValue("content-range");
    const size_t slash = range.find('/');
    // For "bytes 500-999/1000" the total is "1000". A second slash makes the header unreadable,
    // and it is then passed over.
    if (m_bSupportsByteRanges && slash != std::string::npos && range.find('/', slash + 1) == std::string::npos) {
        const std::string total = range.substr(slash + 1);
        const unsigned long long ullTotal = std::strtoull(total.c_str(), nullptr, 10);
        // "*" leaves the total unknown.
        if (!total.empty() && total[0] != '*') {
            if (ullTotal >= 0xFFFFFFFFull)
                return QZR_INVALID_PARAMETER;
            m_ulContentSize = static_cast<uint32_t>(ullTotal);
            m_bSizeKnown = true;
        } else {
            m_bSizeKnown = bSizeBefore;
        }
        // Moves the length to a position in the file, the way m_ulBodyBytes counts: a range from
        // 500 with 500 bytes ends at 1000. HandleConnectionEnd compares the two.
        if (m_bHaveContentLength)
            m_ulContentLength += m_ulRangeStart;
    }
    // Taken before the gzip case below forgets the size, so a stat request can still be answered
    // with the length the server gave.
    if (m_bSizeKnown)
        m_ulFileSize = m_ulContentSize;
    std::string type = response.getHeaderValue("content-type");
    if (const size_t semicolon = type.find(';'); semicolon != std::string::npos && semicolon > 0)
        type.erase(semicolon);
    const bool bEndless = m_bSizeKnown && (m_ulContentSize == 54000000 || m_ulContentSize == 99999999);
    // Data already read is discarded for ICY streams, for "audio/mpeg" with one of the two sizes
    // taken as endless, and for answers that give no length.
    if (m_pChunkyRes && (m_bICY || (bEndless && strcasecmp(type.c_str(), "audio/mpeg") == 0) ||
                         (!bEndless && !m_bHaveContentLength)))
        m_pChunkyRes->SetDiscardReadMode(true);
    // Parameters were cut off above, so "text/plain; charset=x" counts as "text/plain". A missing
    // type and the two general ones become "*".
    m_mimeType = type.empty() || type == "application/octet-stream" || type == "text/plain" ? "*" : type;
    if (response.getHeaderValue("content-encoding") == "gzip") {
        m_bGzip = true;
        m_ulContentSize = 0;
        m_bSizeKnown = false;
    }
    if (response.getHeaderValue("transfer-encoding") == "chunked") {
        if (!m_pChunked)
            m_pChunked = std::make_unique<HTTPChunkedDecoder>(m_ulMaxChunkSize);
        else
            m_pChunked->Restart(m_ulMaxChunkSize);
    } else {
        // An old decoder must not stay behind: HandleConnectionEnd would ask it whether this
        // unchunked body is complete.
        m_pChunked.reset();
    }
    if (m_pStatResponse) {
        IQZFileStatResponse* pStat = m_pStatResponse;
        // The member is cleared before the callback, so a call back into this object cannot answer
        // the same stat request twice.
        m_pStatResponse = nullptr;
        if (m_bSizeKnown)
            pStat->StatDone(QZR_OK, m_ulContentSize, 0, 0, 0, 0);
        else
            pStat->StatDone(m_ulFileSize == kUnknownSize ? QZR_FAIL : QZR_OK, m_ulFileSize, 0, 0, 0, 0);
        pStat->Release();
    }
    // The bytes behind the header are copied out and the fragment emptied before they are stored,
    // so that the next answer starts with an empty fragment.
    std::string body = m_headerFragment.substr(ulHeaderLength);
    m_headerFragment.clear();
    QZRESULT res = QZR_OK;
    if (!body.empty())
        res = StoreBody(body.data(), static_cast<uint32_t>(body.size()));
    CheckComplete();
    ScheduleIdle(0);
    return res;
}

QZRESULT CHTTPFileObject::HandleRedirect(HTTPResponseMessage& response, uint32_t ulStatus)
{
    QZLog2(kHTTPLogCategory, "_HandleRedirect");
    m_headerFragment.clear();
    // The count is compared before it is raised, so a count that has reached the limit fails at
    // once, without a look at the target.
    if (m_ulRedirectCount++ >= kMaxRedirects)
        return QZR_TOO_MANY_REDIRECTS;
    const std::string location = response.getHeaderValue("location");
    if (location.empty())
        return QZR_OK;
    const std::string target = ResolveHTTPLocation(m_filename, location);
    // Inside a server only plain http redirects are taken.
    if (m_bServerMode && !HTTPExchangeStartsWith(target, "http://"))
        return QZR_UNEXPECTED;
    // An https download never goes on in the clear.
    const bool bSecureTarget = HTTPExchangeStartsWith(target, "https://");
    const bool bAllowed = bSecureTarget || (HTTPExchangeStartsWith(target, "http://") && !m_url.bHTTPS);
    // The redirect's owner is asked first; an https target is followed here, over TLS.
    if (m_pRedirectResponse && !bSecureTarget) {
        IQZBuffer* pBuffer = nullptr;
        CreateStringBufferCCF(pBuffer, target.c_str(), m_pContext);
        const QZRESULT answer = m_pRedirectResponse->RedirectDone(pBuffer);
        QZReleaseAndNull(pBuffer);
        if (answer != QZR_NOTIMPL) {
            // The caller follows the redirect itself (or refused it): this download ends.
            return QZ_FAILED(answer) ? answer : QZR_INVALID_PROTOCOL;
        }
    }
    if (!bAllowed)
        return QZR_INVALID_PROTOCOL;
    if (m_pRequest) {
        const bool bSameOrigin = HTTPOriginOf(target) == HTTPOriginOf(m_filename);
        // The kept cookie text (the caller's cookies and the scoped ones the answers set) is set
        // aside; plain cookies given for this origin are not carried to another.
        const std::string kept = bSameOrigin ? m_mangledCookies : MangledCookieElements(m_mangledCookies);
        // Nor does what the first origin's answer said (its cookies) pass as the new origin's.
        if (!bSameOrigin) {
            DropHTTPRequestHeaders(m_pRequest, m_pContext,
                                   {"Authorization", "Proxy-Authorization", "Cookie", "PlayerCookie"});
            m_pRequest->SetResponseHeaders(nullptr);
        }
        // 303 asks for the new resource with GET.
        if (ulStatus == 303)
            DropHTTPRequestHeaders(m_pRequest, m_pContext, {"Content-length"});
        if (m_bMangleCookies)
            ResetRequestHeader(m_pRequest);
        // The new URL has to be on the request before UnmangleAllCookies runs, because m_filename
        // still names the old one at that point.
        m_pRequest->SetURL(target.c_str());
        if (m_bMangleCookies) {
            // The kept text goes out again, filtered for the new target.
            if (!kept.empty()) {
                IQZValues* pRequestHeaders = nullptr;
                if (QZ_SUCCEEDED(m_pRequest->GetRequestHeaders(pRequestHeaders)) && pRequestHeaders) {
                    SetCStringPropertyCCF(pRequestHeaders, "Cookie", kept.c_str(), m_pContext);
                    pRequestHeaders->Release();
                }
            }
            m_mangledCookies = kept;
            UnmangleAllCookies(m_pRequest);
        }
    }
    // Changed only now, since the target was resolved and the origins compared against the old
    // URL.
    m_filename = CleanHTTPRequestURL(target, "");
    QZLog2(kHTTPLogCategory, "Redirected to %s", ReportedURL().c_str());
    m_baseURL.clear();
    CloseConnection();
    // What was learned of the old server does not hold for the new one: keep-alive is assumed
    // again until its answer says otherwise.
    m_bServerKeepAlive = true;
    m_bAllowLinearSeek = true;
    return ReOpen();
}

QZRESULT CHTTPFileObject::HandleFail(uint32_t ulStatus)
{
    QZLog2(kHTTPLogCategory, "_HandleFail(%lu)", static_cast<unsigned long>(ulStatus));
    m_headerFragment.clear();
    if (ulStatus == 401 || ulStatus == 407)
        return QZR_NOT_AUTHORIZED;
    if (ulStatus == 403)
        return QZR_FORBIDDEN;
    // These two report a general failure, and 404 and 416 end below as a missing document. The
    // authorization statuses and 403 return their codes without a report.
    if (ulStatus == 503 || ulStatus == 400) {
        ReportGeneralFailure();
        return ulStatus == 503 ? QZR_PE_SERVICE_UNAVAILABLE : QZR_FAIL;
    }
    ReportDocumentMissing();
    return QZR_DOC_MISSING;
}

// Sends the request for m_filename anew, after a redirect or a lost kept connection. It resets the
// state of the previous answer, analyses the URL, chooses the proxy and goes on with BeginGet.
QZRESULT CHTTPFileObject::ReOpen()
{
    m_bRequestSent = false;
    m_ulRequestWritten = 0;
    // A range request asks for part of a file whose size is already known, so the size survives; a
    // full request learns it again from the answer.
    if (!m_bRangeRequested) {
        m_bSizeKnown = false;
        m_ulContentSize = 0;
        m_bHaveContentLength = false;
        m_ulContentLength = 0;
    }
    m_bGzip = false;
    if (!m_bSupportsByteRanges)
        m_ulWritePosition = m_ulBodyBytes = 0;
    m_bHeaderParsed = false;
    m_bSucceeded = false;
    m_headerFragment.clear();
    SetReadContentsDone(false);
    if (m_pCallback && m_pScheduler)
        m_pCallback->Cancel(m_pScheduler);
    if (m_pChunked)
        m_pChunked->Restart(m_ulMaxChunkSize);
    const QZRESULT analysed = AnalyzeHTTPURL(m_filename, m_url);
    if (QZ_FAILED(analysed))
        return analysed;
    const QZRESULT chosen = ChooseProxy();
    // The proxy is not chosen yet, which is no failure: the request has to wait for that choice.
    if (chosen == QZR_WOULD_BLOCK)
        return QZR_OK;
    if (QZ_FAILED(chosen))
        return chosen;
    const QZRESULT res = BeginGet();
    return res == QZR_WOULD_BLOCK ? QZR_OK : res;
}

// Decides what the end of a connection means: a retry, an error, a finished body, or a
// reconnection for the rest. Callers close the socket first.
void CHTTPFileObject::HandleConnectionEnd()
{
    if (!m_bHeaderParsed) {
        // A kept connection the server closed before answering: nothing was lost, and a
        // request already sent on it goes out again on a new one.
        if (m_bReusedConnection && m_headerFragment.empty()) {
            // Cleared before the retry, so that a fresh connection which also ends unanswered is
            // treated as a real loss.
            m_bReusedConnection = false;
            const QZRESULT res = m_bRequestSent || m_bOpenPending ? ReOpen() : QZR_OK;
            if (QZ_FAILED(res) && QZ_SUCCEEDED(m_LastError))
                m_LastError = res;
            return;
        }
        // A connection that ends with no request out and no open waiting has lost nothing.
        if (!m_bRequestSent && !m_bOpenPending)
            return;
        // A range request dropped unanswered: the server is taken as gone, and what is stored
        // is all there is.
        if (m_bRangeRequested)
            m_bGaveUp = true;
        else if (QZ_SUCCEEDED(m_LastError))
            m_LastError = m_headerFragment.empty() ? QZR_SERVER_DISCONNECTED : HandleFail(400);
        return;
    }
    // With a known size of 1000 and a write position of 600 the body is short and the rest is
    // asked for. An answer without size, length or chunks cannot be short, so there the end of the
    // connection is the end of the body.
    const bool bShort = (m_bSizeKnown && m_ulWritePosition < m_ulContentSize) ||
                        (m_bHaveContentLength && m_ulBodyBytes < m_ulContentLength) ||
                        (m_pChunked && !m_pChunked->IsComplete());
    if (!bShort) {
        SetReadContentsDone(true);
        return;
    }
    // Dropped early: asked again from the end of the stored data when the server can serve
    // ranges; else what is stored is all there is.
    if (QZ_FAILED(ServerReconnect()))
        m_bGaveUp = true;
}
