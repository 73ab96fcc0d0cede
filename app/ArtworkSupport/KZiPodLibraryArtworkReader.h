#pragma once

#include <cstdint>
#include <optional>

#include "app/ArtworkSupport/KZArtworkReader.h"

// "ipod-lib://<persistent id in hexadecimal>" URLs: the artwork of that music-library item.
class KZiPodLibraryArtworkReader : public KZArtworkReader {
public:
    using KZArtworkReader::KZArtworkReader;
    static const KZArtworkReaderClass& readerClass();

    UIImagePtr readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr* error) override;

    // The host read as a hexadecimal 64-bit number; none when it is not one.
    static std::optional<std::uint64_t> persistentIDOfURL(const NSURL& url);
};
