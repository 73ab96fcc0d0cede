/*
 * Turns nested Graph API responses into flat records with typed values, guided by rules that pair
 * a dotted source path with a destination key and an expected class. A lookup walks the response
 * along the rule's path, and the value found is converted or, if it does not fit, left out.
 * Flattening the whole response and reading paths directly are two routes that must agree: a list
 * stands for its first element, and the longest matching dotted key wins. Rules are visited in
 * destination key order, with rules for the same key in the order they were added. The shared
 * mappers at the end are rule tables built once and handed out as const references.
 */
#include "app/FacebookManager/KZFBManagerResponseMapper.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "app/Categories/NSDate+KZ.h"
#include "app/FacebookManager/KZFacebookManagerKeys.h"

namespace {

using Class = KZFBExpectedClass;

// Uses the same string as source path and destination key, so records from these mappers are keyed
// by the dotted path in the response.
KZFBManagerResponseMapper mapperOf(std::initializer_list<std::pair<const char*, Class>> rules) {
    KZFBManagerResponseMapper mapper;
    for (const auto& [key, expected] : rules) mapper.addRuleWithSourceKey(key, key, expected);
    return mapper;
}

// Doubles keep the formatting of Value itself; other numbers are written as plain decimal
// integers, so a numeric id such as 1234567 becomes "1234567". The caller has already turned
// Booleans away.
std::string decimalText(const Value& number) {
    if (number.type() == Value::Type::Double) return number.stringValue();
    return std::to_string(number.integerValue());
}

}  // namespace

void KZFBManagerResponseMapper::addRuleWithSourceKey(std::string sourceKey, std::string destinationKey,
                                                     KZFBExpectedClass expectedClass) {
    ruleArray_.push_back({std::move(sourceKey), std::move(destinationKey), expectedClass});
    // Records are filled in the order of their keys, each entry going in at the end.
    insertionOrder_.push_back(ruleArray_.size() - 1);
    // Sorts indices and leaves ruleArray_ in the order of adding. The sort must be stable because,
    // among rules with the same destination, the earlier one has priority. Destinations "b", "a",
    // "a" give the order 1, 2, 0.
    std::stable_sort(insertionOrder_.begin(), insertionOrder_.end(),
                     [this](std::size_t a, std::size_t b) { return ruleArray_[a].destinationKey < ruleArray_[b].destinationKey; });
}

// Recurses until it reaches a value that is neither list nor dictionary and stores it under the
// joined path: {"a": {"b": [5, 6]}} gives "a.b" = 5. Empty lists and dictionaries leave no entry.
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
    // A later write replaces an earlier one. In {"a": {"b": 1}, "a.b": 2} both lead to "a.b"; the
    // sorted dictionary visits "a" first, so 2 remains. valueAtPath has to reproduce this outcome.
    into[masterKey] = object;
}

ValueDictionary KZFBManagerResponseMapper::flattenGraphObject(const Value& object) {
    ValueDictionary flat;
    flattenObject(object, flat, "");
    return flat;
}

// Works on an already flattened dictionary, so the key is compared whole and its dots have no
// meaning here. A missing key and an unsuitable value both give a null Value.
Value KZFBManagerResponseMapper::objectForKey(const std::string& key, const ValueDictionary& flat,
                                              KZFBExpectedClass expectedClass) {
    auto found = flat.find(key);
    return found == flat.end() ? Value() : convertedValue(found->second, expectedClass);
}

// Returns the value in the form the rule expects, or a null Value that callers take as "leave this
// entry out". Conversion is strict in places: text holding digits is not accepted as a number.
Value KZFBManagerResponseMapper::convertedValue(const Value& value, KZFBExpectedClass expectedClass) {
    switch (expectedClass) {
    case Class::Text:
        if (value.isString()) return value;
        // Booleans are refused explicitly here and under Date, so true does not turn into text or
        // a time. The Number case has no such check.
        if (value.isNumber() && !value.isBool()) return Value(decimalText(value));
        return Value();
    case Class::Number:
        return value.isNumber() ? value : Value();
    case Class::URL:
        if (value.isURL()) return value;
        // Empty text is refused before parsing, and text that does not parse gives null too, so a
        // URL entry in a record holds a URL that was parsed or arrived as one.
        if (const auto* text = value.asString(); text && !text->empty()) {
            NSURL url = NSURL::URLWithString(*text);
            return url ? Value(url) : Value();
        }
        return Value();
    case Class::Date:
        if (value.isDate()) return value;
        // Text is tried as ISO 8601 and nothing else; if that fails the result is null, without
        // trying it as a number.
        if (const auto* text = value.asString()) {
            auto date = dateFromISO8601String(*text);
            return date ? Value(*date) : Value();
        }
        // Plain numbers count seconds from 1970 in UTC, so 86400 is midnight on 2 January 1970.
        if (value.isNumber() && !value.isBool()) return Value(NSDate::dateWithTimeIntervalSince1970(value.doubleValue()));
        return Value();
    }
    // The cases above all return, so this is reached only by a value outside the four classes.
    return Value();
}

void KZFBManagerResponseMapper::insertObjectToDictionary(ValueDictionary& record, const std::string& destinationKey,
                                                         const ValueDictionary& flat, const std::string& sourceKey,
                                                         KZFBExpectedClass expectedClass) {
    Value converted = objectForKey(sourceKey, flat, expectedClass);
    // A failed conversion leaves an existing entry as it was, while a successful one replaces it.
    if (converted) record[destinationKey] = std::move(converted);
}

