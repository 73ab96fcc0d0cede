/*
 * Finds a stream URL in two steps: a request to the video-info service, run on a serial queue, and
 * a decision that works on the answer's text alone. The answer is a form whose values are lists:
 * one names the format codes, the other holds the streams, and the two belong together by
 * position. The decision settles on a code, finds its place in the first list and takes the stream
 * at the same place in the second. A failure reaches the completion as an error with a null URL.
 */
#include "app/Device/KZYouTubeUtils.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZWebURLSafety.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_connection.h"

namespace {

// Empty pieces are kept, so positions stay true: "a,,b" gives three pieces and an empty text gives
// one.
std::vector<std::string> splitText(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

// Form decoding: "+" is a space, then percent escapes.
std::string decoded(std::string text) {
    // Must come before the escapes are resolved, or a real plus sign written as "%2B" would turn
    // into a space.
    std::replace(text.begin(), text.end(), '+', ' ');
    return stringByReplacingPercentEscapes(text).value_or(text);
}

// Key and value of each "k=v" piece; the value is the text between the first and a second "=".
std::map<std::string, std::string> formPairs(const std::string& text, bool decodeValues) {
    std::map<std::string, std::string> pairs;
    for (const QueryPair& pair : queryPairs(text)) {
        if (!pair.hasValue) continue;
        std::string value = pair.value.substr(0, pair.value.find('='));
        if (decodeValues) value = decoded(value);
        // A key that occurs again replaces the earlier value.
        pairs[pair.name] = std::move(value);
    }
    return pairs;
}

// An empty setting counts as unset. The setting is read again for each lookup.
std::string videoInfoHost() {
    auto host = KZApplicationSettings::sharedInstance()->readStringForKey(KZYouTubeVideoInfoHostKey);
    return host && !host->empty() ? *host : "www.youtube.com";
}

}  // namespace

std::shared_ptr<NSOperationQueue> KZYouTubeUtils::operationQueue() {
    static std::once_flag once;
    static std::shared_ptr<NSOperationQueue> queue;
    std::call_once(once, [] {
        queue = std::make_shared<NSOperationQueue>();
        queue->setName(KZDispatchQueueNameWithSuffix("KZYouTubeUtils"));
        // One lookup at a time, its completion included, so a slow completion holds up the lookups
        // behind it.
        queue->setMaxConcurrentOperationCount(1);
    });
    return queue;
}

int KZYouTubeUtils::formatIdFromString(const std::string& entry) {
    if (entry.empty()) return -1;
    const std::string code = entry.substr(0, entry.find('/'));
    try {
        return std::stoi(code);
    } catch (...) {
        // Text without a leading number, or with one too large for an int, gives 0 instead of an
        // exception.
        return 0;
    }
}

// The pairs are split while still encoded, so an escaped "&" or "=" inside the URL does not cut
// it. A missing "url" or "sig" counts as empty, and "sig" is appended without decoding.
std::string KZYouTubeUtils::streamURLFromString(const std::string& entry) {
    auto pairs = formPairs(entry, false);
    return decoded(pairs["url"]) + "&signature=" + pairs["sig"];
}

int KZYouTubeUtils::getFallbackQuality(int code) {
    // Has to stay in ascending order, because the entry before a code is its fall-back.
    static constexpr std::array<int, 5> table{13, 17, 18, 22, 37};
    auto found = std::find(table.begin(), table.end(), code);
    if (found == table.end() || found == table.begin()) return code;
    return *(found - 1);
}

// May return a code that is not listed, so the caller has to look it up again. With 18 and 17
// listed, quality 37 and limit 18, it goes from 37 to 22, which is above the limit, then to 18,
// which equals it and is returned. If the next step would fall below the limit, the current code
// stays.
int KZYouTubeUtils::chosenFormat(const std::vector<int>& formats, int quality, int fallBackUntil) {
    int code = quality;
    while (true) {
        if (std::find(formats.begin(), formats.end(), code) != formats.end()) return code;
        if (fallBackUntil == 0) return code;
        const int fallBack = getFallbackQuality(code);
        if (fallBack == code) return code;
        if (fallBack > fallBackUntil) {
            code = fallBack;
            continue;
        }
        return fallBack == fallBackUntil ? fallBack : code;
    }
}

NSURL KZYouTubeUtils::streamURLFromVideoInfo(const std::string& body, int quality, int fallBackUntil, NSErrorPtr* error) {
    auto fail = [error](const std::string& message) {
        if (error) *error = errorWithKZMessage(message);
        return NSURL();
    };
    auto info = formPairs(body, true);
    // An answer without a "status" is not a refusal; the lists then decide.
    if (info["status"] == "fail") return fail(info["reason"]);
    auto formatList = info.find("fmt_list");
    if (formatList == info.end()) return fail("No format list present in YouTube video info.");
    std::vector<int> formats;
    // The list is encoded once more inside the form: "18%252F640x360" is "18%2F640x360" after
    // formPairs and "18/640x360" here, which gives 18.
    for (const auto& entry : splitText(decoded(formatList->second), ',')) formats.push_back(entry.empty() ? 0 : formatIdFromString(entry));
    auto streamMap = info.find("url_encoded_fmt_stream_map");
    if (streamMap == info.end()) return fail("No stream map present in YouTube video info.");
    // One position per entry, so that positions match the format list; an entry that makes no web URL
    // keeps its place as an unusable stream.
    std::vector<NSURL> streams;
    for (const auto& entry : splitText(streamMap->second, ',')) {
        NSURL url = NSURL::URLWithString(streamURLFromString(entry));
        streams.push_back(isWebURL(url) ? url : NSURL());
    }
    const int chosen = chosenFormat(formats, quality, fallBackUntil);
    auto position = std::find(formats.begin(), formats.end(), chosen);
    const auto index = static_cast<std::size_t>(position - formats.begin());
    // Covers a code that is not listed, a stream map shorter than the format list and a place
    // without a usable URL. If a code is listed twice, its first place counts.
    if (position == formats.end() || index >= streams.size() || !streams[index])
        return fail("No valid stream present in YouTube video info.");
    if (error) *error = nullptr;
    return streams[index];
}

void KZYouTubeUtils::fetchMediaURLForVideoId(const std::string& videoID, int quality, int fallBackUntil, Completion completion) {
    // Built in the calling thread, so a later change of the host setting does not affect a lookup
    // already queued.
    const NSURL url = NSURL::URLWithString("http://" + videoInfoHost() + "/get_video_info?&video_id=" + URLEncodedString(videoID));
    operationQueue()->addOperationWithBlock([url, quality, fallBackUntil, completion = std::move(completion)] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        const NSData data = NSURLConnection::sendSynchronousRequest(NSURLRequest(url), &response, &error);
        // Without a completion the request is still sent, but its answer is dropped.
        if (!completion) return;
        if (error) return completion(NSURL(), error);
        if (data.empty()) return completion(NSURL(), errorWithKZMessage("NSURLConnection delivered no data."));
        NSErrorPtr lookupError;
        NSURL stream = streamURLFromVideoInfo(std::string(data.begin(), data.end()), quality, fallBackUntil, &lookupError);
        completion(stream, lookupError);
    });
}
