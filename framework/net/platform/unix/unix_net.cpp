// Plain POSIX connections: set-up, connects, listening and accepting, reading and writing,
// and the UDP options.
#include "framework/net/platform/unix/unix_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/net/inet_text.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_time_stamped_buffer.h"

namespace {

// Accepted connections are made directly as plain TCP ones, without the choice of ThreadedConn
// that conn::new_socket makes.
conn* UnixNetNewAccepted(IUnknown* pContext) { return conn::actual_new_socket(pContext, QZ_CONN_TCP); }

// Aggregate initialization goes by position, so the order must match the members of
// UnixNetSysCalls.
const UnixNetSysCalls kUnixNetSystem = {
    ::socket, ::setsockopt, ::bind, ::connect, ::recv, ::send, ::recvfrom, ::sendto, ::accept, ::pipe, ::fork,
    UnixNetNewAccepted, ::getaddrinfo, ::time,
};

// Each pointer in the list stands for one reference, taken by actual_new_socket and given back by
// DetachFromReaders.
struct UnixNetReaders {
    std::mutex lock;
    std::vector<unix_net*> list;
};

UnixNetReaders& TheReaders()
{
    static UnixNetReaders readers;
    return readers;
}

// Takes the address in network byte order but the port in host order; callers holding a host-order
// address convert it first.
sockaddr_in UnixNetAddress(uint32_t ulNetAddress, uint16_t unHostPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(unHostPort);
    address.sin_addr.s_addr = ulNetAddress;
    return address;
}

// Only a text that is a dotted quad as a whole is taken as an address literal.
bool UnixNetLiteral(const char* pszHost, uint32_t& ulNetAddress)
{
    return qz_inet_pton(QZ_NATIVE_AF_INET, pszHost, &ulNetAddress) == 1;
}

bool UnixNetSetNonBlocking(int fd, bool bNonBlocking)
{
    int on = bNonBlocking ? 1 : 0;
    return ioctl(fd, FIONBIO, &on) == 0;
}

}  // namespace

// Hands out a changeable copy of the table, so single calls can be replaced;
// unix_net_restore_syscalls puts the system's functions back.
UnixNetSysCalls& unix_net_syscalls()
{
    static UnixNetSysCalls calls = kUnixNetSystem;
    return calls;
}

void unix_net_restore_syscalls() { unix_net_syscalls() = kUnixNetSystem; }

conn* conn::actual_new_socket(IUnknown* pContext, uint16_t type)
{
    unix_net* pConn = nullptr;
    if (type == QZ_CONN_TCP)
        pConn = new (std::nothrow) unix_TCP(pContext);
    else if (type == QZ_CONN_UDP)
        pConn = new (std::nothrow) unix_UDP(pContext);
    if (!pConn)
        return nullptr;
    // This reference belongs to the readers' list, not to the caller. Whoever keeps the returned
    // pointer must add one, as new_socket and CheckForConnection do.
    pConn->AddRef();
    UnixNetReaders& readers = TheReaders();
    std::lock_guard guard(readers.lock);
    readers.list.push_back(pConn);
    return pConn;
}

unix_net::unix_net(IUnknown* pContext) : conn(pContext) {}

unix_net::~unix_net()
{
    state = ConnClosing;
    if (socketFd >= 0)
        close(socketFd);
    socketFd = -1;
    state = ConnClosed;
    connectionOpen = 0;
    DetachFromReaders();
    CleanUpChildProc();
    AbandonResolverLookup();
}

// The references are added under the lock, so no listed connection can vanish before the copy is
// made. The caller can then walk the copy without the lock and must release each entry.
std::vector<unix_net*> unix_net::reader_snapshot()
{
    UnixNetReaders& readers = TheReaders();
    std::lock_guard guard(readers.lock);
    for (unix_net* pConn : readers.list)
        pConn->AddRef();
    return readers.list;
}

size_t unix_net::reader_count()
{
    UnixNetReaders& readers = TheReaders();
    std::lock_guard guard(readers.lock);
    return readers.list.size();
}

