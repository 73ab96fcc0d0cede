#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>

// A thread-safe cache of shared objects. With a count limit above 0 it holds at most that many
// objects and evicts the ones stored longest ago first.
template <class Key, class Object>
class NSCache {
public:
    std::size_t countLimit() const {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    void setCountLimit(std::size_t limit) {
        std::lock_guard lock(mutex_);
        limit_ = limit;
        evict();
    }

    std::shared_ptr<Object> objectForKey(const Key& key) const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second.object;
    }
    void setObjectForKey(std::shared_ptr<Object> object, const Key& key) {
        std::lock_guard lock(mutex_);
        removeLocked(key);
        order_.push_back(key);
        entries_[key] = Entry{std::move(object), std::prev(order_.end())};
        evict();
    }
    void removeObjectForKey(const Key& key) {
        std::lock_guard lock(mutex_);
        removeLocked(key);
    }
    void removeAllObjects() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        order_.clear();
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::shared_ptr<Object> object;
        typename std::list<Key>::iterator position;
    };

    void removeLocked(const Key& key) {
        auto found = entries_.find(key);
        if (found == entries_.end()) return;
        order_.erase(found->second.position);
        entries_.erase(found);
    }
    void evict() {
        while (limit_ > 0 && entries_.size() > limit_) removeLocked(order_.front());
    }

    mutable std::mutex mutex_;
    std::size_t limit_ = 0;
    std::map<Key, Entry> entries_;
    std::list<Key> order_;
};
