#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_view_controller.h"

// Keys of the pending action records.
inline const char* const KZEventTrackerUIContextInfoKey = "UIContextInfo";
inline const char* const KZEventTrackerViewControllerKey = "ViewController";
inline const char* const KZEventTrackerTriggerKey = "Trigger";

// The app's analytics events and the actions pending until they end. One per process. So far it keeps
// the pending filter choice: begun when a display-options screen opens, dropped when it is cancelled.
class KZEventTracker : public NSObject {
public:
    using ActionRecord = ValueDictionary;

    // A list of pending action records, guarded by a lock of its own.
    class ActionList {
    public:
        std::vector<ActionRecord> records() const;

    private:
        friend class KZEventTracker;
        mutable std::mutex mutex_;
        std::vector<ActionRecord> records_;
    };

    static std::shared_ptr<KZEventTracker> sharedTracker();

    // Under the list's lock: empties it first when asked, then appends the record.
    static void addAction(ActionList& list, ActionRecord record, bool removeOthers);
    // Under the list's lock: takes out and returns the first record that passes; none when none does.
    static std::optional<ActionRecord> removeFirstActionFromArray(ActionList& list,
                                                                  const std::function<bool(const ActionRecord&)>& test);

    // Remembers the filter choice of the screen (held by reference) with the UI context (an empty
    // dictionary when none is given), replacing a pending one.
    void beginFilterWithDisplayOptionsViewController(const UIViewControllerPtr& screen,
                                                     const std::optional<ValueDictionary>& uiContextInfo);
    // Drops the pending filter choice (leaving a filter without choosing).
    void cancelFilter();
    const ActionList& pendingFilterActions() const { return pendingFilterActions_; }

private:
    ActionList pendingFilterActions_;
};
