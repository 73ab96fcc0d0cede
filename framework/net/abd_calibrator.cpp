/*
 * Measures the bandwidth to a server by asking it over TCP for a run of probe packets and
 * computing a rate from their arrival. StartAutoBWCalibration picks a configured server at random
 * and starts a lookup; GetAddrInfoDone connects, EventPending sends the request and passes the
 * reply to HandleSocketRead, which cuts it into records for CalculateABD. Results, failures,
 * aborts and the time-out all go through ReportABDStatus, which resets the run and then tells the
 * sinks. No lock is taken, so calls and callbacks have to arrive on one thread.
 */
#include "framework/net/abd_calibrator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "framework/interfaces/connection_bw_interfaces.h"
#include "framework/net/net_results.h"
#include "framework/net/net_utilities.h"
#include "framework/net/sock_addr_in4.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_time_stamped_buffer.h"


namespace {
// Each probe packet opens with these bytes; HandleSocketRead ends the run when other data stands
// in their place.
constexpr uint8_t kPacketMark[3] = {0x80, 0xFF, 0x0B};
// Layout as HandleSocketRead reads it: mark in bytes 0 to 2, payload length in 3 and 4, sequence
// number in 5, timestamp in 6 to 9, with both multi-byte numbers big-endian.
constexpr size_t kPacketHeaderBytes = 10;

// Strips spaces only; tabs and line ends stay.
std::string ABDTrimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(' ');
    // Empty or all-space text has to leave here, because substr throws when it is given npos as
    // its start.
    if (start == std::string::npos)
        return {};
    // For "  a b " the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
    // remain.
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// Where the reply header ends in the bytes (after its blank line), or npos.
size_t ABDHeaderEnd(const std::string& bytes, size_t from)
{
    // A CRLF blank line contains neither of the first two forms, so it needs its own entry. The
    // result lies just past the terminator: one of four bytes found at 15 gives 19.
    for (const char* pszEnd : {"\n\n", "\r\r", "\r\n\r\n"}) {
        const size_t at = bytes.find(pszEnd, from);
        if (at != std::string::npos)
            return at + std::strlen(pszEnd);
    }
    return std::string::npos;
}

}  // namespace

// The calibrator's socket and lookup responses, with an uncounted pointer back to it.
class CQZABDResponse final : public IQZSocketResponse, public IQZResolveResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both bases lead to IUnknown, so the unknown entry names one of them. Each query for
        // IUnknown then gives the same pointer, which COM identity requires.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSocketResponse), QZ_QI_ENTRY(IQZSocketResponse),
                                      QZ_QI_ENTRY(IQZResolveResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses) override
    {
        return m_pOwner ? m_pOwner->GetAddrInfoDone(status, ulCount, ppAddresses) : QZR_OK;
    }
    QZRESULT GetNameInfoDone(QZRESULT, const char*, const char*) override
    {
        // The calibrator asks only for addresses, so a name result has no place in a live run.
        return m_pOwner ? QZR_UNEXPECTED : QZR_OK;
    }
    QZRESULT EventPending(uint32_t ulEvent, QZRESULT status) override
    {
        // The call can end in Reset, which clears m_pOwner and releases this object, so no member
        // may be touched after it.
        return m_pOwner ? m_pOwner->EventPending(ulEvent, status) : QZR_OK;
    }
    // Set for a run by StartAutoBWCalibration and cleared by Reset; a callback that comes later
    // finds null and is answered QZR_OK. It is uncounted because the calibrator holds a reference
    // to this object, and one back would keep both alive for good.
    QZABDCalibrator* m_pOwner = nullptr;

private:
    virtual ~CQZABDResponse() = default;
};

class QZABDCalibrator::TimeoutCallback final : public IQZCallback {
public:
    explicit TimeoutCallback(QZABDCalibrator* pOwner) : m_pOwner(pOwner) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        // A local copy is used because the report leads to Reset, which sets m_pOwner to null in
        // the middle of this block.
        if (QZABDCalibrator* pOwner = m_pOwner) {
            // The scheduled entry has already fired. Forgetting its handle first keeps Reset from
            // asking the scheduler to remove it.
            pOwner->m_ulTimeoutHandle = 0;
            pOwner->ReportABDStatus(QZR_TIMEOUT, 0);
        }
        return QZR_OK;
    }
    QZABDCalibrator* m_pOwner;

private:
    virtual ~TimeoutCallback() = default;
};

