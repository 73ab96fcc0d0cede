// Test stand-in for the player's persistent components as groups nest in them: components by
// id, each with the group index of its own source entry and its count of nested groups.
// Header-only.
#pragma once

#include <cstdint>
#include <map>

#include "framework/engine/group_player_services.h"

namespace engine_test {

class FakeNestingComponent final : public IQZNestingComponent {
public:
    explicit FakeNestingComponent(uint16_t unSourceGroupIndex) : sourceGroupIndex(unSourceGroupIndex) {}
    uint16_t GetNestedGroupCount() override { return nestedGroupCount; }
    void SetNestedGroupCount(uint16_t unCount) override { nestedGroupCount = unCount; }
    uint16_t GetSourceGroupIndex() override { return sourceGroupIndex; }

    uint16_t sourceGroupIndex;
    uint16_t nestedGroupCount = 0;
};

class FakePersistentComponentManager {
public:
    // A component whose source entry plays a track of the group.
    FakeNestingComponent& Add(uint32_t ulComponentId, uint16_t unSourceGroupIndex)
    {
        return m_components.insert_or_assign(ulComponentId, FakeNestingComponent(unSourceGroupIndex)).first->second;
    }
    // Null when no component has the id.
    FakeNestingComponent* Find(uint32_t ulComponentId)
    {
        auto it = m_components.find(ulComponentId);
        return it == m_components.end() ? nullptr : &it->second;
    }

private:
    std::map<uint32_t, FakeNestingComponent> m_components;
};

} // namespace engine_test
