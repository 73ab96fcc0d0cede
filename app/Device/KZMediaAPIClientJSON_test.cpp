/*
 * Feeds small hand-written JSON listings through KZMediaAPIClient and checks the properties,
 * groups, share events and errors that come out. The fixture holds a registered cloud device and a
 * client bound to it, and most tests go through its one conversion helper. The desktop test builds
 * its own device and client and passes one folder map through several conversions, so its later
 * checks depend on the earlier calls. The table test needs no client, since the text and number
 * conversions it calls are static. Times in the JSON are milliseconds, while the resulting dates
 * and durations are in seconds.
 */
#include "app/Device/KZMediaAPIClient.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "platform/foundation/json.h"
#include "tests/support/media_api_test_devices.h"

namespace {

// Parses the text and reports a parse error together with the text itself. EXPECT is used because
// gtest's ASSERT macros return without a value and so can't be used in a function that returns
// one; the test carries on with whatever value the parser gave back.
Value listingJSON(const std::string& text) {
    NSErrorPtr error;
    Value value = NSJSONSerialization::JSONObjectWithString(text, &error);
    EXPECT_FALSE(error) << text;
    return value;
}

// Gives -1 when the value holds no date, so a missing date shows up as a failed comparison instead
// of a null dereference. No test here expects -1.
double seconds(const Value& date) {
    return date.asDate() ? date.asDate()->timeIntervalSince1970() : -1;
}

// gtest builds a new fixture for each test, so no test sees a client or device used by another.
class MediaAPIJSONTest : public testing::Test {
protected:
    // Converts without a folder map, so no folder grouping is collected here. A null deleted means
    // the caller doesn't want that answer, and collectionIDs decides whether collection_ids may
    // become group IDs.
    ValueDictionary itemFrom(const std::string& json, bool* deleted = nullptr, bool collectionIDs = false,
                             std::shared_ptr<KZDevice> onDevice = nullptr) {
        return client->createKZMediaItemPropertiesDictionaryFromJSONObject(listingJSON(json), collectionIDs,
                                                                           onDevice ? onDevice : registered.cloud, nullptr, deleted);
    }

