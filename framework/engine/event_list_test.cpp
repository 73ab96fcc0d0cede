#include "framework/engine/event_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/qz_packet.h"

namespace {

std::vector<uint32_t> Times(const CQZEventList& list)
{
    std::vector<uint32_t> times;
    for (auto pos = list.GetHeadPosition(); pos; pos = pos->next)
        times.push_back(static_cast<CQZEvent*>(pos->item)->time);
    return times;
}

CQZEvent* MakeEvent(uint32_t time, bool immediate = false)
{
    auto* pEvent = new CQZEvent(nullptr, time);
    pEvent->isImmediate = immediate;
    return pEvent;
}

TEST(CQZEventListTest, InsertEventOrdersByTimeAndImmediateFlag)
{
    struct Item {
        uint32_t time;
        bool immediate;
    };
    struct Case {
        const char* name;
        int32_t velocity;
        std::vector<Item> inserts;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"forward, equal times in arrival order", 100, {{10, false}, {20, false}, {20, false}, {15, false}},
         {10, 15, 20, 20}},
        {"reverse play descends", -100, {{10, false}, {30, false}, {20, false}}, {30, 20, 10}},
        {"immediate goes ahead of the others", 100, {{10, false}, {20, false}, {50, true}}, {50, 10, 20}},
        {"plain event after the immediate ones", 100, {{50, true}, {10, false}, {5, false}}, {50, 5, 10}},
        {"a wrap keeps arrival order", 100, {{0xFFFFFFF0u, false}, {0x10, false}}, {0xFFFFFFF0u, 0x10}},
        {"immediate events ordered by time among themselves", 100, {{30, true}, {5, false}, {10, true}},
         {10, 30, 5}},
        {"into an empty list", 0, {{7, false}}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQZEventList list;
        list.SetVelocity(c.velocity);
        for (const Item& item : c.inserts)
            ASSERT_EQ(list.InsertEvent(MakeEvent(item.time, item.immediate)), QZR_OK);
        EXPECT_EQ(Times(list), c.expected);
        list.DeleteAllEvents();
    }
}

TEST(CQZEventListTest, VelocityChangeDoesNotReorder)
{
    CQZEventList list;
    list.InsertEvent(MakeEvent(10));
    list.InsertEvent(MakeEvent(20));
    list.SetVelocity(-100);
    EXPECT_EQ(Times(list), (std::vector<uint32_t>{10, 20}));
    list.InsertEvent(MakeEvent(15));
    EXPECT_EQ(Times(list), (std::vector<uint32_t>{10, 20, 15}));
    list.DeleteAllEvents();
}

TEST(CQZEventListTest, EventsHoldTheirPacketUntilDeleted)
{
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    CQZEventList list;
    list.InsertEvent(new CQZEvent(pPacket, 5, -20));
    list.InsertEvent(new CQZEvent(pPacket, 1));
    EXPECT_EQ(pPacket->AddRef(), 4u);
    pPacket->Release();
    auto* pFirst = static_cast<CQZEvent*>(list.GetHead());
    EXPECT_EQ(pFirst->time, 1u);
    EXPECT_EQ(pFirst->reserved, 0u);
    EXPECT_EQ(pFirst->isPreSeek, 0u);
    EXPECT_EQ(pFirst->rendererInfo, nullptr);
    list.DeleteAllEvents();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(pPacket->Release(), 0u);
}

} // namespace
