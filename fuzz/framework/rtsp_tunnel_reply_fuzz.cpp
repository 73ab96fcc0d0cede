// The head of the answer to an HTTP tunnel's GET over arbitrary bytes handed over in pieces
// whose sizes the first byte picks: once the head is read, only what followed it is left.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/sources/rtsp_http_tunnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    std::string received;
    for (size_t offset = 1; offset < size; offset += piece) {
        const size_t length = std::min(piece, size - offset);
        received.append(reinterpret_cast<const char*>(data + offset), length);
        const size_t before = received.size();
        const QZTunnelReply reply = ReadTunnelReply(received);
        if (reply == QZTunnelReply::kNeedMore) {
            if (received.size() != before)
                std::abort();
            continue;
        }
        if (received.size() >= before && before > 0 && reply == QZTunnelReply::kAccepted)
            std::abort();
        return 0;
    }
    return 0;
}
