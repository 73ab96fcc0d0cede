#include "app/FacebookManager/KZFacebookManager.h"

namespace {

const char* privacyValue(KZFacebookPrivacyLevel level) {
    static const char* const values[] = {nullptr, "SELF", "ALL_FRIENDS", "FRIENDS_OF_FRIENDS", "EVERYONE"};
    return level < 5 ? values[level] : nullptr;
}

}  // namespace

KZFacebookPrivacyLevel KZFacebookManager::facebookPrivacyLevelFromSharePolicy(unsigned sharePolicy) {
    if (sharePolicy & 4) return 4;
    if ((sharePolicy & 3) == 3) return 3;
    if (sharePolicy & 2) return 2;
    if (sharePolicy & 1) return 1;
    return 0;
}

std::optional<std::string> KZFacebookManager::privacyDataWithLevel(KZFacebookPrivacyLevel level) {
    const char* value = privacyValue(level);
    if (!value) return std::nullopt;
    return std::string("{\"value\":\"") + value + "\"}";
}

ValueDictionary KZFacebookManager::videoUploadPOSTParamsWithTitle(const std::optional<std::string>& title,
                                                                  const std::optional<std::string>& description,
                                                                  KZFacebookPrivacyLevel level) const {
    ValueDictionary parameters{{"title", Value(title.value_or(""))},
                               {"description", Value(description.value_or(""))},
                               {"access_token", Value(accessToken().value_or(""))}};
    if (auto privacy = privacyDataWithLevel(level)) parameters["privacy"] = Value(*privacy);
    return parameters;
}

FBRequestConnectionPtr KZFacebookManager::publishLink(const NSURL& url, const ValueDictionary& attributes,
                                                      KZFacebookPrivacyLevel level, PublishHandler handler) {
    ValueDictionary parameters = attributes;
    parameters["link"] = Value(url.absoluteString());
    if (auto privacy = privacyDataWithLevel(level)) parameters["privacy"] = Value(*privacy);
    auto connection = FBRequestConnection::create();
    connection->addRequest(std::make_shared<FBRequest>(FBSession::activeSession(), "me/links", parameters, "POST"),
                           [handler](const FBRequestConnectionPtr&, const Value& result, const NSErrorPtr& error) {
                               if (!handler) return;
                               if (error) return handler(std::nullopt, error);
                               std::optional<std::string> objectID;
                               const Value& id = result["id"];
                               if (result.isDictionary() && id.isString()) objectID = *id.asString();
                               else if (result.isDictionary() && id.isNumber() && !id.isBool()) objectID = std::to_string(id.integerValue());
                               handler(objectID, nullptr);
                           });
    connection->start();
    return connection;
}
