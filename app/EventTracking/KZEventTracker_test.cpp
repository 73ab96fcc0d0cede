#include "app/EventTracking/KZEventTracker.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(KZEventTracker, AFilterChoiceReplacesThePendingOneAndCancellingDropsIt) {
    auto tracker = KZEventTracker::sharedTracker();
    EXPECT_EQ(tracker, KZEventTracker::sharedTracker());
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    tracker->beginFilterWithDisplayOptionsViewController(first, ValueDictionary{{"UIContextPage", Value(2)}});
    tracker->beginFilterWithDisplayOptionsViewController(second, std::nullopt);
    auto pending = tracker->pendingFilterActions().records();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0][KZEventTrackerViewControllerKey].asObject(), second);
    EXPECT_EQ(pending[0][KZEventTrackerUIContextInfoKey], Value(ValueDictionary{}));
    tracker->cancelFilter();
    EXPECT_TRUE(tracker->pendingFilterActions().records().empty());
}

TEST(KZEventTracker, ListsTakeOutTheFirstRecordThatPassesUnderTheirLock) {
    KZEventTracker::ActionList list;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&list, t] {
            for (int i = 0; i < 100; ++i) KZEventTracker::addAction(list, {{"n", Value(t * 100 + i)}}, false);
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(list.records().size(), 400u);
    auto found = KZEventTracker::removeFirstActionFromArray(list, [](const auto& r) { return r.at("n").integerValue() == 250; });
    ASSERT_TRUE(found);
    EXPECT_EQ(list.records().size(), 399u);
    EXPECT_FALSE(KZEventTracker::removeFirstActionFromArray(list, [](const auto& r) { return r.at("n").integerValue() == 250; }));
    KZEventTracker::addAction(list, {{"n", Value(1)}}, true);
    EXPECT_EQ(list.records().size(), 1u);
}

}  // namespace
