#pragma once

#include <optional>
#include <string>

#include "app/ArtworkSupport/KZArtworkReaderClass.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_image.h"

// Makes a picture from the local source a URL names, keeping what it made as files of the artwork file
// cache, so that a picture is extracted once per source and size. Sizes are in pixels; the zero size asks
// for the picture at its own size. A reader is used by one thread at a time.
class KZArtworkReader : public NSObject {
public:
    explicit KZArtworkReader(NSURL fileURL = NSURL()) : fileURL_(std::move(fileURL)) {}

    const NSURL& fileURL() const { return fileURL_; }
    // The error of the last read.
    const NSErrorPtr& parseError() const { return parseError_; }
    // Whether pictures made at a requested size are written to the file cache (true at creation).
    bool allowResizedImageCaching() const { return allowResizedImageCaching_; }
    void setAllowResizedImageCaching(bool allow) { allowResizedImageCaching_ = allow; }
    // Whether the last read's picture exists as a file in the cache, and which file that is.
    bool isFileCached() const { return isFileCached_; }
    const NSURL& cachedImageURL() const { return cachedImageURL_; }

    // The picture at the size: the cached file when there is one, else read from the source (and cached).
    UIImagePtr posterImageForSize(const CGSize& size);
    // That picture encoded for the extension (encodeImage); none without a picture.
    std::optional<NSData> encodedPosterImageForSize(const CGSize& size, const std::string& fileExtension);

    // The picture of a URL at a size without the sized cache. The base reads the full-size picture once
    // (cached as the own-size reader image) and scales it.
    virtual UIImagePtr readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr* error);
    // The full-size picture of a URL; the base has none.
    virtual UIImagePtr readPosterImageFromFileURL(const NSURL& url);

    // An image file decoded at its own size, or as a thumbnail whose longest side fills the size.
    static UIImagePtr readImageFromFileURL(const NSURL& url, const CGSize& size);
    // The bitmap redrawn opaque at a bounded size: sides below the bitmap's are taken from the size, a strip
    // more than five times longer than wide keeps the picture's aspect, and the picture is fitted inside.
    static UIImagePtr decodedImage(const UIImagePtr& image, const CGSize& size);
    // The frame in the middle of the asset, upright; null without a duration. A prepared shadow movie is
    // read through the one source file its track may refer to.
    static UIImagePtr videoThumbnailFromAsset(const AVAssetPtr& asset, const std::string& allowedDataReferencePath = {});
    // Forces the picture to be decoded now (drawn into a 1 x 1 context); nothing for null.
    static void triggerImageDecoding(const UIImagePtr& image);
    // Encodes the image for the source extension and writes it to the path.
    static bool saveImage(const UIImagePtr& image, const std::string& path, const std::string& sourceExtension,
                          NSErrorPtr* error);
    // "jpg"/"jpeg": JPEG at quality 0.9; "png": PNG; any other: the shorter of the two (JPEG when strictly
    // shorter).
    static std::optional<NSData> encodeImage(const UIImagePtr& image, const std::string& fileExtension);

    // The lower-cased extension of a URL's last path component.
    static std::string lowercasedExtension(const NSURL& url);

private:
    NSURL fileURL_;
    NSErrorPtr parseError_;
    bool allowResizedImageCaching_ = true;
    bool isFileCached_ = false;
    NSURL cachedImageURL_;
};

using KZArtworkReaderPtr = std::shared_ptr<KZArtworkReader>;
