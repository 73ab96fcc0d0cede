/*
 * Decouples the threads that produce events from the sink that consumes them. Each On... call
 * wraps its arguments in a CSrcInputCallback, which holds references to them, and puts it in a
 * queue; Func, run by the scheduler, empties the queue into the sink and arms itself again. The
 * constructor must find a scheduler and InitSourceHandler must supply a sink before any event is
 * accepted. SetStreamCount has to precede the per-stream names and durations. Close delivers what
 * is left and then releases sink and scheduler, after which the proxy cannot be set up again.
 */
#include "framework/pipeline/encoder_src_input_proxy.h"

#include <new>
#include <strings.h>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_string.h"

namespace {

constexpr uint32_t kProxyCategory = QZLogFuncArea("DTDR");
constexpr const char* kProxySourceName = "cencsrcinpxy";

// A macro rather than a function, so that __LINE__ is the line of the caller. The do/while makes
// the two calls one statement, which keeps an unbraced if or case intact.
#define PROXY_LOG(...)                                \
    do {                                              \
        QZLog_Set_FileAndLine(kProxySourceName, __LINE__); \
        QZLog2(kProxyCategory, __VA_ARGS__);               \
    } while (0)

// A null header reads as stream 0, the same as a real stream 0, so a caller that needs the
// difference has to test the pointer itself.
uint32_t ProxyStreamNumberOf(IQZValues* pValues)
{
    uint32_t ulNumber = 0;
    if (pValues)
        pValues->GetPropertyULONG32("StreamNumber", ulNumber);
    return ulNumber;
}

// Whether the header's "MimeType" begins with the prefix, ignoring case.
bool MimeBegins(IQZValues* pHeader, const char* pszPrefix)
{
    IQZBuffer* pMime = nullptr;
    if (QZ_FAILED(pHeader->GetPropertyCString("MimeType", pMime)) || !pMime)
        return false;
    const char* pszMime = reinterpret_cast<const char*>(pMime->GetBuffer());
    const size_t length = strlen(pszPrefix);
    // The value must be longer than the prefix, not just equal to it: "audio/" has 6 characters,
    // so at least 7 bytes are needed. The size test comes before the comparison and keeps it
    // inside the buffer.
    const bool bMatch = pszMime && pMime->GetSize() > length && strncasecmp(pszMime, pszPrefix, length) == 0;
    pMime->Release();
    return bMatch;
}

}  // namespace

// The queued event.

CSrcInputCallback::CSrcInputCallback(Kind kind, IQZSourceInput* pSink, QZRESULT status, IQZValues* pValues,
                                     uint16_t unStreamNumber, IQZPacket* pPacket, uint32_t ulDuration,
                                     bool bPacketLogging)
    : m_kind(pSink ? kind : kNone), m_pSink(pSink), m_status(status), m_pValues(pValues),
      m_unStreamNumber(unStreamNumber), m_pPacket(pPacket), m_ulDuration(ulDuration), m_bPacketLogging(bPacketLogging)
{
    // The producer usually releases its objects right after the call, while delivery comes later,
    // so the event needs references of its own. Without a sink the kind was already set to kNone
    // above.
    if (m_pSink)
        m_pSink->AddRef();
    if (m_pValues)
        m_pValues->AddRef();
    if (m_pPacket)
        m_pPacket->AddRef();
}

CSrcInputCallback::~CSrcInputCallback()
{
    QZReleaseAndNull(m_pSink);
    QZReleaseAndNull(m_pValues);
    QZReleaseAndNull(m_pPacket);
}

QZRESULT CSrcInputCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

// The sink's answer is returned to the queue, so it decides how the queue goes on: after a failure
// the events behind this one stay queued for a later delivery.
QZRESULT CSrcInputCallback::Func()
{
    if (!m_pSink)
        return QZR_FAIL;
    switch (m_kind) {
    case kFileHeader:
        PROXY_LOG("Calling OnFileHeader on encoder sink");
        return m_pSink->OnFileHeader(m_status, m_pValues);
    case kStreamHeader: {
        // The duration set on the proxy only fills a gap. With 7000 set, a header with no duration
        // or with 0 leaves with 7000, while one that says 5000 keeps it. The value is written into
        // the producer's own header object, as the event holds a reference and not a copy.
        uint32_t ulDuration = 0;
        if (m_pValues && m_ulDuration != 0 &&
            (QZ_FAILED(m_pValues->GetPropertyULONG32("Duration", ulDuration)) || ulDuration == 0))
            m_pValues->SetPropertyULONG32("Duration", m_ulDuration);
        PROXY_LOG("Calling OnStreamHeader for stream %lu on encoder sink",
                  static_cast<unsigned long>(ProxyStreamNumberOf(m_pValues)));
        return m_pSink->OnStreamHeader(m_status, m_pValues);
    }
    case kStreamDone:
        PROXY_LOG("Calling OnStreamDone for stream %lu on encoder sink", static_cast<unsigned long>(m_unStreamNumber));
        return m_pSink->OnStreamDone(m_status, m_unStreamNumber);
    case kPacket:
        // Packets go out without a log line here, unlike the rarer events.
        return m_pSink->OnPacket(m_status, m_pPacket);
    case kTermination:
        PROXY_LOG("Calling OnTermination(status=0x%08x) on encoder sink", static_cast<unsigned>(m_status));
        return m_pSink->OnTermination(m_status);
    default:
        return QZR_FAIL;
    }
}

