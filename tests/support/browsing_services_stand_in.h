#pragma once

// Stand-ins of the services the browsing screens call whose own screens and clients are not built yet:
// the web-video service's search with pages the test answers, a camera for the image picker, and the
// neighbouring flows (details sheet, upload, share) recorded. Link with app_ui_viewcontrollers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/dispatch/queue.h"

namespace browsing_stand_in {

// The web-video service whose searches wait for the test: each request is kept with its handler, and
// the test answers them in any order, on the queue that started the search.
class ScriptedWebSearchDevice : public KZTessolanWebVideoDevice {
public:
    struct Request {
        std::string term;
        unsigned maxCount = 0;
        unsigned offset = 0;
        std::string market;
        int filter = 0;
        int sort = 0;
        SearchHandler handler;
        DispatchQueuePtr queue;
    };

    explicit ScriptedWebSearchDevice(std::string identifier = "stand-in.web-video") : KZTessolanWebVideoDevice(std::move(identifier)) {}

    void startSearchOperationWithTerm(const std::string& term, unsigned maxCount, unsigned offset, const std::string& market,
                                      int filter, int sort, SearchHandler handler) override {
        auto queue = DispatchQueue::current();
        requests.push_back({term, maxCount, offset, market, filter, sort, std::move(handler), queue ? queue : DispatchQueue::main()});
    }
    void cancelAllSearches() override { ++cancels; }

    // Answers the request on its queue.
    void answer(std::size_t index, std::vector<std::shared_ptr<KZMediaItem>> results, NSErrorPtr error = nullptr,
                bool cancelled = false) {
        auto& request = requests.at(index);
        auto handler = request.handler;
        request.queue->async([handler, results = std::move(results), error, cancelled] { handler(results, error, cancelled); });
    }

    std::vector<Request> requests;
    int cancels = 0;
};

}  // namespace browsing_stand_in