// Splits a comma-separated list into host and port, with port 80 where none is given: "alpha,
// beta:8080" becomes (alpha, 80) and (beta, 8080). Empty pieces are skipped, entries beyond
// kMaxServers are dropped, and a port that is not a number reads as 0.
std::vector<std::pair<std::string, uint32_t>> ParseABDServerText(const std::string& text)
{
    std::vector<std::pair<std::string, uint32_t>> servers;
    size_t start = 0;
    // After a trailing comma start equals the size, which substr accepts and answers with an empty
    // piece; a larger start would make it throw.
    while (start <= text.size() && servers.size() < QZABDCalibrator::kMaxServers) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            ABDTrimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) {
            const size_t colon = piece.find(':');
            if (colon == std::string::npos)
                servers.emplace_back(piece, 80);
            else
                servers.emplace_back(ABDTrimmed(piece.substr(0, colon)),
                                     static_cast<uint32_t>(std::strtoul(ABDTrimmed(piece.substr(colon + 1)).c_str(),
                                                                        nullptr, 10)));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return servers;
}

QZABDCalibrator::QZABDCalibrator(IUnknown* pContext) : m_pContext(pContext)
{
    // A null context is accepted here and refused later by InitAutoBWCalibration.
    if (m_pContext)
        m_pContext->AddRef();
}

// Close does nothing the second time, so an explicit Close before destruction is fine. It also
// tells the sinks nothing, so no callback sees a calibrator that is being destroyed.
QZABDCalibrator::~QZABDCalibrator() { Close(); }

QZRESULT QZABDCalibrator::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAutoBWCalibration), QZ_QI_ENTRY(IQZAutoBWCalibration)};
    return QIFind(entries, iid, out);
}

// Settings come in layers: the defaults here, then the properties, then the preferences if the
// context offers them. A later layer can overwrite an earlier one.
void QZABDCalibrator::ReadSettings(IQZValues* pProperties, std::string& serverText)
{
    m_ucPackets = kMaxPackets;
    m_ulPacketSize = 1200;
    m_ucMode = 3;
    if (pProperties) {
        IQZBuffer* pServers = nullptr;
        if (QZ_SUCCEEDED(pProperties->GetPropertyCString("ABDServers", pServers)) && pServers) {
            const char* pszText = reinterpret_cast<const char*>(pServers->GetBuffer());
            // The scan is bounded by the buffer's size, so text without a closing zero is taken
            // whole and not read past its end.
            serverText.assign(pszText ? pszText : "", pszText ? strnlen(pszText, pServers->GetSize()) : 0);
            pServers->Release();
        }
        uint32_t ulValue = 0;
        if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("AutoBWDetectionPackets", ulValue)))
            m_ucPackets = static_cast<uint8_t>(ulValue);
        if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("AutoBWDetectionPacketSize", ulValue)))
            m_ulPacketSize = ulValue;
        // A property mode outside 1 to 3 leaves the default of 3 in place.
        if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("AutoBWDetectionMode", ulValue)) && ulValue >= 1 &&
            ulValue <= 3)
            m_ucMode = static_cast<uint8_t>(ulValue);
    }
    if (IQZPreferences* pPrefs = QZQueryAs<IQZPreferences>(m_pContext, IID_IQZPreferences)) {
        ReadPrefUINT8(pPrefs, "AutoBWDetectionPackets", m_ucPackets);
        ReadPrefUINT32(pPrefs, "AutoBWDetectionPacketSize", m_ulPacketSize);
        ReadPrefUINT8(pPrefs, "AutoBWDetectionMode", m_ucMode);
        CQZString servers;
        if (QZ_SUCCEEDED(ReadPrefCSTRING(pPrefs, "AutoBWDetectionServers", servers)))
            serverText = static_cast<const char*>(servers);
        pPrefs->Release();
    }
    // The record table holds thirty packets: a larger count is asked as thirty.
    m_ucPackets = std::min(m_ucPackets, kMaxPackets);
}

