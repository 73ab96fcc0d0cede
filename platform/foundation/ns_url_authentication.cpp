/*
 * Turns the WWW-Authenticate header of a response into the protection space that a credential
 * would be for. A lowercased copy of the header serves to find the scheme and the realm key, while
 * the realm text is cut from the original at the same offsets and so keeps its case.
 */
#include "platform/foundation/ns_url_authentication.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowercasedText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The realm="..." of the challenge that begins at `from` in the header text.
std::string realmAfter(const std::string& header, std::size_t from) {
    const std::string lower = lowercasedText(header);
    const auto at = lower.find("realm=", from);
    if (at == std::string::npos) return "";
    // Six is the length of "realm=". In `Basic realm="Files"` the key is at 6, begin is 12 and the
    // text from 13 up to the closing quote is Files.
    std::size_t begin = at + 6;
    if (begin < header.size() && header[begin] == '"') {
        const auto end = header.find('"', begin + 1);
        return header.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    }
    const auto end = header.find_first_of(", ", begin);
    return header.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

std::optional<NSURLProtectionSpace> NSURLProtectionSpace::fromChallengeResponse(const NSHTTPURLResponse& response) {
    const auto header = response.valueForHTTPHeaderField("WWW-Authenticate");
    if (!header || header->empty()) return std::nullopt;
    const std::string lower = lowercasedText(*header);
    NSURLProtectionSpace space;
    const NSURL& url = response.URL();
    space.host = url.host();
    space.protocol = lowercasedText(url.scheme());
    space.port = url.port() ? *url.port() : (space.protocol == "https" ? 443 : 80);
    // These offsets are where realmAfter starts looking: in `Basic realm="a", Digest realm="b"`
    // the search from Digest gives b, not a.
    const auto digest = lower.find("digest");
    const auto basic = lower.find("basic");
    if (digest != std::string::npos) {
        space.authenticationMethod = NSURLAuthenticationMethodHTTPDigest;
        space.realm = realmAfter(*header, digest);
    } else if (basic != std::string::npos) {
        space.authenticationMethod = NSURLAuthenticationMethodHTTPBasic;
        space.realm = realmAfter(*header, basic);
    } else {
        return std::nullopt;
    }
    return space;
}
