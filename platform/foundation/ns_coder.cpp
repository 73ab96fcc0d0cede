/*
 * Looks up a coder's values, answering missing keys with one shared empty Value, so a reference
 * can be returned either way.
 */
#include "platform/foundation/ns_coder.h"

const Value& NSCoder::valueForKey(const std::string& key) const {
    static const Value none;
    auto it = values_.find(key);
    return it == values_.end() ? none : it->second;
}
