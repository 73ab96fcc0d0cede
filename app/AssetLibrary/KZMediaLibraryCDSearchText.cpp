#include <map>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "platform/coredata/string_folding.h"

std::optional<std::string> KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return foldedString(text, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch);
}

namespace {

// Start of the last UTF-8 sequence of a non-empty text.
std::size_t lastSequenceStart(const std::string& text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
    return start;
}

// The code point of a UTF-8 sequence, or nothing when it is malformed.
std::optional<char32_t> decode(const std::string& sequence) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    const std::size_t n = sequence.size();
    const unsigned char lead = byte(0);
    std::size_t expected = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (expected != n) return std::nullopt;
    char32_t cp = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return cp;
}

std::string encode(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

std::string KZMediaLibraryCDUtils::upperPrefixSearchStringForNormalizedString(const std::string& text) {
    std::string prefix = text;
    while (!prefix.empty()) {
        const std::size_t start = lastSequenceStart(prefix);
        const std::optional<char32_t> last = decode(prefix.substr(start));
        if (!last) {
            // A stray byte: incrementing it as a byte keeps the byte order, unless it is 0xFF.
            const unsigned char byte = static_cast<unsigned char>(prefix.back());
            prefix.pop_back();
            if (byte != 0xFF) return prefix + static_cast<char>(byte + 1);
            continue;
        }
        prefix.erase(start);
        char32_t next = *last + 1;
        if (next == 0xD800) next = 0xE000;  // surrogates have no UTF-8 form
        if (next <= 0x10FFFF) return prefix + encode(next);
        // The last code point of Unicode: every text with this prefix is below the shorter prefix's bound.
    }
    return prefix;
}

std::string KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName(const std::string& name,
                                                                            const std::string& entityName) {
    static const std::map<std::string, std::map<std::string, std::string>> table{
        {"MediaItem",
         {{"title", "normalizedTitle"}, {"albumTitle", "normalizedAlbumTitle"}, {"podcastTitle", "normalizedPodcastTitle"}}},
        {"MediaGroup", {{"name", "normalizedName"}}},
    };
    auto entity = table.find(entityName);
    if (entity == table.end()) return {};
    auto found = entity->second.find(name);
    return found == entity->second.end() ? std::string() : found->second;
}