QZRESULT QZABDCalibrator::InitAutoBWCalibration(IQZValues* pProperties)
{
    // Once initialised, a further call changes nothing, even with other properties.
    if (m_bInitialised)
        return QZR_OK;
    if (!m_pContext)
        return QZR_INVALID_PARAMETER;
    auto* pNet = QZQueryAs<IQZNetServices>(m_pContext, IID_IQZNetServices);
    auto* pScheduler = QZQueryAs<IQZScheduler>(m_pContext, IID_IQZScheduler);
    // One service may be there without the other, so both pointers go through the null-checking
    // release.
    if (!pNet || !pScheduler) {
        QZReleaseAndNull(pNet);
        QZReleaseAndNull(pScheduler);
        return QZR_INVALID_PARAMETER;
    }
    std::string serverText;
    ReadSettings(pProperties, serverText);
    if (serverText.empty()) {
        pNet->Release();
        pScheduler->Release();
        return QZR_INVALID_PARAMETER;
    }
    // An earlier call may have stored these and then failed on the reply queue, which leaves
    // m_bInitialised false; its references are dropped before new ones are stored.
    QZReleaseAndNull(m_pNetServices);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pErrorMessages);
    m_pNetServices = pNet;
    m_pScheduler = pScheduler;
    // Optional: ReportABDStatus checks for null before it logs.
    m_pErrorMessages = QZQueryAs<IQZErrorMessages>(m_pContext, IID_IQZErrorMessages);
    m_servers = ParseABDServerText(serverText);
    if (!m_pReply) {
        m_pReply.reset(new (std::nothrow) CByteGrowingQueue(kReplyQueueStart, 1));
        // Two things can fail: the allocation of the queue object, which gives null, and the
        // queue's own set-up, which IsQueueValid tells.
        if (!m_pReply || !m_pReply->IsQueueValid()) {
            m_pReply.reset();
            return QZR_OUTOFMEMORY;
        }
        m_pReply->SetMaxSize(kReplyQueueMax);
    }
    m_bInitialised = true;
    return QZR_OK;
}

QZRESULT QZABDCalibrator::StartAutoBWCalibration()
{
    if (m_bClosed)
        return QZR_UNEXPECTED;
    if (m_bRunning)
        return QZR_WOULD_BLOCK;
    // Initialising without properties leaves the preferences as the only source of servers.
    if (!m_bInitialised) {
        const QZRESULT init = InitAutoBWCalibration(nullptr);
        if (QZ_FAILED(init)) {
            Reset();
            return init;
        }
    }
    // A server text without any entry: there is nothing to choose from.
    if (m_servers.empty())
        return QZR_INVALID_PARAMETER;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // With three servers the remainder is 0, 1 or 2. The check for an empty list above also keeps
    // the divisor from being zero.
    m_ucIndex = static_cast<uint8_t>(std::rand() % static_cast<int>(m_servers.size()));
    const auto& server = m_servers[m_ucIndex];

    QZRESULT res = QZR_OK;
    if (QZ_FAILED(m_pNetServices->CreateResolver(m_pResolver)) || !m_pResolver) {
        res = QZR_FAIL;
    } else if (!(m_pResponse = new (std::nothrow) CQZABDResponse)) {
        res = QZR_OUTOFMEMORY;
    } else {
        m_pResponse->AddRef();
        // Set before the lookup starts, or an answer that came at once would find no owner and be
        // lost.
        m_pResponse->m_pOwner = this;
        if (QZ_FAILED(m_pResolver->Init(m_pResponse)))
            res = QZR_INVALID_PARAMETER;
        else if (QZ_FAILED(m_pResolver->GetAddrInfo(server.first.c_str(), std::to_string(server.second).c_str(),
                                                    nullptr)))
            res = QZR_INVALID_HOST;
    }
    if (QZ_SUCCEEDED(res)) {
        m_pTimeout = new (std::nothrow) TimeoutCallback(this);
        if (!m_pTimeout) {
            res = QZR_OUTOFMEMORY;
        } else {
            m_pTimeout->AddRef();
            // This one timer covers lookup, connection and reading together, since nothing arms it
            // again during the run.
            m_ulTimeoutHandle = m_pScheduler->RelativeEnter(m_pTimeout, kTimeoutMs);
        }
    }
    if (QZ_FAILED(res)) {
        // Undoes whichever steps were completed. m_bRunning is still false, so no sink hears of a
        // run that did not begin.
        Reset();
        return res;
    }
    // Set before the sinks are told, so that a sink calling StopAutoBWCalibration from its
    // callback does end the run.
    m_bRunning = true;
    // Copied because a sink may call Close, which clears m_servers and would leave the server
    // reference dangling.
    const std::string host = server.first;
    for (IQZAutoBWCalibrationAdviseSink* pSink : HeldSinks()) {
        pSink->AutoBWCalibrationStarted(host.c_str());
        pSink->Release();
    }
    return QZR_OK;
}

