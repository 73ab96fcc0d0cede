/*
 * Plays a Cast receiver for tests: it accepts TLS connections, answers requests from a small model
 * of one application and its media, and records what it was sent. The acceptor thread in serve
 * turns each connection into a stream whose messages go to handle, which changes the model and
 * replies under the mutex. A test steers the same model through the setters, or pushes news to the
 * connected senders with report and finish. The model lives in State, shared with the acceptor
 * thread; a folder served over HTTP holds the documents that go with it.
 */
#include "tests/support/cast_receiver_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/foundation/json.h"
#include "platform/services/cast_protocol.h"
#include "platform/services/cast_tls_stream.h"
#include "tests/support/loopback_file_server.h"

namespace {

// The sender id of the receiver's other sender.
constexpr const char* kSecondSenderID = "sender-7";

// One self-signed certificate for the whole executable.
SSL_CTX* castPeerServerContext() {
    // Built once, on the first call, and never freed. The certificate holds from an hour ago
    // (-3600 s) to a day ahead (86400 s).
    static SSL_CTX* context = [] {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test receiver"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
        SSL_CTX* made = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(made, certificate);
        SSL_CTX_use_PrivateKey(made, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        return made;
    }();
    return context;
}

}  // namespace

// The listener, port, folder and file server are set before the acceptor thread starts and are
// read without the mutex; what handle and the setters change is guarded by it. The status builders
// and broadcasts take no lock themselves, so their caller must hold it.
struct CastReceiverPeer::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::unique_ptr<CastTLSStream>> streams;
    std::vector<Received> received;
    std::string folder;
    std::unique_ptr<LoopbackFileServer> files;

    bool launchFails = false;
    bool speaksMedia = true;
    bool loadFails = false;
    bool loadCancelled = false;
    bool seeksBuffer = false;
    // Zero means unknown: mediaStatus then leaves the duration out.
    double duration = 0;
    std::string appID;
    bool running = false;
    double volume = 1.0;
    bool muted = false;
    // Goes up by one with each accepted LOAD; after setRunning, which puts 7 here, the next load
    // gets 8.
    std::int64_t mediaSessionID = 0;
    std::string contentID;
    Value customData;
    std::string title;
    std::string imageURL;
    std::string playerState;  // empty: nothing loaded
    std::string idleReason;
    double position = 0;

    void serve();
    void handle(CastTLSStream* stream, const CastMessage& message);
    Value receiverStatus(std::int64_t requestID) const;
    Value mediaStatus(std::int64_t requestID) const;
    void broadcastMedia() {
        for (auto& stream : streams)
            stream->send({CastReceiverPeer::transportID(), "*", castMediaNamespace(), NSJSONSerialization::stringWithJSONObject(mediaStatus(0))});
        changed.notify_all();
    }
    void broadcastReceiver() {
        for (auto& stream : streams)
            stream->send({kCastReceiverPlatformID, "*", castReceiverNamespace(), NSJSONSerialization::stringWithJSONObject(receiverStatus(0))});
    }
    // The parent folder is made first, as opening "ssdp/device-desc.xml" for writing would not
    // create "ssdp". An existing file is replaced whole.
    void writeFile(const std::string& name, const std::string& body) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name, std::ios::binary) << body;
    }
};

// Without a running application the list is empty rather than absent. With speaksMedia off, only
// the advertised namespaces change; handle still answers media requests.
Value CastReceiverPeer::State::receiverStatus(std::int64_t requestID) const {
    Value::Array applications;
    if (running) {
        Value::Array namespaces{Value::Dictionary{{"name", castConnectionNamespace()}}};
        if (speaksMedia) namespaces.push_back(Value::Dictionary{{"name", castMediaNamespace()}});
        applications.push_back(Value::Dictionary{{"appId", appID}, {"sessionId", "session-" + appID},
                                                 {"transportId", CastReceiverPeer::transportID()}, {"namespaces", namespaces}});
    }
    return Value::Dictionary{{"type", "RECEIVER_STATUS"}, {"requestId", requestID},
                             {"status", Value::Dictionary{{"applications", applications},
                                                          {"volume", Value::Dictionary{{"level", volume}, {"muted", muted}}}}}};
}

// An empty playerState gives an empty status list, whatever contentID and the other fields still
// hold, so clearing that one field is enough to unload.
Value CastReceiverPeer::State::mediaStatus(std::int64_t requestID) const {
    Value::Array status;
    if (!playerState.empty()) {
        Value::Dictionary metadata{{"title", title}};
        if (!imageURL.empty()) metadata["images"] = Value::Array{Value::Dictionary{{"url", imageURL}}};
        Value::Dictionary media{{"contentId", contentID}, {"metadata", metadata}};
        if (customData) media["customData"] = customData;
        if (duration > 0) media["duration"] = duration;
        Value::Dictionary entry{{"mediaSessionId", mediaSessionID}, {"playerState", playerState},
                                {"currentTime", position}, {"media", media}};
        if (!idleReason.empty()) entry["idleReason"] = idleReason;
        status.push_back(entry);
    }
    return Value::Dictionary{{"type", "MEDIA_STATUS"}, {"requestId", requestID}, {"status", status}};
}