    // Must stay declared above client: members are initialised in declaration order, and client is
    // built from registered.cloud. The "owner-guid" given here comes back as the owner ID of the
    // share participants.
    RegisteredTestCloud registered{"cloud.localhost", KZCloudEnvironmentStage, "owner-guid", "t"};
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
};

TEST_F(MediaAPIJSONTest, ACloudItemBecomesItsProperties) {
    // Starts as true so that the check below proves the conversion writes false, and doesn't
    // merely leave the variable alone.
    bool deleted = true;
    auto item = itemFrom(R"({"id":"a1","title":"Clip","file_name":"My%20Clip.mp4","file_size":10,"media_type":"video",
        "video_format":"H264","audio_format":"AAC","mime_type":"VIDEO/MP4","duration":1001,"resume_offset":5000,
        "create_date":1000000,"add_date":2000000,"access_date":3000000,"source":"ios_camera","shared":"none",
        "image_url":"thumbs/1.jpg","image_base_path":"img/","collection_ids":["c1"],"media_owner":true})",
                         &deleted, true);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(item[KZMediaItemPropertyPersistentID], Value("a1"));
    EXPECT_EQ(item[KZMediaItemPropertyTitle], Value("Clip"));
    // The file name is percent-decoded, and the decoded form is also what goes into the global ID
    // below.
    EXPECT_EQ(item[KZMediaItemPropertyAssetFileName], Value("My Clip.mp4"));
    EXPECT_EQ(item[KZMediaItemPropertyAssetFileSize], Value(10));
    EXPECT_EQ(item[KZMediaItemPropertyGlobalPersistentID], Value("dnl://10/My Clip.mp4"));
    EXPECT_EQ(item[KZMediaItemPropertyMediaType], Value(0x8000));
    EXPECT_EQ(item[KZMediaItemPropertyVideoCodecs], Value(0x1));
    EXPECT_EQ(item[KZMediaItemPropertyAudioCodecs], Value(0x1));
    EXPECT_EQ(item[KZMediaItemPropertyContainerFileType], Value(1));
    // 1001 ms is just long enough to be kept; a duration of exactly 1000 is dropped, as the next
    // test shows.
    EXPECT_DOUBLE_EQ(item[KZMediaItemPropertyPlaybackDuration].doubleValue(), 1.001);
    EXPECT_DOUBLE_EQ(item[KZMediaItemPropertyLastPlayedPosition].doubleValue(), 5.0);
    EXPECT_EQ(seconds(item[KZMediaItemPropertyReleaseDate]), 1000);
    EXPECT_EQ(seconds(item[KZMediaItemPropertyLibraryInsertionDate]), 2000);
    EXPECT_EQ(seconds(item[KZMediaItemPropertyLastPlayedDate]), 3000);
    EXPECT_EQ(item[KZMediaItemPropertyMediaSource], Value("ios_camera"));
    EXPECT_EQ(item[KZMediaItemPropertyLocalFileOrigin], Value(16));
    EXPECT_EQ(item[KZMediaItemPropertyShareState], Value(1));
    EXPECT_EQ(item[KZMediaItemPropertyFlags], Value(0));
    EXPECT_EQ(item[KZMediaItemPropertyGroupIDs], Value(ValueArray{"c1"}));
    EXPECT_EQ(item[KZMediaItemPropertyDeviceID], Value("KZCloudDevice-test"));
    EXPECT_EQ(item[KZMediaItemPropertyAssetURL].stringValue(), "hub://KZCloudDevice-test/video/a1");
    // The image path is image_base_path followed by image_url, placed behind the device ID under
    // the cloud scheme.
    EXPECT_EQ(item[KZMediaItemPropertyArtworkURL].stringValue(), "cloud://KZCloudDevice-test/img/thumbs/1.jpg");

    // The counterpart with few fields: a source_id is used as the global ID as it stands, and an
    // image_url that is already absolute still gets the cloud prefix and device ID in front of it.
    auto plain = itemFrom(R"({"id":"x7","media_type":"music","image_url":"http://cdn/1.jpg","source_id":"src-1"})");
    EXPECT_EQ(plain[KZMediaItemPropertyAssetURL].stringValue(), "hub://KZCloudDevice-test/music/x7");
    EXPECT_EQ(plain[KZMediaItemPropertyArtworkURL].stringValue(), "cloud://KZCloudDevice-test/http://cdn/1.jpg");
    EXPECT_EQ(plain[KZMediaItemPropertyGlobalPersistentID], Value("src-1"));
    EXPECT_EQ(plain[KZMediaItemPropertyMediaType], Value(0x1));
}

TEST_F(MediaAPIJSONTest, EdgesOfTheItemRules) {
    // One listing with the three results expected from it. The share states add up: 1 for an item
    // that is not shared, 3 when its owner shared it (1 + 2), 4 when it was only shared to the
    // user, and 7 in the shares test where all three parts apply. The first row has an incoming
    // share that names no sender, which leaves state 0 and marks the item deleted even though no
    // status says so.
    struct Case {
        const char* json;
        std::int64_t shareState;
        bool deleted;
        std::int64_t flags;
    } cases[] = {
        {R"({"id":"1","shares":[{"share_type":"to_me","add_date":5000}]})", 0, true, 0},
        {R"({"id":"2","shared":"none"})", 1, false, 0},
        {R"({"id":"3","status":"deleted","media_owner":true,"shared":"by_me"})", 3, true, 0},
        {R"({"id":"4","status":"uploading"})", 1, false, 4},
        {R"({"id":"5","shared":"to_me","media_owner":false})", 4, false, 0},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a true from an earlier row can't carry over.
        bool deleted = false;
        auto item = itemFrom(c.json, &deleted);
        EXPECT_EQ(item[KZMediaItemPropertyShareState], Value(c.shareState)) << c.json;
        EXPECT_EQ(deleted, c.deleted) << c.json;
        EXPECT_EQ(item[KZMediaItemPropertyFlags], Value(c.flags)) << c.json;
    }
    // Both times are at 1000 ms and both properties are left out. The checks use count() because
    // the rule is that the key is absent, not that it holds zero.
    auto shortClip = itemFrom(R"({"id":"6","duration":1000,"resume_offset":1000})");
    EXPECT_FALSE(shortClip.count(KZMediaItemPropertyPlaybackDuration));
    EXPECT_FALSE(shortClip.count(KZMediaItemPropertyLastPlayedPosition));
    EXPECT_FALSE(itemFrom(R"({"id":"7"})").count(KZMediaItemPropertyArtworkURL));
    // Values of the wrong type are passed over.
    auto odd = itemFrom(R"({"id":8,"title":5,"file_size":"12","duration":"5000","shares":"x","media_type":["video"],
        "create_date":"yesterday","collection_ids":"c","file_name":"bad%zzname"})", nullptr, true);
    // The id is the number 8, not a string, so it isn't converted to "8"; the same goes for the
    // quoted numbers in file_size and duration.
    EXPECT_FALSE(odd.count(KZMediaItemPropertyPersistentID));
    EXPECT_FALSE(odd.count(KZMediaItemPropertyTitle));
    EXPECT_FALSE(odd.count(KZMediaItemPropertyAssetFileSize));
    EXPECT_FALSE(odd.count(KZMediaItemPropertyPlaybackDuration));
    EXPECT_FALSE(odd.count(KZMediaItemPropertyReleaseDate));
    EXPECT_FALSE(odd.count(KZMediaItemPropertyGroupIDs));
    // %zz is not a valid percent escape, so the name is kept as written instead of being lost.
    EXPECT_EQ(odd[KZMediaItemPropertyAssetFileName], Value("bad%zzname"));
}

