/*
 * Starting a server makes media fixtures with ffmpeg, mounts GStreamer pipelines over them and
 * runs a main loop on a detached thread. Each kind is started at most once per process and then
 * shared, with the outcome of that one attempt, good or bad, remembered. The multicasting kind
 * first gets a network namespace of its own on a helper thread, which then goes through the same
 * start. Tests reach the server through its URL, and can drop its clients or read the count of
 * connections that the loop's thread keeps.
 */
#include "tests/support/rtsp/loopback_rtsp_server.h"

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "tests/support/rtsp/private_network.h"
#include "tests/support/process_temporary_paths.h"

namespace rtsp_test {

// The running loop and the signal handler hold pointers into this, so it must stay in place as
// long as the server runs.
struct LoopbackRTSPServer::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    std::thread thread;
    // Raised on the loop's thread and read from the tests' threads, hence atomic.
    std::atomic<uint32_t> connections{0};
    std::string wavPath;
    std::string aacPath;
    std::string h264Path;
};

namespace {

GstRTSPFilterResult RemoveClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }

void ClientConnected(GstRTSPServer*, GstRTSPClient*, gpointer data)
{
    ++*static_cast<std::atomic<uint32_t>*>(data);
}

// Six seconds of a stereo tone, made with the ffmpeg command line.
bool MakeWavFixture(const std::string& path)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=6' "
                                "-ac 2 -c:a pcm_s16le '" + path + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

// Three seconds of a stereo 440 Hz tone as AAC-LC in MP4, and two seconds of H.264 pictures
// without sound, made with the ffmpeg command line.
bool MakeAacAndH264Fixtures(const std::string& aacPath, const std::string& h264Path)
{
    const std::string aac = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3' "
                            "-ac 2 -c:a aac -b:a 96k '" + aacPath + "'";
    const std::string h264 = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'testsrc=size=64x48:rate=10:duration=2' "
                             "-c:v libx264 -pix_fmt yuv420p '" + h264Path + "'";
    return std::system(aac.c_str()) == 0 && std::system(h264.c_str()) == 0 && std::filesystem::exists(aacPath) &&
           std::filesystem::exists(h264Path);
}

// Ties the two halves of the access check together: the factories grant their permissions to this
// role and the login's token carries it.
constexpr const char* kRole = "viewer";

// Adds one pipeline under the path. A shared mount serves its clients from one media, so they join
// the same running stream; otherwise each client gets a media of its own and plays from the start.
void Mount(GstRTSPMountPoints* mounts, const char* path, const std::string& launch, bool shared, bool bBasicAuth,
           bool bMulticast = false, bool bTcpOnly = false)
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, shared);
    if (bTcpOnly)
        gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
    if (bMulticast) {
        // Fourteen group addresses with ports 5000 to 5099 and a TTL of 1, which keeps the packets
        // on the local link. The factory holds its own reference to the pool, so ours is released.
        GstRTSPAddressPool* pool = gst_rtsp_address_pool_new();
        gst_rtsp_address_pool_add_range(pool, "224.3.0.1", "224.3.0.14", 5000, 5099, 1);
        gst_rtsp_media_factory_set_address_pool(factory, pool);
        g_object_unref(pool);
    }
    // Access lets the role see the mount and construct lets it build the media; a client needs
    // both to play.
    if (bBasicAuth)
        gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    // The mount points take over the factory, so it is not released here.
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
}

} // namespace

std::string LoopbackRTSPServer::URL(const std::string& path) const
{
    return "rtsp://" + m_address + ":" + std::to_string(m_unPort) + path;
}

