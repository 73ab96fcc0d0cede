#pragma once

#include "app/ArtworkSupport/KZArtworkReader.h"

// "file" URLs: an image file, decoded straight to a thumbnail of the needed side. Only regular files of
// the app's home folder and the bundle's resources are read.
class KZFileArtworkReader : public KZArtworkReader {
public:
    using KZArtworkReader::KZArtworkReader;
    static const KZArtworkReaderClass& readerClass();

    UIImagePtr readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr* error) override;
};
