#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"

namespace {

NSURL urlOfValue(const Value& value) {
    if (const NSURL* url = value.asURL()) return *url;
    if (const std::string* text = value.asString()) return NSURL::URLWithString(*text);
    return NSURL();
}

bool hasSbsScheme(const NSURL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "sbs";
}

}  // namespace

void KZMediaLibraryCDUtils::addDeletionURLsFromItem(const KZMediaItem& item, std::vector<NSURL>& urls) {
    for (const char* key : {KZMediaItemPropertyArtworkURL, KZMediaItemPropertyArtistArtworkURL, KZMediaItemPropertyAssetURL}) {
        const NSURL url = urlOfValue(item.valueForProperty(key));
        if (!url) continue;
        if (!hasSbsScheme(url)) {
            urls.push_back(url);
        } else if (std::string_view(key) == KZMediaItemPropertyAssetURL) {
            // A document-folder item: its file and the MP4 and MP3 copies prepared for playback.
            for (const NSURL& local : {sbsLocalURL(url), sbsMp4URL(url), sbsMp3URL(url)}) {
                if (local) urls.push_back(local);
            }
        }
    }
}