// Covers how one shares array splits into outgoing and incoming events. Of the four recipients in
// the first share, the deleted one and the one with only a first name yield nothing, and the
// blocked third share adds no event for its recipient.
TEST_F(MediaAPIJSONTest, SharesBecomeParticipantsEventsAndDates) {
    auto item = itemFrom(R"({"id":"s1","media_owner":true,"shares":[
        {"share_type":"by_me","status":"active","note":"look","add_date":7000,"mod_date":8000,"recipients":[
            {"id":"public","type":"public","delivery_types":["sms","link"],"add_date":9000},
            {"username":"bob","type":"kzcloud","blocked":true},
            {"id":"gone","status":"deleted"},
            {"first_name":"nobody"}]},
        {"share_type":"to_me","status":"active","viewed":0,"add_date":4000,"mod_date":4500,
            "sender":{"id":"ann","email":"ann@example.com","first_name":"Ann"}},
        {"share_type":"by_me","status":"blocked","recipients":[{"id":"never"}]}]})");
    EXPECT_EQ(item[KZMediaItemPropertyShareState], Value(7));
    // Goes with the incoming share's viewed of 0; the item further down, whose share has viewed 1,
    // gets flags 0.
    EXPECT_EQ(item[KZMediaItemPropertyFlags], Value(2));
    // The recipient's own add_date of 9000 wins over the share's 7000 and 8000.
    EXPECT_EQ(seconds(item[KZMediaItemPropertyLastSharedToDate]), 9);
    EXPECT_EQ(seconds(item[KZMediaItemPropertyLastSharedFromDate]), 4);
    const ValueArray* toEvents = item[KZMediaItemPropertyShareToEvents].asArray();
    ASSERT_TRUE(toEvents);
    // Two recipients make three events: the public one is split by its delivery types into one for
    // sms and one for link, and bob adds the third.
    ASSERT_EQ(toEvents->size(), 3u);
    // Rows are in event order, which follows the recipients and, within one, the delivery_types,
    // so the loop can compare by index. An empty email stands for a property that is not set. Bob
    // has only a username, which fills both ID and email, and his blocked flag gives status 3
    // where the others have 1.
    struct Expected {
        std::string id;
        std::string email;
        int idType;
        int status;
    } expected[] = {{"public_sms", "public_sms", 6, 1}, {"public", "", 5, 1}, {"bob", "bob", 2, 3}};
    for (std::size_t i = 0; i < toEvents->size(); ++i) {
        auto event = (*toEvents)[i].asObjectOf<KZMediaShareToEvent>();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->valueForProperty(KZMediaShareToEventPropertyShareNote), Value("look"));
        // The event takes the share's add_date, 7000 ms, even for the public recipient whose own
        // add_date is 9000.
        EXPECT_EQ(seconds(event->valueForProperty(KZMediaShareToEventPropertyShareDate)), 7);
        auto participant = event->shareParticipant();
        ASSERT_TRUE(participant);
        EXPECT_EQ(participant->valueForProperty(KZMediaShareParticipantPropertyIDType), Value(expected[i].idType));
        EXPECT_EQ(participant->valueForProperty(KZMediaShareParticipantPropertyStatus), Value(expected[i].status));
        EXPECT_EQ(participant->valueForProperty(KZMediaShareParticipantPropertyOwnerID), Value("owner-guid"));
        EXPECT_EQ(participant->valueForProperty(KZMediaShareParticipantPropertyID), Value(expected[i].id));
        EXPECT_EQ(participant->valueForProperty(KZMediaShareParticipantPropertyEmail),
                  expected[i].email.empty() ? Value() : Value(expected[i].email));
    }
    const ValueArray* fromEvents = item[KZMediaItemPropertyShareFromEvents].asArray();
    ASSERT_TRUE(fromEvents);
    ASSERT_EQ(fromEvents->size(), 1u);
    auto sender = (*fromEvents)[0].asObjectOf<KZMediaShareFromEvent>()->shareParticipant();
    EXPECT_EQ(sender->valueForProperty(KZMediaShareParticipantPropertyID), Value("ann"));
    EXPECT_EQ(sender->valueForProperty(KZMediaShareParticipantPropertyIDType), Value(2));
    // The participant's date comes from the share's mod_date, 4500 ms, while the item's date above
    // comes from its add_date, 4000 ms.
    EXPECT_EQ(seconds(sender->valueForProperty(KZMediaShareParticipantPropertyLastSharedFromDate)), 4.5);

    // Shared to the user only: the insertion date is the share's, not the item's.
    auto toMe = itemFrom(R"({"id":"s2","add_date":99000,"collection_ids":["c"],"shares":[
        {"share_type":"to_me","add_date":4000,"viewed":1,"sender":[{"id":"ann"},{"email":"cy@example.com"}]}]})",
                         nullptr, true);
    EXPECT_EQ(toMe[KZMediaItemPropertyShareState], Value(4));
    EXPECT_EQ(seconds(toMe[KZMediaItemPropertyLibraryInsertionDate]), 4);
    // sender may be a single object, as above, or an array; each of the two entries here becomes
    // its own event, the second identified by an email alone.
    EXPECT_EQ(toMe[KZMediaItemPropertyShareFromEvents].count(), 2u);
    // The collection IDs are dropped although they were asked for, because the item is not the
    // user's own.
    EXPECT_FALSE(toMe.count(KZMediaItemPropertyGroupIDs));
    EXPECT_EQ(toMe[KZMediaItemPropertyFlags], Value(0));

    // An item made from the JSON keeps its events' participants.
    auto made = client->createKZMediaItemFromJSONObject(
        listingJSON(R"({"id":"s3","shares":[{"share_type":"to_me","add_date":1,"sender":{"id":"dee"}}]})"), false,
        registered.cloud, nullptr, nullptr);
    const Value events = made->valueForProperty(KZMediaItemPropertyShareFromEvents);
    ASSERT_EQ(events.count(), 1u);
    auto participant = events[std::size_t{0}].asObjectOf<KZMediaShareFromEvent>()->shareParticipant();
    ASSERT_TRUE(participant);
    EXPECT_EQ(participant->shareID(), "dee");
}

