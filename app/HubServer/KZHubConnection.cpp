/*
 * Carries a request's state between the hooks of HTTPConnection. willReceiveBodyOfSize picks where
 * the body goes (memory, a file or an upload chunk), receiveBodyPiece fills it, and
 * responseForMethod builds the response from it and then releases it. Authentication leaves two
 * marks: authenticated_ belongs to the current request and permits the reverse connection, while
 * connectionAuthenticated_ is not cleared again and opens files and artwork to later requests.
 */
#include "app/HubServer/KZHubConnection.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZImageDataHubResponse.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "app/HubServer/KZMediaFileHubResponse.h"
#include "platform/foundation/home_files.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/secure_random.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
constexpr std::size_t hubConnectionMemoryBodyLimit = 131072;
// In seconds, and applied in both directions between the Date header and the server's clock.
constexpr double hubConnectionDateTolerance = 300.0;
constexpr double hubConnectionDefaultTokenMaxAge = 86400.0;
constexpr double hubConnectionDefaultTokenMaxAhead = 300.0;

std::atomic<bool> hubConnectionBypassAllowed{false};
std::mutex hubConnectionConnectorMutex;
// Callers hold hubConnectionConnectorMutex while they use the returned reference.
KZHubConnection::ReverseConnector& hubConnectionConnector() {
    static KZHubConnection::ReverseConnector connector;
    return connector;
}

double hubConnectionSetting(const char* key, double fallback) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const Value value = defaults->objectForKey(key);
    return value ? value.doubleValue() : fallback;
}

// The URI with the named query parameters removed (the others as they were written).
std::string hubURIWithoutParameters(const std::string& uri, std::initializer_list<std::string> names) {
    const auto mark = uri.find('?');
    if (mark == std::string::npos) return uri;
    // Names are compared decoded, but the kept pairs are joined as written, because the URL token
    // is checked against this text. "/image?id=7&tk=Q&ts=5" gives "/image?id=7"; when nothing is
    // kept, the question mark goes too.
    std::string kept;
    for (const QueryPair& pair : queryPairs(uri.substr(mark + 1))) {
        const std::string name = percentDecode(pair.name).value_or("");
        bool drop = false;
        for (const auto& unwanted : names) drop = drop || name == unwanted;
        if (!drop) kept += (kept.empty() ? "" : "&") + pair.name + (pair.hasValue ? "=" + pair.value : "");
    }
    return uri.substr(0, mark) + (kept.empty() ? "" : "?" + kept);
}
}  // namespace

KZHubConnection::KZHubConnection(HTTPConnectionContext context, std::shared_ptr<KZHubServer> server)
    : HTTPConnection(std::move(context)), server_(std::move(server)) {}

// Closes a body file that is still open when the connection goes away in the middle of an upload.
KZHubConnection::~KZHubConnection() { releaseRequestBodyResources(); }

void KZHubConnection::setReverseConnector(ReverseConnector connector) {
    std::lock_guard lock(hubConnectionConnectorMutex);
    hubConnectionConnector() = std::move(connector);
}

void KZHubConnection::allowAuthenticationBypassForTests(bool allow) { hubConnectionBypassAllowed = allow; }

bool KZHubConnection::acceptsHost(const std::optional<std::string>& host) {
    // An HTTP/1.0 client may leave the header out.
    return host ? KZNetUtils::isHostOfThisMachine(*host) : requestVersion() == 10;
}

// Resets first, so that neither a body nor the authentication of an earlier request on a
// kept-alive connection carries over to this one.
bool KZHubConnection::acceptsMethod(const std::string& method, const std::string&) {
    releaseRequestBodyResources();
    authenticated_ = false;
    return method == "GET" || method == "DELETE" || method == "POST" || method == "PUT";
}