// Returns the one server of the kind, or null with the reason if the caller asked for it. The
// kind's value indexes the three arrays, so a new kind needs them enlarged.
LoopbackRTSPServer* LoopbackRTSPServer::SharedOfKind(Kind kind, std::string* pWhy)
{
    static std::mutex mutex;
    static LoopbackRTSPServer* servers[3] = {};
    static std::string why[3];
    static bool tried[3] = {};
    const auto index = static_cast<size_t>(kind);
    // Held through the whole start, so that a second caller waits for the outcome instead of
    // seeing a half-started server.
    std::lock_guard lock(mutex);
    if (!tried[index]) {
        // Set before the attempt: a failed start is not repeated, and later callers get its reason
        // at once.
        tried[index] = true;
        auto* pNew = new LoopbackRTSPServer;
        if (kind == Kind::kMulticast ? pNew->StartInOwnNetwork(why[index]) : pNew->Start(why[index], kind))
            servers[index] = pNew;
    }
    if (!servers[index] && pWhy)
        *pWhy = why[index];
    return servers[index];
}

LoopbackRTSPServer* LoopbackRTSPServer::Shared(std::string* pWhy) { return SharedOfKind(Kind::kPlain, pWhy); }

LoopbackRTSPServer* LoopbackRTSPServer::SharedWithBasicAuth(std::string* pWhy)
{
    return SharedOfKind(Kind::kBasicAuth, pWhy);
}

LoopbackRTSPServer* LoopbackRTSPServer::SharedWithMulticast(std::string* pWhy)
{
    return SharedOfKind(Kind::kMulticast, pWhy);
}

// Two threads take turns: the helper enters a new namespace and reports its thread id, this one
// links that namespace to its own, and only then does the helper start the server.
bool LoopbackRTSPServer::StartInOwnNetwork(std::string& why)
{
    if (!InsidePrivateNetwork()) {
        why = "the multicasting server runs only inside a private network namespace";
        return false;
    }
    // Set before the start, which binds to it; URL uses it too.
    m_address = kPeerNetworkAddress;
    std::promise<pid_t> moved;
    std::promise<bool> linked;
    bool bStarted = false;
    // Every socket of the server, and of the threads it starts, is made in the thread's
    // namespace.
    std::thread thread([&] {
        // Moves the calling thread alone; the rest of the process stays in its old namespace.
        if (unshare(CLONE_NEWNET) != 0) {
            moved.set_value(-1);
            return;
        }
        // The thread's id, not the process's: getpid would name the main thread, which has not
        // moved.
        moved.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        // Waits for the link, since the server binds to an address that has to exist by then.
        if (linked.get_future().get())
            bStarted = Start(why, Kind::kMulticast);
    });
    const pid_t tid = moved.get_future().get();
    const bool bLinked = tid > 0 && LinkToNamespaceOfThread(tid, why);
    if (tid <= 0)
        why = "the server's thread could not have a network namespace of its own";
    // Must be set on the failing paths too, or a helper waiting for it would never end and the
    // join would hang.
    linked.set_value(bLinked);
    // The loop's thread was started from the helper and inherits its namespace, which therefore
    // lives on after the helper ends. The join also makes the result and the reason ready to read.
    thread.join();
    return bLinked && bStarted;
}

