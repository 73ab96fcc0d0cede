#include "app/FacebookManager/KZFBManagerResponseMapper.h"

#include <initializer_list>
#include <utility>

#include "app/Categories/NSDate+KZ.h"
#include "app/FacebookManager/KZFacebookManagerKeys.h"

namespace {

using Class = KZFBExpectedClass;

KZFBManagerResponseMapper mapperOf(std::initializer_list<std::pair<const char*, Class>> rules) {
    KZFBManagerResponseMapper mapper;
    for (const auto& [key, expected] : rules) mapper.addRuleWithSourceKey(key, key, expected);
    return mapper;
}

std::string decimalText(const Value& number) {
    if (number.type() == Value::Type::Double) return number.stringValue();
    return std::to_string(number.integerValue());
}

}  // namespace

void KZFBManagerResponseMapper::addRuleWithSourceKey(std::string sourceKey, std::string destinationKey,
                                                     KZFBExpectedClass expectedClass) {
    ruleArray_.push_back({std::move(sourceKey), std::move(destinationKey), expectedClass});
}

void KZFBManagerResponseMapper::flattenObject(const Value& object, ValueDictionary& into, const std::string& masterKey) {
    if (const auto* list = object.asArray()) {
        if (!list->empty()) flattenObject(list->front(), into, masterKey);
        return;
    }
    if (const auto* dictionary = object.asDictionary()) {
        for (const auto& [key, value] : *dictionary)
            flattenObject(value, into, masterKey.empty() ? key : masterKey + "." + key);
        return;
    }
    into[masterKey] = object;
}

ValueDictionary KZFBManagerResponseMapper::flattenGraphObject(const Value& object) {
    ValueDictionary flat;
    flattenObject(object, flat, "");
    return flat;
}

Value KZFBManagerResponseMapper::objectForKey(const std::string& key, const ValueDictionary& flat,
                                              KZFBExpectedClass expectedClass) {
    auto found = flat.find(key);
    if (found == flat.end()) return Value();
    const Value& value = found->second;
    switch (expectedClass) {
    case Class::Text:
        if (value.isString()) return value;
        if (value.isNumber() && !value.isBool()) return Value(decimalText(value));
        return Value();
    case Class::Number:
        return value.isNumber() ? value : Value();
    case Class::URL:
        if (value.isURL()) return value;
        if (const auto* text = value.asString(); text && !text->empty()) {
            NSURL url = NSURL::URLWithString(*text);
            return url ? Value(url) : Value();
        }
        return Value();
    case Class::Date:
        if (value.isDate()) return value;
        if (const auto* text = value.asString()) {
            auto date = dateFromISO8601String(*text);
            return date ? Value(*date) : Value();
        }
        if (value.isNumber() && !value.isBool()) return Value(NSDate::dateWithTimeIntervalSince1970(value.doubleValue()));
        return Value();
    }
    return Value();
}

void KZFBManagerResponseMapper::insertObjectToDictionary(ValueDictionary& record, const std::string& destinationKey,
                                                         const ValueDictionary& flat, const std::string& sourceKey,
                                                         KZFBExpectedClass expectedClass) {
    Value converted = objectForKey(sourceKey, flat, expectedClass);
    if (converted) record[destinationKey] = std::move(converted);
}

