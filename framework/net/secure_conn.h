// secureconn: a connection of the socket layer that runs an inner TCP connection through a
// TLS engine (IQZSSL). The handshake starts when the inner connection reports its connect and
// goes on as bytes arrive (and on a short poll, since a connection on the network thread does
// not report them); the owner hears of the connect only once the peer is verified (or
// of its failure), so nothing the owner writes leaves before that. Reads and writes pass
// through the engine and answer QZR_WOULD_BLOCK while TLS waits for bytes. The engine moves
// bytes through secureconnhelper's transport functions, which find the inner connection by
// the connection's number.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "framework/net/platform/unix/unix_net.h"
#include "framework/net/scheduled_socket_callback.h"
#include "framework/net/ssl_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class secureconn final : public conn, public SocketCallbackInterface {
public:
    // Takes over the caller's reference on the inner connection and holds one on the engine.
    secureconn(IUnknown* pContext, IQZSSL* pSSL, conn* pInner);
    secureconn(const secureconn&) = delete;
    secureconn& operator=(const secureconn&) = delete;

    // The name the peer's certificate must carry; the host given to connect when none is set.
    void SetPeerName(const std::string& host) { m_peerName = host; }
    uint32_t ConnectionId() const { return m_ulConnectionId; }

    QZRESULT dns_find_ip_addr(const char* pszHost, uint16_t blocking) override;
    bool dns_ip_addr_found(bool* pFound, uint32_t* pulAddress) override;
    QZRESULT last_error() override;
    QZRESULT done() override;
    QZRESULT init(uint32_t ulLocalAddress, uint16_t port, uint16_t blocking) override;
    QZRESULT listen(uint32_t ulLocalAddress, uint16_t port, uint16_t backlog, uint16_t blocking,
                    uint32_t ulIgnored) override;
    QZ_REFCOUNT_IMPL
    QZRESULT connect(const char* pszHost, uint16_t port, uint16_t blocking, uint32_t ulIgnored) override;
    QZRESULT blocking() override;
    QZRESULT nonblocking() override;
    QZRESULT read(void* pBuffer, uint32_t* pulLength) override;
    QZRESULT readfrom(IQZBuffer*& pBuffer, uint32_t& ulAddress, uint16_t& port) override;
    QZRESULT write(const void* pBuffer, uint32_t* pulLength) override;
    QZRESULT writeto(const void* pBuffer, uint32_t* pulLength, uint32_t ulAddress, uint16_t port) override;
    uint32_t get_addr() override;
    uint16_t get_local_port() override;
    uint32_t get_local_addr() override;
    void set_callback(QZAsyncNetCallback* pCallback) override { callback = pCallback; }
    bool connection_open() override;
    int get_sock() override;
    void set_sock(int fd) override;
    uint32_t set_receive_buf_size(uint32_t ulSize) override;
    QZRESULT join_multicast_group(uint32_t ulGroup, uint32_t ulInterface) override;
    QZRESULT leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface) override;
    QZRESULT set_broadcast(bool bOn) override;
    QZRESULT reuse_addr(int32_t value) override;
    QZRESULT reuse_port(int32_t value) override;
    QZRESULT set_multicast_if(uint32_t ulInterface) override;

    // The handshake poll.
    QZRESULT HandleCallback(uint32_t ulType, QZRESULT status) override;

private:
    ~secureconn() override;

    class InnerCallback final : public QZAsyncNetCallback {
    public:
        explicit InnerCallback(secureconn* pOwner) : owner(pOwner) {}
        QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) override;
        std::atomic<secureconn*> owner;
    };
    void OnInner(uint32_t ulKind, bool bSuccess);
    void StartHandshake();
    void StepHandshake();
    void Tell(uint32_t ulKind, bool bSuccess);

    enum class State { Idle, Handshaking, Open, Failed };

    conn* m_pInner;
    uint32_t m_ulConnectionId;
    IQZSSL* m_pSSL;
    InnerCallback m_innerCallback{this};
    State m_state = State::Idle;
    std::string m_peerName;
    IQZScheduler* m_pScheduler = nullptr;
    ScheduledSocketCallback* m_pPoll = nullptr;

    static std::atomic<uint32_t> zm_Count;
};

// The transport functions of the TLS engine and the map from connection numbers to inner
// connections they read: a number that is not (or no longer) there gives kSSLTransportFailed.
class secureconnhelper {
public:
    static int32_t readCallback(uint32_t ulConnection, void* pBuffer, uint32_t ulLength);
    static int32_t writeCallback(uint32_t ulConnection, const void* pBuffer, uint32_t ulLength);
    static void closeCallback(uint32_t ulConnection);

    static void Enter(uint32_t ulConnection, conn* pInner);
    static void Remove(uint32_t ulConnection);

private:
    // The inner connection with a reference for the caller, or null.
    static conn* Take(uint32_t ulConnection);
    static std::mutex& Lock();
    static std::map<uint32_t, conn*>& zm_ConnMap();
};