void unix_net::DetachFromReaders()
{
    bool bListed = false;
    {
        UnixNetReaders& readers = TheReaders();
        std::lock_guard guard(readers.lock);
        auto it = std::find(readers.list.begin(), readers.list.end(), this);
        if (it != readers.list.end()) {
            readers.list.erase(it);
            bListed = true;
        }
    }
    // The release waits until the lock is gone. If it drops the last reference, the destructor
    // calls this method again, and locking the same std::mutex twice on one thread would hang.
    if (bListed)
        Release();
}

void unix_net::Notify(uint32_t ulKind, bool bSuccess, conn* pConn)
{
    if (callback)
        callback->Func(ulKind, bSuccess, pConn);
}

// Records the error and returns it, so a failing path needs one statement. The read and write
// methods return QZR_WOULD_BLOCK without it, so waiting does not overwrite lastError.
QZRESULT unix_net::Fail(QZRESULT code)
{
    lastError = code;
    return code;
}

// Gives the result for a transfer tried outside ConnOpen. States not listed, such as resolving and
// connecting, fall to the default: the caller should try again rather than give up.
QZRESULT unix_net::StateError() const
{
    switch (state.load()) {
    case ConnClosed:
        return QZR_NET_SOCKET_INVALID;
    case ConnNotConnected:
    case ConnConnectFailed:
        return QZR_NET_CONNECT;
    case ConnResolveFailed:
        return QZR_DNR;
    case ConnListening:
        return QZR_NET_SOCKET_INVALID;
    default:
        return QZR_WOULD_BLOCK;
    }
}

// Makes, sets up and binds the socket. The address comes in host byte order, and port 0 lets the
// system choose one. socketFd is set only when every step worked, so a failure leaves no half-made
// socket behind.
QZRESULT unix_net::init_unix(int type, uint32_t ulLocalAddress, uint16_t unPort, uint16_t bBlocking)
{
    lastError = 0;
    UnixNetSysCalls& sys = unix_net_syscalls();
    const int fd = sys.socket(AF_INET, type, 0);
    if (fd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    const sockaddr_in local = UnixNetAddress(htonl(ulLocalAddress), unPort);
    // The chain stops at the first failure. Both reuse options must come before bind, because they
    // decide whether bind accepts an address already in use.
    const bool ok = sys.setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuseAddr, sizeof reuseAddr) == 0 &&
                    sys.setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &reusePort, sizeof reusePort) == 0 &&
                    sys.bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                    (bBlocking || UnixNetSetNonBlocking(fd, true));
    if (!ok) {
        close(fd);
        state = ConnNotConnected;
        return Fail(QZR_NET_SOCKET_INVALID);
    }
    socketFd = fd;
    state = ConnOpen;
    return 0;
}

QZRESULT unix_net::init(uint32_t ulLocalAddress, uint16_t unPort, uint16_t bBlocking)
{
    return init_unix(isStream ? SOCK_STREAM : SOCK_DGRAM, ulLocalAddress, unPort, bBlocking);
}

QZRESULT unix_TCP::init(uint32_t ulLocalAddress, uint16_t unPort, uint16_t bBlocking)
{
    return init_unix(SOCK_STREAM, ulLocalAddress, unPort, bBlocking);
}

QZRESULT unix_UDP::init(uint32_t ulLocalAddress, uint16_t unPort, uint16_t bBlocking)
{
    // The flag selects the transfer calls: with 0, read refuses the socket and readfrom accepts
    // it.
    isStream = 0;
    return init_unix(SOCK_DGRAM, ulLocalAddress, unPort, bBlocking);
}

QZRESULT unix_net::done()
{
    state = ConnClosing;
    if (socketFd >= 0)
        close(socketFd);
    socketFd = -1;
    state = ConnClosed;
    connectionOpen = 0;
    readWanted = false;
    // This stays last: it may drop the last reference and destroy the object, so no member may be
    // touched after it.
    DetachFromReaders();
    return 0;
}