TEST_F(MediaAPIJSONTest, ADesktopListingGroupsItsFilesByFolder) {
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, "10.0.0.2:8080");
    auto desktopClient = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    // Filled by the conversions and passed to all four of them, which is how files from separate
    // calls end up in the same group. It is keyed by folder path, with the empty string for the
    // top folder.
    KZMediaAPIClient::FolderGroups groups;
    auto first = desktopClient->createKZMediaItemPropertiesDictionaryFromJSONObject(
        listingJSON(R"({"id":"f 1","media_type":"video","file_path":"C:\\Media\\Holiday\\a.avi","create_date":1000})"), false,
        desktop, &groups, nullptr);
    auto second = desktopClient->createKZMediaItemPropertiesDictionaryFromJSONObject(
        listingJSON(R"({"id":"f2","media_type":"video","file_path":"C:\\Media\\Holiday\\b.avi","create_date":5000})"), false,
        desktop, &groups, nullptr);
    // Both files lie in C:\Media\Holiday (the doubled backslashes are JSON escapes), so the second
    // call must find the first one's group. This also makes begin() below the only entry.
    ASSERT_EQ(groups.size(), 1u);
    auto group = groups.begin()->second;
    // Backslashes become forward slashes in the group ID, and the last path component becomes the
    // name.
    EXPECT_EQ(group->persistentId(), Value("group://pc-user/C:/Media/Holiday"));
    EXPECT_EQ(group->name(), "Holiday");
    // The date is that of b.avi, 5000 ms, and not that of a.avi, 1000 ms, which created the group.
    EXPECT_EQ(group->libraryInsertionDate()->timeIntervalSince1970(), 5);
    EXPECT_EQ(first[KZMediaItemPropertyGroupIDs], Value(ValueArray{"group://pc-user/C:/Media/Holiday"}));
    EXPECT_EQ(second[KZMediaItemPropertyGroupIDs], first[KZMediaItemPropertyGroupIDs]);
    // The space in the ID "f 1" is percent-encoded in the URL, while the persistent ID is not a
    // URL and needs no such step.
    EXPECT_EQ(first[KZMediaItemPropertyAssetURL].stringValue(), "pchub://pc-user/video/f%201");

    // Files at the top of the library, named with a path without folder or with no path at all, share
    // the top folder, so that the library's screen, which lists folders at its top, shows them.
    desktop->setName("Ann");
    auto atTop = desktopClient->createKZMediaItemPropertiesDictionaryFromJSONObject(
        listingJSON(R"({"id":"f3","media_type":"video","file_path":"c.avi"})"), false, desktop, &groups, nullptr);
    auto withoutPath = desktopClient->createKZMediaItemPropertiesDictionaryFromJSONObject(
        listingJSON(R"({"id":"f4","media_type":"video","file_name":"d.mp4"})"), false, desktop, &groups, nullptr);
    EXPECT_EQ(atTop[KZMediaItemPropertyGroupIDs], Value(ValueArray{"group://pc-user/"}));
    EXPECT_EQ(withoutPath[KZMediaItemPropertyGroupIDs], atTop[KZMediaItemPropertyGroupIDs]);
    // The Holiday group from before plus one shared top group; a separate group for the file
    // without a path would make three.
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at("")->name(), std::optional<std::string>("Ann")) << "the top folder is named after the library";

    auto collection = listingJSON(R"({"id":"c1","title":"Trips","type":"collection","collection_ids":["root"]})");
    EXPECT_TRUE(KZMediaAPIClient::isHubObjectACollection(collection));
    EXPECT_TRUE(KZMediaAPIClient::isHubObjectACollection(listingJSON(R"({"is_dir":true})")));
    // is_dir counts only as a JSON boolean; the string "yes" is not taken for true.
    EXPECT_FALSE(KZMediaAPIClient::isHubObjectACollection(listingJSON(R"({"is_dir":"yes"})")));
    auto made = KZMediaAPIClient::createKZMediaItemGroupFromJSONObject(collection, true, "KZCloudDevice-test");
    EXPECT_EQ(made->name(), "Trips");
    // For a group, collection_ids name its parents, whereas for an item they name the groups it
    // belongs to.
    EXPECT_EQ(made->valueForProperty(KZMediaItemGroupPropertyParentGroupIDs), Value(ValueArray{"root"}));
}

