// The polling pass of the socket layer and its join to an outside select.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "framework/net/network_services.h"
#include "framework/net/platform/unix/unix_net.h"


// The hook runs first; when it answers true it has done the pass itself, and poll_pass is skipped.
void unix_net::process_idle()
{
    if (!QZNetworkServicesHooks::RunIdlePassReplacement())
        poll_pass();
}

void unix_net::poll_pass()
{
    // Each entry of the snapshot carries a reference, which the walk gives back with Release. It
    // keeps a connection alive while the steps below run.
    std::vector<unix_net*> walk = reader_snapshot();
    std::vector<pollfd> watched;
    for (unix_net* pConn : walk) {
        switch (pConn->state.load()) {
        case ConnListening:
            pConn->CheckForConnection();
            break;
        case ConnConnecting:
            pConn->ContinueAsyncConnect();
            break;
        case ConnResolving:
            pConn->CheckOnDNS();
            break;
        default:
            break;
        }
        // Tested after the state step, so a socket opened or closed by that step is judged by its
        // present descriptor.
        if (pConn->readWanted && pConn->socketFd >= 0)
            watched.push_back(pollfd{pConn->socketFd, POLLIN, 0});
    }
    for (unix_net* pConn : walk)
        pConn->Release();
    // A timeout of 0 makes poll return at once. With nothing ready, or on an error, readWanted
    // stays set and the next pass asks again.
    if (watched.empty() || poll(watched.data(), watched.size(), 0) <= 0)
        return;
    std::vector<int> ready;
    // Any event counts: poll also reports errors and hang-ups unasked, and the owner learns of
    // them by reading.
    for (const pollfd& entry : watched)
        if (entry.revents != 0)
            ready.push_back(entry.fd);
    std::sort(ready.begin(), ready.end());
    // The first walk's references are gone, so its pointers can't be used again; ready descriptors
    // are matched against a new snapshot.
    walk = reader_snapshot();
    for (unix_net* pConn : walk) {
        if (pConn->readWanted && pConn->socketFd >= 0 &&
            std::binary_search(ready.begin(), ready.end(), pConn->socketFd)) {
            // Cleared before the notice, so a wish for more data made inside the callback
            // survives.
            pConn->readWanted = false;
            if (pConn->callback && pConn->state == ConnOpen)
                pConn->callback->Func(NotifyRead, true, nullptr);
        }
    }
    for (unix_net* pConn : walk)
        pConn->Release();
}

void unix_net::add_select(int32_t* pnfds, fd_set* readfds, fd_set*, fd_set*)
{
    std::vector<unix_net*> walk = reader_snapshot();
    for (unix_net* pConn : walk) {
        const int fd = pConn->socketFd;
        // FD_SET past FD_SETSIZE would write outside the set. select wants the highest descriptor
        // plus one: descriptor 7 raises a *pnfds of 5 to 8.
        if (pConn->readWanted && fd >= 0 && fd < FD_SETSIZE && readfds) {
            FD_SET(fd, readfds);
            if (pnfds && *pnfds < fd + 1)
                *pnfds = fd + 1;
        }
        pConn->Release();
    }
}

void unix_net::process_select(int32_t, fd_set* readfds, fd_set*, fd_set*)
{
    std::vector<unix_net*> walk = reader_snapshot();
    for (unix_net* pConn : walk) {
        const int fd = pConn->socketFd;
        if (readfds && fd >= 0 && fd < FD_SETSIZE && FD_ISSET(fd, readfds)) {
            pConn->readWanted = false;
            if (pConn->callback && pConn->state == ConnOpen)
                pConn->callback->Func(NotifyRead, true, nullptr);
        }
    }
    for (unix_net* pConn : walk)
        pConn->Release();
}
