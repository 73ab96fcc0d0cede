// The process-wide state of the socket layer: the list of connections, the host cache, the
// read-rate limiter and the system's name lookups.
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "framework/net/platform/unix/unix_net.h"
#include "framework/net/threaded_conn.h"
#include "framework/runtime/qz_ticks.h"

std::atomic<bool> conn::m_bNetworkThreading{false};
std::atomic<bool> conn::m_bThreadedDNS{false};
// Bytes allowed per window of 1000 ticks, for the connections together. 0xFFFFFFFF means no limit,
// and both limiter functions then return before taking the list's lock.
std::atomic<uint32_t> conn::m_ulMaxBandwidth{0xFFFFFFFFu};

namespace {

// Both containers hold plain pointers without references, so a connection must leave them before
// it dies; the destructor does that. The one lock covers the set, the window and the starving
// queue, and also each connection's starvingSince.
struct ConnListState {
    std::mutex lock;
    std::unordered_set<conn*> connections;
    // Read-rate limiter window.
    uint32_t windowStart = 0;
    uint32_t windowTotal = 0;
    std::deque<conn*> starving;
};

// A function-local static is built on first use, and C++ makes that thread-safe, so connections
// may be made during static initialization too.
ConnListState& TheConnList()
{
    static ConnListState state;
    return state;
}

struct HostCacheEntry {
    uint32_t address = 0;
    time_t stamp = 0;
    std::string name;
};

// Only the first count entries are in use. The count grows to 10 and then stays there while
// add_to_cache replaces old entries.
struct HostCache {
    std::mutex lock;
    HostCacheEntry entries[10];
    uint16_t count = 0;
};

HostCache& TheHostCache()
{
    static HostCache cache;
    return cache;
}

}  // namespace

conn::conn(IUnknown* pContext) : context(pContext)
{
    if (context)
        context->AddRef();
}

conn::~conn()
{
    ConnListState& list = TheConnList();
    {
        // Leaving both containers under the lock keeps the limiter from reading starvingSince
        // through a pointer to a dead connection.
        std::lock_guard guard(list.lock);
        list.connections.erase(this);
        auto it = std::find(list.starving.begin(), list.starving.end(), this);
        if (it != list.starving.end())
            list.starving.erase(it);
        starvingSince = 0;
    }
    QZReleaseAndNull(context);
}

void conn::add_to_connection_list(conn* pConn)
{
    ConnListState& list = TheConnList();
    std::lock_guard guard(list.lock);
    list.connections.insert(pConn);
}

size_t conn::connection_count()
{
    ConnListState& list = TheConnList();
    std::lock_guard guard(list.lock);
    return list.connections.size();
}

conn* conn::new_socket(IUnknown* pContext, uint16_t type)
{
    if (type != QZ_CONN_TCP && type != QZ_CONN_UDP)
        return nullptr;
    conn* pConn = m_bNetworkThreading ? ThreadedConn::new_socket(pContext, type) : actual_new_socket(pContext, type);
    if (!pConn)
        return nullptr;
    add_to_connection_list(pConn);
    // This reference is the caller's. The connection list takes none, and the one taken in
    // actual_new_socket belongs to the readers' list.
    pConn->AddRef();
    return pConn;
}

QZRESULT conn::get_host_name(char* pszBuffer, uint32_t ulSize)
{
    if (!pszBuffer || ulSize == 0 || gethostname(pszBuffer, ulSize) != 0)
        return QZR_FAIL;
    // POSIX does not promise a terminator when the name is cut to fit, so one is forced.
    pszBuffer[ulSize - 1] = '\0';
    return QZR_OK;
}

