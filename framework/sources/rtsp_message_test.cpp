/*
 * Checks the stream reader and the header helpers on short wire texts. One test passes a response,
 * a frame and a request through a single reader byte by byte, one expects broken or endless heads
 * to end in kBad, and one reads parameters and a session identifier from header values.
 */
#include "framework/sources/rtsp_message.h"

#include <gtest/gtest.h>

namespace {

TEST(RTSPStreamReader, ResponsesFramesAndRequestsInOneStreamByteByByte)
{
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n";
    std::string wire = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: " +
                       std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    // The explicit 4 keeps the zero byte of the length, where the text would otherwise end. "abc"
    // is added apart because the hex escape would take its letters as digits.
    wire += std::string("$\x01\x00\x03", 4) + "abc";
    wire += "SET_PARAMETER rtsp://127.0.0.1/wav RTSP/1.0\r\nCSeq: 7\r\nX-Long: one\r\n two\r\n\r\n";
    QZRTSPStreamReader reader;
    QZRTSPMessage message;
    QZInterleavedFrame frame;
    std::vector<std::string> seen;
    for (char c : wire) {
        reader.Append(&c, 1);
        // Next is called until it asks for more, so an unfinished item must give nothing and a
        // finished one must come out exactly once.
        for (QZRTSPRead read; (read = reader.Next(message, frame)) != QZRTSPRead::kNeedMore;) {
            ASSERT_NE(read, QZRTSPRead::kBad);
            if (read == QZRTSPRead::kFrame)
                seen.push_back("frame " + std::to_string(frame.channel) + " " + frame.data);
            else if (message.isResponse)
                seen.push_back("response " + std::to_string(message.status) + " " + std::to_string(message.CSeq()) +
                               " " + *message.Header("content-type") + " " + message.body);
            else
                seen.push_back("request " + message.method + " " + message.uri + " " + *message.Header("X-Long"));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"response 200 2 application/sdp " + sdp, "frame 1 abc",
                                              "request SET_PARAMETER rtsp://127.0.0.1/wav one two"}));
    EXPECT_EQ(reader.Pending(), 0u);
}

TEST(RTSPStreamReader, RefusesBrokenMessages)
{
    // In order: letters in the status code, a signed length, a length above the body limit, a
    // header without a colon, and a first line that is neither response nor request.
    const char* broken[] = {
        "RTSP/1.0 2OO OK\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: 99999999\r\n\r\n",
        "RTSP/1.0 200 OK\r\nno colon here\r\n\r\n",
        "HELLO\r\n\r\n",
    };
    for (const char* text : broken) {
        QZRTSPStreamReader reader;
        reader.Append(text, strlen(text));
        QZRTSPMessage message;
        QZInterleavedFrame frame;
        EXPECT_EQ(reader.Next(message, frame), QZRTSPRead::kBad) << text;
        // No bytes were added in between, so this shows that the reader remembers the failure.
        EXPECT_EQ(reader.Next(message, frame), QZRTSPRead::kBad);
    }
    QZRTSPStreamReader endless;
    // Longer than the head limit and without a blank line, so the reader has to give up rather
    // than ask for more.
    const std::string header(kMaxRTSPHeaderBytes + 10, 'x');
    endless.Append("RTSP/1.0 200 OK\r\nX: ", 20);
    endless.Append(header.data(), header.size());
    QZRTSPMessage message;
    QZInterleavedFrame frame;
    EXPECT_EQ(endless.Next(message, frame), QZRTSPRead::kBad);
}

TEST(RTSPStreamReader, HeaderParameters)
{
    const std::string transport = "RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=1A2B3C4D;mode=\"PLAY\"";
    EXPECT_EQ(HeaderParameter(transport, "interleaved"), "0-1");
    // Parameter names match in any case.
    EXPECT_EQ(HeaderParameter(transport, "SSRC"), "1A2B3C4D");
    EXPECT_EQ(HeaderParameter(transport, "client_port"), "");
    // The space before the identifier is trimmed as well.
    EXPECT_EQ(SessionId(" 4B1F09A2;timeout=60"), "4B1F09A2");
    EXPECT_EQ(HeaderParameter("timeout=60", "timeout"), "60");
}

} // namespace