// The proxy.

CEncoderSrcInputProxy::CEncoderSrcInputProxy(IUnknown* pContext)
{
    // The order matters: the scheduler is fetched first, and the queue is initialised only if
    // there is one.
    bool bReady = pContext &&
                  QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler))) &&
                  m_pScheduler && QZ_SUCCEEDED(m_queue.Init(pContext));
    if (bReady) {
        // A handle of 0 means that nothing was armed. Queued events would then never be delivered,
        // so the proxy counts as unusable and gives up the scheduler again.
        m_ulPendingHandle = m_pScheduler->RelativeEnter(static_cast<IQZCallback*>(this), kDeliveryInterval);
        bReady = m_ulPendingHandle != 0;
    }
    if (!bReady)
        Cleanup();
}

CEncoderSrcInputProxy::~CEncoderSrcInputProxy()
{
    // Covers a proxy that was never closed. Events still queued are dropped here, not delivered;
    // only Close delivers them.
    Cleanup();
}

QZRESULT CEncoderSrcInputProxy::QueryInterface(const GUID& iid, void** out)
{
    // Both base classes lead to IUnknown. Going through this one pointer gives every query for
    // IUnknown the same address, as COM identity requires.
    IQZSourceHandler* pHandler = this;
    const QZInterfaceEntry entries[] = {{&IID_IUnknown, pHandler},
                                        {&IID_IQZSourceHandler, pHandler},
                                        {&IID_IQZSourceInput, pHandler},
                                        QZ_QI_ENTRY(IQZCallback)};
    return QIFindChecked(entries, iid, out);
}

// May run more than once, as it does when Close is followed by the destructor: each pointer and
// handle is cleared as it is given up, so a second run finds nothing to do.
void CEncoderSrcInputProxy::Cleanup()
{
    m_queue.RemoveAllCallbacks();
    // Swapping in null first means that no new event can pick up the sink, and that its reference
    // is given back just once.
    if (IQZSourceInput* pSink = m_pSink.exchange(nullptr))
        pSink->Release();
    if (m_pScheduler) {
        // The entry is removed while the scheduler is still held. A handle of 0 means that no
        // entry is waiting, as during Func.
        if (const uint32_t ulHandle = m_ulPendingHandle.exchange(0))
            m_pScheduler->Remove(ulHandle);
        // InitSourceHandler tests this pointer, so from here on it refuses any sink.
        QZReleaseAndNull(m_pScheduler);
    }
    m_bFileHeaderSent = false;
    m_durations.clear();
    m_names.clear();
}

QZRESULT CEncoderSrcInputProxy::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    QZRESULT res = QZR_FAIL;
    if (m_pScheduler && pSink) {
        // The new sink is referenced before the old one is released, so passing the same sink
        // again cannot destroy it in between.
        pSink->AddRef();
        if (IQZSourceInput* pOld = m_pSink.exchange(pSink))
            pOld->Release();
        res = QZR_OK;
    }
    IQZBuffer* pURL = nullptr;
    // An empty URL counts as none, whether it has no bytes at all or starts with the terminator.
    const bool bFromURL = pOptions && QZ_SUCCEEDED(pOptions->GetPropertyCString("EncodeFromURL", pURL)) && pURL &&
                          pURL->GetSize() > 0 && pURL->GetBuffer() && pURL->GetBuffer()[0] != 0;
    if (pURL)
        pURL->Release();
    // The queue is built with kThrottleLimit, so throttling is on until it is stopped here.
    if (!bFromURL)
        m_queue.StopThrottling();
    return res;
}

QZRESULT CEncoderSrcInputProxy::Queue(CSrcInputCallback::Kind kind, QZRESULT status, IQZValues* pValues,
                                      uint16_t unStreamNumber, IQZPacket* pPacket, uint32_t ulDuration)
{
    // The sink is read once into a local, so the test and the use below see the same pointer.
    IQZSourceInput* pSink = m_pSink;
    if (!pSink)
        return QZR_FAIL;
    auto* pCallback = new (std::nothrow)
        CSrcInputCallback(kind, pSink, status, pValues, unStreamNumber, pPacket, ulDuration, m_bPacketLogging);
    if (!pCallback)
        return QZR_OUTOFMEMORY;
    // This reference keeps the event alive during AddCallback. After the Release below it lives on
    // only if the queue took one of its own; otherwise it is destroyed and lets go of the sink,
    // values and packet.
    pCallback->AddRef();
    const QZRESULT res = m_queue.AddCallback(pCallback);
    pCallback->Release();
    return res;
}