QZRESULT unix_net::blocking()
{
    // The F_GETFL query only tests that the descriptor is still open, so a dead one is told apart
    // from a failed mode change.
    if (socketFd < 0 || fcntl(socketFd, F_GETFL) < 0)
        return QZR_NET_SOCKET_INVALID;
    return UnixNetSetNonBlocking(socketFd, false) ? 0 : QZR_INVALID_OPERATION;
}

QZRESULT unix_net::nonblocking()
{
    if (socketFd < 0 || fcntl(socketFd, F_GETFL) < 0)
        return QZR_NET_SOCKET_INVALID;
    return UnixNetSetNonBlocking(socketFd, true) ? 0 : QZR_INVALID_OPERATION;
}

QZRESULT unix_net::reuse_addr(int32_t value)
{
    // Only stored here; init_unix applies it, so it must be set before the socket is made. The
    // same goes for reuse_port.
    reuseAddr = value;
    return 0;
}

QZRESULT unix_net::reuse_port(int32_t value)
{
    reusePort = value;
    return 0;
}

// Connects in one of two ways. The blocking way resolves the name and connects before returning,
// and reports through both the result and NotifyConnect. The other way returns early: a literal or
// cached address goes straight to CB_DNSComplete, and another name starts a lookup through
// DoStartAsyncConn.
QZRESULT unix_net::connect(const char* pszHost, uint16_t unPort, uint16_t bBlocking, uint32_t)
{
    if (socketFd < 0) {
        // Without an earlier init the socket is made here, on any local address and a port the
        // system picks.
        const QZRESULT res = init(0, 0, bBlocking);
        if (QZ_FAILED(res))
            return Fail(res == QZR_BLOCK_CANCELED ? res : QZR_NET_CONNECT);
    }
    // This changes the path taken but not the socket, which init may just have made non-blocking.
    // That is how the EINPROGRESS case below can arise on the blocking path.
    if (noAsyncLookup)
        bBlocking = 1;
    uint32_t ulAddress = 0;
    if (bBlocking) {
        remoteAddress = sockaddr_in{};
        state = ConnResolving;
        if (!pszHost || !*pszHost)
            return Fail(QZR_DNR);
        if (UnixNetLiteral(pszHost, ulAddress)) {
            state = ConnConnecting;
        } else {
            std::vector<uint32_t> found;
            if (QZ_FAILED(get_host_by_name(pszHost, found))) {
                state = ConnConnectFailed;
                Fail(QZR_DNR);
                Notify(NotifyConnect, false);
                return QZR_DNR;
            }
            // Only the first address found is tried.
            ulAddress = found.front();
            state = ConnConnecting;
        }
        hostName = pszHost;
        port = unPort;
        remoteAddress = UnixNetAddress(ulAddress, unPort);
        const int rc = unix_net_syscalls().connect(socketFd, reinterpret_cast<const sockaddr*>(&remoteAddress),
                                                   sizeof remoteAddress);
        if (rc != 0 && (errno == EINPROGRESS || errno == EAGAIN)) {
            // The descriptor was already non-blocking: the polling pass finishes the connect.
            return 0;
        }
        if (rc != 0) {
            state = ConnConnectFailed;
            Fail(QZR_NET_CONNECT);
            Notify(NotifyConnect, false);
            return QZR_NET_CONNECT;
        }
        connectionOpen = 1;
        // The socket ends up non-blocking even after a blocking connect, so later reads and writes
        // answer QZR_WOULD_BLOCK instead of waiting.
        UnixNetSetNonBlocking(socketFd, true);
        state = ConnOpen;
        Notify(NotifyConnect, true);
        return 0;
    }
    CleanUpChildProc();
    if (!pszHost || !*pszHost)
        return Fail(QZR_DNR);
    AbandonResolverLookup();
    port = unPort;
    hostName = pszHost;
    // A literal is tried first and needs no cache. Both sources give network byte order, as
    // UnixNetAddress expects.
    if (UnixNetLiteral(pszHost, ulAddress) || is_cached(pszHost, ulAddress)) {
        remoteAddress = UnixNetAddress(ulAddress, unPort);
        lookupOnly = 0;
        CB_DNSComplete(true);
        return 0;
    }
    state = ConnNotConnected;
    lookupOnly = 0;
    return DoStartAsyncConn();
}

