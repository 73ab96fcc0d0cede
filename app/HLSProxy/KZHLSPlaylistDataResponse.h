#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/HLSProxy/KZHLSSegmenter.h"
#include "platform/network/http_response.h"

// The index playlist of one proxied file, written from its segmenter's durations once the file is
// segmented. Its headers are held back until then; a failure answers 500 with an empty body.
class KZHLSPlaylistDataResponse : public HTTPResponse, public std::enable_shared_from_this<KZHLSPlaylistDataResponse> {
public:
    static std::shared_ptr<KZHLSPlaylistDataResponse> create(KZHLSSegmenterPtr segmenter,
                                                             std::weak_ptr<HTTPResponseListener> connection,
                                                             std::string segmentBaseName);
    // The playlist text of a segmenter in state 3; throws what the segmenter throws.
    static std::string playlistText(KZHLSSegmenter& segmenter, const std::string& segmentBaseName);

    KZHLSPlaylistDataResponse(KZHLSSegmenterPtr segmenter, std::weak_ptr<HTTPResponseListener> connection,
                              std::string segmentBaseName);

    std::uint64_t responseLength() override;
    std::uint64_t readOffset() override;
    void setReadOffset(std::uint64_t offset) override;
    NSData readBytesOfLength(std::size_t length) override;
    bool isFinishedReading() override;
    bool holdsHeadersBack() override;
    int statusCode() override;
    std::map<std::string, std::string> extraHeaders() override;

private:
    void start();
    void segment();
    // Builds the playlist (or, failing, the 500 answer) and releases the headers.
    void finish(bool succeeded);

    const KZHLSSegmenterPtr segmenter_;
    const std::weak_ptr<HTTPResponseListener> connection_;
    const std::string segmentBaseName_;
    std::mutex lock_;
    NSData playlistData_;
    bool holdsHeadersBack_ = true;
    bool headersAsked_ = false;
    std::uint32_t readOffset_ = 0;
    int statusCode_ = 200;
};