Value KZFBManagerResponseMapper::remapGraphObject(const Value& object) const {
    const ValueDictionary flat = flattenGraphObject(object);
    ValueDictionary record;
    for (const auto& rule : ruleArray_)
        insertObjectToDictionary(record, rule.destinationKey, flat, rule.sourceKey, rule.expectedClass);
    return Value(std::move(record));
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedUserDataMapper() {
    static const auto mapper = mapperOf({{KZFacebookManagerKeyUserID, Class::Text},
                                         {KZFacebookManagerKeyUserFirstName, Class::Text},
                                         {KZFacebookManagerKeyUserLastName, Class::Text},
                                         {KZFacebookManagerKeyUserDisplayName, Class::Text},
                                         {KZFacebookManagerKeyUserEmail, Class::Text},
                                         {KZFacebookManagerKeyUserImageURL, Class::URL}});
    return mapper;
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedStreamDataMapper() {
    static const auto mapper = mapperOf({{KZFacebookManagerKeySharedVideoLinkID, Class::Text},
                                         {KZFacebookManagerKeySharedVideoCreatedTime, Class::Date},
                                         {KZFacebookManagerKeySharedVideoPageURL, Class::URL},
                                         {KZFacebookManagerKeySharedVideoOwnerID, Class::Text},
                                         {KZFacebookManagerKeySharedVideoName, Class::Text},
                                         {KZFacebookManagerKeySharedVideoDescription, Class::Text},
                                         {KZFacebookManagerKeySharedVideoSourceURL, Class::URL},
                                         {KZFacebookManagerKeySharedVideoSourceType, Class::Text},
                                         {KZFacebookManagerKeySharedVideoPostLikeCount, Class::Text},
                                         {KZFacebookManagerKeySharedVideoType, Class::Text},
                                         {KZFacebookManagerKeySharedVideoImageURL, Class::URL}});
    return mapper;
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedVideoDataMapper() {
    static const auto mapper = mapperOf({{KZFacebookManagerKeyUploadedVideoID, Class::Text},
                                         {KZFacebookManagerKeyUploadedVideoOwner, Class::Text},
                                         {KZFacebookManagerKeyUploadedVideoTitle, Class::Text},
                                         {KZFacebookManagerKeyUploadedVideoDescription, Class::Text},
                                         {KZFacebookManagerKeyUploadedVideoPageURL, Class::URL},
                                         {KZFacebookManagerKeyUploadedVideoDuration, Class::Number},
                                         {KZFacebookManagerKeyUploadedVideoCreatedTime, Class::Date},
                                         {KZFacebookManagerKeyUploadedVideoSourceURL, Class::URL},
                                         {KZFacebookManagerKeyUploadedVideoSourceHQURL, Class::URL}});
    return mapper;
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedAppInfoDataMapper() {
    static const auto mapper = mapperOf({{KZFacebookManagerKeyAppID, Class::Text},
                                         {KZFacebookManagerKeyAppName, Class::Text},
                                         {KZFacebookManagerKeyAppNamespace, Class::Text}});
    return mapper;
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedLikeDataMapper() {
    static const auto mapper = mapperOf({{KZFacebookManagerKeyLikeUserID, Class::Text},
                                         {KZFacebookManagerKeyLikeUserName, Class::Text},
                                         {KZFacebookManagerKeyLikePublishTime, Class::Date},
                                         {KZFacebookManagerKeyLikePageURL, Class::URL},
                                         {KZFacebookManagerKeyLikeObjectID, Class::Text},
                                         {KZFacebookManagerKeyLikeObjectTitle, Class::Text},
                                         {KZFacebookManagerKeyLikeObjectType, Class::Text},
                                         {KZFacebookManagerKeyLikeAppName, Class::Text},
                                         {KZFacebookManagerKeyLikeAppID, Class::Text},
                                         {KZFacebookManagerKeyLikePostLikes, Class::Number}});
    return mapper;
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedLikeVideoDetailsDataMapper() {
    static const auto mapper = mapperOf({{KZFacebookManagerKeyLikeVideoDescription, Class::Text},
                                         {KZFacebookManagerKeyLikeVideoURL, Class::URL},
                                         {KZFacebookManagerKeyLikeVideoMIME, Class::Text},
                                         {KZFacebookManagerKeyLikeVideoWidth, Class::Number},
                                         {KZFacebookManagerKeyLikeVideoHeight, Class::Number},
                                         {KZFacebookManagerKeyLikeVideoImageURL, Class::URL},
                                         {KZFacebookManagerKeyLikeVideoType, Class::Text},
                                         {KZFacebookManagerKeyLikeVideoID, Class::Text},
                                         {KZFacebookManagerKeyLikeDetailsURL, Class::URL}});
    return mapper;
}

Value objectForKeyExpectedClass(const Value& graphObject, const std::string& key, Value::Type expectedType) {
    const Value& value = graphObject[key];
    if (expectedType == Value::Type::Double || expectedType == Value::Type::Integer) return value.isNumber() ? value : Value();
    return value.type() == expectedType ? value : Value();
}
