// Collection endpoints on the media host: creating and deleting collections, adding entities, renaming,
// taking an item out of a collection. Completions on the client's response queue.

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "platform/foundation/json.h"

namespace {

// Timeout in seconds given to the POST and DELETE requests below alike.
constexpr int kCollectionRequestTimeout = 15;

// Turns the caller's option into the child_action word that deleteCollection puts in its query.
// Numbers outside 2 to 4 fall back to "remove_from_collection", not to one of the delete actions.
std::string collectionChildAction(int option) {
    switch (option) {
        case 4: return "delete_only_collections";
        case 3: return "delete_only_orphans";
        case 2: return "delete_from_all";
        default: return "remove_from_collection";
    }
}

// Uses the same numbering as collectionChildAction for 2 and 3, but has no case for 4. Option 4
// gives "delete_only_collections" there and "remove_from_collection" here, so the two can't be
// swapped.
std::string collectionItemAction(int option) {
    switch (option) {
        case 3: return "delete_only_orphans";
        case 2: return "delete_from_all";
        default: return "remove_from_collection";
    }
}

// A null entity yields an empty string, so callers can pass their pointer on without testing it
// first.
std::string entityIdentifier(const std::shared_ptr<KZMediaEntity>& entity) {
    return entity ? entity->persistentId().stringValue() : std::string();
}

}  // namespace

void KZMediaAPIClient::createCollectionWithTitle(const std::string& title, const std::optional<std::string>& parentCollection,
                                                 IdentifierCompletion completion) {
    ValueDictionary body{{"title", title}, {"type", "collection"}};
    // The parent travels as a one-element array: parent "c1" becomes collection_ids ["c1"].
    // Without a parent the key is left out of the body altogether.
    if (parentCollection) body["collection_ids"] = ValueArray{*parentCollection};
    putJSON(constructAPIRequestURL("media_info"), Value(body), "POST", kCollectionRequestTimeout, dispatchQueue_,
            [completion](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                // The answer is only read to inform the caller, so without a completion there is
                // nothing left to do.
                if (!completion) return;
                const int status = mediaAPIStatus(response);
                // Creation counts as done only on exactly 201 with a body and no transport error.
                // A 200 ends in the failure message at the bottom.
                if (!error && !data.empty() && status == 201) {
                    NSErrorPtr parseError;
                    // A body that can't be parsed doesn't return here. It falls through to the
                    // general failure, so the caller gets the status and body length rather than
                    // the parser's error.
                    Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                    if (!parseError) {
                        // A parsed answer without a string "id" still completes with a null error
                        // and no identifier. Callers must therefore check the identifier as well
                        // as the error.
                        const std::string* identifier = answer["id"].asString();
                        return completion(identifier ? std::optional<std::string>(*identifier) : std::nullopt, nullptr);
                    }
                }
                if (error) return completion(std::nullopt, error);
                completion(std::nullopt, mediaAPIError("", status,
                                                       "Failed to create collection, status: " + std::to_string(status) +
                                                           ", responseData length: " + std::to_string(data.size())));
            });
}

void KZMediaAPIClient::deleteCollection(const std::shared_ptr<KZMediaItemGroup>& collection, int option,
                                        ErrorCompletion completion) {
    // The queued block holds this strong reference, so the client outlives the wait in the queue.
    // It requires the client to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    // Resolved before the hop to the queue, so the block carries a plain string and doesn't touch
    // the library object.
    std::string identifier = entityIdentifier(collection);
    dispatchQueue_->async([self, identifier, option, completion] {
        // With identifier "c1" and option 2 the path is
        // "media_info/c1?child_action=delete_from_all".
        NSMutableURLRequest request(self->constructAPIRequestURL("media_info/" + mediaAPIPathSegment(identifier) +
                                                                 "?child_action=" + collectionChildAction(option)),
                                    NSURLRequestUseProtocolCachePolicy, kCollectionRequestTimeout);
        request.setHTTPMethod("DELETE");
        applyHeadersToRequest(request, self->hubDevice());
        self->sendStatusRequest(request, 204, "", self->dispatchQueue_, completion);
    });
}

void KZMediaAPIClient::addEntities(const std::vector<NSObjectPtr>& entities, const std::string& collection,
                                   ErrorCompletion completion) {
    // The ids are read here: library items may be read only on the queue they belong to.
    ValueArray identifiers;
    for (const auto& object : entities) {
        // Items and groups keep their ID under different property keys, hence the two casts. An
        // object of another type leaves this value unset and is dropped by the string test below,
        // as is an empty ID.
        Value identifier;
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(object)) {
            identifier = item->valueForProperty(KZMediaItemPropertyPersistentID);
        } else if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(object)) {
            identifier = group->valueForProperty(KZMediaItemGroupPropertyPersistentID);
        }
        if (identifier.isString() && !identifier.asString()->empty()) identifiers.push_back(identifier);
    }
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    // Taken before the hop so that the block need not capture the entities themselves.
    const bool none = entities.empty();
    dispatchQueue_->async([self, none, identifiers, collection, completion] {
        // An empty list is a success without a request. It is answered from inside the block, so
        // the completion arrives by way of the queue in this case too.
        if (none) {
            if (completion) completion(nullptr);
            return;
        }
        self->putJSON(self->constructAPIRequestURL("media_info/" + mediaAPIPathSegment(collection) + "/items"),
                      Value(ValueDictionary{{"ids", identifiers}}), "POST", kCollectionRequestTimeout, self->dispatchQueue_,
                      [completion](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                          // A transport error takes precedence over the status. Otherwise anything
                          // but 200 becomes an error whose message is the body text.
                          NSErrorPtr failure = error;
                          const int status = mediaAPIStatus(response);
                          if (!failure && status != 200) failure = mediaAPIError("", status, mediaAPIBodyText(data));
                          if (completion) completion(failure);
                      });
    });
}

// Items and collections share the "media_info/<id>" address, so one method renames both. The body
// holds nothing but the title.
void KZMediaAPIClient::renameEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::string& title,
                                    ErrorCompletion completion) {
    putJSON(constructAPIRequestURL("media_info/" + mediaAPIPathSegment(entityIdentifier(entity))),
            Value(ValueDictionary{{"title", title}}), "POST", kCollectionRequestTimeout, dispatchQueue_,
            [completion](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                NSErrorPtr failure = error;
                const int status = mediaAPIStatus(response);
                if (!failure && status != 200) failure = mediaAPIError("", status, mediaAPIBodyText(data));
                if (completion) completion(failure);
            });
}

void KZMediaAPIClient::deleteItem(const std::shared_ptr<KZMediaItem>& item, const std::string& collection, int option,
                                  ErrorCompletion completion) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    std::string identifier = entityIdentifier(item);
    dispatchQueue_->async([self, identifier, collection, option, completion] {
        // The item is addressed through its collection. Collection "c1", item "i7" and option 3
        // give "media_info/c1/items/i7?action=delete_only_orphans". The query key here is
        // "action", while deleteCollection uses "child_action".
        NSMutableURLRequest request(self->constructAPIRequestURL("media_info/" + mediaAPIPathSegment(collection) + "/items/" +
                                                                 mediaAPIPathSegment(identifier) +
                                                                 "?action=" + collectionItemAction(option)),
                                    NSURLRequestUseProtocolCachePolicy, kCollectionRequestTimeout);
        request.setHTTPMethod("DELETE");
        applyHeadersToRequest(request, self->hubDevice());
        self->sendStatusRequest(request, 204, "", self->dispatchQueue_, completion);
    });
}
