#pragma once

#include <functional>
#include <memory>

#include "app/ArtworkSupport/KZArtworkReader.h"

class KZImageGenerator;

// "sbx" URLs: a media file of the document folder, by its embedded artwork or the frame in its middle,
// through the extractor its extension calls for. Only regular files of the app's home folder and the
// bundle's resources are read.
class KZSandboxArtworkReader : public KZArtworkReader {
public:
    // Makes the framework's poster generator for its own formats.
    using FrameworkImageGeneratorFactory = std::function<std::shared_ptr<KZImageGenerator>(const NSURL& contentURL)>;

    using KZArtworkReader::KZArtworkReader;
    static const KZArtworkReaderClass& readerClass();

    UIImagePtr readPosterImageFromFileURL(const NSURL& url) override;

    // The "file" URL of an "sbx" URL's path; null when it has none.
    static NSURL fileURLForSandboxURL(const NSURL& url);
    // The platform asset's embedded artwork (ID3 or iTunes), else its middle frame.
    static UIImagePtr readAVPosterImageFromFile(const NSURL& url);
    // The FFmpeg generator's poster.
    static UIImagePtr readFMPosterImageFromFile(const NSURL& url);
    // The framework generator's poster; null while no factory is set.
    static UIImagePtr readVortanePosterImageFromFile(const NSURL& url);
    static void setFrameworkImageGeneratorFactory(FrameworkImageGeneratorFactory factory);
};

// "sbs" URLs: a document-folder file played through prepared shadow files. Unless skipped, a preparation
// runs first (blocking the calling thread until it finishes on the main queue), then the prepared movie's
// middle frame is read.
class KZSBSArtworkReader : public KZSandboxArtworkReader {
public:
    using KZSandboxArtworkReader::KZSandboxArtworkReader;
    static const KZArtworkReaderClass& readerClass();

    bool skipPreparation() const { return skipPreparation_; }
    void setSkipPreparation(bool skip) { skipPreparation_ = skip; }

    UIImagePtr readPosterImageFromFileURL(const NSURL& url) override;

private:
    bool skipPreparation_ = false;
};

// "rvd" URLs: a video on a storage drive, read over HTTP(S) from the URL its device gives.
class KZRemoteVideoArtworkReader : public KZSandboxArtworkReader {
public:
    using KZSandboxArtworkReader::KZSandboxArtworkReader;
    static const KZArtworkReaderClass& readerClass();

    UIImagePtr readPosterImageFromFileURL(const NSURL& url) override;
};
