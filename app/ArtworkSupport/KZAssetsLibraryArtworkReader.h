#pragma once

#include <memory>

#include "app/ArtworkSupport/KZArtworkReader.h"

class KZAssetsLibraryImporter;

// "assets-library" URLs: the camera-roll importer's thumbnail of the asset, waited for on the calling
// thread (the importer answers on a global queue, so the calling thread must not be one it needs).
class KZAssetsLibraryArtworkReader : public KZArtworkReader {
public:
    // The class's readers use the shared camera-roll importer.
    static const KZArtworkReaderClass& readerClass();
    KZAssetsLibraryArtworkReader(NSURL fileURL, std::shared_ptr<KZAssetsLibraryImporter> importer);

    UIImagePtr readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr* error) override;

private:
    std::shared_ptr<KZAssetsLibraryImporter> importer_;
};