QZRESULT unix_UDP::connect(const char* pszHost, uint16_t unPort, uint16_t bBlocking, uint32_t ulIgnored)
{
    const QZRESULT res = unix_net::connect(pszHost, unPort, bBlocking, ulIgnored);
    if (QZ_SUCCEEDED(res) && state == ConnOpen)
        UnixNetSetNonBlocking(socketFd, true);
    return res;
}

// Finishes a connect in progress by calling connect again with the same address. EISCONN means the
// earlier attempt has succeeded meanwhile, while EALREADY and EINPROGRESS mean it is still under
// way. The owner is notified only on the final outcome.
QZRESULT unix_net::ContinueAsyncConnect()
{
    const int rc =
        unix_net_syscalls().connect(socketFd, reinterpret_cast<const sockaddr*>(&remoteAddress), sizeof remoteAddress);
    if (rc == 0 || errno == EISCONN) {
        connectionOpen = 1;
        state = ConnOpen;
        lastError = 0;
        Notify(NotifyConnect, true);
        return 0;
    }
    if (errno == EAGAIN || errno == EINPROGRESS || errno == EALREADY) {
        state = ConnConnecting;
        return QZR_WOULD_BLOCK;
    }
    state = ConnConnectFailed;
    Fail(QZR_NET_CONNECT);
    Notify(NotifyConnect, false);
    return QZR_NET_CONNECT;
}

// The length is the buffer's capacity on entry and the bytes read on return, 0 on any failure. A
// short read is a success: asking for 4096 with 100 waiting returns 0 and a length of 100.
QZRESULT unix_net::read(void* pBuffer, uint32_t* pulLength)
{
    if (socketFd < 0 || !isStream) {
        *pulLength = 0;
        return Fail(QZR_NET_SOCKET_INVALID);
    }
    if (state != ConnOpen) {
        *pulLength = 0;
        const QZRESULT res = StateError();
        return res == QZR_WOULD_BLOCK ? res : Fail(res);
    }
    const ssize_t got = unix_net_syscalls().recv(socketFd, pBuffer, *pulLength, 0);
    if (got > 0) {
        *pulLength = static_cast<uint32_t>(got);
        return 0;
    }
    *pulLength = 0;
    // On a stream, recv returns 0 when the peer has closed its side, and that gets the same code
    // as a reset.
    if (got == 0)
        return Fail(QZR_SERVER_DISCONNECTED);
    if (errno == ECONNRESET)
        return Fail(QZR_SERVER_DISCONNECTED);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Notes that a caller went away without data; done clears it.
        readWanted = true;
        return QZR_WOULD_BLOCK;
    }
    return Fail(QZR_NET_READ);
}

