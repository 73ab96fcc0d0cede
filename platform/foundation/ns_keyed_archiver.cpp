/*
 * Turns a value tree into a binary property list and back, with URLs rewritten as marked
 * dictionaries. Archiving runs encode over the whole tree and then serializes; unarchiving parses
 * and then runs decode, its mirror image. Both rebuild containers recursively, so a change to the
 * wrapping in one needs the matching change in the other.
 */
#include "platform/foundation/ns_keyed_archiver.h"

#include "platform/foundation/property_list.h"

namespace {

// A URL travels as a dictionary holding only this key; a dictionary of the archive's own values that
// holds only this key travels inside one more such wrapper, so nothing is taken for a URL by mistake.
constexpr const char* kURLKey = "$url";
constexpr const char* kEscapeKey = "$dict";

bool looksWrapped(const ValueDictionary& dictionary) {
    return dictionary.size() == 1 && (dictionary.count(kURLKey) || dictionary.count(kEscapeKey));
}

Value encode(const Value& value) {
    if (const NSURL* url = value.asURL()) return Value(ValueDictionary{{kURLKey, Value(url->absoluteString())}});
    if (const auto* array = value.asArray()) {
        ValueArray out;
        for (const auto& element : *array) out.push_back(encode(element));
        return Value(std::move(out));
    }
    if (const auto* dictionary = value.asDictionary()) {
        ValueDictionary out;
        for (const auto& [key, element] : *dictionary) out[key] = encode(element);
        // Tests the caller's dictionary, not out: {"$url": "x"} becomes {"$dict": {"$url": "x"}},
        // while a dictionary holding a URL under the key "a" needs no escape.
        if (looksWrapped(*dictionary)) return Value(ValueDictionary{{kEscapeKey, Value(std::move(out))}});
        return Value(std::move(out));
    }
    return value;
}

Value decode(const Value& value) {
    if (const auto* array = value.asArray()) {
        ValueArray out;
        for (const auto& element : *array) out.push_back(decode(element));
        return Value(std::move(out));
    }
    if (const auto* dictionary = value.asDictionary()) {
        if (dictionary->size() == 1) {
            // The key alone is not enough: a $url entry whose value is not a string falls through
            // and is rebuilt as an ordinary dictionary.
            if (const std::string* url = dictionary->begin()->second.asString(); url && dictionary->count(kURLKey))
                return Value(NSURL::URLWithString(*url));
            if (auto inner = dictionary->find(kEscapeKey); inner != dictionary->end() && inner->second.isDictionary()) {
                ValueDictionary out;
                // Decodes the entries one by one, not the inner dictionary as a whole; calling
                // decode on that would turn the escaped {"$url": "x"} into a URL.
                for (const auto& [key, element] : *inner->second.asDictionary()) out[key] = decode(element);
                return Value(std::move(out));
            }
        }
        ValueDictionary out;
        for (const auto& [key, element] : *dictionary) out[key] = decode(element);
        return Value(std::move(out));
    }
    return value;
}

}  // namespace

NSData NSKeyedArchiver::archivedDataWithRootObject(const Value& root, NSErrorPtr* error) {
    return NSPropertyListSerialization::dataWithPropertyList(encode(root), NSPropertyListSerialization::Format::Binary, error);
}

Value NSKeyedUnarchiver::unarchiveObjectWithData(const NSData& data, NSErrorPtr* error) {
    // Empty data gives none at once, without reaching the parser or setting error.
    if (data.empty()) return Value();
    return decode(NSPropertyListSerialization::propertyListWithData(data, error));
}
