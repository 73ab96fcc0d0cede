// CQZClientSocketShim: one TCP or UDP socket of the socket-style family over a socket of the
// network services. Whatever thread the network services report on, every event reaches the
// response through a scheduler callback on the scheduler's thread; the lock guards what the
// two threads share. The socket below is never called under the lock: it reports to this shim
// holding its own lock, and the two taken the other way round could deadlock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/net/net_services_interfaces.h"
#include "framework/net/network_services_interfaces.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class CQZClientSocketShim final : public IQZSocket,
                                  public IQZMulticastSocket,
                                  public IQZTCPResponse,
                                  public IQZUDPResponse {
public:
    CQZClientSocketShim(IUnknown* pContext, IQZNetServices* pNetServices, IQZNetworkServices* pNetworkServices);
    virtual ~CQZClientSocketShim();
    CQZClientSocketShim(const CQZClientSocketShim&) = delete;
    CQZClientSocketShim& operator=(const CQZClientSocketShim&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    uint32_t GetFamily() override { return m_ulFamily; }
    uint32_t GetType() override { return m_ulType; }
    uint32_t GetProtocol() override { return m_ulProtocol; }
    QZRESULT SetResponse(IQZSocketResponse* pResponse) override;
    QZRESULT SetAccessControl(IUnknown*) override { return QZR_OK; }
    QZRESULT Init(uint32_t ulFamily, uint32_t ulType, uint32_t ulProtocol) override;
    QZRESULT CreateSockAddr(IQZSockAddr*& pAddress) override;
    QZRESULT Bind(IQZSockAddr* pAddress) override;
    QZRESULT ConnectToOne(IQZSockAddr* pAddress) override;
    QZRESULT ConnectToAny(uint32_t ulCount, IQZSockAddr** ppAddresses) override;
    QZRESULT GetLocalAddr(IQZSockAddr*& pAddress) override;
    QZRESULT GetPeerAddr(IQZSockAddr*& pAddress) override;
    QZRESULT SelectEvents(uint32_t ulEventMask) override;
    QZRESULT Peek(uint32_t ulSize, IQZBuffer*& pBuffer) override;
    QZRESULT Read(IQZBuffer*& pBuffer) override;
    QZRESULT Write(IQZBuffer* pBuffer) override;
    QZRESULT Close() override;
    QZRESULT Listen(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT Accept(IQZSocket*&, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT GetOption(uint32_t, uint32_t&) override { return QZR_NOTIMPL; }
    QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) override;
    QZRESULT PeekFrom(uint32_t ulSize, IQZBuffer*& pBuffer, IQZSockAddr*& pAddress) override;
    QZRESULT ReadFrom(IQZBuffer*& pBuffer, IQZSockAddr*& pAddress) override;
    QZRESULT WriteTo(IQZBuffer* pBuffer, IQZSockAddr* pAddress) override;
    QZRESULT ReadV(uint32_t, uint32_t*, IQZBuffer**) override { return QZR_NOTIMPL; }
    QZRESULT ReadFromV(uint32_t, uint32_t*, IQZBuffer**, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT WriteV(uint32_t, IQZBuffer**) override { return QZR_NOTIMPL; }
    QZRESULT WriteToV(uint32_t, IQZBuffer**, IQZSockAddr*) override { return QZR_NOTIMPL; }

    QZRESULT JoinGroup(IQZSockAddr* pGroup, IQZSockAddr* pInterface) override;
    QZRESULT LeaveGroup(IQZSockAddr* pGroup, IQZSockAddr* pInterface) override;
    QZRESULT SetSourceOption(uint32_t, IQZSockAddr*, IQZSockAddr*, IQZSockAddr*) override { return QZR_NOTIMPL; }

    QZRESULT ConnectDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteReady(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT Closed(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer, uint32_t ulAddress, uint16_t unPort) override;

    // An accepted connection: family 2, type 3, protocol 1, state 1.
    QZRESULT Init(IQZTCPSocket* pSocket);
    // Adds events to the pending bits and enters the event callback unless it is entered.
    void ScheduleEvents(uint32_t ulEvents);

    enum State : uint32_t { kNew = 0, kInitialised = 1, kConnected = 2, kBound = 3, kConnecting = 5 };
    uint32_t GetState();

    // Internal: asks the event callback to start the next read.
    static constexpr uint32_t kReadStart = 0x10000;

private:
    static void EventCallback(void* pShim);
    void DeliverEvents();
    // Under the lock, which a TCP connect lets go of before it calls the socket.
    QZRESULT ConnectTo(IQZSockAddr* pAddress, std::unique_lock<std::recursive_mutex>& lock);
    void DropConnectList();
    QZRESULT TakeOrPeek(IQZBuffer*& pBuffer, bool bTake);
    QZRESULT SenderAddress(IQZSockAddr*& pAddress);
    QZRESULT NewAddress(uint32_t ulAddress, uint16_t unPort, IQZSockAddr*& pAddress);
    IUnknown* ActiveSocket();

    std::recursive_mutex m_lock;
    IUnknown* m_pContext;
    IQZNetServices* m_pNetServices;
    IQZNetworkServices* m_pNetworkServices;
    uint32_t m_ulFamily = 0;
    uint32_t m_ulType = 0;
    uint32_t m_ulProtocol = 0;
    IQZSocketResponse* m_pResponse = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZTCPSocket* m_pTCPSocket = nullptr;
    IQZUDPSocket* m_pUDPSocket = nullptr;
    uint32_t m_ulSelected = 0;
    std::vector<IQZSockAddr*> m_connectList;
    size_t m_nConnectIndex = 0;
    uint32_t m_ulState = kNew;
    IQZBuffer* m_pReceived = nullptr;
    CQZGenericCallback* m_pEventCallback = nullptr;
    uint32_t m_ulPendingEvents = 0;
    bool m_bEventEntered = false;
    uint32_t m_ulEventHandle = 0;
    // A connect whose every address failed: reported with this code, selected or not.
    QZRESULT m_refusedStatus = QZR_OK;
    uint32_t m_ulSenderAddress = 0;
    uint16_t m_unSenderPort = 0;
    bool m_bReadPending = false;
    IQZSockAddr* m_pPeer = nullptr;
};
