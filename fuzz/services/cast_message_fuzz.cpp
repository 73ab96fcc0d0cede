// Cast channel bytes from a peer: the stream parser fed in pieces of one size (the first byte picks it),
// every message it gives back encoded and parsed again to the same fields, and the envelope decoder on
// the whole input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/services/cast_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    CastMessageParser parser;
    for (std::size_t at = 1; at < size; at += piece) {
        if (!parser.append(data + at, std::min(piece, size - at))) break;
        while (auto message = parser.next()) {
            const std::string frame = encodeCastFrame(*message);
            // Fields the parser skipped are not written again, but the fixed ones may be added.
            if (frame.size() - 4 > kCastMessageMaxLength) continue;
            CastMessageParser again;
            if (!again.append(frame.data(), frame.size())) __builtin_trap();
            const auto back = again.next();
            if (!back || !(*back == *message) || again.next()) __builtin_trap();
        }
    }
    decodeCastEnvelope(data + 1, size - 1);
    return 0;
}
