#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avio.h>
}

#include "app/MediaPlayer/KZImageGenerator.h"
#include "platform/dispatch/queue.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwsContext;

// Pictures of a video through FFmpeg, for the FFmpeg player engine and the library's artwork reader. The file
// is opened (through the app's guarded probe) at the first request and stays open; asynchronous requests run
// one at a time on the generator's own queue, and the copy operations on the caller's thread.
class KZFMImageGenerator : public KZImageGenerator, public std::enable_shared_from_this<KZFMImageGenerator> {
public:
    static std::shared_ptr<KZFMImageGenerator> create(NSURL contentURL);
    ~KZFMImageGenerator() override;

    CGImageRef copyPosterCGImage() override;
    CGImageRef copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error) override;
    // The handler runs on the generator's queue. A request that finds the generator cancelled gets no picture
    // and POSIX error 89.
    void generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler) override;
    // Marks the generator cancelled: requests still queued end with error 89, the one running stops between
    // packets or inside the library's blocking reads. The next request clears the mark.
    void cancelAllCGImageGeneration() override;

    explicit KZFMImageGenerator(NSURL contentURL);

private:
    struct Request {
        CGSize size;
        double time = 0;
        double toleranceBefore = KZImageGeneratorUnlimitedTolerance;
        double toleranceAfter = KZImageGeneratorUnlimitedTolerance;
    };

    // Opens, prepares and takes the picture under the lock; `actualTime` starts as the requested time.
    CGImageRef run(const Request& request, double& actualTime, std::shared_ptr<NSError>& error);
    void loadAssetIfNeeded();
    int openFileAtPath();
    int prepareForImageSize(const CGSize& size);
    int copyCGImageWithSize(const Request& request, double& actualTime, CGImageRef& image);
    bool frameCoversWindow(const AVFrame* frame, std::int64_t lowest, std::int64_t highest) const;
    double frameTime(const AVFrame* frame, double fallback) const;
    CGImageRef copyCGImageFromAVFrame(const AVFrame* frame);
    void releasePictureState();
    bool isCanceled() const { return isCanceled_.load(std::memory_order_seq_cst); }
    static int interruptCallback(void* opaque);

    DispatchQueuePtr ioQueue_;
    std::mutex mutex_;
    // The interrupt record the input reads through for its whole life.
    const AVIOInterruptCB interrupt_{&KZFMImageGenerator::interruptCallback, this};
    AVFormatContext* formatContext_ = nullptr;
    // Set once opening has gone past the open itself: a later failure then stays in lastError_.
    bool openAttemptFinal_ = false;
    int videoIndex_ = -1;
    AVStream* stream_ = nullptr;
    AVCodecContext* codecContext_ = nullptr;
    AVFrame* frameYUV_ = nullptr;
    AVFrame* frameRGB_ = nullptr;
    std::uint8_t* buffer_ = nullptr;
    SwsContext* swsContext_ = nullptr;
    int destinationWidth_ = 0;
    int destinationHeight_ = 0;
    std::shared_ptr<NSError> lastError_;
    std::atomic<bool> isCanceled_{false};
};
