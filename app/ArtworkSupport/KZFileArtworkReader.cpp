/*
 * Reads a picture from a local image file, handing the decoder the path that the confinement check
 * returns and not the one in the URL.
 */
#include "app/ArtworkSupport/KZFileArtworkReader.h"

#include "app/ArtworkSupport/KZArtworkFileConfinement.h"

const KZArtworkReaderClass& KZFileArtworkReader::readerClass() {
    static const KZArtworkReaderClass readerClass{
        "KZFileArtworkReader", [](const NSURL& url) { return std::make_shared<KZFileArtworkReader>(url); }};
    return readerClass;
}

UIImagePtr KZFileArtworkReader::readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr*) {
    const auto path = url.isFileURL() ? KZConfinedArtworkSourcePath(url.path()) : std::nullopt;
    if (!path) return nullptr;
    UIImagePtr image = readImageFromFileURL(NSURL::fileURLWithPath(*path), size);
    // Forces the decoding here, on the reading thread, instead of at first drawing.
    triggerImageDecoding(image);
    return image;
}
