/*
 * Turns the importer's asynchronous thumbnail request into a blocking read. The callback stores
 * the picture and the error in locals of the waiting call, then signals the semaphore that lets it
 * go on.
 */
#include "app/ArtworkSupport/KZAssetsLibraryArtworkReader.h"

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"

const KZArtworkReaderClass& KZAssetsLibraryArtworkReader::readerClass() {
    // A function-local static gives one record with a fixed address, which serves as the identity
    // of the class.
    static const KZArtworkReaderClass readerClass{"KZAssetsLibraryArtworkReader", [](const NSURL& url) {
                                                      return std::make_shared<KZAssetsLibraryArtworkReader>(
                                                          url, KZAssetsLibraryImporter::sharedImporter());
                                                  }};
    return readerClass;
}

KZAssetsLibraryArtworkReader::KZAssetsLibraryArtworkReader(NSURL fileURL, std::shared_ptr<KZAssetsLibraryImporter> importer)
    : KZArtworkReader(std::move(fileURL)), importer_(std::move(importer)) {}

UIImagePtr KZAssetsLibraryArtworkReader::readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size,
                                                                          NSErrorPtr* error) {
    if (!importer_) return nullptr;
    UIImagePtr image;
    NSErrorPtr failure;
    KZExecuteBlockAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& semaphore) {
        importer_->retrieveThumbnailForAsset(url, size, Value(), DispatchQueue::global(),
                                             [&image, &failure, semaphore](const UIImagePtr& thumbnail, const NSErrorPtr& e) {
                                                 image = thumbnail;
                                                 failure = e;
                                                 // The signal must come last: the waiting call may
                                                 // return right after it, and the locals captured by
                                                 // reference are then gone.
                                                 semaphore->signal();
                                             });
    });
    // On success this writes null, which clears an error the caller's variable may still hold.
    if (error) *error = failure;
    return image;
}