// Without storage from the server no destination is set, and receiveBodyPiece then drops the
// bytes.
void KZHubConnection::willReceiveBodyOfSize(std::uint64_t size) {
    responseLength_ = size;
    const auto storage = server_->storageInfoForHTTPMethod(requestMethod(), requestURI(), size, requestHeader("Content-Type"));
    if (!storage) return;
    if (!storage->writeToFile) {
        NSData buffer;
        // The announced size is only the peer's claim, so it is capped: an announced 5 GB reserves
        // 131072 bytes.
        buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, hubConnectionMemoryBodyLimit)));
        requestBodyData_ = std::move(buffer);
        return;
    }
    if (storage->chunkUpload) {
        chunkUpload_ = storage->chunkUpload;
        chunk_ = storage->chunk;
        return;
    }
    requestBodyFilePath_ = storage->filePath;
    requestBodyFile_ = openFileBelowHome(requestBodyFilePath_, O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

void KZHubConnection::receiveBodyPiece(const NSData& piece) {
    if (chunkUpload_) return chunkUpload_->writeChunkPiece(chunk_, piece.data(), piece.size());
    if (requestBodyFile_ >= 0) {
        // A short write shows in the file's size, which the handler checks.
        [[maybe_unused]] const ssize_t written = ::write(requestBodyFile_, piece.data(), piece.size());
        return;
    }
    if (!requestBodyData_) return;
    // Checked before the bytes are added. With 131000 bytes held, a piece of 100 would make
    // 131100, so the whole body is dropped rather than cut short, and the empty optional makes
    // later pieces return above.
    if (requestBodyData_->size() + piece.size() > hubConnectionMemoryBodyLimit) {
        requestBodyData_.reset();
        return;
    }
    requestBodyData_->insert(requestBodyData_->end(), piece.begin(), piece.end());
}

// Only the descriptor goes; the path stays for responseForMethod to pass on.
void KZHubConnection::bodyDidEnd() { closeRequestBodyFile(); }

void KZHubConnection::closeRequestBodyFile() {
    if (requestBodyFile_ >= 0) ::close(requestBodyFile_);
    // Marks the file as closed. Several paths call this method, and a second close of the same
    // number could hit a descriptor opened since for something else.
    requestBodyFile_ = -1;
}

// The query is ignored, so "/ping?x=1" is as open as "/ping".
bool KZHubConnection::requiresAuthenticationForPath(const std::string& path) {
    const std::string bare = KZHubServer::pathWithoutParametersForRequestPath(path);
    return bare != "/ping" && bare != "/status";
}

// `decided` reports that both tk and ts were given. The token then settles the request alone, and
// the caller does not go on to the signed headers after a refusal.
bool KZHubConnection::isAuthenticatedByURLToken(const ValueDictionary& parameters, bool& decided) {
    const auto tk = parameters.find("tk"), ts = parameters.find("ts");
    decided = tk != parameters.end() && ts != parameters.end();
    if (!decided) return false;
    // URL tokens outlive nothing: a stamp too old or too far ahead is refused.
    const double stamp = std::atof(ts->second.stringValue().c_str()) / 1000.0;
    // ts counts milliseconds, so 1700000000000 is the stamp 1700000000 s. A positive age lies in
    // the past and a negative one ahead; with the default settings, ages from -300 to 86400 pass.
    // NaN needs the isfinite test, because both comparisons are false for it.
    const double age = server_->now().timeIntervalSince1970() - stamp;
    if (!std::isfinite(age) || age > hubConnectionSetting(KZHubServerURLTokenMaxAgeSetting, hubConnectionDefaultTokenMaxAge) ||
        -age > hubConnectionSetting(KZHubServerURLTokenMaxAheadSetting, hubConnectionDefaultTokenMaxAhead))
        return false;
    // A token cannot cover itself, so tk and ts are taken out before it is computed again; the
    // stamp is passed separately.
    const NSURL url = NSURL::URLWithString("http://localhost" + hubURIWithoutParameters(requestURI(), {"tk", "ts"}));
    const std::string timestamp = ts->second.stringValue();
    const std::string given = tk->second.stringValue();
    // Both variants are computed before they are combined, so the second one runs even when the
    // first has matched.
    const bool byUserGUID = constantTimeEquals(
        given, KZAuthHelper::generateAuthTokenParamForURL(url, peerAddress(), timestamp, server_->uiDeviceId(), false));
    const bool byAccessGUID = constantTimeEquals(
        given, KZAuthHelper::generateAuthTokenParamForURL(url, peerAddress(), timestamp, server_->uiDeviceId(), true));
    return byUserGUID || byAccessGUID;
}

// Tries the test bypass, the URL token, the file window and the signed headers, in that order.
// `cause` is set only once an Authorization header is present; earlier refusals leave it
// untouched.
bool KZHubConnection::isAuthenticatedWithCause(std::optional<std::string>& cause) {
    if (hubConnectionBypassAllowed && NSUserDefaults::standardUserDefaults()->boolForKey(KZHubServerDisableAuthSetting)) {
        markAuthenticated();
        return true;
    }
    if (!KZNetUtils::isIPAddressValid(peerAddress())) return false;
    ValueDictionary parameters;
    std::string method;
    KZMediaAPIHubResponse::mediaAPIMethod(method, parameters, requestURI());
    bool decided = false;
    if (isAuthenticatedByURLToken(parameters, decided)) {
        markAuthenticated();
        return true;
    }
    if (decided) return false;
    const std::string bare = KZHubServer::pathWithoutParametersForRequestPath(requestURI());
    // These two paths end here, so signed headers sent with them are not looked at. Being let
    // through does not call markAuthenticated, and therefore leads to no reverse connection.
    if (bare == "/image" || bare == "/download") return mayFetchFiles();
    const auto authorization = requestHeader("Authorization");
    if (!authorization) return false;
    const auto guid = KZCloudDevice::cloudGUID();
    if (!guid || guid->empty()) {
        cause = "No user GUID specified.";
        return false;
    }
    const auto serverID = requestHeader("ServerID");
    // An empty device ID of our own refuses everyone; without that test an empty ServerID header
    // would equal it.
    if (!serverID || server_->uiDeviceId().empty() || *serverID != server_->uiDeviceId()) {
        cause = "Device IDs do not match.";
        return false;
    }
    const auto dateText = requestHeader("Date");
    if (!dateText) {
        cause = "No timestamp delivered in request.";
        return false;
    }
    const auto date = dateFromRFC1123String(*dateText);
    // A date that does not parse becomes infinitely far off and fails the check below. trunc drops
    // the fraction, so 300.9 s counts as 300 and passes, while 301 s is refused.
    const double offset = date ? std::trunc(date->timeIntervalSince1970() - server_->now().timeIntervalSince1970()) : INFINITY;
    if (std::fabs(offset) > hubConnectionDateTolerance) {
        cause = "Timestamp offset exceeds max allowed offset.";
        return false;
    }
    const NSURL url = NSURL::URLWithString("http://localhost" + requestURI());
    // Uses the Date text as it was sent, not the parsed date, since a reformatted date could give
    // another token.
    if (!constantTimeEquals(KZAuthHelper::generateAuthTokenForURL(url, *dateText, *serverID), *authorization)) {
        cause = "Auth token incorrect";
        return false;
    }
    markAuthenticated();
    return true;
}

// Records the success at three levels: this request, this connection and, in the server, the
// peer's address.
void KZHubConnection::markAuthenticated() {
    authenticated_ = true;
    connectionAuthenticated_ = true;
    server_->markHostAsAuthenticated(peerAddress());
}

// A signed request opens files and artwork without a token to its own connection, and for 30 s to its
// peer's address: other phones fetch them on connections of their own. Never by address for loopback,
// which every user and every page of a browser on this machine shares.
bool KZHubConnection::mayFetchFiles() const {
    if (connectionAuthenticated_) return true;
    return !KZNetUtils::isLoopbackAddress(peerAddress()) && server_->isHostActive(peerAddress());
}

bool KZHubConnection::refusesRequest() { return server_->isAboutToStop(); }

HTTPResponsePtr KZHubConnection::responseForMethod(const std::string& method, const std::string& path) {
    server_->onNewRequest();
    const DispatchQueuePtr queue = server_->responsePreparationQueue();
    const std::string bare = KZHubServer::pathWithoutParametersForRequestPath(path);
    const bool active = mayFetchFiles();
    HTTPResponsePtr response;
    // Without permission to fetch files, or with another method, these paths fall through to the
    // API response.
    if (method == "GET" && bare == "/image" && active) {
        auto image = std::make_shared<KZImageDataHubResponse>(path, this, server_, queue);
        image->start();
        response = image;
    } else if (method == "GET" && bare == "/download" && active) {
        auto file = std::make_shared<KZMediaFileHubResponse>(path, this, server_, queue);
        file->start();
        response = file;
    } else {
        auto api = std::make_shared<KZMediaAPIHubResponse>(method, path, responseLength_, requestBodyData_,
                                                           requestBodyFilePath_, this, server_, queue);
        api->start();
        response = api;
    }
    // Must follow the construction of the API response, which takes the body data, its length and
    // the file path from these members.
    releaseRequestBodyResources();
    reverseConnect();
    return response;
}

void KZHubConnection::responseDidEnd() { releaseRequestBodyResources(); }

// May run several times for one request, so each step tolerates state that is already empty. The
// path is forgotten, but the file is not deleted.
void KZHubConnection::releaseRequestBodyResources() {
    responseLength_ = 0;
    requestBodyData_.reset();
    requestBodyFilePath_.clear();
    chunkUpload_.reset();
    closeRequestBodyFile();
}

void KZHubConnection::reverseConnect() {
    // Only a peer that proved itself is called back.
    if (!authenticated_) return;
    const std::string peer = peerAddress();
    if (peer.empty() || peer == KZNetUtils::currentIPAddress()) return;
    const auto deviceID = requestHeader("KZDeviceID");
    const auto port = requestHeader("KZHubPort");
    if (!deviceID && !port) return;
    std::optional<std::string> address;
    // The host part is the address the peer connected from; the header supplies only the port.
    if (port) address = peer + ":" + std::to_string(std::atoi(port->c_str()));
    ReverseConnector connector;
    {
        // The hook is copied under the lock and called outside it, so a hook that itself calls
        // setReverseConnector does not deadlock.
        std::lock_guard lock(hubConnectionConnectorMutex);
        connector = hubConnectionConnector();
    }
    if (connector)
        connector(address, deviceID.value_or(""));
    else
        KZDeviceManager::deviceManager()->reverseConnectToDeviceWithAddress(address, deviceID);
}