// Returns a copy of the list with one reference added per sink, which the caller must release.
// Sinks can then add or remove themselves during a callback without disturbing the loop or being
// destroyed under it.
std::vector<IQZAutoBWCalibrationAdviseSink*> QZABDCalibrator::HeldSinks() const
{
    for (IQZAutoBWCalibrationAdviseSink* pSink : m_sinks)
        pSink->AddRef();
    return m_sinks;
}

QZRESULT QZABDCalibrator::StopAutoBWCalibration()
{
    // Without a run in progress this only logs, and the caller still gets QZR_OK.
    ReportABDStatus(QZR_ABORT, 0);
    return QZR_OK;
}

QZRESULT QZABDCalibrator::AddAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    // A sink added twice keeps one entry and one reference, so a single removal is enough.
    if (std::find(m_sinks.begin(), m_sinks.end(), pSink) == m_sinks.end()) {
        pSink->AddRef();
        m_sinks.push_back(pSink);
    }
    return QZR_OK;
}

QZRESULT QZABDCalibrator::RemoveAutoBWCalibrationSink(IQZAutoBWCalibrationAdviseSink* pSink)
{
    const auto found = std::find(m_sinks.begin(), m_sinks.end(), pSink);
    if (found != m_sinks.end()) {
        // The entry goes first, because the Release may destroy the sink and the list must not
        // hold it by then.
        m_sinks.erase(found);
        pSink->Release();
    }
    return QZR_OK;
}

void QZABDCalibrator::Close()
{
    if (m_bClosed)
        return;
    // Set at the start so that a call coming back in during the teardown returns at once.
    m_bClosed = true;
    // Needs the scheduler to remove the time-out, so it runs before the services are released.
    Reset();
    m_servers.clear();
    m_pReply.reset();
    // The sinks are moved out before the releases, so code run by a sink's destructor finds an
    // empty list. The clear follows because a moved-from vector has unspecified contents.
    const std::vector<IQZAutoBWCalibrationAdviseSink*> sinks = std::move(m_sinks);
    m_sinks.clear();
    for (IQZAutoBWCalibrationAdviseSink* pSink : sinks)
        pSink->Release();
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pNetServices);
    QZReleaseAndNull(m_pContext);
}

// Brings the object back to where a new run can start and copes with a run at any stage, as each
// part is checked for null. Servers, settings and sinks stay.
void QZABDCalibrator::Reset()
{
    if (m_pScheduler && m_ulTimeoutHandle)
        m_pScheduler->Remove(m_ulTimeoutHandle);
    m_ulTimeoutHandle = 0;
    if (m_pTimeout) {
        // The scheduler may still hold the callback; without an owner its Func does nothing.
        m_pTimeout->m_pOwner = nullptr;
        QZReleaseAndNull(m_pTimeout);
    }
    m_records.clear();
    // Cleared before the socket is closed, so that an event raised by the closing finds no run and
    // is not reported to the sinks.
    m_bRunning = false;
    m_bHeaderSeen = false;
    // The queue is emptied but kept for the next run; Close is what frees it.
    if (m_pReply)
        m_pReply->FlushQueue();
    if (m_pSocket) {
        m_pSocket->Close();
        QZReleaseAndNull(m_pSocket);
    }
    if (m_pResolver) {
        m_pResolver->Close();
        QZReleaseAndNull(m_pResolver);
    }
    if (m_pResponse) {
        m_pResponse->m_pOwner = nullptr;
        QZReleaseAndNull(m_pResponse);
    }
}