QZRESULT CEncoderSrcInputProxy::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    PROXY_LOG("Received OnFileHeader from Brennic SDK (status=0x%08x)", static_cast<unsigned>(status));
    // Test and set are one atomic step, so of two threads that bring a file header at the same
    // moment only one gets through.
    if (m_bFileHeaderSent.exchange(true))
        return QZR_FAIL;
    if (pHeader)
        QZLogHeader(QZLOG_LEVEL1, kProxyCategory, "File Header from Brennic SDK", pHeader);
    return Queue(CSrcInputCallback::kFileHeader, status, pHeader, 0, nullptr, 0);
}

QZRESULT CEncoderSrcInputProxy::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    const uint32_t ulNumber = ProxyStreamNumberOf(pHeader);
    PROXY_LOG("Received OnStreamHeader for stream %lu from Brennic SDK (status=0x%08x)",
              static_cast<unsigned long>(ulNumber), static_cast<unsigned>(status));
    if (!pHeader)
        return QZR_FAIL;
    QZLogHeader(QZLOG_LEVEL1, kProxyCategory, "Stream Header from Brennic SDK", pHeader);
    // The duration is looked up now but applied at delivery. 0 stands for none: not set, or a
    // stream number past the announced count.
    const uint32_t ulDuration = ulNumber < m_durations.size() ? m_durations[ulNumber] : 0;
    // The name is only used in log lines. A stream of another type keeps the name it had, or
    // "Unknown".
    if (MimeBegins(pHeader, "audio/"))
        SetStreamName(ulNumber, "Audio");
    else if (MimeBegins(pHeader, "video/"))
        SetStreamName(ulNumber, "Video");
    return Queue(CSrcInputCallback::kStreamHeader, status, pHeader, 0, nullptr, ulDuration);
}

QZRESULT CEncoderSrcInputProxy::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    PROXY_LOG("Received OnStreamDone for %s stream from BrennicSDK status=0x%08x", StreamName(unStreamNumber),
              static_cast<unsigned>(status));
    return Queue(CSrcInputCallback::kStreamDone, status, nullptr, unStreamNumber, nullptr, 0);
}

QZRESULT CEncoderSrcInputProxy::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (m_bPacketLogging)
        QZLogPacket(QZLOG_LEVEL2, kProxyCategory, "packet from Brennic SDK", pPacket);
    if (!pPacket)
        return QZR_FAIL;
    // The stream number is left at 0 because the packet carries its own.
    return Queue(CSrcInputCallback::kPacket, status, nullptr, 0, pPacket, 0);
}

QZRESULT CEncoderSrcInputProxy::OnTermination(QZRESULT status)
{
    // Has to come before the event is queued: with the queue at its limit, the termination itself
    // would otherwise wait.
    m_queue.StopThrottling();
    return Queue(CSrcInputCallback::kTermination, status, nullptr, 0, nullptr, 0);
}

QZRESULT CEncoderSrcInputProxy::Close()
{
    IQZSourceHandler* pSelf = this;
    // The sink may drop the last outside reference while it handles an event, so the proxy holds
    // itself until the work is done.
    pSelf->AddRef();
    // Delivery must come before Cleanup, which throws away whatever is still queued and releases
    // the sink.
    const QZRESULT res = m_queue.ExecuteAllCallbacks();
    Cleanup();
    pSelf->Release();
    return res;
}

QZRESULT CEncoderSrcInputProxy::Func()
{
    IQZSourceHandler* pSelf = this;
    pSelf->AddRef();
    // This entry has fired, so its handle is spent. Clearing it first keeps a Close made during
    // the delivery from removing it, and shows afterwards that nothing is armed.
    m_ulPendingHandle = 0;
    // The result is ignored on purpose of continuity: even after a failing answer the next
    // delivery is armed, and it takes up the remaining events.
    m_queue.ExecuteAllCallbacks();
    // A delivery that closed the proxy leaves it without a scheduler.
    if (m_pScheduler && m_ulPendingHandle == 0)
        m_ulPendingHandle = m_pScheduler->RelativeEnter(static_cast<IQZCallback*>(this), kDeliveryInterval);
    pSelf->Release();
    return QZR_OK;
}

void CEncoderSrcInputProxy::SetStreamCount(uint32_t ulCount)
{
    if (ulCount == 0)
        return;
    // Has to run before SetDuration and SetStreamName, which ignore any index beyond these arrays.
    // A repeated call discards the values set so far.
    m_durations.assign(ulCount, 0);
    m_names.assign(ulCount, std::nullopt);
}

void CEncoderSrcInputProxy::SetStreamName(uint32_t ulIndex, const char* pszName)
{
    // A null name is ignored and leaves the earlier one in place.
    if (pszName && ulIndex < m_names.size())
        m_names[ulIndex] = pszName;
}

void CEncoderSrcInputProxy::SetDuration(uint32_t ulIndex, uint32_t ulMilliseconds)
{
    if (ulIndex < m_durations.size())
        m_durations[ulIndex] = ulMilliseconds;
}

const char* CEncoderSrcInputProxy::StreamName(uint32_t ulIndex) const
{
    // The pointer belongs to the stored string, so it is good only until that name is set again or
    // the arrays are rebuilt.
    return ulIndex < m_names.size() && m_names[ulIndex] ? m_names[ulIndex]->c_str() : "Unknown";
}
