// The HLS proxy's reading of what a player asks: the request URI below the server's token (playlist
// look-up, segment names, base names and indexes), and the target URLs it makes proxy URLs and base
// names of. The segmenter is the contract's base: it never starts a transfer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/HLSProxy/KZHLSProxyServer.h"
#include "platform/foundation/ns_path_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto server = [] {
        auto made = std::make_shared<KZHLSProxyServer>();
        const NSURL target = NSURL::fileURLWithPath(NSHomeDirectory() + "/Documents/My Movie.avi");
        if (const auto url = made->proxyURLFromURL(target))
            made->prepareToProxyURL(*url, target, std::make_shared<KZHLSSegmenter>(target, 10.0));
        return made;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    server->responseForPath("/" + server->token() + "/" + input, std::weak_ptr<HTTPResponseListener>());
    server->responseForPath(input, std::weak_ptr<HTTPResponseListener>());
    const NSURL url = NSURL::URLWithString(input);
    if (!url.isNull()) {
        KZHLSProxyServer::segmentBaseNameForURL(url);
        server->proxyURLFromURL(url);
    }
    return 0;
}