// The resolver gets QZR_OK on each path; a failure goes to the sinks through ReportABDStatus.
QZRESULT QZABDCalibrator::GetAddrInfoDone(QZRESULT status, uint32_t ulCount, IQZSockAddr** ppAddresses)
{
    if (QZ_FAILED(status)) {
        ReportABDStatus(status, 0);
        return QZR_OK;
    }
    // Nothing to connect to: the probe waits for its time-out.
    if (!ppAddresses || ulCount == 0 || !m_pNetServices)
        return QZR_OK;
    QZRESULT res = m_pNetServices->CreateSocket(m_pSocket);
    if (QZ_SUCCEEDED(res) && !m_pSocket)
        res = QZR_OUTOFMEMORY;
    // From here each step runs only if those before it succeeded, so res keeps the first failure
    // and it is reported once, at the end.
    if (QZ_SUCCEEDED(res))
        res = m_pSocket->SetResponse(m_pResponse);
    if (QZ_SUCCEEDED(res))
        res = m_pSocket->Init(QZ_SOCK_FAMILY_INANY, QZ_SOCK_TYPE_TCP, QZ_SOCK_PROTO_ANY);
    if (QZ_SUCCEEDED(res))
        res = m_pSocket->SetOption(kSocketOptionPacketSize, m_ulPacketSize);
    if (QZ_SUCCEEDED(res))
        res = m_pSocket->SetOption(kSocketOptionProbe, 1);
    if (QZ_SUCCEEDED(res)) {
        m_pSocket->SelectEvents(QZ_SOCK_EVENT_READ | QZ_SOCK_EVENT_WRITE | QZ_SOCK_EVENT_CONNECT | QZ_SOCK_EVENT_CLOSE);
        IQZSockAddr** ppVector = nullptr;
        uint32_t ulVector = ulCount;
        res = QZSockUtil::AllocAddrVec(ppAddresses, ulVector, ppVector, m_pSocket->GetFamily(), true, m_pNetServices);
        if (QZ_SUCCEEDED(res)) {
            res = m_pSocket->ConnectToAny(ulVector, ppVector);
            // Freed whether or not the connection attempt could be started.
            QZSockUtil::FreeAddrVec(ppVector, ulVector);
        }
    }
    if (QZ_FAILED(res))
        ReportABDStatus(res, 0);
    return QZR_OK;
}

std::string QZABDCalibrator::RequestText() const
{
    // The blank line at the end closes the request header. The version matters for the answer too,
    // since HandleSocketRead accepts only a reply with "HTTP/1.0 200 OK".
    return "GET /ABD HTTP/1.0\r\nAccept: */*\r\nPragma: no-cache\r\nUser-Agent: 10.0.0.0\r\nAutoBWDetection: 1\r\n"
           "AutoBWDetectionMode: " +
           std::to_string(m_ucMode) + "\r\nAutoBWDetectionPackets: " + std::to_string(m_ucPackets) +
           "\r\nAutoBWDetectionPacketSize: " + std::to_string(m_ulPacketSize) + "\r\n\r\n";
}

QZRESULT QZABDCalibrator::EventPending(uint32_t ulEvent, QZRESULT status)
{
    // A report below may lead a sink to drop the last outside reference; this one keeps the object
    // alive until the Release at the end.
    AddRef();
    // ulEvent is a bit mask and one call can carry several events, hence separate tests instead of
    // a switch.
    if (ulEvent & QZ_SOCK_EVENT_CONNECT) {
        if (QZ_FAILED(status)) {
            ReportABDStatus(QZR_NET_CONNECT, 0);
        } else if (m_pSocket) {
            const std::string request = RequestText();
            IQZBuffer* pBuffer = nullptr;
            if (QZ_SUCCEEDED(CreateSizedBufferCCF(pBuffer, m_pContext, static_cast<uint32_t>(request.size()), false, 0)) &&
                pBuffer) {
                std::memcpy(pBuffer->GetBuffer(), request.data(), request.size());
                m_pSocket->Write(pBuffer);
                pBuffer->Release();
            }
        }
    }
    // Data that came with the close is read before the close is reported.
    if ((ulEvent & QZ_SOCK_EVENT_READ) && m_bRunning && m_pSocket) {
        IQZBuffer* pBuffer = nullptr;
        const QZRESULT read = m_pSocket->Read(pBuffer);
        if (QZ_FAILED(read))
            ReportABDStatus(read, 0);
        else if (pBuffer)
            HandleSocketRead(pBuffer);
        QZReleaseAndNull(pBuffer);
    }
    // If the read just completed the measurement, the run is over and the close that came with it
    // is no error.
    if ((ulEvent & QZ_SOCK_EVENT_CLOSE) && m_bRunning)
        ReportABDStatus(QZR_SERVER_DISCONNECTED, 0);
    Release();
    return QZR_OK;
}

