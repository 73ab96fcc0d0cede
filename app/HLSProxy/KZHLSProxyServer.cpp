/*
 * Runs one shared HTTP server on the loopback interface that maps proxy URLs to media targets and
 * their segmenters. The class operations start it with the first target, fill its tables and drop
 * it when the tables are empty, under one class-wide lock. A request takes another road:
 * responseForPath checks the token, looks up the playlist or segment name under tablesLock_ alone,
 * and makes the response outside that lock. Where both locks are needed, the class lock is taken
 * first. Proxy URLs carry the bound port, so the server must be started before one is built.
 */
#include "app/HLSProxy/KZHLSProxyServer.h"


#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/HLSProxy/KZHLSPlaylistDataResponse.h"
#include "app/HLSProxy/KZHLSProxyConnection.h"
#include "app/HLSProxy/KZHLSSegmentDataResponse.h"
#include "app/HLSProxy/KZHLSSegmentFileResponse.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/secure_random.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Class-wide state: the shared server and the lock every class operation holds.
struct SharedProxy {
    std::mutex lock;
    std::shared_ptr<KZHLSProxyServer> server;
};

SharedProxy& sharedProxy() {
    static SharedProxy shared;
    return shared;
}

std::shared_ptr<KZHLSProxyServer> sharedServerLocked() {
    auto& shared = sharedProxy();
    if (!shared.server) shared.server = std::make_shared<KZHLSProxyServer>();
    return shared.server;
}

// Other holders may still have a pointer to the server, so it is stopped here and not left to its
// destructor; dropping the pointer makes the next start build a new server with a new token.
void closeIfUnusedLocked() {
    auto& shared = sharedProxy();
    if (!shared.server || shared.server->hasProxiedURLs()) return;
    if (shared.server->isListening()) shared.server->stop();
    shared.server.reset();
}

std::string proxyRandomToken() { return secureRandomHex(16); }

// The characters a URL may carry as they are: percent-escaping with the platform's default set
// leaves these alone. A number sign is escaped all the same: left in a file's path it would end the
// proxy URL's query, and the player would ask for another playlist.
constexpr const char* kProxyLegalURLCharacters = "!*'();:@&=+$,/?[]";

// The segment index of a name's last part: decimal digits alone (leading zeros allowed); anything else
// names no segment. An index too large for 32 bits becomes the largest, which no playlist reaches.
std::optional<std::int32_t> proxySegmentIndexValue(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const auto first = text.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    // Counting digits after the leading zeros keeps std::stoll within its range: "007" gives 7,
    // the ten digits of "4294967295" are parsed and cut to INT32_MAX, and the eleven of
    // "99999999999" never reach the parser.
    if (text.size() - first > 10) return INT32_MAX;
    return static_cast<std::int32_t>(std::min<long long>(std::stoll(text.substr(first)), INT32_MAX));
}

// Cuts at the last dot only, so "holiday.part.2.mkv" keeps "holiday.part.2"; a name that begins
// with its only dot is kept whole.
std::string proxyNameWithoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string proxyLastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

NSErrorPtr proxyOutsideHomeError(const NSURL& targetURL) {
    return NSError::errorWithDomain(
        NSPOSIXErrorDomain, EINVAL,
        {{NSLocalizedDescriptionKey, Value("The file cannot be proxied: it lies outside the app's home folder")},
         {NSLocalizedFailureReasonErrorKey, Value("Not in the home folder: " + targetURL.path())}});
}

}  // namespace

std::shared_ptr<KZHLSProxyServer> KZHLSProxyServer::sharedHLSProxyServer() {
    std::lock_guard lock(sharedProxy().lock);
    return sharedServerLocked();
}

std::shared_ptr<KZHLSProxyServer> KZHLSProxyServer::existingSharedHLSProxyServer() {
    std::lock_guard lock(sharedProxy().lock);
    return sharedProxy().server;
}

