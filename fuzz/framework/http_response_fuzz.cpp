// Server answers through the HTTP file object over a fake socket: the header repair, the status
// handling, chunked and ICY bodies and the reads that follow, with the bytes handed over in
// pieces whose sizes the input chooses. Every run ends, and no read serves more than it asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_results.h"

namespace {

// A socket that connects at once and then gives the fuzz bytes in pieces.
class HTTPFuzzSocket final : public IQZSocket {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSocket), QZ_QI_ENTRY(IQZSocket)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t GetFamily() override { return QZ_SOCK_FAMILY_IN4; }
    uint32_t GetType() override { return QZ_SOCK_TYPE_TCP; }
    uint32_t GetProtocol() override { return QZ_SOCK_PROTO_ANY; }
    // Keeps a plain pointer without a reference. Close() clears it, and Step() then reports that
    // nothing more can come.
    QZRESULT SetResponse(IQZSocketResponse* pResponse) override
    {
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT SetAccessControl(IUnknown*) override { return QZR_OK; }
    QZRESULT Init(uint32_t, uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT CreateSockAddr(IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT Bind(IQZSockAddr*) override { return QZR_NOTIMPL; }
    QZRESULT ConnectToOne(IQZSockAddr*) override { return QZR_NOTIMPL; }
    // Only notes the connect. Step() delivers the event later, so the caller is not called back
    // from inside its own connect call.
    QZRESULT ConnectToAny(uint32_t, IQZSockAddr**) override
    {
        m_bConnectOwed = true;
        return QZR_OK;
    }
    QZRESULT GetLocalAddr(IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT GetPeerAddr(IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT SelectEvents(uint32_t) override { return QZR_OK; }
    QZRESULT Peek(uint32_t, IQZBuffer*&) override { return QZR_NOTIMPL; }
    // Data and would-block answers alternate, starting with data, so a caller that reads until it
    // blocks gets one piece per read event. The end test comes first: after the last piece the
    // next call reports the end of the stream, not a block.
    QZRESULT Read(IQZBuffer*& pBuffer) override
    {
        pBuffer = nullptr;
        if (m_ulPosition >= m_bytes.size())
            return QZR_SOCK_ENDSTREAM;
        if (m_bWouldBlock) {
            m_bWouldBlock = false;
            return QZR_SOCK_WOULDBLOCK;
        }
        m_bWouldBlock = true;
        // A piece is 1 to 1500 bytes, cut to what remains. With seed 1 the first piece is 2 bytes;
        // the seed then becomes 1103527590, which gives 91 for the next.
        const size_t ulPiece = std::min<size_t>(m_bytes.size() - m_ulPosition, 1 + m_ulPieceSeed % 1500);
        // Unsigned arithmetic wraps, so the sequence of sizes depends on the starting seed alone
        // and a failing input replays identically.
        m_ulPieceSeed = m_ulPieceSeed * 1103515245u + 12345u;
        CreateAndSetBufferCCF(pBuffer, reinterpret_cast<const uint8_t*>(m_bytes.data()) + m_ulPosition,
                              static_cast<uint32_t>(ulPiece), m_pContext);
        m_ulPosition += ulPiece;
        return pBuffer ? QZR_OK : QZR_OUTOFMEMORY;
    }
    QZRESULT Write(IQZBuffer*) override { return QZR_OK; }
    QZRESULT Close() override
    {
        m_pResponse = nullptr;
        return QZR_OK;
    }
    QZRESULT Listen(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT Accept(IQZSocket*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT GetOption(uint32_t, uint32_t&) override { return QZR_NOTIMPL; }
    QZRESULT SetOption(uint32_t, uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT PeekFrom(uint32_t, IQZBuffer*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT ReadFrom(IQZBuffer*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT WriteTo(IQZBuffer*, IQZSockAddr*) override { return QZR_NOTIMPL; }
    QZRESULT ReadV(uint32_t, uint32_t*, IQZBuffer**) override { return QZR_NOTIMPL; }
    QZRESULT ReadFromV(uint32_t, uint32_t*, IQZBuffer**, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT WriteV(uint32_t, IQZBuffer**) override { return QZR_NOTIMPL; }
    QZRESULT WriteToV(uint32_t, IQZBuffer**, IQZSockAddr*) override { return QZR_NOTIMPL; }

    // One step of the peer: the connect, else a read event; false once nothing more can come.
    bool Step()
    {
        if (!m_pResponse)
            return false;
        // The connect goes out before any data or close event, even when the answer is empty.
        if (m_bConnectOwed) {
            m_bConnectOwed = false;
            m_pResponse->EventPending(QZ_SOCK_EVENT_CONNECT, QZR_OK);
            return true;
        }
        // Returning false ends the driving loop, so the close event is the last one it delivers.
        if (m_ulPosition >= m_bytes.size()) {
            m_pResponse->EventPending(QZ_SOCK_EVENT_CLOSE, QZR_OK);
            return false;
        }
        // No member is touched after this call: handling the event may close this socket or have
        // the context replace it and drop its reference.
        m_pResponse->EventPending(QZ_SOCK_EVENT_READ, QZR_OK);
        return true;
    }

    std::string m_bytes;
    size_t m_ulPosition = 0;
    uint32_t m_ulPieceSeed = 1;
    // Borrowed, not counted. The context holds a reference to the socket and must outlive its
    // reads, which create buffers through this pointer.
    IUnknown* m_pContext = nullptr;

private:
    virtual ~HTTPFuzzSocket() = default;
    IQZSocketResponse* m_pResponse = nullptr;
    bool m_bConnectOwed = false;
    bool m_bWouldBlock = false;
};

// Resolver that answers from inside GetAddrInfo, so name lookup needs no separate step in the
// driving loop.
class HTTPFuzzResolver final : public IQZResolve {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResolve), QZ_QI_ENTRY(IQZResolve)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(IQZResolveResponse* pResponse) override
    {
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        m_pResponse = nullptr;
        return QZR_OK;
    }
    QZRESULT GetAddrInfo(const char*, const char*, const void*) override
    {
        // One null address is enough for a lookup to count as successful, as the fake ConnectToAny
        // ignores the addresses it is given.
        IQZSockAddr* addresses[1] = {nullptr};
        return m_pResponse ? m_pResponse->GetAddrInfoDone(QZR_OK, 1, addresses) : QZR_FAIL;
    }
    QZRESULT GetNameInfo(IQZSockAddr*, uint32_t) override { return QZR_NOTIMPL; }

private:
    virtual ~HTTPFuzzResolver() = default;
    IQZResolveResponse* m_pResponse = nullptr;
};

// The context: the framework's small class factory and the fake network.
class HTTPFuzzContext final : public IQZNetServices {
public:
    HTTPFuzzContext() : m_pFactory(new CQZMiniCCF) { m_pFactory->AddRef(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Class factory requests go to the small factory, which lets the creation helpers work
        // with this context; other interfaces are answered here.
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZNetServices), QZ_QI_ENTRY(IQZNetServices)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateResolver(IQZResolve*& pResolver) override
    {
        pResolver = new HTTPFuzzResolver;
        pResolver->AddRef();
        return QZR_OK;
    }
    QZRESULT CreateSockAddr(uint32_t, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT CreateListeningSocket(IQZListeningSocket*&) override { return QZR_NOTIMPL; }
    // Every socket starts with the whole answer and the same seed, so a second connection replays
    // the same bytes in the same pieces. The context follows only the newest socket, and that is
    // the one the loop steps.
    QZRESULT CreateSocket(IQZSocket*& pSocket) override
    {
        auto* pFake = new HTTPFuzzSocket;
        pFake->AddRef();
        pFake->m_bytes = answer;
        pFake->m_ulPieceSeed = seed;
        pFake->m_pContext = this;
        QZReleaseAndNull(m_pSocket);
        m_pSocket = pFake;
        // A second reference for the context; the first belongs to the caller through pSocket.
        m_pSocket->AddRef();
        pSocket = pFake;
        return QZR_OK;
    }
    void Drop() { QZReleaseAndNull(m_pSocket); }

    std::string answer;
    uint32_t seed = 1;
    HTTPFuzzSocket* m_pSocket = nullptr;

private:
    virtual ~HTTPFuzzContext()
    {
        QZReleaseAndNull(m_pSocket);
        m_pFactory->Release();
    }
    IUnknown* m_pFactory;
};

// Receives the file object's callbacks and checks the size of what each read delivers.
class HTTPFuzzReader final : public IQZFileResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        bOpened = QZ_SUCCEEDED(status);
        bInitDone = true;
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        // The limit equals the size passed to Read() in the entry point; the two must change
        // together, or valid reads abort or oversized ones pass.
        if (QZ_SUCCEEDED(status) && pBuffer && pBuffer->GetSize() > 4096)
            std::abort();
        bReadDone = true;
        return QZR_OK;
    }
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    bool bInitDone = false;
    bool bOpened = false;
    bool bReadDone = false;

private:
    virtual ~HTTPFuzzReader() = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes go to the seed, so they are the minimum. An input of exactly two leaves an empty
    // answer: the connect event, then the close.
    if (size < 2 || size > 200000)
        return 0;
    auto* pContext = new HTTPFuzzContext;
    pContext->AddRef();
    // The low byte comes first, giving seeds from 0 to 65535.
    pContext->seed = data[0] | (data[1] << 8);
    pContext->answer.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto* pReader = new HTTPFuzzReader;
    pReader->AddRef();
    auto* pFile = new CHTTPFileObject(pContext, "");
    pFile->AddRef();
    IQZRequest* pRequest = nullptr;
    if (QZ_SUCCEEDED(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), pContext)) && pRequest) {
        pRequest->SetURL("http://fuzz.example/clip");
        pFile->SetRequest(pRequest);
        pRequest->Release();
    }
    // The loop below needs the socket that opening the file creates; if none exists when this
    // returns, it ends at once.
    pFile->Init(IQZFileObject::kRead, pReader);
    // m_pSocket is looked up again on each pass because an event may have replaced it. The step
    // limit is needed because a read event uses up no bytes by itself: if the file object stops
    // reading, Step() would keep returning true.
    for (int step = 0; step < 100000 && pContext->m_pSocket && pContext->m_pSocket->Step(); ++step) {
        pReader->bReadDone = false;
        pFile->Read(4096);
    }
    // Goes back to the start after the transfer, so that this last read exercises the file object
    // once the socket events are over.
    pFile->Seek(0, false);
    pFile->Read(4096);
    pFile->Close();
    pFile->Release();
    pReader->Release();
    // Lets the socket go while the context it points to is still alive; the context itself is
    // released last.
    pContext->Drop();
    pContext->Release();
    return 0;
}
