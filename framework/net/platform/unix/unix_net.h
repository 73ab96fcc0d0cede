// The socket layer: the connection class `conn` and its POSIX implementation `unix_net`
// (`unix_TCP`, `unix_UDP`). Connections never wait: an operation that cannot finish at once
// answers QZR_WOULD_BLOCK and moves on in the polling pass (`unix_net::process_idle`), which
// reports through the owner's callback. Host names are looked up on a resolver thread or in
// a lookup child process, through a small process-wide host cache.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <ctime>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/net/net_results.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class conn;

enum _NotificationType : uint32_t {
    NotifyRead = 0,
    NotifyWrite = 1,
    NotifyConnect = 2,
    NotifyLookup = 3,
    NotifyResume = 4,
    NotifyAccept = 5,
};

enum ConnState : uint32_t {
    ConnClosed = 0,
    ConnNotConnected = 1,
    ConnResolving = 2,
    ConnResolveFailed = 3,
    ConnConnecting = 4,
    ConnConnectFailed = 5,
    ConnOpen = 6,
    ConnClosing = 7,
    ConnListening = 8,
};

// Connection kinds of new_socket.
inline constexpr uint16_t QZ_CONN_TCP = 1;
inline constexpr uint16_t QZ_CONN_UDP = 2;

// The owner's receiver of a connection's notifications; the connection argument is null
// except for an accept.
class QZAsyncNetCallback {
public:
    virtual QZRESULT Func(uint32_t ulKind, bool bSuccess, conn* pConn) = 0;

protected:
    ~QZAsyncNetCallback() = default;
};

// The system calls of the socket layer. Tests replace entries to make the system answer
// what loopback never does; restore with unix_net_restore_syscalls.
struct UnixNetSysCalls {
    int (*socket)(int domain, int type, int protocol);
    int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
    int (*bind)(int fd, const sockaddr* address, socklen_t length);
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    ssize_t (*recv)(int fd, void* buffer, size_t length, int flags);
    ssize_t (*send)(int fd, const void* buffer, size_t length, int flags);
    ssize_t (*recvfrom)(int fd, void* buffer, size_t length, int flags, sockaddr* address, socklen_t* addressLength);
    ssize_t (*sendto)(int fd, const void* buffer, size_t length, int flags, const sockaddr* address,
                      socklen_t addressLength);
    int (*accept)(int fd, sockaddr* address, socklen_t* length);
    int (*pipe)(int fds[2]);
    pid_t (*fork)();
    // The object for an accepted connection (null: no memory).
    conn* (*new_accepted)(IUnknown* pContext);
    // The system's name lookup (its answers are freed with freeaddrinfo).
    int (*getaddrinfo)(const char* node, const char* service, const addrinfo* hints, addrinfo** found);
    // The clock of the host cache's time stamps.
    time_t (*time)(time_t* out);
};
UnixNetSysCalls& unix_net_syscalls();
void unix_net_restore_syscalls();

class conn {
public:
    // A TCP (1) or UDP (2) connection with one reference for the caller (a network-thread one
    // while conn::m_bNetworkThreading is set); null for another kind.
    static conn* new_socket(IUnknown* pContext, uint16_t type);
    // A plain connection on the readers list (the list's reference only).
    static conn* actual_new_socket(IUnknown* pContext, uint16_t type);
    static QZRESULT init_drivers(void*) { return 0; }
    static QZRESULT close_drivers(void*) { return 0; }
    static QZRESULT get_host_name(char* pszBuffer, uint32_t ulSize);
    // The IPv4 addresses of the name, network order; QZR_FAIL when none is found.
    static QZRESULT get_host_by_name(const char* pszName, std::vector<uint32_t>& addresses);
    // The IPv4 addresses of the local host name in host order.
    static QZRESULT EnumerateInterfaces(uint32_t* pulAddresses, uint32_t& ulCount);
    static void clear_cache();
    // The host cache: the first entry of exactly that name; adding refreshes or replaces the
    // oldest of ten.
    static bool is_cached(const char* pszName, uint32_t& ulAddress);
    static void add_to_cache(const char* pszName, uint32_t ulAddress);
    static uint16_t cache_count();
    // The read-rate limiter shared by all TCP connections.
    static uint32_t bytes_to_preparetcpread(conn* pConn);
    static void bytes_to_actualtcpread(conn* pConn, uint32_t ulBytes);
    // Connections made through new_socket and accepts.
    static size_t connection_count();

