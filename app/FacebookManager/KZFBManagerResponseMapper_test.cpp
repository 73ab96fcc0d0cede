/*
 * Feeds small JSON literals to the shared mappers and checks the flat records that come back,
 * above all which keys drop out. Each test parses its text with json(), and the mapper tests then
 * read the result through the destination key constants. Conversion is covered for text, numbers,
 * dates and URLs, and one test carries a record on into a KZFacebookUser. Another holds
 * remapGraphObject against the slower route of flattening first and inserting rule by rule, so the
 * two must change together. The last covers the free typed lookup, which matches types and does
 * not convert.
 */
#include "app/FacebookManager/KZFBManagerResponseMapper.h"

#include <gtest/gtest.h>

#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZUser.h"
#include "app/FacebookManager/KZFacebookManagerKeys.h"
#include "platform/foundation/json.h"

namespace {

Value json(const std::string& text) { return NSJSONSerialization::JSONObjectWithString(text); }

TEST(FacebookResponseMapper, OneKeyTakesTheClassOfItsMapper) {
    // "likes.count" is text in shared-link records and a number in like records.
    const Value row = json(R"({"post_id": "1_2", "likes": {"count": 3}, "attachment": {"media": []}})");
    const Value link = KZFBManagerResponseMapper::sharedStreamDataMapper().remapGraphObject(row);
    // The JSON number 3 has to arrive as the text "3", since the stream mapper's rule for this
    // path asks for Text.
    EXPECT_EQ(link[KZFacebookManagerKeySharedVideoPostLikeCount], Value("3"));
    EXPECT_TRUE(link[KZFacebookManagerKeySharedVideoPostLikeCount].isString());
    const Value like = KZFBManagerResponseMapper::sharedLikeDataMapper().remapGraphObject(row);
    EXPECT_TRUE(like[KZFacebookManagerKeyLikePostLikes].isNumber());
    EXPECT_EQ(like[KZFacebookManagerKeyLikePostLikes].integerValue(), 3);
    // An empty media list contributes nothing.
    EXPECT_FALSE(link[KZFacebookManagerKeySharedVideoType]);
}

TEST(FacebookResponseMapper, DatesFromNumbersAndFromText) {
    const auto& mapper = KZFBManagerResponseMapper::sharedVideoDataMapper();
    // The ID is larger than 32 bits can hold (4294967295 at most), so converting it through a
    // 32-bit integer would show up below. The .25 checks that fractions of a second survive.
    const Value fromNumber = mapper.remapGraphObject(json(R"({"vid": 123456789012, "created_time": 1355000000.25})"));
    ASSERT_TRUE(fromNumber[KZFacebookManagerKeyUploadedVideoCreatedTime].isDate());
    EXPECT_DOUBLE_EQ(fromNumber[KZFacebookManagerKeyUploadedVideoCreatedTime].asDate()->timeIntervalSince1970(), 1355000000.25);
    // A numeric "vid" becomes its decimal text.
    EXPECT_EQ(fromNumber[KZFacebookManagerKeyUploadedVideoID], Value("123456789012"));

    const Value fromText = mapper.remapGraphObject(json(R"({"created_time": "2012-12-08T21:33:20+0000"})"));
    // ASSERT ends the test when there is no date, because the next line dereferences asDate().
    ASSERT_TRUE(fromText[KZFacebookManagerKeyUploadedVideoCreatedTime].isDate());
    EXPECT_EQ(*fromText[KZFacebookManagerKeyUploadedVideoCreatedTime].asDate(), *dateFromISO8601String("2012-12-08T21:33:20+0000"));
    // A boolean is not taken as the timestamp 1, and "12" is not parsed into a duration: both keys
    // stay out of the record.
    const Value unreadable = mapper.remapGraphObject(json(R"({"created_time": true, "length": "12"})"));
    EXPECT_FALSE(unreadable[KZFacebookManagerKeyUploadedVideoCreatedTime]);
    EXPECT_FALSE(unreadable[KZFacebookManagerKeyUploadedVideoDuration]);  // text is no number
}

TEST(FacebookResponseMapper, UserRecordsLeaveOutWhatDoesNotConvert) {
    // Only the first user of the list counts, so uid is 77 and 78 appears nowhere. Null and the
    // empty URL text do not convert, and "extra" has no rule.
    const Value user = KZFBManagerResponseMapper::sharedUserDataMapper().remapGraphObject(
        json(R"([{"uid": 77, "name": "Ann Lee", "first_name": "Ann", "email": null, "pic_square": "", "extra": "x"},
                 {"uid": 78}])"));
    // Comparing the whole record, not single keys, makes an unexpected additional key fail too.
    EXPECT_EQ(user, Value(ValueDictionary{{"uid", Value("77")}, {"name", Value("Ann Lee")}, {"first_name", Value("Ann")}}));
    auto account = KZFacebookUser::initWithDictionary(user);
    EXPECT_EQ(account->guid(), "77");
    EXPECT_EQ(account->username(), "Ann Lee");
    EXPECT_TRUE(account->email().empty());
    const Value picture = KZFBManagerResponseMapper::sharedUserDataMapper().remapGraphObject(
        json(R"({"pic_square": "https://img.example/p.jpg"})"));
    EXPECT_EQ(picture[KZFacebookManagerKeyUserImageURL], Value(NSURL::URLWithString("https://img.example/p.jpg")));
}

TEST(FacebookResponseMapper, NestedListsContributeTheirFirstElement) {
    const Value row = json(R"({"attachment": {"href": "https://www.facebook.com/v/1", "name": "Clip",
        "media": [{"type": "video", "src": "https://img.example/1.jpg", "video": {"source_url": "https://v.example/1.mp4"}},
                  {"type": "link", "src": "https://img.example/2.jpg"},
                  {"type": "photo"}]}})");
    // This shows only that the path exists. That it came from the first of the three media entries
    // is seen below, where the type is "video" and not "link" or "photo".
    EXPECT_EQ(KZFBManagerResponseMapper::flattenGraphObject(row).count("attachment.media.type"), 1u);
    const Value link = KZFBManagerResponseMapper::sharedStreamDataMapper().remapGraphObject(row);
    EXPECT_EQ(link[KZFacebookManagerKeySharedVideoType], Value("video"));
    EXPECT_EQ(link[KZFacebookManagerKeySharedVideoImageURL], Value(NSURL::URLWithString("https://img.example/1.jpg")));
    EXPECT_EQ(link[KZFacebookManagerKeySharedVideoSourceURL], Value(NSURL::URLWithString("https://v.example/1.mp4")));
    EXPECT_EQ(link[KZFacebookManagerKeySharedVideoName], Value("Clip"));
}

// The same dotted path can be reached in several ways: in the first object both "data" > "object"
// > "id" and "data.object" > "id" spell data.object.id. The test does not say which one wins, only
// that reading by path and flattening agree on it.
TEST(FacebookResponseMapper, ReadingByPathGivesWhatFlatteningGives) {
    // Keys holding dots, lists at any depth, leaves where a dictionary is expected and the reverse.
    const char* objects[] = {
        R"({"data": {"object": {"id": 1}}, "data.object": {"id": 2}})",
        R"({"data": {"object": {"id": 1}}, "data.object": {"title": "t"}})",
        R"({"data": [[{"object.id": "x"}]], "from": [], "likes": {"count": {"n": 1}}})",
        R"([{"from": {"id": [7, 8]}, "data": null, "application": "flat"}])",
        R"({"data.object.id": 9, "data": {"object": {"id": 3}}, "from.name": "n", "from": {"name": [{"x": 1}]}})",
    };
    const auto& mapper = KZFBManagerResponseMapper::sharedLikeDataMapper();
    for (const char* text : objects) {
        const Value object = json(text);
        const ValueDictionary flat = KZFBManagerResponseMapper::flattenGraphObject(object);
        ValueDictionary expected;
        // These paths serve as source and destination key alike, so they have to mirror the rules
        // of the like mapper. A rule added there needs its path here as soon as one of the objects
        // contains it.
        for (const char* key : {"from.id", "from.name", "data.object.id", "data.object.title", "application.name", "likes.count"}) {
            const bool number = std::string(key) == "likes.count";
            KZFBManagerResponseMapper::insertObjectToDictionary(expected, key, flat, key,
                                                                number ? KZFBExpectedClass::Number : KZFBExpectedClass::Text);
        }
        EXPECT_EQ(mapper.remapGraphObject(object), Value(expected)) << text;
    }
}

TEST(FacebookResponseMapper, TypedLookupOnGraphObjects) {
    const Value object = json(R"({"width": 320, "picture": "p", "url": 5})");
    // A whole number such as 320 passes as Type::Double. The number under "url" is not turned into
    // text here, unlike in a mapper's Text rule.
    EXPECT_EQ(objectForKeyExpectedClass(object, "width", Value::Type::Double).integerValue(), 320);
    EXPECT_FALSE(objectForKeyExpectedClass(object, "url", Value::Type::String));
    EXPECT_FALSE(objectForKeyExpectedClass(object, "missing", Value::Type::String));
}

}  // namespace
