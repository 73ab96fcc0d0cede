// Stand-ins for the socket-style network family that a bandwidth probe talks to: a resolver
// that answers when the test says so, a socket that records what it is asked and hands out
// the buffers the test queues (time-stamped like the socket layer's), and the services that
// make them. Reports reach the probe only when the test delivers them. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "framework/net/net_services_interfaces.h"
#include "framework/net/sock_addr_in4.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_time_stamped_buffer.h"

namespace probe_test {

class FakeProbeResolve final : public IQZResolve {
public:
    virtual ~FakeProbeResolve() { QZReleaseAndNull(response); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResolve), QZ_QI_ENTRY(IQZResolve)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(IQZResolveResponse* pResponse) override
    {
        pResponse->AddRef();
        QZReleaseAndNull(response);
        response = pResponse;
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        closed = true;
        return QZR_OK;
    }
    QZRESULT GetAddrInfo(const char* pszNode, const char* pszService, const void*) override
    {
        node = pszNode ? pszNode : "";
        service = pszService ? pszService : "";
        return QZR_OK;
    }
    QZRESULT GetNameInfo(IQZSockAddr*, uint32_t) override { return QZR_NOTIMPL; }

    IQZResolveResponse* response = nullptr;
    std::string node;
    std::string service;
    bool closed = false;
};

class FakeProbeSocket final : public IQZSocket {
public:
    virtual ~FakeProbeSocket()
    {
        QZReleaseAndNull(response);
        for (IQZBuffer* pBuffer : reads)
            pBuffer->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSocket), QZ_QI_ENTRY(IQZSocket)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t GetFamily() override { return family; }
    uint32_t GetType() override { return type; }
    uint32_t GetProtocol() override { return 1; }
    QZRESULT SetResponse(IQZSocketResponse* pResponse) override
    {
        pResponse->AddRef();
        QZReleaseAndNull(response);
        response = pResponse;
        return QZR_OK;
    }
    QZRESULT SetAccessControl(IUnknown*) override { return QZR_OK; }
    QZRESULT Init(uint32_t ulFamily, uint32_t ulType, uint32_t) override
    {
        family = ulFamily;
        type = ulType;
        return QZR_OK;
    }
    QZRESULT CreateSockAddr(IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT Bind(IQZSockAddr*) override { return QZR_NOTIMPL; }
    QZRESULT ConnectToOne(IQZSockAddr*) override { return QZR_NOTIMPL; }
    QZRESULT ConnectToAny(uint32_t ulCount, IQZSockAddr** ppAddresses) override
    {
        connectCount = ulCount;
        if (ulCount > 0)
            connectPort = ppAddresses[0]->GetPort();
        return connectResult;
    }
    QZRESULT GetLocalAddr(IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT GetPeerAddr(IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT SelectEvents(uint32_t ulEventMask) override
    {
        selected = ulEventMask;
        return QZR_OK;
    }
    QZRESULT Peek(uint32_t, IQZBuffer*&) override { return QZR_NOTIMPL; }
    QZRESULT Read(IQZBuffer*& pBuffer) override
    {
        pBuffer = nullptr;
        if (reads.empty())
            return readResult;
        pBuffer = reads.front();
        reads.pop_front();
        return QZR_OK;
    }
    QZRESULT Write(IQZBuffer* pBuffer) override
    {
        written.append(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        closed = true;
        return QZR_OK;
    }
    QZRESULT Listen(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT Accept(IQZSocket*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT GetOption(uint32_t, uint32_t&) override { return QZR_NOTIMPL; }
    QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) override
    {
        options.emplace_back(ulOption, ulValue);
        return ulOption == failingOption ? QZR_FAIL : QZR_OK;
    }
    QZRESULT PeekFrom(uint32_t, IQZBuffer*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT ReadFrom(IQZBuffer*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT WriteTo(IQZBuffer*, IQZSockAddr*) override { return QZR_NOTIMPL; }
    QZRESULT ReadV(uint32_t, uint32_t*, IQZBuffer**) override { return QZR_NOTIMPL; }
    QZRESULT ReadFromV(uint32_t, uint32_t*, IQZBuffer**, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT WriteV(uint32_t, IQZBuffer**) override { return QZR_NOTIMPL; }
    QZRESULT WriteToV(uint32_t, IQZBuffer**, IQZSockAddr*) override { return QZR_NOTIMPL; }

    // Queues the bytes as one received buffer, stamped with the time (microseconds) unless
    // bStamped is false; then tells the response that the socket is readable.
    void Deliver(const std::string& bytes, uint32_t ulStampUs, bool bStamped = true)
    {
        IQZBuffer* pBuffer = nullptr;
        if (bStamped) {
            auto* pStamped = new CQZTimeStampedBuffer;
            pStamped->SetTimeStamp(ulStampUs);
            pBuffer = pStamped;
        } else {
            pBuffer = new CQZBuffer;
        }
        pBuffer->AddRef();
        pBuffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        reads.push_back(pBuffer);
        Event(QZ_SOCK_EVENT_READ, QZR_OK);
    }
    void Event(uint32_t ulEvent, QZRESULT status)
    {
        if (IQZSocketResponse* pResponse = response) {
            pResponse->AddRef();
            pResponse->EventPending(ulEvent, status);
            pResponse->Release();
        }
    }

    IQZSocketResponse* response = nullptr;
    uint32_t family = 0;
    uint32_t type = 0;
    std::vector<std::pair<uint32_t, uint32_t>> options;
    uint32_t failingOption = 0xFFFFFFFF;
    uint32_t selected = 0;
    uint32_t connectCount = 0;
    uint16_t connectPort = 0;
    QZRESULT connectResult = QZR_OK;
    QZRESULT readResult = QZR_SOCK_WOULDBLOCK;
    std::deque<IQZBuffer*> reads;
    std::string written;
    bool closed = false;
};

class FakeProbeNetServices final : public IQZNetServices {
public:
    explicit FakeProbeNetServices(IUnknown* pContext) : context(pContext) {}
    virtual ~FakeProbeNetServices() { DropLast(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZNetServices), QZ_QI_ENTRY(IQZNetServices)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateResolver(IQZResolve*& pResolver) override
    {
        pResolver = nullptr;
        if (!makeResolver)
            return QZR_OUTOFMEMORY;
        QZReleaseAndNull(resolver);
        resolver = new FakeProbeResolve;
        resolver->AddRef();
        resolver->AddRef();
        pResolver = resolver;
        return QZR_OK;
    }
    QZRESULT CreateSockAddr(uint32_t, IQZSockAddr*& pAddress) override
    {
        pAddress = new CQZSockAddrIN4(context);
        pAddress->AddRef();
        return QZR_OK;
    }
    QZRESULT CreateListeningSocket(IQZListeningSocket*&) override { return QZR_NOTIMPL; }
    QZRESULT CreateSocket(IQZSocket*& pSocket) override
    {
        QZReleaseAndNull(socket);
        socket = new FakeProbeSocket;
        socket->failingOption = failingOption;
        socket->AddRef();
        socket->AddRef();
        pSocket = socket;
        return QZR_OK;
    }
    // The resolver answers with one address of the port.
    void Resolve(uint16_t unPort)
    {
        IQZSockAddr* pAddress = nullptr;
        QZSockUtil::CreateAddrIN4(this, 0x7F000001, unPort, pAddress);
        resolver->response->GetAddrInfoDone(QZR_OK, 1, &pAddress);
        pAddress->Release();
    }
    void DropLast()
    {
        QZReleaseAndNull(resolver);
        QZReleaseAndNull(socket);
    }

    IUnknown* context;
    bool makeResolver = true;
    uint32_t failingOption = 0xFFFFFFFF;
    // The last ones made (one reference of the services each).
    FakeProbeResolve* resolver = nullptr;
    FakeProbeSocket* socket = nullptr;
};

// One probe packet: the mark, the payload length, the sequence number, the server value and
// the payload.
inline std::string ProbePacket(uint8_t ucSequence, uint16_t unPayload, uint32_t ulServerValue = 0)
{
    std::string packet = {'\x80', '\xFF', '\x0B', static_cast<char>(unPayload >> 8), static_cast<char>(unPayload & 0xFF),
                          static_cast<char>(ucSequence),
                          static_cast<char>(ulServerValue >> 24), static_cast<char>(ulServerValue >> 16),
                          static_cast<char>(ulServerValue >> 8), static_cast<char>(ulServerValue)};
    packet.append(unPayload, 'p');
    return packet;
}

inline constexpr const char* kProbeReplyHeader = "HTTP/1.0 200 OK\r\nAutoBWDetection: 1\r\n\r\n";

}  // namespace probe_test
