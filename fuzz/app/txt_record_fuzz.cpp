/*
 * Runs the TXT record parser over arbitrary bytes, ignoring its result.
 */
#include <cstddef>
#include <cstdint>

#include "app/ApplicationSupport/KZNetServiceHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseTXTData(NSData(data, data + size));
    return 0;
}
