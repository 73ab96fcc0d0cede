#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// A thread-safe cache of shared objects. Each entry has a cost (0 unless given). With a count limit above
// 0 the cache holds at most that many objects, with a total cost limit above 0 at most that total cost
// (an entry costlier than that limit is not stored at all); either way the entries used longest ago go first.
template <class Key, class Object>
class NSCache {
public:
    std::string name() const {
        std::lock_guard lock(mutex_);
        return name_;
    }
    void setName(std::string name) {
        std::lock_guard lock(mutex_);
        name_ = std::move(name);
    }
    std::size_t countLimit() const {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    void setCountLimit(std::size_t limit) {
        std::lock_guard lock(mutex_);
        limit_ = limit;
        evict();
    }
    std::size_t totalCostLimit() const {
        std::lock_guard lock(mutex_);
        return costLimit_;
    }
    void setTotalCostLimit(std::size_t limit) {
        std::lock_guard lock(mutex_);
        costLimit_ = limit;
        evict();
    }
    // A hit counts as a use: the entry is then the last to go.
    std::shared_ptr<Object> objectForKey(const Key& key) const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(key);
        if (found == entries_.end()) return nullptr;
        order_.splice(order_.end(), order_, found->second.position);
        return found->second.object;
    }
    void setObjectForKey(std::shared_ptr<Object> object, const Key& key, std::size_t cost = 0) {
        std::lock_guard lock(mutex_);
        removeLocked(key);
        if (costLimit_ > 0 && cost > costLimit_) return;
        order_.push_back(key);
        entries_[key] = Entry{std::move(object), cost, std::prev(order_.end())};
        totalCost_ += cost;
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
        totalCost_ = 0;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    std::size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }

private:
    struct Entry {
        std::shared_ptr<Object> object;
        std::size_t cost = 0;
        typename std::list<Key>::iterator position;
    };

    void removeLocked(const Key& key) {
        auto found = entries_.find(key);
        if (found == entries_.end()) return;
        totalCost_ -= found->second.cost;
        order_.erase(found->second.position);
        entries_.erase(found);
    }
    void evict() {
        while (!order_.empty() && ((limit_ > 0 && entries_.size() > limit_) || (costLimit_ > 0 && totalCost_ > costLimit_)))
            removeLocked(order_.front());
    }

    mutable std::mutex mutex_;
    std::string name_;
    std::size_t limit_ = 0;
    std::size_t costLimit_ = 0;
    std::size_t totalCost_ = 0;
    std::map<Key, Entry> entries_;
    mutable std::list<Key> order_;
};
