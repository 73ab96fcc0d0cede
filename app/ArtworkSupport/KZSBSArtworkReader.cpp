/*
 * Takes the poster from a prepared shadow movie, in three steps: prepare, confine both paths, read
 * the frame.
 */
#include "app/ArtworkSupport/KZArtworkFileConfinement.h"
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/MediaPlayer/KZPlaybackPreparatorTask.h"

const KZArtworkReaderClass& KZSBSArtworkReader::readerClass() {
    static const KZArtworkReaderClass readerClass{
        "KZSBSArtworkReader", [](const NSURL& url) { return std::make_shared<KZSBSArtworkReader>(url); }};
    return readerClass;
}

UIImagePtr KZSBSArtworkReader::readPosterImageFromFileURL(const NSURL& url) {
    // When preparation is skipped, the shadow movie must already exist, or the read ends with null
    // below.
    if (!skipPreparation_) {
        KZPlaybackPreparatorTask task(url);
        if (!task.runWithDefaultProgressCheckTimeout()) return nullptr;
    }
    // The prepared movie refers to the frames of its source, and may refer to nothing else.
    const auto movie = KZConfinedArtworkSourcePath(sbsMp4URL(url).path());
    // The source path is passed along as the one file the movie's references may lead to.
    const auto source = KZConfinedArtworkSourcePath(sbsLocalURL(url).path());
    if (!movie || !source) return nullptr;
    return videoThumbnailFromAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*movie)), *source);
}
