#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"

using namespace store_objects_test;

namespace {

struct MaskCase {
    const char* name;
    const char* entity;
    // Changes the saved object (or, with `unsaved`, the new one) before the masks are read.
    std::function<void(const NSManagedObjectPtr&)> change;
    bool unsaved;
    std::uint64_t itemMask;
    std::uint64_t groupMask;
};

std::uint64_t bit(int n) { return std::uint64_t{1} << n; }

TEST(ChangeMasks, BitsOfTheChangedPropertiesOfUpdatedObjects) {
    const MaskCase cases[] = {
        {"inserted item", "MediaItem", [](const auto& o) { o->setValue("Song", "title"); }, true, 0, 0},
        {"unchanged item", "MediaItem", [](const auto&) {}, false, 0, 0},
        {"title", "MediaItem", [](const auto& o) { o->setValue("Song", "title"); }, false, bit(3), 0},
        {"title and its twin", "MediaItem",
         [](const auto& o) {
             o->setValue("Song", "title");
             o->setValue("song", "normalizedTitle");
         },
         false, bit(3), 0},
        {"play count and flags", "MediaItem",
         [](const auto& o) {
             o->setValue(4, "playCount");
             o->setValue(1, "flags");
         },
         false, bit(32) | bit(57), 0},
        {"property without a mask bit", "MediaItem", [](const auto& o) { o->setValue(8, "videoCodecs"); }, false, 0, 0},
        {"deleted item", "MediaItem", [](const auto& o) { o->managedObjectContext()->deleteObject(o); }, false, 0, 0},
        {"group name and twin", "MediaGroup",
         [](const auto& o) {
             o->setValue("Mix", "name");
             o->setValue("mix", "normalizedName");
         },
         false, 0, bit(1)},
        {"group editable and date", "MediaGroup",
         [](const auto& o) {
             o->setValue(true, "editable");
             o->setValue(NSDate::date(), "lastModificationDate");
         },
         false, 0, bit(3)},
        {"group parent only", "MediaGroup",
         [](const auto& o) {
             o->setValue(Value(o->managedObjectContext()->insertNewObjectForEntityForName("MediaGroup")), "parentGroup");
         },
         false, 0, 0},
        {"inserted group", "MediaGroup", [](const auto& o) { o->setValue("Mix", "name"); }, true, 0, 0},
    };
    auto coordinator = openFreshMediaStore("change-masks");
    auto context = contextOnOwnQueue(coordinator, "test.change-masks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        on(context, [&] {
            auto object = context->insertNewObjectForEntityForName(c.entity);
            if (!c.unsaved) {
                ASSERT_TRUE(context->save());
            }
            c.change(object);
            EXPECT_EQ(KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItem(object), c.itemMask);
            EXPECT_EQ(KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItemGroup(object), c.groupMask);
            context->reset();
        });
    }
    EXPECT_EQ(KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItem(nullptr), 0u);
}

}  // namespace