// Holds the mutex from the recording of a message to its last reply, so whoever sees an entry in
// received under the lock also sees the effect of that message. Nothing called from here may lock
// it again.
void CastReceiverPeer::State::handle(CastTLSStream* stream, const CastMessage& message) {
    const Value payload = NSJSONSerialization::JSONObjectWithString(message.payload);
    const std::string type = payload["type"].stringValue();
    const std::int64_t requestID = payload["requestId"].integerValue();
    std::lock_guard lock(mutex);
    // Heartbeats return before the recording below, so a test that counts received messages is not
    // disturbed by them.
    if (message.nameSpace == castHeartbeatNamespace()) {
        if (type == "PING") stream->send({message.destinationID, message.sourceID, message.nameSpace, R"({"type":"PONG"})"});
        return;
    }
    received.push_back({message.sourceID, message.destinationID, message.nameSpace, payload});
    changed.notify_all();
    auto reply = [&](const std::string& nameSpace, const Value& answer) {
        stream->send({message.destinationID, message.sourceID, nameSpace, NSJSONSerialization::stringWithJSONObject(answer)});
    };
    // Messages of other namespaces, such as a CONNECT, are recorded above and get no answer.
    if (message.nameSpace == castReceiverNamespace()) {
        if (type == "GET_STATUS") {
            reply(message.nameSpace, receiverStatus(requestID));
        } else if (type == "LAUNCH") {
            if (launchFails) {
                reply(message.nameSpace, Value::Dictionary{{"type", "LAUNCH_ERROR"}, {"requestId", requestID}, {"reason", "NOT_FOUND"}});
            } else {
                // Launching the application that already runs joins it and keeps its media;
                // another one, or any launch after STOP, starts with nothing loaded. STOP itself
                // leaves contentID as it was, and it is cleared here.
                if (!running || appID != payload["appId"].stringValue()) {
                    playerState.clear();
                    contentID.clear();
                    customData = Value();
                }
                running = true;
                appID = payload["appId"].stringValue();
                reply(message.nameSpace, receiverStatus(requestID));
            }
        } else if (type == "STOP") {
            running = false;
            playerState.clear();
            reply(message.nameSpace, receiverStatus(requestID));
        } else if (type == "SET_VOLUME") {
            const Value& level = payload["volume"]["level"];
            // Level and mute change independently: {"muted":true} alone leaves a volume of 1.0 as
            // it is.
            if (level.isNumber()) volume = level.doubleValue();
            if (payload["volume"]["muted"].isBool()) muted = payload["volume"]["muted"].boolValue();
            broadcastReceiver();
        }
    } else if (message.nameSpace == castMediaNamespace() && message.destinationID == CastReceiverPeer::transportID()) {
        if (type == "LOAD") {
            // Cancelling is tested first and so wins when both flags are set. Either refusal
            // returns before the model changes: the current media and its session id stay.
            if (loadCancelled) {
                reply(message.nameSpace, Value::Dictionary{{"type", "LOAD_CANCELLED"}, {"requestId", requestID}});
                return;
            }
            if (loadFails) {
                reply(message.nameSpace, Value::Dictionary{{"type", "LOAD_FAILED"}, {"requestId", requestID}});
                return;
            }
            const Value& media = payload["media"];
            ++mediaSessionID;
            contentID = media["contentId"].stringValue();
            customData = media["customData"];
            title = media["metadata"]["title"].stringValue();
            imageURL = media["metadata"]["images"][std::size_t{0}]["url"].stringValue();
            idleReason.clear();
            position = payload["currentTime"].doubleValue();
            playerState = payload["autoplay"].boolValue() ? "PLAYING" : "PAUSED";
            // The answer to the loading sender, and the news to the others.
                for (auto& other : streams) {
                // The asking sender gets its own id and request id back, while the others get "*"
                // and 0; each stream is sent one message.
                const bool asker = other.get() == stream;
                other->send({CastReceiverPeer::transportID(), asker ? message.sourceID : "*", castMediaNamespace(),
                             NSJSONSerialization::stringWithJSONObject(mediaStatus(asker ? requestID : 0))});
            }
            changed.notify_all();
        } else if (type == "PLAY" || type == "PAUSE" || type == "SEEK" || type == "GET_STATUS") {
            if (!playerState.empty()) {
                if (type == "PLAY") playerState = "PLAYING";
                if (type == "PAUSE") playerState = "PAUSED";
                if (type == "SEEK") {
                    position = payload["currentTime"].doubleValue();
                    if (payload["resumeState"].stringValue() == "PLAYBACK_START") playerState = "PLAYING";
                    // Comes after the resume state so that it wins: a seek to 42 with
                    // PLAYBACK_START ends as BUFFERING at 42, until something such as report moves
                    // it on.
                    if (seeksBuffer) playerState = "BUFFERING";
                }
            }
                reply(message.nameSpace, mediaStatus(requestID));
            changed.notify_all();
        }
    }
}