// Finds the value that flattening would store under the path, without building the flat
// dictionary. The result points into object and is valid only while object lives unchanged;
// nullptr means that no value lies at the path.
const Value* KZFBManagerResponseMapper::valueAtPath(const Value& object, std::string_view path) {
    const Value* node = &object;
    // A list stands for its first element, at any depth.
    while (const auto* list = node->asArray()) {
        if (list->empty()) return nullptr;
        node = &list->front();
    }
    const auto* dictionary = node->asDictionary();
    // A plain value counts only when the path is used up. A dictionary at the end of the path
    // counts as nothing, because flattening stores its contents and not the dictionary itself.
    if (!dictionary) return path.empty() ? node : nullptr;
    if (path.empty()) return nullptr;
    // Keys may hold dots themselves: every key that is the path or a dotted prefix of it is a candidate,
    // and, as in flattening, the longest one that leads to a value wins. Such keys all begin with the
    // path's first part, so they sit together in the sorted dictionary.
    const std::string_view first = path.substr(0, path.find('.'));
    // Path parts are short: the key is built in place, without an allocation.
    const std::string key(first);
    // A path of n dotted parts has at most n candidate keys, so eight slots cover paths of up to
    // eight parts. Further matches are not recorded.
    ValueDictionary::const_iterator candidates[8];
    std::size_t count = 0;
    for (auto it = dictionary->lower_bound(key); it != dictionary->end() && it->first.compare(0, first.size(), first) == 0; ++it) {
        const std::string& name = it->first;
        // The dot test rejects keys that stop inside a part: for "picture.url" the key "picture.u"
        // is a textual prefix but no candidate. Comparing sizes first keeps path[name.size()]
        // within the path.
        const bool prefix = name.size() <= path.size() && path.compare(0, name.size(), name) == 0 &&
                            (name.size() == path.size() || path[name.size()] == '.');
        // A prefix sorts before its extensions, so candidates are collected from shortest to
        // longest.
        if (prefix && count < std::size(candidates)) candidates[count++] = it;
    }
    // Read from the back to try the longest key first. If it leads nowhere the next shorter one
    // gets its turn: in {"a": {"b": 1}, "a.b": []} the path "a.b" finds an empty list, then 1 by
    // way of "a".
    while (count > 0) {
        const auto& [name, child] = *candidates[--count];
        // The extra 1 skips the dot: path "a.b.c" with key "a.b" leaves "c". A key equal to the
        // whole path leaves an empty rest, which asks for the value itself.
        const std::string_view rest = name.size() == path.size() ? std::string_view() : path.substr(name.size() + 1);
        if (const Value* value = valueAtPath(child, rest)) return value;
    }
    return nullptr;
}

Value KZFBManagerResponseMapper::remapGraphObject(const Value& object) const {
    // The same record as flattening first would give, read path by path.
    ValueDictionary record;
    for (std::size_t index : insertionOrder_) {
        const Rule& rule = ruleArray_[index];
        const Value* value = valueAtPath(object, rule.sourceKey);
        if (!value) continue;
        Value converted = convertedValue(*value, rule.expectedClass);
        // Destinations arrive in ascending order, so the end is the right hint and insertion needs
        // no search. emplace_hint does not overwrite, so with two rules for one destination the
        // first that converts is kept.
        if (converted) record.emplace_hint(record.end(), rule.destinationKey, std::move(converted));
    }
    // The result is a dictionary even when no rule found a value; it is then empty.
    return Value(std::move(record));
}

// Reads one entry without building the record, for callers that need a single field. It must give
// what remapGraphObject would store under that key, or null where the record would have no entry.
Value KZFBManagerResponseMapper::remappedValue(const Value& object, std::string_view destinationKey) const {
    // As in the record, the first rule for the key that gives a value wins.
    for (std::size_t index : insertionOrder_) {
        const Rule& rule = ruleArray_[index];
        if (rule.destinationKey != destinationKey) continue;
        const Value* value = valueAtPath(object, rule.sourceKey);
        if (!value) continue;
        // A value that does not convert does not end the search; a later rule for the same
        // destination may still supply one.
        if (Value converted = convertedValue(*value, rule.expectedClass)) return converted;
    }
    return Value();
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedUserDataMapper() {
    // A function-local static is built on the first call, and the language makes that safe across
    // threads. The same holds for the other shared mappers. Ids are Text, so a response may send
    // them as numbers or strings and the record holds a string.
    static const auto mapper = mapperOf({{KZFacebookManagerKeyUserID, Class::Text},
                                         {KZFacebookManagerKeyUserFirstName, Class::Text},
                                         {KZFacebookManagerKeyUserLastName, Class::Text},
                                         {KZFacebookManagerKeyUserDisplayName, Class::Text},
                                         {KZFacebookManagerKeyUserEmail, Class::Text},
                                         {KZFacebookManagerKeyUserImageURL, Class::URL}});
    return mapper;
}

const KZFBManagerResponseMapper& KZFBManagerResponseMapper::sharedStreamDataMapper() {
    // The like count is Text here and is read as a string, whereas the like mapper below keeps its
    // count as a Number.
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
    // The duration is a Number, so one that arrives as text is dropped from the record. The
    // creation time may be ISO 8601 text or seconds since 1970.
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
    // Width and height stay numbers, so callers can calculate with them directly.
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

// Reads one key directly, with neither dotted paths nor conversion: a value of another type gives
// null.
Value objectForKeyExpectedClass(const Value& graphObject, const std::string& key, Value::Type expectedType) {
    const Value& value = graphObject[key];
    // Asking for either numeric type accepts both, and the value comes back unchanged, so a
    // request for Integer can return the Double 1.5.
    if (expectedType == Value::Type::Double || expectedType == Value::Type::Integer) return value.isNumber() ? value : Value();
    return value.type() == expectedType ? value : Value();
}