QZRESULT conn::get_host_by_name(const char* pszName, std::vector<uint32_t>& addresses)
{
    addresses.clear();
    if (!pszName || !*pszName)
        return QZR_FAIL;
    addrinfo hints{};
    // IPv4 only, and one socket type, because getaddrinfo otherwise lists the same address once
    // per type. Remaining duplicates are skipped below, and the addresses stay in network byte
    // order.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (unix_net_syscalls().getaddrinfo(pszName, nullptr, &hints, &found) != 0 || !found)
        return QZR_FAIL;
    for (addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses.empty() ? QZR_FAIL : QZR_OK;
}

QZRESULT conn::EnumerateInterfaces(uint32_t* pulAddresses, uint32_t& ulCount)
{
    char name[256];
    QZRESULT res = get_host_name(name, sizeof name);
    if (QZ_FAILED(res))
        return res;
    std::vector<uint32_t> addresses;
    res = get_host_by_name(name, addresses);
    if (QZ_FAILED(res))
        return res;
    // ulCount is capacity on entry and the number of addresses on return. With room for 1 and 2
    // addresses found, nothing is written, ulCount becomes 2 and the caller can retry with a
    // larger array. A null array asks for the count alone.
    if (ulCount < addresses.size() || !pulAddresses) {
        ulCount = static_cast<uint32_t>(addresses.size());
        return QZR_BUFFERTOOSMALL;
    }
    // Callers get host byte order here, unlike from get_host_by_name.
    for (size_t i = 0; i < addresses.size(); ++i)
        pulAddresses[i] = ntohl(addresses[i]);
    ulCount = static_cast<uint32_t>(addresses.size());
    return QZR_OK;
}

void conn::clear_cache()
{
    HostCache& cache = TheHostCache();
    std::lock_guard guard(cache.lock);
    for (HostCacheEntry& entry : cache.entries)
        entry = HostCacheEntry{};
    cache.count = 0;
}

// Matches the name exactly, case included, and leaves ulAddress alone on a miss. The stamp plays
// no part in the lookup; it only decides which entry gives way in a full cache.
bool conn::is_cached(const char* pszName, uint32_t& ulAddress)
{
    if (!pszName)
        return false;
    HostCache& cache = TheHostCache();
    std::lock_guard guard(cache.lock);
    for (uint16_t i = 0; i < cache.count; ++i) {
        if (cache.entries[i].name == pszName) {
            ulAddress = cache.entries[i].address;
            return true;
        }
    }
    return false;
}

void conn::add_to_cache(const char* pszName, uint32_t ulAddress)
{
    if (!pszName)
        return;
    HostCache& cache = TheHostCache();
    std::lock_guard guard(cache.lock);
    const time_t now = unix_net_syscalls().time(nullptr);
    for (uint16_t i = 0; i < cache.count; ++i) {
        HostCacheEntry& entry = cache.entries[i];
        if (entry.address == ulAddress && entry.name == pszName) {
            entry.stamp = now;
            return;
        }
    }
    uint16_t slot = cache.count;
    if (cache.count < 10) {
        ++cache.count;
    } else {
        // The cache is full, so the entry with the oldest stamp is replaced. On equal stamps the
        // lowest index goes, since the comparison is strict.
        slot = 0;
        for (uint16_t i = 1; i < 10; ++i)
            if (cache.entries[i].stamp < cache.entries[slot].stamp)
                slot = i;
    }
    cache.entries[slot] = HostCacheEntry{ulAddress, now, pszName};
}

uint16_t conn::cache_count()
{
    HostCache& cache = TheHostCache();
    std::lock_guard guard(cache.lock);
    return cache.count;
}

// Tells how many bytes pConn may read now; 0 means try again later. With a limit of 10000 and 7000
// already counted in this window, the allowance is 3000. A refused connection joins the starving
// queue, and while it is at the front the others are refused, so a busy connection cannot take
// every new window.
uint32_t conn::bytes_to_preparetcpread(conn* pConn)
{
    const uint32_t limit = m_ulMaxBandwidth.load();
    if (limit == 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    ConnListState& list = TheConnList();
    std::lock_guard guard(list.lock);
    const uint32_t now = GetTickCount();
    uint32_t allowance = 0;
    bool decided = false;
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000400 it
    // gives 1280, which opens a new window.
    if (now - list.windowStart >= 1000) {
        list.windowStart = now;
        list.windowTotal = 0;
    } else if (list.windowTotal >= limit) {
        decided = true;
    }
    if (!decided) {
        // A connection at the front that has not come back for 1000 ticks loses its place, so one
        // that stopped reading cannot hold up the rest.
        while (!list.starving.empty() && list.starving.front() != pConn &&
               now - list.starving.front()->starvingSince >= 1000) {
            list.starving.front()->starvingSince = 0;
            list.starving.pop_front();
        }
        if (!list.starving.empty() && list.starving.front() != pConn) {
            decided = true;
        } else {
            allowance = limit > list.windowTotal ? limit - list.windowTotal : 0;
            if (!list.starving.empty() && list.starving.front() == pConn) {
                pConn->starvingSince = 0;
                list.starving.pop_front();
            }
        }
    }
    // A lone connection has nobody to compete with and is not queued, even when its allowance is
    // 0.
    if (allowance != 0 || list.connections.size() < 2)
        return allowance;
    // Each connection is queued once and keeps its first starvingSince, so repeated asking neither
    // moves it back nor renews its wait.
    if (std::find(list.starving.begin(), list.starving.end(), pConn) == list.starving.end()) {
        pConn->starvingSince = now;
        list.starving.push_back(pConn);
    }
    return 0;
}

void conn::bytes_to_actualtcpread(conn*, uint32_t ulBytes)
{
    if (m_ulMaxBandwidth.load() == 0xFFFFFFFFu)
        return;
    ConnListState& list = TheConnList();
    std::lock_guard guard(list.lock);
    // The window is charged with what was really read, after the read; bytes_to_preparetcpread
    // itself reserves nothing.
    list.windowTotal += ulBytes;
}