// Receives one datagram into a new buffer object and gives the sender in host byte order. The
// outputs are cleared first, so after any failure pBuffer is null and there is nothing to release.
QZRESULT unix_net::readfrom(IQZBuffer*& pBuffer, uint32_t& ulAddress, uint16_t& unPort)
{
    pBuffer = nullptr;
    ulAddress = 0;
    unPort = 0;
    // Allocated on the first call and kept, so later datagrams reuse the same space.
    if (datagramBuffer.empty())
        datagramBuffer.resize(kDatagramBufferSize);
    if (socketFd < 0 || isStream)
        return Fail(QZR_NET_SOCKET_INVALID);
    if (state != ConnOpen) {
        const QZRESULT res = StateError();
        return res == QZR_WOULD_BLOCK ? res : Fail(res);
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = unix_net_syscalls().recvfrom(socketFd, datagramBuffer.data(), datagramBuffer.size(), 0,
                                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got > 0) {
        auto* pStamped = new (std::nothrow) CQZTimeStampedBuffer;
        if (!pStamped)
            return Fail(QZR_OUTOFMEMORY);
        // This reference passes to the caller with pBuffer, who must release it; if Set fails, it
        // is dropped here instead.
        pStamped->AddRef();
        if (QZ_FAILED(pStamped->Set(datagramBuffer.data(), static_cast<uint32_t>(got)))) {
            pStamped->Release();
            return Fail(QZR_OUTOFMEMORY);
        }
        pStamped->SetTimeStamp(GetTickCountInUSec());
        pBuffer = pStamped;
        ulAddress = ntohl(from.sin_addr.s_addr);
        unPort = ntohs(from.sin_port);
        return 0;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        readWanted = true;
        return QZR_WOULD_BLOCK;
    }
    if (got < 0 && errno == ECONNRESET)
        return Fail(QZR_SERVER_DISCONNECTED);
    return Fail(QZR_NET_READ);
}

QZRESULT unix_net::write(const void* pBuffer, uint32_t* pulLength)
{
    if (socketFd < 0) {
        *pulLength = 0;
        return Fail(QZR_NET_SOCKET_INVALID);
    }
    if (state != ConnOpen) {
        *pulLength = 0;
        const QZRESULT res = StateError();
        return res == QZR_WOULD_BLOCK ? res : Fail(res);
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE, which
    // would by default end the process. The system may take fewer bytes than offered, so the
    // caller must send the rest itself.
    const ssize_t sent = unix_net_syscalls().send(socketFd, pBuffer, *pulLength, MSG_NOSIGNAL);
    if (sent >= 0) {
        *pulLength = static_cast<uint32_t>(sent);
        return 0;
    }
    *pulLength = 0;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS)
        return QZR_WOULD_BLOCK;
    return Fail(QZR_NET_WRITE);
}

// Sends to the given target without looking at the state, so no connect is needed first. The
// address must be in network byte order and the port in host order.
QZRESULT unix_net::writeto(const void* pBuffer, uint32_t* pulLength, uint32_t ulAddress, uint16_t unPort)
{
    if (socketFd < 0) {
        *pulLength = 0;
        return Fail(QZR_NET_SOCKET_INVALID);
    }
    const sockaddr_in to = UnixNetAddress(ulAddress, unPort);
    const ssize_t sent = unix_net_syscalls().sendto(socketFd, pBuffer, *pulLength, MSG_NOSIGNAL,
                                                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent >= 0) {
        *pulLength = static_cast<uint32_t>(sent);
        return 0;
    }
    *pulLength = 0;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return QZR_WOULD_BLOCK;
    return Fail(QZR_NET_WRITE);
}

uint32_t unix_net::get_addr() { return remoteAddress.sin_addr.s_addr; }

// Asks the system rather than the init arguments, so a socket bound to port 0 reports the port it
// really got. 0xFFFF means no socket or a failed query.
uint16_t unix_net::get_local_port()
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (socketFd < 0 || getsockname(socketFd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0xFFFF;
    return ntohs(local.sin_port);
}

// Network byte order. 0 stands for a failure, but also for a socket bound to any address.
uint32_t unix_net::get_local_addr()
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (socketFd < 0 || getsockname(socketFd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return local.sin_addr.s_addr;
}

QZRESULT unix_net::listen(uint32_t ulLocalAddress, uint16_t unPort, uint16_t backlog, uint16_t bBlocking, uint32_t)
{
    // The address and port are used only when the socket is made here; one made earlier by init
    // keeps its own binding.
    if (socketFd < 0) {
        const QZRESULT res = init(ulLocalAddress, unPort, bBlocking);
        if (QZ_FAILED(res))
            return Fail(res == QZR_BLOCK_CANCELED ? res : QZR_NET_CONNECT);
    }
    return listen_on(backlog);
}

QZRESULT unix_net::listen_on(uint16_t backlog)
{
    if (socketFd < 0 || ::listen(socketFd, backlog) != 0) {
        state = ConnNotConnected;
        return Fail(QZR_NET_CONNECT);
    }
    state = ConnListening;
    connectionOpen = 0;
    // Keeps accept in CheckForConnection from waiting when no peer is there.
    UnixNetSetNonBlocking(socketFd, true);
    return 0;
}

// Takes at most one waiting peer per call. Any failed accept is answered with QZR_WOULD_BLOCK,
// which also stays in lastError until a connection is taken.
QZRESULT unix_net::CheckForConnection()
{
    lastError = QZR_WOULD_BLOCK;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = unix_net_syscalls().accept(socketFd, reinterpret_cast<sockaddr*>(&peer), &length);
    if (fd < 0)
        return QZR_WOULD_BLOCK;
    conn* pAccepted = unix_net_syscalls().new_accepted(context);
    if (!pAccepted) {
        close(fd);
        return Fail(QZR_OUTOFMEMORY);
    }
    // Held for the length of this method, so the connection survives whatever the callback does
    // with it, including done. The matching Release comes at the end.
    pAccepted->AddRef();
    add_to_connection_list(pAccepted);
    // The descriptor must be handed over before connect_accept, which marks the connection open
    // and switches its socket to non-blocking. The cast relies on new_accepted returning a
    // unix_net, so a replacement in the call table must do so too.
    pAccepted->set_sock(fd);
    static_cast<unix_net*>(pAccepted)->connect_accept(peer);
    lastError = 0;
    // The owner takes its own reference; an accept nobody takes is closed.
    if (callback)
        Notify(NotifyAccept, true, pAccepted);
    else
        pAccepted->done();
    pAccepted->Release();
    return 0;
}

void unix_net::connect_accept(const sockaddr_in& peer)
{
    remoteAddress = peer;
    connectionOpen = 1;
    state = ConnOpen;
    lastError = 0;
    UnixNetSetNonBlocking(socketFd, true);
}

QZRESULT unix_UDP::set_broadcast(bool bOn)
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    const int value = bOn ? 1 : 0;
    return unix_net_syscalls().setsockopt(socketFd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0
                                                                                                          : QZR_BIND;
}

QZRESULT unix_UDP::set_multicast_ttl(uint8_t ttl)
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    return unix_net_syscalls().setsockopt(socketFd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0
               ? 0
               : QZR_MULTICAST_UDP;
}

// Sends multicast through the interface whose address the socket is bound to. getsockname already
// gives network byte order, so no conversion is needed.
QZRESULT unix_UDP::set_multicast()
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socketFd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return QZR_MULTICAST_UDP;
    return unix_net_syscalls().setsockopt(socketFd, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr,
                                          sizeof local.sin_addr) == 0
               ? 0
               : QZR_MULTICAST_UDP;
}

QZRESULT unix_UDP::set_multicast_if(uint32_t ulInterface)
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    in_addr address{htonl(ulInterface)};
    return unix_net_syscalls().setsockopt(socketFd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0
               ? 0
               : QZR_GENERAL_MULTICAST;
}

QZRESULT unix_UDP::join_multicast_group(uint32_t ulGroup, uint32_t)
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    if (QZ_FAILED(set_multicast_ttl(254)))
        return QZR_MULTICAST_JOIN;
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(ulGroup);
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return unix_net_syscalls().setsockopt(socketFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0
               ? 0
               : QZR_MULTICAST_JOIN;
}

// Both addresses are in host byte order. A refusal gives QZR_GENERAL_MULTICAST, while a failed
// join gives QZR_MULTICAST_JOIN.
QZRESULT unix_UDP::leave_multicast_group(uint32_t ulGroup, uint32_t ulInterface)
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(ulGroup);
    request.imr_interface.s_addr = htonl(ulInterface);
    return unix_net_syscalls().setsockopt(socketFd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request) == 0
               ? 0
               : QZR_GENERAL_MULTICAST;
}

// Asks for the size and halves it after each refusal until the system accepts or a size of 8192 or
// less is refused. From 100000 it tries 50000, 25000, 12500 and 6250, then gives up. Success
// therefore does not promise the full size.
QZRESULT unix_UDP::set_send_size(uint32_t ulBytes)
{
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    int size = static_cast<int>(ulBytes);
    for (;;) {
        if (unix_net_syscalls().setsockopt(socketFd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0)
            return 0;
        if (size <= 8192)
            return QZR_NET_SOCKET_INVALID;
        size /= 2;
    }
}
