// The still image an upload sends with its item, prepared from the item's artwork URL.
#include <filesystem>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/foundation/file_io.h"
#include "platform/uikit/ui_image.h"

void KZZozOzivaz::setThumbnailImageToUpload(std::optional<NSData> data, std::string name) {
    if (!data || data->empty()) return;
    if (name.empty()) name = "image.jpg";
    if (std::filesystem::path(name).extension().empty()) name += ".jpg";
    thumbnailImageDataToUpload_ = std::move(data);
    thumbnailImageFilenameToUpload_ = std::move(name);
}

// True means the image question is settled, with or without an image, and the caller continues
// itself. False means the callback below will continue with requestUploadIDAfterPreparingImage, so
// a caller that also went on would start the init step twice.
bool KZZozOzivaz::prepareThumbnailImageToUpload() {
    // Cleared first so that an image from an earlier preparation is not sent when this one finds
    // none.
    thumbnailImageDataToUpload_.reset();
    thumbnailImageFilenameToUpload_.clear();
    if (!mediaItemValues_) return true;
    const NSURL artwork = mediaItemValues_->artworkURL();
    if (artwork.absoluteString().empty()) return true;
    const std::string scheme = artwork.scheme();
    if (scheme == "assets-library") {
        // The camera roll answers on this upload's queue; the init step goes on from there.
        KZAssetsLibraryImporter::sharedImporter()->retrieveThumbnailForAsset(
            mediaItemValues_->assetURL(), CGSize{0, 0}, Value(), dispatchQueue_,
            [weak = weakSelf()](const UIImagePtr& image, const NSErrorPtr& error) {
                std::optional<NSData> jpeg;
                if (image && !error) jpeg = UIImageJPEGRepresentation(image, 0.9);
                // The weak reference lets the upload be freed while the photo library is still
                // working; a late answer is then dropped.
                if (auto self = weak.lock()) {
                    self->onQueue([jpeg = std::move(jpeg)](KZZozOzivaz& upload) mutable {
                        upload.setThumbnailImageToUpload(std::move(jpeg), "image.jpg");
                        // Called even when no JPEG came out: the setter ignores the empty value
                        // and the upload goes on without a thumbnail.
                        upload.requestUploadIDAfterPreparingImage();
                    });
                }
            });
        return false;
    }
    if (scheme == "file") {
        setThumbnailImageToUpload(readFileContents(artwork.path()), artwork.lastPathComponent());
    } else if (scheme == "http" || scheme == "https" || scheme == "pchub" || scheme == "cloud") {
        auto artworks = KZArtworkManager::sharedManager();
        // Uses artwork that is already at hand; otherwise the upload proceeds without a thumbnail
        // and does not wait for a download.
        if (UIImagePtr image = artworks->originalImageForURLIfAvailable(artwork)) {
            setThumbnailImageToUpload(UIImageJPEGRepresentation(image, 1.0), artworks->imageFilenameForURLIfAvailable(artwork));
        }
    } else if (scheme == "sbx" || scheme == "sbs") {
        setThumbnailImageToUpload(KZArtworkManager::sharedManager()->encodedImageWithSize(CGSize{0, 0}, artwork, "jpeg", false),
                                  "image.jpg");
    }
    return true;
}
