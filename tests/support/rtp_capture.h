// An RTP capture for tests: the ffmpeg command line streams a file's track, copied as it is,
// through its RTP muxer into a loopback UDP socket of the test, which keeps every datagram and
// the SDP ffmpeg wrote for the session. Each input is captured once per test executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RtpCapturedPacket {
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    bool marker = false;
    uint8_t payloadType = 0;
    std::vector<uint8_t> payload;
};

struct RtpCapture {
    std::string sdp;
    std::vector<RtpCapturedPacket> packets;

    // The parameters of the SDP's "a=fmtp:" line (the text behind the payload type).
    std::string FormatParameters() const;
    // The encoding name and clock rate of its "a=rtpmap:" line; 0 without one.
    std::string EncodingName() const;
    uint32_t ClockRate() const;
};

// The capture of the input's first audio track (ffmpeg's "-vn -c:a copy" plus the extra output
// arguments); empty (with a test failure) when ffmpeg fails or nothing arrives.
const RtpCapture& CaptureRtp(const std::string& input, const std::string& extraArguments = "");
