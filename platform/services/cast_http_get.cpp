/*
 * Fetches a small HTTP answer into memory with libcurl. Curl feeds the body to castHTTPWrite(),
 * which enforces the limit while data arrives, and castHTTPGet() gives an answer for a complete
 * transfer whatever its status, so callers check for 200 themselves.
 */
#include "platform/services/cast_http_get.h"

#include <curl/curl.h>

namespace {

struct CastHTTPBody {
    std::string text;
    std::size_t limit = 0;
    bool tooLarge = false;
};

size_t castHTTPWrite(char* data, size_t size, size_t count, void* userdata) {
    auto* body = static_cast<CastHTTPBody*>(userdata);
    const size_t length = size * count;
    // With a limit of 10 and 8 bytes held, 2 more fit and 3 do not. Returning 0 for a non-empty
    // piece makes curl abort the transfer.
    if (body->text.size() + length > body->limit) {
        body->tooLarge = true;
        return 0;
    }
    body->text.append(data, length);
    return length;
}

}  // namespace

std::optional<CastHTTPAnswer> castHTTPGet(const std::string& url, double timeoutSecs, std::size_t maxBytes,
                                          const std::string& userAgent) {
    if (url.rfind("http://", 0) != 0) return std::nullopt;
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    CastHTTPBody body;
    body.limit = maxBytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for time-outs, since the call is also made from background
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSecs * 1000));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &castHTTPWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (!userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || body.tooLarge) return std::nullopt;
    return CastHTTPAnswer{status, std::move(body.text)};
}