void QZABDCalibrator::HandleSocketRead(IQZBuffer* pBuffer)
{
    const uint32_t ulSize = pBuffer->GetSize();
    // EnQueue takes a 16-bit length, so the size is tested before the cast: 65536 would turn into
    // 0. Taking fewer bytes than offered means the queue is full.
    if (ulSize > UINT16_MAX || m_pReply->EnQueue(pBuffer->GetBuffer(), static_cast<uint16_t>(ulSize)) != ulSize) {
        ReportABDStatus(QZR_OUTOFMEMORY, 0);
        return;
    }
    // Packets completed by this buffer share its arrival time, also one whose first bytes came in
    // an earlier read. It stays 0 if the buffer has no time stamp.
    uint32_t ulArrival = 0;
    if (auto* pStamped = QZQueryAs<IQZTimeStampedBuffer>(pBuffer, IID_IQZTimeStampedBuffer)) {
        ulArrival = pStamped->GetTimeStamp();
        pStamped->Release();
    }
    // The whole queue is drained into one string, so a header or packet split over several reads
    // lies in one piece.
    std::string work(m_pReply->GetQueuedBytes(), '\0');
    m_pReply->DeQueue(work.data(), static_cast<uint16_t>(work.size()));
    size_t at = 0;
    for (;;) {
        if (!m_bHeaderSeen) {
            const size_t end = ABDHeaderEnd(work, at);
            if (end == std::string::npos)
                break;
            m_bHeaderSeen = true;
            const std::string header = work.substr(at, end - at);
            if (header.find("HTTP/1.0 200 OK") == std::string::npos ||
                header.find("AutoBWDetection: 1") == std::string::npos) {
                ReportABDStatus(QZR_NOT_SUPPORTED, 0);
                // The report has already reset the run and flushed the queue, so nothing may be
                // put back.
                return;
            }
            at = end;
            continue;
        }
        if (m_records.size() >= m_ucPackets)
            break;
        const size_t left = work.size() - at;
        const auto* pBytes = reinterpret_cast<const uint8_t*>(work.data() + at);
        // Whatever follows must be a probe packet: anything else is not read as one.
        if (std::memcmp(pBytes, kPacketMark, std::min<size_t>(left, sizeof kPacketMark)) != 0) {
            ReportABDStatus(QZR_NOT_SUPPORTED, 0);
            return;
        }
        if (left < kPacketHeaderBytes)
            break;
        const size_t payload = QZReadBE16(pBytes + 3);
        // A payload of 1200 bytes needs 1210 in all; until they are there the loop stops and waits
        // for the next read.
        if (left < kPacketHeaderBytes + payload)
            break;
        ABD_PROBPKT_INFO record{};
        record.seq = pBytes[5];
        record.timestamp = QZReadBE32(pBytes + 6);
        // Counts the header too, so a payload of 1200 is recorded as 1210.
        record.size = static_cast<uint32_t>(payload + kPacketHeaderBytes);
        record.arrival = ulArrival;
        m_records.push_back(record);
        at += kPacketHeaderBytes + payload;
    }
    // The unused tail, perhaps empty, goes back to the queue for the next read to continue.
    m_pReply->EnQueue(work.data() + at, static_cast<uint16_t>(work.size() - at));
    if (m_records.size() < m_ucPackets || m_ucPackets == 0)
        return;
    // The addresses are taken only after the last push_back, since a growing vector moves its
    // records.
    std::vector<ABD_PROBPKT_INFO*> pointers;
    for (ABD_PROBPKT_INFO& record : m_records)
        pointers.push_back(&record);
    const double estimate = CalculateABD(0, 0, pointers.data(), static_cast<uint32_t>(pointers.size()));
    // NaN needs its own test because NaN <= 0 is false. A usable estimate loses its fraction:
    // 1234.9 is reported as 1234.
    if (std::isnan(estimate) || estimate <= 0)
        ReportABDStatus(QZR_FAIL, 0);
    else
        ReportABDStatus(QZR_OK, static_cast<uint32_t>(estimate));
}

void QZABDCalibrator::ReportABDStatus(QZRESULT status, uint32_t ulKbps)
{
    char text[QZ_DEBUG_OUT_SIZE];
    debug_out_sprintf(text, "ABDCalibrator: %lu %luKbps", static_cast<unsigned long>(static_cast<uint32_t>(status)),
                      static_cast<unsigned long>(ulKbps));
    if (m_pErrorMessages)
        m_pErrorMessages->Report(7, 0, 1, text, nullptr);
    // Makes the report happen once per run: the first one clears m_bRunning through Reset, and a
    // later close, stop or time-out is only logged.
    if (!m_bRunning)
        return;
    AddRef();
    // Comes before the callbacks, so that a sink can start a new run from AutoBWCalibrationDone
    // without this reset wiping it out.
    Reset();
    for (IQZAutoBWCalibrationAdviseSink* pSink : HeldSinks()) {
        pSink->AutoBWCalibrationDone(status, ulKbps);
        pSink->Release();
    }
    Release();
}