void CastReceiverPeer::State::serve() {
    // A sender gone during the handshake must not end the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping.load()) {
        pollfd fd{listener, POLLIN, 0};
        // The 100 ms limit bounds how long an idle loop takes to notice stopping, which the
        // destructor's join waits for.
        if (::poll(&fd, 1, 100) <= 0) continue;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        SSL* ssl = SSL_new(castPeerServerContext());
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) != 1) {
            // SSL_set_fd leaves the socket's ownership with the caller, so freeing ssl does not
            // close it.
            SSL_free(ssl);
            ::close(connection);
            continue;
        }
        // The message callback is made before the stream exists, so it gets a shared slot that is
        // filled in below once the address is known.
        auto raw = std::make_shared<CastTLSStream*>(nullptr);
        auto stream = std::make_unique<CastTLSStream>(
            connection, ssl,
            [this, raw](const CastMessage& message) {
                // The stream's own pointer is set before its first message can be handled.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return *raw != nullptr; });
                CastTLSStream* self = *raw;
                // handle locks the same mutex, which one thread cannot take twice.
                lock.unlock();
                handle(self, message);
            },
            [](const std::string&) {});
        // Filling the slot and adding the stream under one lock means a first message finds its
        // stream already in streams. A LOAD is answered by going through that list, so its sender
        // would otherwise miss the answer.
        std::lock_guard lock(mutex);
        *raw = stream.get();
        streams.push_back(std::move(stream));
        changed.notify_all();
    }
}

CastReceiverPeer::CastReceiverPeer(const std::string& bindAddress) : state_(std::make_shared<State>()) {
    castPeerServerContext();
    // Process id and State address together keep the folders of several peers apart, in this
    // process and in others running at the same time.
    state_->folder = std::filesystem::temp_directory_path().string() + "/cast-peer-" + std::to_string(::getpid()) + "-" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(state_.get()));
    std::filesystem::create_directories(state_->folder);
    state_->writeFile("apps", "<service><name>Backdrop</name></service>");
    state_->writeFile("ssdp/device-desc.xml", "<root><device><friendlyName>Test receiver</friendlyName>"
                                              "<manufacturer>Test maker</manufacturer><modelName>Test model</modelName>"
                                              "</device></root>");
    state_->files = std::make_unique<LoopbackFileServer>(state_->folder);
    state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(state_->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays zero, so the system picks a free one; getsockname then tells which, and
    // port() reports it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr);
    ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(state_->listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length);
    state_->port = ntohs(address.sin_port);
    // Started last, as the thread reads what the lines above set. Its copy of the pointer keeps
    // State alive while it runs.
    state_->acceptor = std::thread([state = state_] { state->serve(); });
}

CastReceiverPeer::~CastReceiverPeer() {
    state_->stopping = true;
    // Joining first means no stream can be added after the list is taken, and nobody polls the
    // listener when it closes.
    state_->acceptor.join();
    ::close(state_->listener);
    std::vector<std::unique_ptr<CastTLSStream>> streams;
    {
        std::lock_guard lock(state_->mutex);
        streams = std::move(state_->streams);
    }
    // Destroyed outside the lock, so that a callback waiting for the mutex can still get it.
    streams.clear();
    state_->files.reset();
    std::error_code ignored;
    std::filesystem::remove_all(state_->folder, ignored);
}

int CastReceiverPeer::port() const { return state_->port; }
int CastReceiverPeer::httpPort() const { return state_->files->port(); }

void CastReceiverPeer::setLaunchFails(bool fails) { std::lock_guard lock(state_->mutex); state_->launchFails = fails; }
void CastReceiverPeer::setApplicationSpeaksMedia(bool speaks) { std::lock_guard lock(state_->mutex); state_->speaksMedia = speaks; }
void CastReceiverPeer::setLoadFails(bool fails) { std::lock_guard lock(state_->mutex); state_->loadFails = fails; }
void CastReceiverPeer::setLoadCancelled(bool cancelled) { std::lock_guard lock(state_->mutex); state_->loadCancelled = cancelled; }
void CastReceiverPeer::setSeeksBuffer(bool buffers) { std::lock_guard lock(state_->mutex); state_->seeksBuffer = buffers; }
void CastReceiverPeer::setDuration(double duration) { std::lock_guard lock(state_->mutex); state_->duration = duration; }