    virtual QZRESULT dns_find_ip_addr(const char* pszHost, uint16_t blocking) = 0;
    virtual bool dns_ip_addr_found(bool* pFound, uint32_t* pulAddress) = 0;
    virtual QZRESULT last_error() { return lastError; }
    virtual QZRESULT done() = 0;
    virtual QZRESULT init(uint32_t ulLocalAddress, uint16_t port, uint16_t blocking) = 0;
    virtual QZRESULT listen(uint32_t ulLocalAddress, uint16_t port, uint16_t backlog, uint16_t blocking,
                            uint32_t ulIgnored) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual QZRESULT connect(const char* pszHost, uint16_t port, uint16_t blocking, uint32_t ulIgnored) = 0;
    virtual QZRESULT blocking() = 0;
    virtual QZRESULT nonblocking() = 0;
    virtual QZRESULT read(void* pBuffer, uint32_t* pulLength) = 0;
    // One datagram into a new buffer (the caller's reference), sender in host order.
    virtual QZRESULT readfrom(IQZBuffer*& pBuffer, uint32_t& ulAddress, uint16_t& port) = 0;
    virtual QZRESULT write(const void* pBuffer, uint32_t* pulLength) = 0;
    // To the network-order address and host-order port.
    virtual QZRESULT writeto(const void* pBuffer, uint32_t* pulLength, uint32_t ulAddress, uint16_t port) = 0;
    virtual uint32_t get_addr() = 0;
    virtual uint16_t get_local_port() = 0;
    // The bound local address (network order), 0 when the system cannot tell.
    virtual uint32_t get_local_addr() = 0;
    virtual void set_callback(QZAsyncNetCallback* pCallback) { callback = pCallback; }
    virtual QZAsyncNetCallback* get_callback() { return callback; }
    virtual bool connection_open() { return connectionOpen != 0; }
    virtual bool connection_really_open() { return connectionOpen != 0; }
    virtual int get_sock() { return socketFd; }
    virtual void set_sock(int fd) { socketFd = fd; }
    virtual uint32_t set_receive_buf_size(uint32_t) { return 0; }
    virtual QZRESULT join_multicast_group(uint32_t ulGroup, uint32_t ulInterface) = 0;
    virtual QZRESULT leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface) = 0;
    virtual QZRESULT set_multicast() { return QZR_NOTIMPL; }
    virtual QZRESULT set_multicast_ttl(uint8_t) { return QZR_NOTIMPL; }
    virtual QZRESULT set_broadcast(bool bOn) = 0;
    virtual QZRESULT reuse_addr(int32_t) { return QZR_NOTIMPL; }
    virtual QZRESULT reuse_port(int32_t) { return QZR_NOTIMPL; }
    virtual QZRESULT set_multicast_if(uint32_t ulInterface) = 0;
    virtual QZRESULT set_send_size(uint32_t) { return QZR_NOTIMPL; }
    virtual void SetUserThread(void* pThread) { userThread = pThread; }
    virtual void* GetUserThread() { return userThread; }
    virtual void IgnoreWSAECONNRESET(bool) {}
    virtual ~conn();

    // Switches set by the network services before they create a connection.
    static std::atomic<bool> m_bNetworkThreading;
    static std::atomic<bool> m_bThreadedDNS;
    // Bytes per second that all TCP connections together may read; 0xFFFFFFFF: unlimited.
    static std::atomic<uint32_t> m_ulMaxBandwidth;

    std::atomic<uint32_t> starvingSince{0};
    int socketFd = -1;
    std::atomic<QZRESULT> lastError{0};
    uint16_t connectionOpen = 0;
    QZAsyncNetCallback* callback = nullptr;
    uint32_t lookupAddress = 0;
    uint16_t lookupFound = 0;
    uint16_t lookupAsked = 0;
    void* userThread = nullptr;
    IUnknown* context = nullptr;
    uint16_t noAsyncLookup = 0;

protected:
    explicit conn(IUnknown* pContext);
    static void add_to_connection_list(conn* pConn);
};

