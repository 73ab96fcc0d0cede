// The hub server's reading of what a peer sends: the request URI (API method, query parameters, the
// path without them, asset ids, the bit-rate limit) and a JSON request body.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string uri = input.substr(0, split);
    std::string method;
    ValueDictionary parameters;
    KZMediaAPIHubResponse::mediaAPIMethod(method, parameters, uri);
    KZMediaAPIHubResponse::extractAssetID(method);
    KZMediaAPIHubResponse::extractAssetIDFromEnd(method);
    NSErrorPtr error;
    KZHubServer::extractMaximumBitrateFromURLParameters(parameters, &error);
    KZHubServer::pathWithoutParametersForRequestPath(uri);
    if (split != std::string::npos) {
        const std::string body = input.substr(split + 1);
        KZMediaAPIHubResponse::JSONObjectFromJSONData(NSData(body.begin(), body.end()), &error);
    }
    return 0;
}
