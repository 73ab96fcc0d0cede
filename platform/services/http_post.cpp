/*
 * Performs one blocking HTTP exchange with libcurl and returns status, body and error text
 * together. HTTPSend does the work on a handle of its own per call, and HTTPPost is its POST form
 * without cancellation. The calling thread waits for the transfer, so callers use a worker.
 */
#include "platform/services/http_post.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// May run several times per answer, once per chunk. Returning anything but the full byte count
// makes curl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A non-zero result aborts the transfer, which HTTPSend then reports as an error. The flag must
// outlive the call.
int abortWhenCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

HTTPPostResponse HTTPSend(const std::string& method, const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
                          long timeoutSecs, const std::atomic<bool>* cancelled) {
    static std::once_flag initialised;
    // Global setup runs once even when several workers send their first request together.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HTTPPostResponse response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        response.errorText = "cannot make a request";
        return response;
    }
    curl_slist* list = nullptr;
    // curl copies each line, so the temporary string may go.
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, &curl_slist_free_all);

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 302 comes back as status 302.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeoutSecs);
    if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, so body must live until the transfer ends. The
        // explicit size allows zero bytes inside it.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else if (method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (cancelled) {
        // Without this curl never calls the progress function.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, cancelled);
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);

    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        response.errorText = curl_easy_strerror(result);
        // Drops a partly received body.
        response.body.clear();
        return response;
    }
    // A 404 or 500 also gets here, with its body kept.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.statusCode);
    return response;
}

HTTPPostResponse HTTPPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& body, long timeoutSecs) {
    return HTTPSend("POST", url, headers, body, timeoutSecs);
}
