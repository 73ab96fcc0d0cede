// Host-name lookups of a connection: the lookup without connect, the background lookup on a
// resolver thread or in a lookup child answering over a pipe, its check in the polling
// pass, and the completion step that continues an asynchronous connect.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "framework/net/inet_text.h"
#include "framework/net/platform/unix/unix_net.h"

namespace {

// The answer of a background lookup: "a.b.c.d" and its NUL, at most 20 bytes.
constexpr size_t kLookupAnswerSize = 20;

std::string LookupAnswerText(uint32_t ulNetAddress)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&ulNetAddress);
    char text[kLookupAnswerSize];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

}  // namespace

// A cached or numeric name and a blocking lookup are answered, callback included, before this
// returns. Otherwise 0 only means that a background lookup has started, and CB_DNSComplete reports
// its outcome later.
QZRESULT unix_net::dns_find_ip_addr(const char* pszHost, uint16_t bBlocking)
{
    lookupFound = 0;
    lookupAsked = 1;
    if (!pszHost || !*pszHost)
        return Fail(QZR_DNR);
    if (socketFd < 0)
        return Fail(QZR_NET_SOCKET_INVALID);
    uint32_t ulAddress = 0;
    // A cached name is answered as it is: its entry keeps its time stamp.
    const bool bCached = is_cached(pszHost, ulAddress);
    // The order matters: a cache hit skips the parse, so ulAddress keeps the cached value.
    if (bCached || qz_inet_pton(QZ_NATIVE_AF_INET, pszHost, &ulAddress) == 1) {
        lookupAddress = ulAddress;
        lookupFound = 1;
        lastError = 0;
        if (!bCached)
            add_to_cache(pszHost, ulAddress);
        Notify(NotifyLookup, true);
        return 0;
    }
    if (bBlocking || noAsyncLookup) {
        std::vector<uint32_t> found;
        if (QZ_FAILED(get_host_by_name(pszHost, found)))
            return Fail(QZR_DNR);
        lookupAddress = found.front();
        lookupFound = 1;
        lastError = 0;
        add_to_cache(pszHost, lookupAddress);
        Notify(NotifyLookup, true);
        return 0;
    }
    // Must come before the name changes, or the earlier thread's answer would be taken for the new
    // host.
    AbandonResolverLookup();
    hostName = pszHost;
    // Makes CB_DNSComplete stop at ConnNotConnected instead of going on to connect.
    lookupOnly = 1;
    const QZRESULT res = DoStartAsyncConn();
    if (res == QZR_WOULD_BLOCK || QZ_SUCCEEDED(res)) {
        lastError = 0;
        return 0;
    }
    return res;
}

// The return value tells whether a lookup was ever asked for, *pFound whether it has an answer.
// While one is resolving, both outputs are masked. A failed lookup leaves the earlier
// lookupAddress in place, so the address counts only together with *pFound.
bool unix_net::dns_ip_addr_found(bool* pFound, uint32_t* pulAddress)
{
    if (!lookupAsked)
        return false;
    if (pFound)
        *pFound = state != ConnResolving && lookupFound != 0;
    if (pulAddress)
        *pulAddress = state != ConnResolving ? lookupAddress : 0;
    return true;
}

// Runs on the detached thread and touches only the shared lookup, so the connection may go away
// meanwhile. A failure leaves the answer empty, which CompleteFromLookupText turns into QZR_DNR.
void unix_net::ResolveIt(const std::shared_ptr<ResolverLookup>& lookup)
{
    std::vector<uint32_t> found;
    if (QZ_SUCCEEDED(get_host_by_name(lookup->host.c_str(), found)))
        lookup->answer = LookupAnswerText(found.front());
    // Pairs with the acquire load in CheckOnDNS: whoever sees done set also sees the finished
    // answer.
    lookup->done.store(true, std::memory_order_release);
}

// QZR_WOULD_BLOCK means the lookup is under way and CheckOnDNS will collect it, from
// resolverLookup or from the pipe.
QZRESULT unix_net::DoStartAsyncConn()
{
    state = ConnResolving;
    lookupText.clear();
    if (m_bThreadedDNS) {
        auto lookup = std::make_shared<ResolverLookup>();
        lookup->host = hostName;
        try {
            // The lambda's copy of the pointer keeps the lookup alive after the connection drops
            // its own.
            std::thread([lookup] { ResolveIt(lookup); }).detach();
        } catch (const std::system_error&) {
            state = ConnResolveFailed;
            Fail(QZR_GENERAL_NONET);
            CB_DNSComplete(false);
            return QZR_GENERAL_NONET;
        }
        // Stored only once the thread runs; otherwise CheckOnDNS would wait for a done flag that
        // nobody sets.
        resolverLookup = std::move(lookup);
        return QZR_WOULD_BLOCK;
    }
    UnixNetSysCalls& sys = unix_net_syscalls();
    int fds[2] = {-1, -1};
    if (sys.pipe(fds) != 0) {
        // The next check reports the failure.
        pipeRead = pipeWrite = -1;
        return Fail(QZR_GENERAL_NONET);
    }
    pipeRead = fds[0];
    pipeWrite = fds[1];
    const std::string host = hostName;
    const pid_t pid = sys.fork();
    if (pid < 0) {
        CleanUpChildProc();
        state = ConnResolveFailed;
        Fail(QZR_GENERAL_NONET);
        CB_DNSComplete(false);
        return QZR_GENERAL_NONET;
    }
    if (pid == 0) {
        // The child: one lookup, one answer, and out without the parent's exit handlers.
        int status = 1;
        std::string answer;
        if (close(fds[0]) == 0) {
            std::vector<uint32_t> found;
            if (QZ_SUCCEEDED(get_host_by_name(host.c_str(), found))) {
                answer = LookupAnswerText(found.front());
                status = 0;
            }
        }
        // The NUL goes out even when the lookup failed, so the parent then reads one byte and ends
        // up with an empty text.
        const ssize_t written = ::write(fds[1], answer.c_str(), answer.size() + 1);
        close(fds[1]);
        _exit(written > 0 ? status : 1);
    }
    childPid = pid;
    // The parent has to give up its write end: while it is open, the read never reports end of
    // file, which is how CheckOnDNS recognises a finished answer.
    if (close(pipeWrite) != 0) {
        pipeWrite = -1;
        CleanUpChildProc();
        return Fail(QZR_GENERAL_NONET);
    }
    pipeWrite = -1;
    const int flags = fcntl(pipeRead, F_GETFL);
    if (flags < 0 || fcntl(pipeRead, F_SETFL, flags | O_NONBLOCK) != 0) {
        CleanUpChildProc();
        state = ConnResolveFailed;
        Fail(QZR_GENERAL_NONET);
        CB_DNSComplete(false);
        return QZR_GENERAL_NONET;
    }
    return QZR_WOULD_BLOCK;
}