bool KZHLSProxyServer::startProxyingTargetURL(const NSURL& targetURL, const KZHLSSegmenterPtr& segmenter,
                                              std::optional<NSURL>* proxyURL, NSErrorPtr* error) {
    // Held from start to registration: a stop on another thread could otherwise find the tables
    // still empty and close the server in between.
    std::lock_guard lock(sharedProxy().lock);
    const auto server = sharedServerLocked();
    if (!server->isListening() && !server->start(error)) {
        closeIfUnusedLocked();
        return false;
    }
    const std::optional<NSURL> url = server->proxyURLFromURL(targetURL);
    // Written even when there is no URL, so a caller's older value does not survive this failure.
    if (proxyURL) *proxyURL = url;
    if (!url) {
        if (error) *error = proxyOutsideHomeError(targetURL);
        closeIfUnusedLocked();
        return false;
    }
    server->prepareToProxyURL(*url, targetURL, segmenter);
    return true;
}

void KZHLSProxyServer::stopProxyingTargetURL(const NSURL&, const NSURL& proxyURL) {
    std::lock_guard lock(sharedProxy().lock);
    if (!sharedProxy().server) return;
    sharedProxy().server->removeEntryForProxyURL(proxyURL);
    closeIfUnusedLocked();
}

void KZHLSProxyServer::closeSharedProxyServerIfUnused() {
    std::lock_guard lock(sharedProxy().lock);
    closeIfUnusedLocked();
}

std::string KZHLSProxyServer::segmentBaseNameForURL(const NSURL& url) {
    std::string name;
    if (url.isFileURL()) {
        name = proxyNameWithoutExtension(url.lastPathComponent());
    } else {
        // An escaped id may itself hold a path: "dir%2FInner.flv" is decoded and reduced to
        // "Inner.flv".
        const auto id = valueForParameter(url, "id", true);
        name = proxyNameWithoutExtension(proxyLastPathComponent(id ? *id : url.path()));
    }
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == ' ') c = '_';
    }
    return name;
}

KZHLSProxyServer::KZHLSProxyServer() : token_(proxyRandomToken()) {}

// Stopped here, while the token and the tables still exist; the base destructor runs only after
// they are gone.
KZHLSProxyServer::~KZHLSProxyServer() { HTTPServer::stop(); }

bool KZHLSProxyServer::start(NSErrorPtr* error) {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    const Value port = defaults->objectForKey(KZHLSProxyServerPortKey);
    // An absent setting is the fixed port; tests set 0 for a free one.
    const int chosen = port.isNone() || port.isNull() ? KZHLSProxyServerDefaultPort
                                                      : static_cast<int>(defaults->integerForKey(KZHLSProxyServerPortKey));
    setPort(chosen);
    setInterface("localhost");
    // The player alone reads here, and a paused player may hold a full socket for minutes: its
    // segment waits as long as the connection stays open.
    HTTPServerLimits limits = HTTPServer::limits();
    limits.sendTimeout = std::chrono::milliseconds(0);
    setLimits(limits);
    // A weak pointer, because the server keeps the factory: a shared one would make the server own
    // itself and never be freed. It needs a server already held by a shared_ptr.
    std::weak_ptr<KZHLSProxyServer> weakSelf = weak_from_this();
    setConnectionFactory([weakSelf](const HTTPConnectionContext& context) {
        return std::make_shared<KZHLSProxyConnection>(context, weakSelf);
    });
    if (HTTPServer::start(error)) return true;
    if (chosen == 0) return false;
    // Another program holding the port (another user's, say) must not keep every proxied file from
    // playing: the URLs are built with whatever port the proxy got.
    setPort(0);
    // The first failure is forgotten, or a retry that succeeds would return true with an error
    // set.
    if (error) *error = nullptr;
    return HTTPServer::start(error);
}

void KZHLSProxyServer::stop() { HTTPServer::stop(); }

