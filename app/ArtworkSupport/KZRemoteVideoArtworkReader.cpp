/*
 * Reads a poster straight from a device's media URL, choosing the extractor by extension and
 * reusing the sandbox reader's helpers.
 */
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/MediaSupport/KZAVMediaUtils.h"

const KZArtworkReaderClass& KZRemoteVideoArtworkReader::readerClass() {
    static const KZArtworkReaderClass readerClass{
        "KZRemoteVideoArtworkReader", [](const NSURL& url) { return std::make_shared<KZRemoteVideoArtworkReader>(url); }};
    return readerClass;
}

UIImagePtr KZRemoteVideoArtworkReader::readPosterImageFromFileURL(const NSURL& url) {
    // The scheme check below must follow this step, since only the resolved URL shows where the
    // device points.
    const NSURL remote = KZArtworkManager::constructDownloadURLForResolvableArtworkURL(url, CGSize{});
    // A device supplies the URL: only the network is read, never a local file it might name.
    if (!KZArtworkManager::isHTTPArtworkURL(remote)) return nullptr;
    const std::string extension = lowercasedExtension(remote);
    if (KZAVMediaUtils::supportedVideoFileExtensionsFFmpeg().count(extension)) return readFMPosterImageFromFile(remote);
    // Framework formats give no picture here, where the sandbox reader would ask its factory.
    if (KZAVMediaUtils::supportedVideoFileExtensionsVortane().count(extension)) return nullptr;
    return readAVPosterImageFromFile(remote);
}
