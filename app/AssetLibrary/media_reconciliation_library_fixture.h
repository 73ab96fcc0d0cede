#pragma once

// A library on a home of its own for reconciliation tests, with the change notifications it posts
// and ways to wait until queued reconciliations and their notifications have run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/temporary_home.h"

namespace reconciliation_test {

class LibraryTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZMediaLibraryDidChangeNotification, Value(library_), [this](const NSNotification& notification) {
                notifications_.push_back(notification);
                if (onNotification_) onNotification_(notification);
            });
    }
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    // Returns once the import queue has run everything queued so far and the main queue what that
    // work handed it (the merge of a save, and with it the change notification).
    void settle() {
        bool done = false;
        library_->importQueue()->async([&done] { DispatchQueue::main()->async([&done] { done = true; }); });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    }

    // The notifications posted since the last call.
    std::vector<NSNotification> takeNotifications() {
        std::vector<NSNotification> taken;
        taken.swap(notifications_);
        return taken;
    }

    // What the main context holds for the query, as live entities.
    std::vector<KZMediaEntityPtr> stored(const KZMediaQueryPtr& query) {
        NSErrorPtr error;
        auto results = library_->executeQuery(*query, &error);
        EXPECT_FALSE(error);
        return results.value_or(std::vector<KZMediaEntityPtr>{});
    }
    std::vector<KZMediaItemPtr> storedItems(const std::string& deviceId) {
        auto query = KZMediaQuery::queryForAllItemsFromDevice(deviceId, KZMediaItemPropertyPersistentID);
        query->setItemSortingOrder(KZMediaSortOrderAscending);
        std::vector<KZMediaItemPtr> items;
        for (const auto& entity : stored(query)) items.push_back(std::dynamic_pointer_cast<KZMediaItem>(entity));
        return items;
    }
    std::vector<KZMediaItemGroupPtr> storedGroups(const std::string& deviceId) {
        auto query = KZMediaQuery::queryForAllGroupsFromDevice(deviceId, KZMediaItemGroupPropertyPersistentID);
        query->setCollectionSortingOrder(KZMediaSortOrderAscending);
        std::vector<KZMediaItemGroupPtr> groups;
        for (const auto& entity : stored(query)) groups.push_back(std::dynamic_pointer_cast<KZMediaItemGroup>(entity));
        return groups;
    }

    template <class Entity>
    static std::vector<std::string> valuesOf(const std::vector<std::shared_ptr<Entity>>& entities, const char* key) {
        std::vector<std::string> values;
        for (const auto& entity : entities) values.push_back(entity->valueForProperty(key).stringValue());
        return values;
    }

    TemporaryHome home_{std::string("media-reconciliation-") +
                        testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::shared_ptr<KZMediaLibrary> library_;
    std::vector<NSNotification> notifications_;
    std::function<void(const NSNotification&)> onNotification_;
};

}  // namespace reconciliation_test