std::optional<NSURL> KZHLSProxyServer::proxyURLFromURL(const NSURL& url) const {
    const std::string prefix = "http://localhost:" + std::to_string(boundPort()) + "/" + token_ + "/index.m3u8?path=";
    if (url.isFileURL()) {
        const std::string path = url.path();
        std::string home = NSHomeDirectory();
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        // The home folder must be followed by a slash and at least one more character: with
        // "/home/u", "/home/u/a.avi" passes, while "/home/u" itself and "/home/u-other/a.avi" do
        // not. The length test comes first and keeps path[home.size()] in range.
        if (home.empty() || path.size() <= home.size() + 1 || path.compare(0, home.size(), home) != 0 ||
            path[home.size()] != '/')
            return std::nullopt;
        return NSURL::URLWithString(prefix + percentEncode(path.substr(home.size()), kProxyLegalURLCharacters));
    }
    // Unescaped first so that escapes are not escaped twice: "%20" becomes a space and then "%20"
    // again, not "%2520". Text that cannot be unescaped is used as it stands.
    const std::string unescaped = stringByReplacingPercentEscapes(url.absoluteString()).value_or(url.absoluteString());
    return NSURL::URLWithString(prefix + URLEncodedString(unescaped));
}

// Gives the key in the form a request line carries, since responseForPath looks up the raw URI. A
// URL without a query still gets the "?".
std::string KZHLSProxyServer::playlistRequestString(const NSURL& proxyURL) {
    return proxyURL.percentEncodedPath() + "?" + proxyURL.query().value_or("");
}

// Registering a known proxy URL again keeps its base name, so segment names already listed in a
// playlist stay valid, and puts the new segmenter in place of the old.
void KZHLSProxyServer::prepareToProxyURL(const NSURL& proxyURL, const NSURL& targetURL, const KZHLSSegmenterPtr& segmenter) {
    std::lock_guard lock(tablesLock_);
    proxyURLMap_.emplace(proxyURL.absoluteString(), targetURL);
    const std::string request = playlistRequestString(proxyURL);
    std::string baseName;
    if (auto known = playlistPathToSegmentBaseNameMap_.find(request); known != playlistPathToSegmentBaseNameMap_.end()) {
        baseName = known->second;
    } else {
        // Two targets of the same name each keep their own segments: a name taken by another
        // segmenter gets "-2", "-3" and so on.
        const std::string base = segmentBaseNameForURL(targetURL);
        baseName = base;
        // With "clip" held by one segmenter and "clip-2" by another, a third gets "clip-3". The
        // same segmenter may share its name among several proxy URLs.
        for (int suffix = 2;; ++suffix) {
            const auto taken = segmentBaseNameToSegmenterMap_.find(baseName);
            if (taken == segmentBaseNameToSegmenterMap_.end() || taken->second == segmenter) break;
            baseName = base + "-" + std::to_string(suffix);
        }
    }
    playlistPathToSegmenterMap_[request] = segmenter;
    segmentBaseNameToSegmenterMap_[baseName] = segmenter;
    playlistPathToSegmentBaseNameMap_[request] = baseName;
}

void KZHLSProxyServer::removeEntryForProxyURL(const NSURL& proxyURL) {
    std::lock_guard lock(tablesLock_);
    proxyURLMap_.erase(proxyURL.absoluteString());
    const std::string request = playlistRequestString(proxyURL);
    playlistPathToSegmenterMap_.erase(request);
    const auto named = playlistPathToSegmentBaseNameMap_.find(request);
    if (named == playlistPathToSegmentBaseNameMap_.end()) return;
    const std::string baseName = named->second;
    playlistPathToSegmentBaseNameMap_.erase(named);
    // Another playlist may use the same name and segmenter, so the segment entry goes only with
    // the last of them.
    for (const auto& [otherRequest, otherName] : playlistPathToSegmentBaseNameMap_)
        if (otherName == baseName) return;
    segmentBaseNameToSegmenterMap_.erase(baseName);
}

