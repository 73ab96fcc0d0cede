/*
 * Builds asset URLs and derives identifiers from relative paths by hashing, so the same path gives
 * the same identifier on every run and a renamed file gets a new one.
 */
#include "platform/device/al_asset_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::uint64_t fnv1a(const std::string& text, std::uint64_t seed) {
    std::uint64_t hash = seed;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

NSURL ALAssetURLForIdentifier(const std::string& identifier, const std::string& extension) {
    std::string ext = extension;
    // Taking unsigned char keeps toupper defined for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return NSURL::URLWithString("assets-library://asset/asset." + ext + "?id=" + identifier + "&ext=" + ext);
}

std::string ALAssetIdentifierForRelativePath(const std::string& relativePath) {
    const std::uint64_t high = fnv1a(relativePath, 0xcbf29ce484222325ULL);
    // A second seed gives another 64 bits, and the fields below use all 128: 32, 16, 16, 16 and
    // 48. The text is 36 characters, which fits the buffer.
    const std::uint64_t low = fnv1a(relativePath, 0x84222325cbf29ce4ULL);
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}
