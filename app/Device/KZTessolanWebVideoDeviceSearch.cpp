// Searches over the service's catalogue.

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSDictionary+KZ.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZBlockHTTPConnectionOperation.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"

// Values outside 1 to 3 give no string, and searchRequestURLWithTerm then leaves out the parameter
// altogether. A filter of 4, for instance, sends no adult parameter.
std::optional<std::string> KZTessolanWebVideoDevice::searchFilterStringFromEnum(int filter) {
    switch (filter) {
    case 1: return "off";
    case 2: return "moderate";
    case 3: return "strict";
    default: return std::nullopt;
    }
}

std::optional<std::string> KZTessolanWebVideoDevice::searchSortStringFromEnum(int sort) {
    switch (sort) {
    case 1: return "relevance";
    case 2: return "date";
    default: return std::nullopt;
    }
}

// The term is sent even when it is empty; each other parameter is dropped when it has no usable
// value, with 0 standing for "not given" in maxCount and offset. With "x", 50, 10, "", 2, 2 the
// query holds q=x, count=50, offset=10, adult=moderate and sort_by=date, and no market.
NSURL KZTessolanWebVideoDevice::searchRequestURLWithTerm(const std::string& term, unsigned maxCount, unsigned offset,
                                                         const std::string& market, int filter, int sort) {
    ValueDictionary query{{"q", Value(term)}};
    if (maxCount > 0) query["count"] = Value(std::to_string(maxCount));
    if (offset > 0) query["offset"] = Value(std::to_string(offset));
    if (!market.empty()) query["market"] = Value(market);
    if (auto adult = searchFilterStringFromEnum(filter)) query["adult"] = Value(*adult);
    if (auto sortBy = searchSortStringFromEnum(sort)) query["sort_by"] = Value(*sortBy);
    return NSURL::URLWithString(serviceBaseURL() + "search.json?" + urlQueryString(query));
}

void KZTessolanWebVideoDevice::startSearchOperationWithTerm(const std::string& term, unsigned maxCount, unsigned offset,
                                                            const std::string& market, int filter, int sort, SearchHandler handler) {
    startSearchOperation(term, maxCount, offset, market, filter, sort, std::move(handler));
}

NSOperationPtr KZTessolanWebVideoDevice::startSearchOperation(const std::string& term, unsigned maxCount, unsigned offset,
                                                              const std::string& market, int filter, int sort,
                                                              SearchHandler handler) {
    NSURLRequest request(searchRequestURLWithTerm(term, maxCount, offset, market, filter, sort));
    request.setValueForHTTPHeaderField("application/json", "Accept");
    // The completion block holds the device weakly, so a queued or running search does not keep it
    // alive.
    std::weak_ptr<NSObject> weak = weak_from_this();
    auto operation = std::make_shared<KZBlockHTTPConnectionOperation>(
        request,
        [weak, handler](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
            if (!handler) return;
            // The order of these checks decides what the caller is told. A transport error comes
            // first; no response together with no data then counts as a cancellation, with the
            // flag true and no error; whatever is left without a 200 status becomes the "Invalid
            // response received." error.
            if (error) return handler({}, error, false);
            if (!response && data.empty()) return handler({}, nullptr, true);
            if (!response || response->statusCode() != 200)
                return handler({}, errorWithDomain(KZTessolanWebVideoDeviceSearchErrorDomain, -1, std::string("Invalid response received.")), false);
            // A device that has gone away by now is reported like a cancelled search, since there
            // is nothing left to build items with.
            auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
            if (!self) return handler({}, nullptr, true);
            self->parseSearchResultsData(data, [handler](const std::vector<KZMediaItemPtr>& items, const NSErrorPtr& parseError, bool) {
                handler(items, parseError, false);
            });
        },
        nullptr);
    // Being on this queue is what lets cancelAllSearches and allSearchOperations reach the search.
    searchOperationQueue_->addOperation(operation);
    return operation;
}

void KZTessolanWebVideoDevice::cancelAllSearches() {
    searchOperationQueue_->cancelAllOperations();
}

std::vector<NSOperationPtr> KZTessolanWebVideoDevice::allSearchOperations() const {
    return searchOperationQueue_->operations();
}

void KZTessolanWebVideoDevice::parseSearchResultsData(const NSData& data, SearchHandler handler) {
    // The queue is noted before the hop to the global queue, so that the handler runs back where
    // parsing was requested while the JSON work stays off that queue.
    auto caller = DispatchQueue::currentOrMain();
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::global()->async([weak, data, caller, handler = std::move(handler)] {
        NSErrorPtr error;
        Value parsed = NSJSONSerialization::JSONObjectWithData(data, &error);
        std::vector<KZMediaItemPtr> items;
        auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
        // A body that parses but is not an array gives an empty list without an error. Entries
        // that are not dictionaries, or that yield no item, are skipped, so the result can be
        // shorter than the array.
        if (!error && self && parsed.asArray()) {
            for (const Value& entry : *parsed.asArray()) {
                const ValueDictionary* record = entry.asDictionary();
                if (!record) continue;
                if (auto item = self->createKZMediaItemFromDictionary(*record, KZTessolanWebVideoDeviceSearchResultsGroupName))
                    items.push_back(item);
            }
        }
        caller->async([handler, items = std::move(items), error] {
            if (handler) handler(items, error, false);
        });
    });
}