TEST(MediaAPIValueTables, ReadingIgnoresCaseAndFallsBackToOther) {
    // The readers share one signature, so a function pointer lets a single loop run them all. A
    // missing text reads as 0, which differs from an unknown codec or container text: theora gives
    // 0x4000 and video/ogg gives 11. Unknown sources have no such value and read as 0, as
    // android_camera does.
    struct Row {
        std::int64_t (*read)(const std::optional<std::string>&);
        std::optional<std::string> text;
        std::int64_t value;
    } rows[] = {
        {&KZMediaAPIHelper::kzVideoCodecForHubVideoFormat, "H264", 0x1},
        {&KZMediaAPIHelper::kzVideoCodecForHubVideoFormat, "AVC", 0x1},
        {&KZMediaAPIHelper::kzVideoCodecForHubVideoFormat, "MPEG-4 Visual", 0x2},
        {&KZMediaAPIHelper::kzVideoCodecForHubVideoFormat, "mpeg", 0x8000},
        {&KZMediaAPIHelper::kzVideoCodecForHubVideoFormat, "theora", 0x4000},
        {&KZMediaAPIHelper::kzVideoCodecForHubVideoFormat, std::nullopt, 0},
        {&KZMediaAPIHelper::kzAudioCodecForHubAudioFormat, "MP3", 0x2},
        {&KZMediaAPIHelper::kzAudioCodecForHubAudioFormat, "ogg", 0x400},
        {&KZMediaAPIHelper::kzAudioCodecForHubAudioFormat, "opus", 0x4000},
        {&KZMediaAPIHelper::kzAudioCodecForHubAudioFormat, std::nullopt, 0},
        {&KZMediaAPIHelper::kzContainerFileTypeForHubMimeType, "Video/MP4", 1},
        {&KZMediaAPIHelper::kzContainerFileTypeForHubMimeType, "video/mpeg", 13},
        {&KZMediaAPIHelper::kzContainerFileTypeForHubMimeType, "application/vnd.tq-kaldor-vbr", 9},
        {&KZMediaAPIHelper::kzContainerFileTypeForHubMimeType, "video/ogg", 11},
        {&KZMediaAPIHelper::kzContainerFileTypeForHubMimeType, std::nullopt, 0},
        {&KZMediaAPIHelper::kzMediaLocalFileOriginForSource, "Facebook_Liked", 32},
        {&KZMediaAPIHelper::kzMediaLocalFileOriginForSource, "android_camera", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(row.read(row.text), row.value) << row.text.value_or("(none)");
    // Every written text reads back to the value it was written for, but for the shared spellings.
    for (std::int64_t container : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}) {
        EXPECT_EQ(KZMediaAPIHelper::kzContainerFileTypeForHubMimeType(KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(container)),
                  container);
    }
    EXPECT_EQ(KZMediaAPIHelper::sourceForKZMediaLocalFileOrigin(16), "ios_camera");
    EXPECT_FALSE(KZMediaAPIHelper::sourceForKZMediaLocalFileOrigin(1));
    // The result is a vector because one recipient can stand for several ID types, one per
    // delivery type. Absent delivery types mean a plain public link, 5, but a list that is present
    // and empty gives 0.
    EXPECT_EQ(KZMediaAPIClient::shareIDTypeFromString("public", Value()), std::vector<int>{5});
    EXPECT_EQ(KZMediaAPIClient::shareIDTypeFromString("public", Value(ValueArray{})), std::vector<int>{0});
    EXPECT_EQ(KZMediaAPIClient::shareIDTypeFromString("public_sms", Value()), std::vector<int>{6});
    EXPECT_EQ(KZMediaAPIClient::shareIDTypeFromString("myspace", Value()), std::vector<int>{0});
    // Type 6 is written as two fields, the type "public" and the delivery type "sms". Type 0 is
    // written as "kzcloud", which reads back as 2, so that pair does not round-trip.
    EXPECT_EQ(KZMediaAPIClient::shareIDTypeToString(6), "public");
    EXPECT_EQ(KZMediaAPIClient::shareIDTypeToString(0), "kzcloud");
    EXPECT_EQ(KZMediaAPIClient::shareDeliveryTypeToString(6), "sms");
    EXPECT_FALSE(KZMediaAPIClient::shareDeliveryTypeToString(2));
}

TEST_F(MediaAPIJSONTest, JSONDataMustHoldAnObject) {
    NSErrorPtr error;
    std::string array = "[1,2]";
    // The text is valid JSON, so the parser has no complaint; the client itself rejects the array,
    // with its own error domain and an empty dictionary.
    EXPECT_TRUE(client->createKZMediaItemPropertiesDictionaryFromJSONData(NSData(array.begin(), array.end()), &error).empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KZMediaAPIClientErrorDomain);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), "JSON should contain a dictionary at top level");
    // Cleared so that the error from the array can't satisfy the check for the truncated text. The
    // reset further down does the same for the success case.
    error.reset();
    std::string garbage = "{\"id\":";
    EXPECT_TRUE(client->createKZMediaItemPropertiesDictionaryFromJSONData(NSData(garbage.begin(), garbage.end()), &error).empty());
    EXPECT_TRUE(error);
    std::string object = R"({"id":"z","title":"Commit","collection_ids":["c"]})";
    error.reset();
    auto item = client->createKZMediaItemPropertiesDictionaryFromJSONData(NSData(object.begin(), object.end()), &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(item[KZMediaItemPropertyTitle], Value("Commit"));
    // This entry point has no switch for collection IDs, and the result holds no group IDs
    // although the JSON names one.
    EXPECT_FALSE(item.count(KZMediaItemPropertyGroupIDs));
}

}  // namespace
