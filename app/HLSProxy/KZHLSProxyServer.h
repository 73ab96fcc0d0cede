#pragma once

// The local HLS proxy: an HTTP server on the loopback addresses that answers, for each proxied file,
// an index playlist written from its segmenter's durations and the numbered transport stream
// segments the segmenter produces. One shared server serves every proxied file; it starts with the
// first and stops when the last one is no longer proxied.
//
// Every proxy URL begins with the running server's random token ("/<token>/index.m3u8?path=..."),
// and the playlist's relative segment names resolve below it, so that only the player given the URL
// can read the media; a request without the token is answered 404. The "path" parameter is only a
// table key: no request opens a file it names.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/HLSProxy/KZHLSSegmenter.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/network/http_response.h"
#include "platform/network/http_server.h"

class HTTPResponseListener;

// The setting holding the proxy's port (default 12345; 0 lets the system choose).
inline constexpr const char* KZHLSProxyServerPortKey = "kzHLSProxyServerPort";
inline constexpr int KZHLSProxyServerDefaultPort = 12345;

class KZHLSProxyServer : public HTTPServer, public std::enable_shared_from_this<KZHLSProxyServer> {
public:
    // The shared server, made when there is none.
    static std::shared_ptr<KZHLSProxyServer> sharedHLSProxyServer();
    // The shared server when there is one (no server is made).
    static std::shared_ptr<KZHLSProxyServer> existingSharedHLSProxyServer();

    // Starts the shared server when it is not running (false with its error when that fails), then
    // registers the target and gives its proxy URL. A target that cannot be proxied (a file outside
    // the app's home folder) gives false with the reason and no URL.
    static bool startProxyingTargetURL(const NSURL& targetURL, const KZHLSSegmenterPtr& segmenter,
                                       std::optional<NSURL>* proxyURL, NSErrorPtr* error);
    // Forgets the proxy URL (the target is not consulted) and closes the server when nothing is left.
    static void stopProxyingTargetURL(const NSURL& targetURL, const NSURL& proxyURL);
    static void closeSharedProxyServerIfUnused();
    // The segment base name of a target: the file name (or the remote URL's "id" parameter, else its
    // path) without extension, lower-cased, spaces made "_".
    static std::string segmentBaseNameForURL(const NSURL& url);

    KZHLSProxyServer();
    ~KZHLSProxyServer() override;

    // Listens on "localhost" at the port of the setting, or on a free port when that one is taken.
    bool start(NSErrorPtr* error);
    void stop();

    // "http://localhost:<port>/<token>/index.m3u8?path=<...>", none for a file outside the home folder.
    std::optional<NSURL> proxyURLFromURL(const NSURL& url) const;
    void prepareToProxyURL(const NSURL& proxyURL, const NSURL& targetURL, const KZHLSSegmenterPtr& segmenter);
    // Removes the proxy URL's entries from every table, keeping what another proxy URL still uses.
    void removeEntryForProxyURL(const NSURL& proxyURL);
    // The response for a request URI (path and query): the playlist of a proxied file, one of its
    // segments, or none (404).
    HTTPResponsePtr responseForPath(const std::string& uri, const std::weak_ptr<HTTPResponseListener>& connection);

    // The proxied target of a request URI, none when the URI is not a registered playlist.
    std::optional<NSURL> urlFromProxyURLPath(const std::string& uri) const;
    // The base name segments of the proxy URL's target are named with, empty when not registered.
    std::string segmentBaseNameForProxyURL(const NSURL& proxyURL) const;
    bool hasProxiedURLs() const;
    const std::string& token() const { return token_; }

private:
    NSURL proxyURLFromPath(const std::string& uri) const;
    static std::string playlistRequestString(const NSURL& proxyURL);

    const std::string token_;
    mutable std::mutex tablesLock_;
    // Keyed by the proxy URL's text: the target.
    std::map<std::string, NSURL> proxyURLMap_;
    // Keyed by the playlist request string (the proxy URL's path, "?", its query).
    std::map<std::string, KZHLSSegmenterPtr> playlistPathToSegmenterMap_;
    std::map<std::string, KZHLSSegmenterPtr> segmentBaseNameToSegmenterMap_;
    std::map<std::string, std::string> playlistPathToSegmentBaseNameMap_;
};
