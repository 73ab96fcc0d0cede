// What the engine's select loop uses of the network layer's waiting sockets: the layer adds
// its descriptors to the sets before the wait and handles the result afterwards.
#pragma once

#include <sys/select.h>

#include <cstdint>

class QZSelectHooks {
public:
    virtual ~QZSelectHooks() = default;
    // Adds the descriptors of waiting sockets to the sets and raises nfds past them.
    virtual void add_select(int32_t* nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) = 0;
    // Lets each waiting socket whose descriptor is set in the read result continue.
    virtual void process_select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) = 0;
};