bool KZHLSProxyServer::hasProxiedURLs() const {
    std::lock_guard lock(tablesLock_);
    return !proxyURLMap_.empty();
}

std::string KZHLSProxyServer::segmentBaseNameForProxyURL(const NSURL& proxyURL) const {
    std::lock_guard lock(tablesLock_);
    const auto found = playlistPathToSegmentBaseNameMap_.find(playlistRequestString(proxyURL));
    return found == playlistPathToSegmentBaseNameMap_.end() ? std::string() : found->second;
}

NSURL KZHLSProxyServer::proxyURLFromPath(const std::string& uri) const {
    // Rebuilt with the same host and port as in proxyURLFromURL, whatever Host the client sent, so
    // that the text can match a key of proxyURLMap_.
    return NSURL::URLWithString("http://localhost:" + std::to_string(boundPort()) + uri);
}

std::optional<NSURL> KZHLSProxyServer::urlFromProxyURLPath(const std::string& uri) const {
    const NSURL url = proxyURLFromPath(uri);
    std::lock_guard lock(tablesLock_);
    const auto found = proxyURLMap_.find(url.absoluteString());
    if (found == proxyURLMap_.end()) return std::nullopt;
    return found->second;
}

HTTPResponsePtr KZHLSProxyServer::responseForPath(const std::string& uri, const std::weak_ptr<HTTPResponseListener>& connection) {
    const std::string tokenPrefix = "/" + token_ + "/";
    // The length test guarantees a full prefix to compare. The comparison takes the same time
    // wherever the texts differ, so the delay does not show how much of a guess was right.
    if (uri.size() < tokenPrefix.size() || !constantTimeEquals(std::string_view(uri).substr(0, tokenPrefix.size()), tokenPrefix))
        return nullptr;
    // Called before the lock below, because it takes tablesLock_ itself and the mutex is not
    // recursive.
    if (urlFromProxyURLPath(uri)) {
        KZHLSSegmenterPtr segmenter;
        std::string baseName;
        {
            std::lock_guard lock(tablesLock_);
            const auto found = playlistPathToSegmenterMap_.find(uri);
            // The entry can be removed between the two lookups, so a miss is still possible here.
            if (found == playlistPathToSegmenterMap_.end()) return nullptr;
            segmenter = found->second;
            baseName = playlistPathToSegmentBaseNameMap_[uri];
        }
        return KZHLSPlaylistDataResponse::create(segmenter, connection, baseName);
    }
    const NSURL url = proxyURLFromPath(uri);
    if (url.isNull() || url.pathExtension() != "ts") return nullptr;
    const std::string name = proxyNameWithoutExtension(url.lastPathComponent());
    // The last underscore splits, as the base name may hold more of them: "my_movie_02" gives
    // "my_movie" and "02".
    const auto split = name.rfind('_');
    if (split == std::string::npos) return nullptr;
    const std::string baseName = name.substr(0, split);
    // The result lies between 0 and INT32_MAX, so the cast to unsigned below keeps its value; with
    // three segments, index 3 is refused.
    const auto index = proxySegmentIndexValue(name.substr(split + 1));
    if (!index) return nullptr;
    KZHLSSegmenterPtr segmenter;
    {
        std::lock_guard lock(tablesLock_);
        const auto found = segmentBaseNameToSegmenterMap_.find(baseName);
        if (found == segmentBaseNameToSegmenterMap_.end()) return nullptr;
        segmenter = found->second;
    }
    // Past the playlist's end (a segmenter not yet segmented is checked by the response).
    if (segmenter->state() == KZHLSSegmenterStateSegmented && static_cast<std::uint32_t>(*index) >= segmenter->numberOfSegments())
        return nullptr;
    if (segmenter->willReturnURLForSegment()) return KZHLSSegmentFileResponse::create(segmenter, *index, connection);
    return KZHLSSegmentDataResponse::create(segmenter, *index, connection);
}
