// The RTSP connection reader over arbitrary bytes handed over in pieces whose sizes the first
// byte picks: responses, server requests and interleaved frames until the stream ends or
// goes bad, with the header parameters of every header read and the ports and multicast
// group a "Transport" header may name.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "framework/sources/rtsp_datagram_channel.h"
#include "framework/sources/rtsp_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    QZRTSPStreamReader reader;
    QZRTSPMessage message;
    QZInterleavedFrame frame;
    for (size_t offset = 1; offset < size; offset += piece) {
        reader.Append(reinterpret_cast<const char*>(data + offset), std::min(piece, size - offset));
        for (QZRTSPRead read; (read = reader.Next(message, frame)) != QZRTSPRead::kNeedMore;) {
            if (read == QZRTSPRead::kBad)
                return 0;
            if (read == QZRTSPRead::kMessage) {
                if (message.body.size() > kMaxRTSPBodyBytes)
                    std::abort();
                for (const auto& header : message.headers) {
                    HeaderParameter(header.second, "interleaved");
                    SessionId(header.second);
                    ServerRtcpPort(header.second);
                    uint32_t ulGroup = 0;
                    uint16_t unPort = 0;
                    if (MulticastGroupOf(header.second, ulGroup, unPort) && (unPort == 0 || unPort == 0xFFFF))
                        std::abort();
                }
                message.CSeq();
            }
        }
    }
    return 0;
}
