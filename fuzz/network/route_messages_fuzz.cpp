/*
 * Passes the raw input bytes straight to the route parser.
 */
#include <cstddef>
#include <cstdint>

#include "platform/network/route_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseRoutes(data, size);
    return 0;
}