// Sends no news: a sender learns of this state when it next asks, as if the application had been
// running before it connected.
void CastReceiverPeer::setRunning(const std::string& appID, const std::string& contentID, const Value& customData,
                                  const std::string& playerState, double position) {
    std::lock_guard lock(state_->mutex);
    state_->running = true;
    state_->appID = appID;
    state_->contentID = contentID;
    state_->customData = customData;
    state_->playerState = playerState;
    state_->position = position;
    state_->mediaSessionID = 7;
}

void CastReceiverPeer::report(const std::string& playerState, double position) {
    std::lock_guard lock(state_->mutex);
    state_->playerState = playerState;
    state_->position = position;
    state_->idleReason.clear();
    state_->broadcastMedia();
}

// Position and contents stay, so the status still describes the media that ended. The reason is
// dropped by the next report or accepted load.
void CastReceiverPeer::finish() {
    std::lock_guard lock(state_->mutex);
    state_->playerState = "IDLE";
    state_->idleReason = "FINISHED";
    state_->broadcastMedia();
}

bool CastReceiverPeer::loadFromSecondSender(const std::string& contentID, const Value& customData, const std::string& title,
                                            const std::string& imageURL) {
    // Done once the receiver has handled this sender's load (handling holds the lock throughout), not at
    // whatever report another sender's request gets meanwhile.
    auto loadsHandled = [&] {
        return std::count_if(state_->received.begin(), state_->received.end(), [](const Received& entry) {
            return entry.source == kSecondSenderID && entry.message["type"].stringValue() == "LOAD";
        });
    };
    // Earlier loads of this sender stay in received, so the wait is for a rise: on a second call
    // before is 1 and the count must reach 2.
    std::ptrdiff_t before = 0;
    {
        std::lock_guard lock(state_->mutex);
        before = loadsHandled();
    }
    std::string error;
    auto sender = connectCastTLSStream("127.0.0.1", state_->port, [](const CastMessage&) {}, [](const std::string&) {}, &error);
    if (!sender) return false;
    Value::Dictionary metadata{{"title", title}};
    if (!imageURL.empty()) metadata["images"] = Value::Array{Value::Dictionary{{"url", imageURL}}};
    Value::Dictionary media{{"contentId", contentID}, {"metadata", metadata}};
    if (customData) media["customData"] = customData;
    sender->send({kSecondSenderID, transportID(), castConnectionNamespace(), R"({"type":"CONNECT"})"});
    sender->send({kSecondSenderID, transportID(), castMediaNamespace(),
                  NSJSONSerialization::stringWithJSONObject(
                      Value::Dictionary{{"type", "LOAD"}, {"requestId", 1}, {"autoplay", true}, {"media", media}})});
    std::unique_lock lock(state_->mutex);
    // True means handled, not loaded: a LOAD refused through setLoadFails counts as well. The wait
    // gives up the mutex meanwhile, which handle needs in order to record the load.
    const bool reported = state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return loadsHandled() > before; });
    lock.unlock();
    sender.reset();
    return reported;
}

// The model and the listener are untouched, so a sender that reconnects finds the same application
// and media.
void CastReceiverPeer::dropConnections() {
    std::vector<std::unique_ptr<CastTLSStream>> streams;
    {
        std::lock_guard lock(state_->mutex);
        streams = std::move(state_->streams);
    }
    streams.clear();
}

void CastReceiverPeer::setAppsDocument(const std::string& body) { state_->writeFile("apps", body); }
void CastReceiverPeer::setDeviceDescription(const std::string& body) { state_->writeFile("ssdp/device-desc.xml", body); }

std::vector<CastReceiverPeer::Received> CastReceiverPeer::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

std::vector<CastReceiverPeer::Received> CastReceiverPeer::receivedOfType(const std::string& type) const {
    std::vector<Received> found;
    for (auto& entry : received())
        if (entry.message["type"].stringValue() == type) found.push_back(entry);
    return found;
}

std::string CastReceiverPeer::playerState() const { std::lock_guard lock(state_->mutex); return state_->playerState; }
double CastReceiverPeer::position() const { std::lock_guard lock(state_->mutex); return state_->position; }
std::string CastReceiverPeer::contentID() const { std::lock_guard lock(state_->mutex); return state_->contentID; }
// Streams leave the list only in dropConnections and the destructor, so a connection the sender
// has closed still counts here.
int CastReceiverPeer::connectionCount() const { std::lock_guard lock(state_->mutex); return static_cast<int>(state_->streams.size()); }
