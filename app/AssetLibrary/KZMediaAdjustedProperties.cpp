#include "app/AssetLibrary/KZMediaAdjustedProperties.h"

#include <utility>

const Value* KZMediaAdjustedProperties::find(const std::string& key) const {
    if (auto it = set_.find(key); it != set_.end()) return &it->second;
    if (dropped_.count(key)) return nullptr;
    auto it = reported_->find(key);
    return it == reported_->end() ? nullptr : &it->second;
}

void KZMediaAdjustedProperties::erase(const std::string& key) {
    set_.erase(key);
    if (reported_->count(key)) dropped_.insert(key);
}

void KZMediaAdjustedProperties::set(const std::string& key, Value value) {
    set_[key] = std::move(value);
    dropped_.erase(key);
}

void KZMediaAdjustedProperties::setIfMissing(const std::string& key, Value value) {
    if (!contains(key)) set(key, std::move(value));
}

ValueDictionary KZMediaAdjustedProperties::dictionary() const {
    ValueDictionary result;
    forEach([&](const std::string& key, const Value& value) { result.emplace_hint(result.end(), key, value); });
    return result;
}