// Builds the server in a fixed order: elements and fixtures are checked first, the mounts and
// login are set before attaching, and the port is known only after it. Each early return leaves
// its reason in why.
bool LoopbackRTSPServer::Start(std::string& why, Kind kind)
{
    const bool bBasicAuth = kind == Kind::kBasicAuth;
    gst_init(nullptr, nullptr);
    // Looked up before anything is made, so that a missing plugin gives a clear reason here
    // instead of a pipeline failing at a client's request.
    for (const char* element : {"wavparse", "rtpL16pay", "audiotestsrc", "mulawenc", "rtppcmupay", "filesrc", "qtdemux",
                                "rtpmp4gpay", "rtpmp4apay", "h264parse", "rtph264pay"}) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) {
            why = std::string("GStreamer element ") + element + " is not installed";
            return false;
        }
        gst_object_unref(factory);
    }
    m_pState = new State;
    m_pState->wavPath = processTemporaryPath("rtsp-fixture", ".wav").string();
    if (!MakeWavFixture(m_pState->wavPath)) {
        why = "ffmpeg could not make the WAV fixture";
        return false;
    }
    // The stem is the same for all three fixtures; only the extension keeps their files apart.
    m_pState->aacPath = processTemporaryPath("rtsp-fixture", ".m4a").string();
    m_pState->h264Path = processTemporaryPath("rtsp-fixture", ".mp4").string();
    if (!MakeAacAndH264Fixtures(m_pState->aacPath, m_pState->h264Path)) {
        why = "ffmpeg could not make the AAC and H.264 fixtures";
        return false;
    }
    // A context of its own, so that the server's events are handled by its thread and not by
    // whoever runs the default context.
    m_pState->context = g_main_context_new();
    m_pState->loop = g_main_loop_new(m_pState->context, FALSE);
    m_pState->server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(m_pState->server, m_address.c_str());
    // Service "0" lets the system choose a free port, which is read back once the server is
    // attached.
    gst_rtsp_server_set_service(m_pState->server, "0");
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(m_pState->server);
    Mount(mounts, "/wav",
          "( filesrc location=\"" + m_pState->wavPath + "\" ! wavparse ! audioconvert ! rtpL16pay name=pay0 )", false,
          bBasicAuth);
    // The one shared mount, and the only one given a multicast pool, for the multicasting kind. It
    // reads no fixture and its live source does not end by itself.
    Mount(mounts, "/live",
          "( audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay0 pt=0 )",
          true, bBasicAuth, kind == Kind::kMulticast);
    const std::string aacSource = "filesrc location=\"" + m_pState->aacPath + "\" ! qtdemux";
    // Both AAC forms are mounted twice: "/aac-generic" leaves the transport to the client, while
    // "/tcp/aac-generic" accepts only RTP over the RTSP connection.
    for (const bool bTcpOnly : {false, true}) {
        const std::string prefix = bTcpOnly ? "/tcp" : "";
        Mount(mounts, (prefix + "/aac-generic").c_str(), "( " + aacSource + " ! rtpmp4gpay name=pay0 pt=97 )", false,
              bBasicAuth, false, bTcpOnly);
        Mount(mounts, (prefix + "/aac-latm").c_str(), "( " + aacSource + " ! rtpmp4apay name=pay0 pt=96 )", false,
              bBasicAuth, false, bTcpOnly);
    }
    Mount(mounts, "/h264",
          "( filesrc location=\"" + m_pState->h264Path + "\" ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )", false,
          bBasicAuth);
    g_object_unref(mounts);
    // The login string leads to a token, and the token's role to the permissions given in Mount.
    // The auth object keeps what it needs, so the local string and references are released.
    if (bBasicAuth) {
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
        gchar* basic = gst_rtsp_auth_make_basic("viewer", "secret");
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(m_pState->server, auth);
        g_object_unref(auth);
    }
    // Connected before attaching, so that the first client is counted too.
    g_signal_connect(m_pState->server, "client-connected", G_CALLBACK(ClientConnected), &m_pState->connections);
    // Attaching opens the listening socket; a source id of 0 means that it failed.
    if (gst_rtsp_server_attach(m_pState->server, m_pState->context) == 0) {
        why = "the RTSP server could not bind " + m_address;
        return false;
    }
    m_unPort = static_cast<uint16_t>(gst_rtsp_server_get_bound_port(m_pState->server));
    State* pState = m_pState;
    m_pState->thread = std::thread([pState] {
        // Makes this context the default for sources that callbacks on this thread create without
        // naming one.
        g_main_context_push_thread_default(pState->context);
        g_main_loop_run(pState->loop);
    });
    // The server lives as long as the executable: the thread is never joined.
    m_pState->thread.detach();
    return m_unPort != 0;
}

// Closes the present clients while the server goes on listening, so a client can connect again and
// is then counted anew.
void LoopbackRTSPServer::DropClients()
{
    if (m_pState)
        gst_rtsp_server_client_filter(m_pState->server, RemoveClient, nullptr);
}

uint32_t LoopbackRTSPServer::ConnectionsAccepted() const { return m_pState ? m_pState->connections.load() : 0; }

} // namespace rtsp_test
