/*
 * Reads posters from media files by sending each to one of three extractors: the platform asset,
 * FFmpeg or a framework generator supplied through a factory. The path is confined first, and the
 * extension then picks the extractor. The factory is shared by the whole process and guarded by a
 * mutex.
 */
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"

#include <mutex>
#include <set>

#include "app/ArtworkSupport/KZArtworkFileConfinement.h"
#include "app/MediaPlayer/KZFMImageGenerator.h"
#include "platform/avfoundation/av_metadata_keys.h"

namespace {

std::mutex factoryMutex;

KZSandboxArtworkReader::FrameworkImageGeneratorFactory& frameworkFactory() {
    static KZSandboxArtworkReader::FrameworkImageGeneratorFactory factory;
    return factory;
}

UIImagePtr posterOf(const std::shared_ptr<KZImageGenerator>& generator) {
    return generator ? UIImage::imageWithCGImage(generator->copyPosterCGImage()) : nullptr;
}

}  // namespace

const KZArtworkReaderClass& KZSandboxArtworkReader::readerClass() {
    static const KZArtworkReaderClass readerClass{
        "KZSandboxArtworkReader", [](const NSURL& url) { return std::make_shared<KZSandboxArtworkReader>(url); }};
    return readerClass;
}

NSURL KZSandboxArtworkReader::fileURLForSandboxURL(const NSURL& url) {
    const std::string path = url.path();
    // The path must be absolute, otherwise a null URL is returned and the confinement check gets
    // its path.
    return path.empty() || path.front() != '/' ? NSURL() : NSURL::fileURLWithPath(path);
}

UIImagePtr KZSandboxArtworkReader::readPosterImageFromFileURL(const NSURL& url) {
    const auto path = KZConfinedArtworkSourcePath(fileURLForSandboxURL(url).path());
    if (!path) return nullptr;
    const NSURL file = NSURL::fileURLWithPath(*path);
    static const std::set<std::string> ffmpeg{"flv", "m1v", "m2v", "mkv", "mpeg", "mpg", "mpv", "webm"};
    static const std::set<std::string> framework{"kd", "kdvb", "tw", "wmv"};
    // The extension comes from the confined file, not from the URL as given, and is lowercased to
    // match the sets.
    const std::string extension = lowercasedExtension(file);
    if (ffmpeg.count(extension)) return readFMPosterImageFromFile(file);
    if (framework.count(extension)) return readVortanePosterImageFromFile(file);
    return readAVPosterImageFromFile(file);
}

UIImagePtr KZSandboxArtworkReader::readAVPosterImageFromFile(const NSURL& url) {
    AVURLAssetPtr asset = AVURLAsset::URLAssetWithURL(url);
    for (const auto& item : asset->commonMetadata()) {
        if (item->commonKey() != AVMetadataCommonKeyArtwork) continue;
        const NSData* data = nullptr;
        if (item->keySpace() == AVMetadataKeySpaceID3) {
            // An ID3 value wraps the picture bytes in a dictionary, while an iTunes value is the
            // bytes themselves.
            data = item->value()["data"].asData();
        } else if (item->keySpace() == AVMetadataKeySpaceiTunes) {
            data = item->value().asData();
        }
        if (data) {
            if (UIImagePtr picture = UIImage::imageWithData(*data)) return picture;
        }
        // Only the first artwork item is tried. If it has another key space or does not decode,
        // the video frame is used.
        break;
    }
    return videoThumbnailFromAsset(asset);
}

UIImagePtr KZSandboxArtworkReader::readFMPosterImageFromFile(const NSURL& url) {
    return posterOf(KZFMImageGenerator::create(url));
}

UIImagePtr KZSandboxArtworkReader::readVortanePosterImageFromFile(const NSURL& url) {
    FrameworkImageGeneratorFactory factory;
    {
        // The factory is copied under the lock and called outside it, so a slow generator does not
        // block setFrameworkImageGeneratorFactory, and replacing the factory leaves the running
        // copy intact.
        std::lock_guard lock(factoryMutex);
        factory = frameworkFactory();
    }
    return factory ? posterOf(factory(url)) : nullptr;
}

void KZSandboxArtworkReader::setFrameworkImageGeneratorFactory(FrameworkImageGeneratorFactory factory) {
    std::lock_guard lock(factoryMutex);
    frameworkFactory() = std::move(factory);
}
