/*
 * Recomputes the authentication values a recorded request should carry, so a test can compare them
 * with what the client sent. Both functions build one text from the request, digest it with
 * OpenSSL and put a prefix before the Base64 form. The cloud signature normalises host, path and
 * query first, while the hub token takes the query exactly as sent.
 */
#include "tests/support/media_api_signature_check.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

std::string peerBase64(const unsigned char* bytes, unsigned length) {
    // The extra byte holds the terminating zero EVP_EncodeBlock writes; the resize drops it again.
    // A 32-byte digest gives 44 characters.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(length));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string peerLowercased(std::string text) {
    // Taking unsigned char matters, as tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string peerPercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape is kept as it is, a plus sign is not turned into a
        // space, and decoded text is not decoded again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string peerExpectedCloudSignature(const LoopbackMediaAPIRequest& request, const std::string& key) {
    std::string host = peerLowercased(request.header("host"));
    host = host.substr(0, host.find(':'));
    std::string path = peerPercentDecoded(request.path);
    // One trailing slash is dropped, but the root path stays "/".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) path = "/";
    std::string query;
    auto mark = request.target.find('?');
    if (mark != std::string::npos) {
        std::map<std::string, std::string> pairs;
        std::string rest = request.target.substr(mark + 1);
        std::size_t start = 0;
        while (start <= rest.size()) {
            auto end = std::min(rest.find('&', start), rest.size());
            std::string part = rest.substr(start, end - start);
            start = end + 1;
            if (part.empty()) continue;
            auto equals = part.find('=');
            // The map sorts by decoded name and a repeated name keeps its last value:
            // "b=2&a=1&b=3" gives "a=1&b=3".
            pairs[peerPercentDecoded(part.substr(0, equals))] =
                equals == std::string::npos ? "" : peerPercentDecoded(part.substr(equals + 1));
        }
        // Names are lowercased only after sorting, so "B" still comes before "a".
        for (const auto& [name, value] : pairs) query += (query.empty() ? "" : "&") + peerLowercased(name) + "=" + value;
    }
    std::string authorization = request.header("authorization");
    // Without an Authorization header its line stays in the text as an empty one.
    std::string text = request.method + "\n" + host + "\n" + path + "\n" + query + "\n" + request.header("date") + "\nikz\n" +
                       (authorization.empty() ? "" : "authorization:" + peerLowercased(authorization)) + "\n";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    return "ikz:" + peerBase64(digest, length);
}

std::string peerExpectedHubToken(const LoopbackMediaAPIRequest& request, const std::string& guid, const std::string& secret) {
    std::string pathPart = peerPercentDecoded(request.path);
    auto mark = request.target.find('?');
    // A bare "?" with nothing after it is left out of the text.
    if (mark != std::string::npos && mark + 1 < request.target.size()) pathPart += request.target.substr(mark);
    std::string text = request.header("date") + request.header("serverid") + pathPart + guid + secret;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    return "KZDToken " + peerBase64(digest, length);
}
