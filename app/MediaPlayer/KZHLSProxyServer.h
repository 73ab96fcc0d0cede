#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

// The phone platform's POSIX code of a refused connection, given when the proxy is not running.
inline constexpr long KZPOSIXErrorConnectionRefused = 61;

// The local HLS proxy as the player engine sees it: it answers, for a target URL and a segmenter, the
// local URL of an HLS stream made from the target, and forgets the URL when told to stop.
//
// This stand-in makes no stream itself: a source installed with setSource answers for each target
// (a loopback URL of a playlist, no URL, or an error); without a source, starting fails.
class KZHLSProxyServer {
public:
    // Answers whether the proxy runs; when it does, *proxyURL takes the local URL (none when the target
    // cannot be proxied). When it does not, *error takes the reason and *proxyURL is left alone.
    static bool startProxyingTargetURL(const NSURL& targetURL, const std::shared_ptr<KZHLSSegmenter>& segmenter,
                                       std::optional<NSURL>* proxyURL, NSErrorPtr* error);
    // Forgets the proxy URL's entry; the target URL is not consulted.
    static void stopProxyingTargetURL(const NSURL& targetURL, const NSURL& proxyURL);
    // The proxy URLs being served, oldest first.
    static std::vector<NSURL> proxiedURLs();

    // The stand-in's answer for a target: a URL, none, or (returning false) a start error.
    using Source = std::function<bool(const NSURL& targetURL, std::optional<NSURL>* proxyURL, NSErrorPtr* error)>;
    static void setSource(Source source);
};
