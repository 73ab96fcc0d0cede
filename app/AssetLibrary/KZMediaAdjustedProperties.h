#pragma once

#include <set>
#include <string>

#include "platform/foundation/value.h"

// Reported properties as the store's rules adjust them, read in place: the rules drop and set keys on
// top of the reported dictionary, which is neither copied nor changed. The reported dictionary must
// outlive the view.
class KZMediaAdjustedProperties {
public:
    explicit KZMediaAdjustedProperties(const ValueDictionary& reported) : reported_(&reported) {}

    // The key's value; null when the key is missing or dropped.
    const Value* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    void erase(const std::string& key);
    void set(const std::string& key, Value value);
    // Sets the key only where it has no value.
    void setIfMissing(const std::string& key, Value value);

    // Calls visit(key, value) for each key with a value, in key order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        auto reported = reported_->begin();
        auto set = set_.begin();
        while (reported != reported_->end() || set != set_.end()) {
            if (set == set_.end() || (reported != reported_->end() && reported->first < set->first)) {
                if (!dropped_.count(reported->first)) visit(reported->first, reported->second);
                ++reported;
                continue;
            }
            if (reported != reported_->end() && reported->first == set->first) ++reported;
            visit(set->first, set->second);
            ++set;
        }
    }
    ValueDictionary dictionary() const;

private:
    const ValueDictionary* reported_;
    ValueDictionary set_;
    std::set<std::string> dropped_;
};
