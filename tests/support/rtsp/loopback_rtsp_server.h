// A real RTSP server on 127.0.0.1 for the RTSP client's tests, made with GStreamer's RTSP
// server library and run on a thread of its own. It is made once per test executable and
// serves two mounts: "/wav", an on-demand, seekable WAV fixture (L16 stereo at 44100 Hz,
// payload type 10 or dynamic), and "/live", a live test tone as PCMU (payload type 0); and
// three on-demand mounts made from ffmpeg fixtures: "/aac-generic" and "/aac-latm", a 440 Hz
// stereo tone in AAC-LC at 44100 Hz as mpeg4-generic (payload type 97) and as MP4A-LATM
// (payload type 96), the same two under "/tcp/", which refuse every transport but interleaved
// TCP, and "/h264", H.264 pictures without sound. Any other path answers 404. A second server, with the same mounts, answers only requests that
// carry the basic credentials below. A third one, for tests inside a private network
// namespace only, runs in a network namespace of its own linked to the test's at 10.79.0.1
// (a server holds its multicast ports for itself, so it cannot share its host's ports with
// the receiver) and sends "/live" to a group of 224.3.0.0/28 to the clients that ask for
// multicast.
#pragma once

#include <cstdint>
#include <string>

namespace rtsp_test {

class LoopbackRTSPServer {
public:
    // The server of this executable, started on first use; null (with the reason in
    // *pWhy) when it cannot run here.
    static LoopbackRTSPServer* Shared(std::string* pWhy = nullptr);
    // The server of this executable that asks for basic credentials (user "viewer",
    // password "secret"); null (with the reason) when it cannot run here.
    static LoopbackRTSPServer* SharedWithBasicAuth(std::string* pWhy = nullptr);
    // The server of this executable that multicasts "/live"; null (with the reason) when it
    // cannot run here, or outside a private network namespace.
    static LoopbackRTSPServer* SharedWithMulticast(std::string* pWhy = nullptr);
    // The value of the Authorization header it accepts.
    static constexpr const char* kBasicAuthorization = "Basic dmlld2VyOnNlY3JldA==";

    uint16_t Port() const { return m_unPort; }
    std::string URL(const std::string& path) const;
    // The WAV fixture's length in milliseconds.
    uint32_t WavDurationMs() const { return 6000; }
    // The AAC fixture's length in milliseconds and its tone's pitch.
    uint32_t AacDurationMs() const { return 3000; }
    double AacToneHz() const { return 440; }
    // Drops every client connection at once, as a server that went away; the server keeps
    // accepting new ones.
    void DropClients();
    // How many client connections the server has taken since it started.
    uint32_t ConnectionsAccepted() const;

    LoopbackRTSPServer(const LoopbackRTSPServer&) = delete;
    LoopbackRTSPServer& operator=(const LoopbackRTSPServer&) = delete;

private:
    enum class Kind { kPlain, kBasicAuth, kMulticast };
    LoopbackRTSPServer() = default;
    static LoopbackRTSPServer* SharedOfKind(Kind kind, std::string* pWhy);
    bool Start(std::string& why, Kind kind);
    // Start, on a thread moved to a network namespace of its own and linked to this one.
    bool StartInOwnNetwork(std::string& why);

    uint16_t m_unPort = 0;
    std::string m_address = "127.0.0.1";
    struct State;
    State* m_pState = nullptr;
};

} // namespace rtsp_test
