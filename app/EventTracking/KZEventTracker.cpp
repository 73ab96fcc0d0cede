#include "app/EventTracking/KZEventTracker.h"

std::vector<KZEventTracker::ActionRecord> KZEventTracker::ActionList::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::shared_ptr<KZEventTracker> KZEventTracker::sharedTracker() {
    static const auto tracker = std::make_shared<KZEventTracker>();
    return tracker;
}

void KZEventTracker::addAction(ActionList& list, ActionRecord record, bool removeOthers) {
    std::lock_guard lock(list.mutex_);
    if (removeOthers) list.records_.clear();
    list.records_.push_back(std::move(record));
}

std::optional<KZEventTracker::ActionRecord> KZEventTracker::removeFirstActionFromArray(
    ActionList& list, const std::function<bool(const ActionRecord&)>& test) {
    std::lock_guard lock(list.mutex_);
    for (auto it = list.records_.begin(); it != list.records_.end(); ++it) {
        if (!test || !test(*it)) continue;
        ActionRecord found = std::move(*it);
        list.records_.erase(it);
        return found;
    }
    return std::nullopt;
}

void KZEventTracker::beginFilterWithDisplayOptionsViewController(const UIViewControllerPtr& screen,
                                                                 const std::optional<ValueDictionary>& uiContextInfo) {
    ActionRecord record;
    record[KZEventTrackerViewControllerKey] = Value(screen);
    record[KZEventTrackerUIContextInfoKey] = Value(uiContextInfo.value_or(ValueDictionary{}));
    addAction(pendingFilterActions_, std::move(record), true);
}

void KZEventTracker::cancelFilter() {
    std::lock_guard lock(pendingFilterActions_.mutex_);
    pendingFilterActions_.records_.clear();
}
