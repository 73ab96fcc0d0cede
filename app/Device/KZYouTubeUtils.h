#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_url.h"

// The setting naming the host of the video-info service (plain HTTP); "www.youtube.com" when unset.
inline constexpr const char* KZYouTubeVideoInfoHostKey = "kz.youtube.videoinfo.hostname";

// Turns a video id into the URL of one directly playable stream, chosen by format code with a
// fall-back to lower codes.
class KZYouTubeUtils {
public:
    using Completion = std::function<void(const NSURL& streamURL, const NSErrorPtr& error)>;

    // Asks the video-info service; the completion runs on operationQueue(). A limit of 0 accepts the
    // requested code only.
    static void fetchMediaURLForVideoId(const std::string& videoID, int quality, int fallBackUntil, Completion completion);
    static std::shared_ptr<NSOperationQueue> operationQueue();

    // The answer's decision, apart from the request: the stream URL, or null with the error.
    static NSURL streamURLFromVideoInfo(const std::string& body, int quality, int fallBackUntil, NSErrorPtr* error);
    // The integer before the first "/"; -1 for no text.
    static int formatIdFromString(const std::string& entry);
    // The entry's decoded "url" followed by "&signature=" and its "sig".
    static std::string streamURLFromString(const std::string& entry);
    // The next lower code of 13, 17, 18, 22, 37; 13 and unknown codes answer themselves.
    static int getFallbackQuality(int code);
    // The code a lookup settles on for the listed formats.
    static int chosenFormat(const std::vector<int>& formats, int quality, int fallBackUntil);
};
