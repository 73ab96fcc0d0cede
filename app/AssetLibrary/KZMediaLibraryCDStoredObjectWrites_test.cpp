#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"
#include "app/AssetLibrary/media_test_devices.h"

using namespace store_objects_test;

namespace {

TEST(StoredObjectWrites, NormalizedTwinsFollowTheirText) {
    struct Case {
        const char* name;
        const char* entity;
        const char* attribute;
        Value value;
        const char* twin;
        Value expected;
    };
    const Value previous("previous");
    const Case cases[] = {
        {"accented title", "MediaItem", "title", "Éternité Bleue", "normalizedTitle", "eternite bleue"},
        {"album title", "MediaItem", "albumTitle", "ÄRA", "normalizedAlbumTitle", "ara"},
        {"group name", "MediaGroup", "name", "Öl", "normalizedName", "ol"},
        {"empty text", "MediaItem", "podcastTitle", "", "normalizedPodcastTitle", Value()},
        {"cleared text", "MediaItem", "title", Value(), "normalizedTitle", Value()},
        {"explicit null", "MediaGroup", "name", Value::null(), "normalizedName", Value()},
        {"not a text", "MediaItem", "title", 12, "normalizedTitle", previous},
        {"attribute without twin", "MediaItem", "artist", "Ábc", "normalizedArtistName", previous},
        {"twin of another entity", "MediaGroup", "title", "Ábc", "normalizedName", previous},
    };
    auto coordinator = openFreshMediaStore("normalized-twins");
    auto context = contextOnOwnQueue(coordinator, "test.normalized-twins");
    on(context, [&] {
        for (const auto& c : cases) {
            auto object = context->insertNewObjectForEntityForName(c.entity);
            object->setValue(previous, c.twin);
            KZMediaLibraryCDUtils::setNormalizedStringAttributeFromValue(c.value, c.attribute, object, c.entity);
            EXPECT_EQ(object->valueForKey(c.twin), c.expected) << c.name;
        }
    });
}

TEST(StoredObjectWrites, ItemPropertiesPassTheReconciliationRules) {
    media_test::DeviceRegistration devices;
    devices.add(std::make_shared<media_test::ScriptedDevice>("test-desktop-user", KZDeviceType_PC));
    const Value reportedDate(NSDate::dateWithTimeIntervalSince1970(1000));
    auto coordinator = openFreshMediaStore("item-property-writes");
    auto context = contextOnOwnQueue(coordinator, "test.item-property-writes");
    on(context, [&] {
        auto report = [&](const char* device, const char* title) {
            return ValueDictionary{{KZMediaItemPropertyDeviceID, device},
                                   {KZMediaItemPropertyPersistentID, "p1"},
                                   {KZMediaItemPropertyTitle, title},
                                   {KZMediaItemPropertyLastModificationDate, reportedDate}};
        };
        // A desktop-server user's report never sets the modification date; an unknown device's is
        // written as reported.
        auto fromServer = context->insertNewObjectForEntityForName("MediaItem");
        EXPECT_TRUE(KZMediaLibraryCDUtils::setPropertiesOnMediaItem(report("test-desktop-user", "Song"), fromServer, false,
                                                                    Value()));
        EXPECT_EQ(fromServer->valueForKey("title"), Value("Song"));
        EXPECT_EQ(fromServer->valueForKey("normalizedTitle"), Value("song"));
        EXPECT_TRUE(fromServer->valueForKey("lastModificationDate").isNone());
        auto unknown = context->insertNewObjectForEntityForName("MediaItem");
        EXPECT_TRUE(KZMediaLibraryCDUtils::setPropertiesOnMediaItem(report("test-unknown", "Song"), unknown, false, Value()));
        EXPECT_EQ(unknown->valueForKey("lastModificationDate"), reportedDate);
        ASSERT_TRUE(context->save());

        EXPECT_FALSE(KZMediaLibraryCDUtils::setPropertiesOnMediaItem(report("test-desktop-user", "Song"), fromServer, true,
                                                                     Value()))
            << "an update with the stored values writes nothing";
        EXPECT_FALSE(fromServer->hasChanges());
        EXPECT_TRUE(KZMediaLibraryCDUtils::setPropertiesOnMediaItem(report("test-desktop-user", "Tune"), fromServer, true,
                                                                    Value()));
        EXPECT_EQ(fromServer->valueForKey("title"), Value("Tune"));
        EXPECT_TRUE(fromServer->valueForKey("lastModificationDate").isNone());
    });
}

TEST(StoredObjectWrites, ParticipantAndEventPropertiesAreSetOrUpdated) {
    const Value earlier(NSDate::dateWithTimeIntervalSince1970(100)), later(NSDate::dateWithTimeIntervalSince1970(200));
    auto coordinator = openFreshMediaStore("participant-event-writes");
    auto context = contextOnOwnQueue(coordinator, "test.participant-event-writes");
    on(context, [&] {
        auto participant = context->insertNewObjectForEntityForName("MediaShareParticipant");
        const ValueDictionary person{{KZMediaShareParticipantPropertyID, "u1"}, {KZMediaShareParticipantPropertyFirstName, "Ann"}};
        EXPECT_TRUE(KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(person, participant, false));
        EXPECT_EQ(participant->valueForKey("firstName"), Value("Ann"));
        EXPECT_FALSE(KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(person, participant, true));
        EXPECT_TRUE(KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(
            {{KZMediaShareParticipantPropertyFirstName, "Anna"}}, participant, true));
        EXPECT_EQ(participant->valueForKey("firstName"), Value("Anna"));

        struct EventKind {
            const char* entity;
            const char* dateKey;
            bool (*write)(const ValueDictionary&, const NSManagedObjectPtr&, bool);
        };
        for (const EventKind& kind : {EventKind{"MediaShareToEvent", KZMediaShareToEventPropertyShareDate,
                                                KZMediaLibraryCDUtils::setPropertiesOnMediaShareToEvent},
                                      EventKind{"MediaShareFromEvent", KZMediaShareFromEventPropertyShareDate,
                                                KZMediaLibraryCDUtils::setPropertiesOnMediaShareFromEvent}}) {
            SCOPED_TRACE(kind.entity);
            auto event = context->insertNewObjectForEntityForName(kind.entity);
            EXPECT_TRUE(kind.write({{kind.dateKey, later}}, event, false));
            EXPECT_FALSE(kind.write({{kind.dateKey, earlier}}, event, true)) << "stored share dates only move forward";
            EXPECT_EQ(event->valueForKey("shareDate"), later);
            EXPECT_TRUE(kind.write({{kind.dateKey, earlier}}, event, false)) << "a set writes as given";
            EXPECT_EQ(event->valueForKey("shareDate"), earlier);
        }
    });
}

}  // namespace
