/*
 * Keeps a set of libcurl easy handles busy under one multi handle, on the calling thread, until
 * the asked number of requests has finished. Each handle belongs to a slot that also holds its
 * header list and byte count. When a transfer ends, its slot is loaded with the next request and
 * put back, so the connection can be used again. The slots' bytes are added up after the last
 * transfer.
 */
#include "bench/hub_server/curl_load.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace {

struct CurlLoadSlot {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::uint64_t bytes = 0;
};

std::size_t curlLoadCount(char*, std::size_t size, std::size_t count, void* slot) {
    static_cast<CurlLoadSlot*>(slot)->bytes += size * count;
    return size * count;
}

void curlLoadPrepare(CurlLoadSlot& slot, const CurlLoadRequest& request) {
    curl_easy_setopt(slot.easy, CURLOPT_URL, request.url.c_str());
    // A handle keeps its options between requests, so an empty range must clear the one left by
    // the request before.
    curl_easy_setopt(slot.easy, CURLOPT_RANGE, request.range.empty() ? nullptr : request.range.c_str());
    // libcurl does not copy the list, so it stays in the slot for the whole transfer and is
    // replaced only while the handle is outside the multi handle.
    curl_slist_free_all(slot.headers);
    slot.headers = nullptr;
    for (const auto& header : request.headers) slot.headers = curl_slist_append(slot.headers, header.c_str());
    curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, slot.headers);
}

}  // namespace

CurlLoadResult runCurlLoad(int connections, std::uint64_t count, const std::function<CurlLoadRequest(std::uint64_t)>& next) {
    CurlLoadResult result;
    CURLM* multi = curl_multi_init();
    std::vector<std::unique_ptr<CurlLoadSlot>> slots;
    std::uint64_t issued = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < connections && issued < count; ++i) {
        auto slot = std::make_unique<CurlLoadSlot>();
        slot->easy = curl_easy_init();
        curl_easy_setopt(slot->easy, CURLOPT_WRITEFUNCTION, &curlLoadCount);
        curl_easy_setopt(slot->easy, CURLOPT_WRITEDATA, slot.get());
        curl_easy_setopt(slot->easy, CURLOPT_PRIVATE, slot.get());
        curlLoadPrepare(*slot, next(issued++));
        curl_multi_add_handle(multi, slot->easy);
        // The slots are held by pointer because libcurl keeps their addresses, which must not move
        // when the vector grows.
        slots.push_back(std::move(slot));
    }
    int running = 0;
    do {
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CurlLoadSlot* slot = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            ++result.requests;
            if (message->data.result != CURLE_OK || (status != 200 && status != 206)) ++result.failures;
            // Removing the handle makes `message` invalid, so the result and status are read
            // first. A finished handle must also be removed before it can be added again.
            curl_multi_remove_handle(multi, slot->easy);
            if (issued < count) {
                curlLoadPrepare(*slot, next(issued++));
                curl_multi_add_handle(multi, slot->easy);
                // curl_multi_perform counted before this handle was put back; without the
                // correction the loop could skip its wait.
                ++running;
            }
        }
        // Sleeps until a socket has something to do, for at most 100 ms.
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (running > 0 || result.requests < issued);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& slot : slots) {
        result.bytes += slot->bytes;
        curl_slist_free_all(slot->headers);
        curl_easy_cleanup(slot->easy);
    }
    curl_multi_cleanup(multi);
    return result;
}
