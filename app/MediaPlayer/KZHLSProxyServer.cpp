/*
 * Passes each start request to the installed source and records the URLs it answers with, until
 * they are stopped. One mutex covers both the source and the list.
 */
#include "app/MediaPlayer/KZHLSProxyServer.h"

#include <algorithm>

namespace {

struct ProxyState {
    std::mutex mutex;
    KZHLSProxyServer::Source source;
    std::vector<NSURL> proxied;
};

ProxyState& state() {
    static ProxyState shared;
    return shared;
}

}  // namespace

bool KZHLSProxyServer::startProxyingTargetURL(const NSURL& targetURL, const std::shared_ptr<KZHLSSegmenter>&,
                                              std::optional<NSURL>* proxyURL, NSErrorPtr* error) {
    // Held while the source runs, so a source must not call back into this class: the mutex is not
    // recursive.
    std::lock_guard lock(state().mutex);
    if (!state().source) {
        if (error)
            *error = NSError::errorWithDomain(NSPOSIXErrorDomain, KZPOSIXErrorConnectionRefused,
                                              {{NSLocalizedDescriptionKey, Value("The HLS proxy server is not running")}});
        return false;
    }
    // Collected locally so that *proxyURL changes only on success, when an empty answer also
    // clears it.
    std::optional<NSURL> answer;
    if (!state().source(targetURL, &answer, error)) return false;
    if (answer) state().proxied.push_back(*answer);
    if (proxyURL) *proxyURL = answer;
    return true;
}

void KZHLSProxyServer::stopProxyingTargetURL(const NSURL&, const NSURL& proxyURL) {
    std::lock_guard lock(state().mutex);
    auto& proxied = state().proxied;
    // Removes the first match only: a URL answered twice needs two stops. An unknown URL changes
    // nothing.
    auto found = std::find_if(proxied.begin(), proxied.end(),
                              [&](const NSURL& url) { return url.absoluteString() == proxyURL.absoluteString(); });
    if (found != proxied.end()) proxied.erase(found);
}

std::vector<NSURL> KZHLSProxyServer::proxiedURLs() {
    std::lock_guard lock(state().mutex);
    return state().proxied;
}

void KZHLSProxyServer::setSource(Source source) {
    std::lock_guard lock(state().mutex);
    state().source = std::move(source);
}
