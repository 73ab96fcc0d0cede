// What the engine's select loop uses of the network layer's waiting sockets. The network
// subsystem supplies the process-wide TCP object; the loop only adds its descriptors to the
// sets before waiting and lets it handle the result afterwards.
#pragma once

#include <sys/select.h>

#include <cstdint>

class unix_net {
public:
    virtual ~unix_net() = default;
    // Adds the descriptors of waiting sockets to the sets and raises nfds past them.
    virtual void add_select(int32_t* nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) = 0;
    // Lets each waiting socket whose descriptor is set in the read result continue.
    virtual void process_select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) = 0;
    // One pass over the socket layer's pending work (defined with the network services).
    static void process_idle();
};
