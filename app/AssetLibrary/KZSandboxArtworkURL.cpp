/*
 * Builds artwork URLs from media file URLs, with one escaping step shared by the shadow-file and
 * the plain form.
 */
#include "app/AssetLibrary/KZSandboxArtworkURL.h"

#include "app/Categories/NSURL+KZ.h"

namespace {

// Escapes what a URL may not hold, keeping its delimiters; then "?" becomes "%3F".
std::string escapedForURL(const std::string& text) {
    std::string escaped = percentEncode(text, "!#$&'()*+,/:;=?@");
    std::string result;
    for (char c : escaped) {
        // A bare "?" would start a query, so "a?b.mp4" becomes "a%3Fb.mp4".
        if (c == '?')
            result += "%3F";
        else
            result += c;
    }
    return result;
}

}  // namespace

NSURL KZArtworkURLForMediaFileURL(const NSURL& fileURL, bool useShadowFiles) {
    if (!fileURL) return NSURL();
    if (useShadowFiles) {
        // Decoding first avoids double escaping: "%20" left in place would become "%2520". Text
        // that cannot be decoded is used as it is.
        const std::string decoded = percentDecode(fileURL.absoluteString()).value_or(fileURL.absoluteString());
        const NSURL reparsed = NSURL::URLWithString(escapedForURL(decoded));
        return reparsed ? sbsURL(reparsed) : NSURL();
    }
    const std::string host = fileURL.host().empty() ? KZSandboxArtworkURLLocalHost : fileURL.host();
    return NSURL::URLWithString(escapedForURL("sbx://" + host + fileURL.path()));
}
