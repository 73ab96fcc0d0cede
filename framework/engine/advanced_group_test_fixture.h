// Common set-up of the advanced group tests: a fake group host, the player's group manager on
// it with one recording group sink, and helpers that build groups and tracks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/advanced_group.h"
#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/advanced_track.h"
#include "tests/support/engine/fake_group_host.h"
#include "tests/support/engine/fake_group_sinks.h"

namespace engine_test {

class AdvancedGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = FakeGroupHost::Make();
        manager = MakeReferenced(new QZAdvancedGroupManager(host, host));
        sink = MakeReferenced(new RecordingGroupSink(&sinkLog, "a"));
        manager->AddSink(sink);
    }
    void TearDown() override
    {
        manager->Close();
        EXPECT_EQ(manager->Release(), 0u);
        EXPECT_EQ(sink->Release(), 0u);
        EXPECT_EQ(host->Release(), 0u);
    }

    // A new group (one reference for the caller) with its properties when given, its tracks
    // numbered by their "Id" from 1, and added to the manager unless told otherwise.
    QZAdvancedGroup* MakeGroup(int tracks, IQZValues* properties = nullptr, bool bAdd = true)
    {
        IQZGroup* group = nullptr;
        EXPECT_EQ(manager->CreateGroup(group), QZR_OK);
        if (properties) {
            EXPECT_EQ(group->SetGroupProperties(properties), QZR_OK);
        }
        for (int i = 0; i < tracks; ++i) {
            IQZValues* track = NewValues(static_cast<uint32_t>(i + 1));
            EXPECT_EQ(group->AddTrack(track), QZR_OK);
            track->Release();
        }
        if (bAdd) {
            EXPECT_EQ(manager->AddGroup(group), QZR_OK);
        }
        return static_cast<QZAdvancedGroup*>(group);
    }
    void AddGroups(int count)
    {
        for (int i = 0; i < count; ++i)
            MakeGroup(1)->Release();
    }
    // The group at the index, not referenced (the manager holds it).
    QZAdvancedGroup* GroupAt(uint16_t index)
    {
        IQZGroup* group = nullptr;
        if (QZ_FAILED(manager->GetGroup(index, group)))
            return nullptr;
        group->Release();
        return static_cast<QZAdvancedGroup*>(group);
    }
    QZAdvancedTrack* TrackAt(QZAdvancedGroup* group, uint16_t index)
    {
        return static_cast<QZAdvancedTrack*>(group->TrackAt(index));
    }
    static uint32_t IdOf(IQZValues* values)
    {
        uint32_t id = 0;
        if (values)
            values->GetPropertyULONG32("Id", id);
        return id;
    }
    void ClearLogs()
    {
        host->log.clear();
        sinkLog.clear();
    }

    FakeGroupHost* host = nullptr;
    QZAdvancedGroupManager* manager = nullptr;
    RecordingGroupSink* sink = nullptr;
    std::vector<std::string> sinkLog;
};

} // namespace engine_test