// Returns QZR_WOULD_BLOCK while the answer is pending, otherwise the error left by the completion
// step.
QZRESULT unix_net::CheckOnDNS()
{
    lastError = QZR_WOULD_BLOCK;
    if (resolverLookup) {
        if (!resolverLookup->done.load(std::memory_order_acquire))
            return lastError;
        lookupText = resolverLookup->answer;
        AbandonResolverLookup();
        // The callback run by the completion may drop the owner's reference; this one keeps the
        // object alive until the result has been taken.
        AddRef();
        const QZRESULT res = CompleteFromLookupText();
        Release();
        return res;
    }
    if (pipeRead < 0) {
        // The pipe could not be made.
        lastError = QZR_GENERAL_NONET;
        CB_DNSComplete(false);
        return lastError;
    }
    char chunk[255];
    const ssize_t got = ::read(pipeRead, chunk, sizeof chunk);
    if (got > 0) {
        for (ssize_t i = 0; i < got && lookupText.size() < kLookupAnswerSize - 1; ++i)
            if (chunk[i] != '\0')
                lookupText.push_back(chunk[i]);
        return lastError;
    }
    if (got == 0) {
        close(pipeRead);
        pipeRead = -1;
        // Reaps the child, which closes its write end just before it exits.
        if (childPid > 0)
            waitpid(childPid, nullptr, 0);
        childPid = 0;
        return CompleteFromLookupText();
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return lastError;
    lookupText.clear();
    CleanUpChildProc();
    lastError = QZR_GENERAL_NONET;
    CB_DNSComplete(false);
    return lastError;
}

QZRESULT unix_net::CompleteFromLookupText()
{
    // lastError is set ahead of CB_DNSComplete, which looks at it, and is read again afterwards
    // because that step may go on to connect.
    uint32_t ulAddress = 0;
    const bool ok = !lookupText.empty() && qz_inet_pton(QZ_NATIVE_AF_INET, lookupText.c_str(), &ulAddress) == 1;
    lookupText.clear();
    if (ok) {
        remoteAddress = sockaddr_in{};
        remoteAddress.sin_family = AF_INET;
        remoteAddress.sin_addr.s_addr = ulAddress;
        lastError = 0;
    } else {
        lastError = QZR_DNR;
    }
    CB_DNSComplete(ok);
    return lastError;
}

void unix_net::CleanUpChildProc()
{
    if (pipeRead >= 0)
        close(pipeRead);
    if (pipeWrite >= 0)
        close(pipeWrite);
    pipeRead = pipeWrite = -1;
    if (childPid != 0) {
        // Killing first keeps the wait short even if the child is stuck in a name lookup.
        kill(childPid, SIGKILL);
        waitpid(childPid, nullptr, 0);
        childPid = 0;
    }
}

void unix_net::AbandonResolverLookup() { resolverLookup.reset(); }

// Ends a background lookup: caches the address, settles the state, notifies the owner, then
// continues the connect unless only the lookup was wanted. The state is set before the callback so
// that the owner sees the outcome.
void unix_net::CB_DNSComplete(bool bSuccess)
{
    lookupAsked = 1;
    if (bSuccess && !hostName.empty()) {
        uint32_t cached = 0;
        // An existing entry is left alone, so it keeps its time stamp.
        if (!is_cached(hostName.c_str(), cached))
            add_to_cache(hostName.c_str(), remoteAddress.sin_addr.s_addr);
    }
    if (lookupOnly) {
        lookupFound = bSuccess ? 1 : 0;
        if (bSuccess)
            lookupAddress = remoteAddress.sin_addr.s_addr;
        state = bSuccess ? ConnNotConnected : ConnResolveFailed;
    } else {
        state = bSuccess ? ConnConnecting : ConnResolveFailed;
        // Fills in a reason only where none was recorded; an earlier QZR_GENERAL_NONET stays.
        if (!bSuccess && (lastError == 0 || lastError == QZR_WOULD_BLOCK))
            lastError = QZR_DNR;
    }
    Notify(NotifyLookup, bSuccess);
    // The state is tested again because the callback may have changed it, for instance by closing
    // the connection.
    if (!lookupOnly && bSuccess && state == ConnConnecting) {
        remoteAddress.sin_family = AF_INET;
        remoteAddress.sin_port = htons(port);
        ContinueAsyncConnect();
    }
}
