#pragma once

// What the FFmpeg segmenter's tests share: a segmenter segmented on a fixture, segments fetched whole or
// in chunks by pumping the main run loop, and decoded frame checksums of a file by the ffmpeg tool.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/hls/segmenter_fixtures.h"

struct FetchedSegment {
    KZHLSTransferID transferID = 0;
    bool completed = false;
    std::optional<NSURL> url;
    NSData bytes;
    std::vector<std::uint32_t> chunkIndexes;
    std::vector<std::size_t> chunkSizes;
    NSErrorPtr error;
};

inline std::string segmenterErrorText(const NSErrorPtr& error) { return error ? error->localizedDescription() : ""; }

// A segmenter of the file, segmented.
inline std::shared_ptr<KZFFmpegHLSSegmenter> segmentedSegmenter(const std::string& path, double target = 10.0,
                                                                bool ramTransfer = true, bool chunked = true,
                                                                const std::string& folder = segmenterScratchFolder()) {
    DispatchQueue::markMainThread();
    auto segmenter = std::make_shared<KZFFmpegHLSSegmenter>(NSURL::fileURLWithPath(path), target, folder, ramTransfer, chunked);
    std::atomic<bool> done{false};
    NSErrorPtr error;
    segmenter->segmentWithCompletion([&](const NSErrorPtr& e) {
        error = e;
        done = true;
    });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(error, nullptr) << segmenterErrorText(error);
    return segmenter;
}

// The whole segment (bytes in memory mode, the file's bytes in file mode).
inline FetchedSegment fetchSegment(KZFFmpegHLSSegmenter& segmenter, std::uint32_t index) {
    auto fetched = std::make_shared<FetchedSegment>();
    segmenter.dataForSegment(
        index, [fetched](KZHLSTransferID id, const NSErrorPtr&) { fetched->transferID = id; },
        [fetched](KZHLSTransferID, const std::optional<NSURL>& url, const std::optional<NSData>& data, const NSErrorPtr& error) {
            fetched->url = url;
            if (data) fetched->bytes = *data;
            fetched->error = error;
            fetched->completed = true;
        });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return fetched->completed; }));
    if (fetched->url) {
        std::ifstream file(fetched->url->path(), std::ios::binary);
        fetched->bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    return *fetched;
}

// The segment in chunks, asking for each next chunk at once; with `cancelAfterChunks` the transfer is
// cancelled after that many chunks and the result holds what came until then.
inline FetchedSegment fetchChunks(KZFFmpegHLSSegmenter& segmenter, std::uint32_t index, int cancelAfterChunks = -1) {
    auto fetched = std::make_shared<FetchedSegment>();
    segmenter.chunksForSegment(
        index, [fetched](KZHLSTransferID id, const NSErrorPtr&) { fetched->transferID = id; },
        [fetched, &segmenter, cancelAfterChunks](KZHLSTransferID id, bool final, const NSData& chunk, std::uint32_t chunkIndex,
                                                 const NSErrorPtr& error) {
            fetched->bytes.insert(fetched->bytes.end(), chunk.begin(), chunk.end());
            fetched->chunkIndexes.push_back(chunkIndex);
            fetched->chunkSizes.push_back(chunk.size());
            fetched->error = error;
            if (final) {
                fetched->completed = true;
            } else if (static_cast<int>(fetched->chunkIndexes.size()) == cancelAfterChunks) {
                segmenter.cancelDataTransferForTransferID(id);
                fetched->completed = true;
            } else {
                segmenter.requestNextChunkForTransferID(id);
            }
        });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return fetched->completed; }));
    return *fetched;
}

// Waits until the segmenter's queue has run everything queued so far.
inline void drainTransmuxingQueue(KZFFmpegHLSSegmenter& segmenter) {
    std::atomic<bool> drained{false};
    segmenter.transmuxingQueue()->async([&] { drained = true; });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return drained.load(); }));
}

inline std::string writeSegmentFile(const NSData& bytes, const std::string& name) {
    const auto path = std::filesystem::path(segmenterScratchFolder()) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// The checksums of the decoded frames of one stream kind ("v" or "a") in order, by ffmpeg's framemd5.
inline std::vector<std::string> decodedFrameChecksums(const std::string& input, const std::string& kind) {
    const auto output = runHLSProxyTool("ffmpeg -nostdin -hide_banner -loglevel error -i '" + input + "' -map 0:" + kind +
                                        ":0 -f framemd5 -");
    std::vector<std::string> sums;
    std::istringstream lines(output.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        sums.push_back(line.substr(line.rfind(',') + 1));
    }
    return sums;
}