class unix_net : public conn {
public:
    // The polling pass: lookups, connects and accepts move on, and connections whose read
    // came back QZR_WOULD_BLOCK and are readable now get NotifyRead.
    static void process_idle();
    // The pass itself, without the replacement tests may install.
    static void poll_pass();
    // Joins the read watch to someone else's select; descriptors at or above FD_SETSIZE are
    // left to the polling pass.
    static void add_select(int32_t* pnfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds);
    static void process_select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds);
    static size_t reader_count();
    // The readers in creation order, each with a reference the caller drops.
    static std::vector<unix_net*> reader_snapshot();

    QZRESULT dns_find_ip_addr(const char* pszHost, uint16_t blocking) override;
    bool dns_ip_addr_found(bool* pFound, uint32_t* pulAddress) override;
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
    QZRESULT join_multicast_group(uint32_t, uint32_t) override { return QZR_INVALID_OPERATION; }
    QZRESULT leave_multicast_group(uint32_t, uint32_t) override { return QZR_INVALID_OPERATION; }
    QZRESULT set_multicast() override { return QZR_INVALID_OPERATION; }
    QZRESULT set_multicast_ttl(uint8_t) override { return QZR_INVALID_OPERATION; }
    QZRESULT set_broadcast(bool) override { return QZR_INVALID_OPERATION; }
    QZRESULT reuse_addr(int32_t value) override;
    QZRESULT reuse_port(int32_t value) override;
    QZRESULT set_multicast_if(uint32_t) override { return QZR_INVALID_OPERATION; }
    QZRESULT set_send_size(uint32_t) override { return QZR_INVALID_OPERATION; }
    ~unix_net() override;

    ConnState state_of() const { return state.load(); }
    bool read_wanted() const { return readWanted.load(); }

    // Datagrams are received whole (the largest UDP payload).
    static constexpr size_t kDatagramBufferSize = 65535;

protected:
    explicit unix_net(IUnknown* pContext);

    virtual QZRESULT init_unix(int type, uint32_t ulLocalAddress, uint16_t port, uint16_t blocking);
    virtual QZRESULT listen_on(uint16_t backlog);
    virtual QZRESULT CheckOnDNS();
    virtual QZRESULT CheckForConnection();
    virtual void connect_accept(const sockaddr_in& peer);

    QZRESULT ContinueAsyncConnect();
    // Starts the background lookup of the host name; the caller has let go of an earlier
    // lookup before it set the name.
    QZRESULT DoStartAsyncConn();
    void CB_DNSComplete(bool bSuccess);
    // The answer of a finished background lookup: the completion step with its outcome.
    QZRESULT CompleteFromLookupText();
    void CleanUpChildProc();
    // Lets go of the lookup on a resolver thread, if any: the thread finishes on its own later.
    void AbandonResolverLookup();
    void Notify(uint32_t ulKind, bool bSuccess, conn* pConn = nullptr);
    QZRESULT Fail(QZRESULT code);
    QZRESULT StateError() const;
    void DetachFromReaders();

    // A lookup on a resolver thread of its own, which holds it too and writes only into it: a
    // name server that does not answer keeps that thread, never the connection's owner.
    struct ResolverLookup {
        std::string host;
        std::string answer;
        std::atomic<bool> done{false};
    };
    static void ResolveIt(const std::shared_ptr<ResolverLookup>& lookup);

    std::atomic<bool> readWanted{false};
    std::vector<uint8_t> datagramBuffer;
    uint16_t isStream = 1;
    uint16_t port = 0;
    std::string hostName;
    int pipeRead = -1;
    int pipeWrite = -1;
    pid_t childPid = 0;
    sockaddr_in remoteAddress{};
    uint16_t lookupOnly = 0;
    std::string lookupText;
    std::shared_ptr<ResolverLookup> resolverLookup;
    std::atomic<ConnState> state{ConnClosed};
    int32_t reuseAddr = 0;
    int32_t reusePort = 0;

    friend class conn;
};

class unix_TCP final : public unix_net {
public:
    explicit unix_TCP(IUnknown* pContext) : unix_net(pContext) {}
    QZRESULT init(uint32_t ulLocalAddress, uint16_t port, uint16_t blocking) override;
};

class unix_UDP final : public unix_net {
public:
    explicit unix_UDP(IUnknown* pContext) : unix_net(pContext) {}
    QZRESULT init(uint32_t ulLocalAddress, uint16_t port, uint16_t blocking) override;
    QZRESULT listen(uint32_t, uint16_t, uint16_t, uint16_t, uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT connect(const char* pszHost, uint16_t port, uint16_t blocking, uint32_t ulIgnored) override;
    QZRESULT join_multicast_group(uint32_t ulGroup, uint32_t ulInterface) override;
    QZRESULT leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface) override;
    QZRESULT set_multicast() override;
    QZRESULT set_multicast_ttl(uint8_t ttl) override;
    QZRESULT set_broadcast(bool bOn) override;
    QZRESULT set_multicast_if(uint32_t ulInterface) override;
    QZRESULT set_send_size(uint32_t ulBytes) override;
};
