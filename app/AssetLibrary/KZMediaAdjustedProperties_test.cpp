#include <gtest/gtest.h>

#include <functional>

#include "app/AssetLibrary/KZMediaAdjustedProperties.h"

namespace {

// Each case adjusts the same report and must read as the same adjustments made on a copy of it.
TEST(KZMediaAdjustedProperties, ReadsAsTheReportWithItsAdjustmentsAndLeavesTheReportAlone) {
    const ValueDictionary report{{"b", Value(2)}, {"d", Value("four")}, {"f", Value()}};
    struct Case {
        const char* name;
        std::function<void(KZMediaAdjustedProperties&)> adjust;
        std::function<void(ValueDictionary&)> expected;
    };
    const Case cases[] = {
        {"nothing", [](auto&) {}, [](auto&) {}},
        {"set before, between and after the reported keys",
         [](auto& p) { p.set("a", Value(1)); p.set("c", Value(3)); p.set("g", Value(7)); },
         [](auto& d) { d["a"] = Value(1); d["c"] = Value(3); d["g"] = Value(7); }},
        {"a reported key replaced", [](auto& p) { p.set("d", Value("new")); }, [](auto& d) { d["d"] = Value("new"); }},
        {"a reported key dropped", [](auto& p) { p.erase("b"); }, [](auto& d) { d.erase("b"); }},
        {"dropped, then set again", [](auto& p) { p.erase("b"); p.set("b", Value(5)); }, [](auto& d) { d["b"] = Value(5); }},
        {"set, then dropped", [](auto& p) { p.set("d", Value("x")); p.set("e", Value(5)); p.erase("d"); p.erase("e"); },
         [](auto& d) { d.erase("d"); }},
        {"set where missing",
         [](auto& p) { p.setIfMissing("b", Value(9)); p.setIfMissing("f", Value(9)); p.setIfMissing("c", Value(9)); },
         [](auto& d) { d.try_emplace("b", Value(9)); d.try_emplace("f", Value(9)); d.try_emplace("c", Value(9)); }},
        {"set where missing after a drop", [](auto& p) { p.erase("d"); p.setIfMissing("d", Value(9)); },
         [](auto& d) { d["d"] = Value(9); }},
        {"an absent key dropped", [](auto& p) { p.erase("z"); }, [](auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZMediaAdjustedProperties adjusted(report);
        c.adjust(adjusted);
        ValueDictionary expected = report;
        c.expected(expected);
        EXPECT_EQ(adjusted.dictionary(), expected);
        std::vector<std::string> order;
        adjusted.forEach([&](const std::string& key, const Value&) { order.push_back(key); });
        std::vector<std::string> expectedOrder;
        for (const auto& [key, value] : expected) expectedOrder.push_back(key);
        EXPECT_EQ(order, expectedOrder) << "key order, each key once";
        for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "z"}) {
            const Value* found = adjusted.find(key);
            auto it = expected.find(key);
            ASSERT_EQ(found != nullptr, it != expected.end()) << key;
            if (found) EXPECT_EQ(*found, it->second) << key;
        }
        EXPECT_EQ(report, (ValueDictionary{{"b", Value(2)}, {"d", Value("four")}, {"f", Value()}}));
    }
}

}  // namespace
