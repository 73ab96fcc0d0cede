/*
 * Finds the music-library item whose persistent ID is the host of the URL and answers its artwork
 * at the asked size; a bad host, an unknown item or an item without artwork gives null and leaves
 * the error untouched.
 */
#include "app/ArtworkSupport/KZiPodLibraryArtworkReader.h"

#include <cctype>

#include "platform/device/mp_media_item_artwork.h"
#include "platform/device/mp_media_query.h"

const KZArtworkReaderClass& KZiPodLibraryArtworkReader::readerClass() {
    static const KZArtworkReaderClass readerClass{
        "KZiPodLibraryArtworkReader", [](const NSURL& url) { return std::make_shared<KZiPodLibraryArtworkReader>(url); }};
    return readerClass;
}

std::optional<std::uint64_t> KZiPodLibraryArtworkReader::persistentIDOfURL(const NSURL& url) {
    const std::string& host = url.host();
    // Sixteen hexadecimal digits fill 64 bits exactly, so the loop below cannot overflow; the host
    // "1f" gives 1 * 16 + 15 = 31.
    if (host.empty() || host.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned char c : host) {
        if (!std::isxdigit(c)) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
}

UIImagePtr KZiPodLibraryArtworkReader::readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr*) {
    const auto persistentID = persistentIDOfURL(url);
    if (!persistentID) return nullptr;
    MPMediaQuery query;
    // The ID is passed as a signed number: one with its top bit set becomes the negative number of
    // the same bits.
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(
        Value(static_cast<long long>(*persistentID)), MPMediaItemPropertyPersistentID));
    const auto items = query.items();
    if (!items || items->empty()) return nullptr;
    auto artwork = items->front()->valueForProperty(MPMediaItemPropertyArtwork).asObjectOf<MPMediaItemArtwork>();
    if (!artwork) return nullptr;
    return decodedImage(artwork->imageWithSize(size), size);
}
