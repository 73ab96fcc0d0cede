/*
 * Checks the texts built for a participant, the ownership between participants and their events,
 * and the choice and order of recent contacts. Participants are built in memory from property
 * bags, so no store is opened. The query test replaces the shared library with one that answers at
 * once from a prepared list. It can therefore check results right after the call, and it removes
 * the replacement at its end.
 */
#include "app/AssetLibrary/KZMediaShareParticipant.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

KZMediaShareParticipantPtr shareParticipant(ValueDictionary properties) {
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(properties);
}

// Each row gives the properties, the expected displayName() and the expected sharedDisplayName().
// The rows follow the order of fallbacks: both names, one name, the part of the address before
// '@', then nothing. Rows without a type cover the unknown type, and those with 3 to 6 the fixed
// names.
TEST(KZMediaShareParticipant, DisplayNames) {
    struct Case {
        ValueDictionary properties;
        std::optional<std::string> display;
        std::string shared;
    } cases[] = {
        {{{KZMediaShareParticipantPropertyIDType, Value(1)}, {KZMediaShareParticipantPropertyFirstName, Value("Ann")},
          {KZMediaShareParticipantPropertyLastName, Value("Lee")}},
         "Ann Lee", "Shared with Ann Lee"},
        {{{KZMediaShareParticipantPropertyIDType, Value(1)}, {KZMediaShareParticipantPropertyFirstName, Value("Ann")},
          {KZMediaShareParticipantPropertyEmail, Value("ann@example.com")}},
         "Ann", "Shared with Ann"},
        {{{KZMediaShareParticipantPropertyIDType, Value(2)}, {KZMediaShareParticipantPropertyLastName, Value("Lee")}},
         "Lee", "Shared with Lee"},
        {{{KZMediaShareParticipantPropertyIDType, Value(1)}, {KZMediaShareParticipantPropertyEmail, Value("bob@example.com")}},
         "bob", "Shared with bob"},
        {{{KZMediaShareParticipantPropertyIDType, Value(1)}, {KZMediaShareParticipantPropertyEmail, Value("plain")}},
         "plain", "Shared with plain"},
        {{{KZMediaShareParticipantPropertyIDType, Value(1)}}, std::nullopt, "Shared with "},
        {{{KZMediaShareParticipantPropertyIDTypeName, Value("")}}, "Unknown", "Shared with Unknown"},
        {{{KZMediaShareParticipantPropertyIDTypeName, Value("weibo")}}, "weibo", "Shared with weibo"},
        {{{KZMediaShareParticipantPropertyIDType, Value(3)}}, "Facebook", "Shared on Facebook"},
        {{{KZMediaShareParticipantPropertyIDType, Value(4)}}, "Twitter", "Shared on Twitter"},
        {{{KZMediaShareParticipantPropertyIDType, Value(5)}}, "Link", "Shared as a link"},
        {{{KZMediaShareParticipantPropertyIDType, Value(6)}}, "Message", "Shared by message"},
    };
    for (const auto& c : cases) {
        auto p = shareParticipant(c.properties);
        // Adds the row's properties to a failure message, as the loop would otherwise not tell
        // which row failed.
        SCOPED_TRACE(Value(c.properties).description());
        EXPECT_EQ(p->displayName(), c.display);
        EXPECT_EQ(p->sharedDisplayName(), c.shared);
    }
}

// Covers reading item and participant back from an event's bag, then what happens to those links
// once their targets are gone.
TEST(KZMediaShareEvents, ReadTheirItemAndParticipantFromTheBag) {
    auto item = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyTitle, Value("t")}});
    auto person = shareParticipant({{KZMediaShareParticipantPropertyID, Value("p")}});
    auto to = KZMediaShareToEvent::mediaShareToEventWithProperties({{KZMediaShareToEventPropertyShareItem, Value(item)},
                                                                    {KZMediaShareToEventPropertyShareParticipant, Value(person)},
                                                                    {KZMediaShareToEventPropertyShareNote, Value("hi")}});
    EXPECT_EQ(to->shareItem(), item);
    EXPECT_EQ(to->shareParticipant(), person);
    EXPECT_EQ(to->shareNote(), "hi");
    // A date that was never set reads as missing and not as some default time.
    EXPECT_FALSE(to->shareDate());
    auto from = KZMediaShareFromEvent::mediaShareFromEventWithProperties({});
    // The setter writes to the same bag that valueForProperty() reads, which the next line
    // confirms.
    from->setShareDate(NSDate::dateWithTimeIntervalSince1970(5));
    EXPECT_EQ(from->valueForProperty(KZMediaShareFromEventPropertyShareDate).asDate()->timeIntervalSince1970(), 5);
    EXPECT_EQ(from->shareItem(), nullptr);
    // Makes the participant own an event that points back at it. If the event held the participant
    // strongly, the two would keep each other alive and the expiry check below would fail.
    person->mutableShareToEvents().push_back(to);
    EXPECT_EQ(person->shareToEvents().size(), 1u);
    // The participant is still listed among the event's properties even though the event does not
    // own it.
    EXPECT_EQ(to->properties().count(KZMediaShareToEventPropertyShareParticipant), 1u);

    // The shareParticipant owns its events; an event does not keep its shareParticipant or item alive.
    std::weak_ptr<KZMediaShareParticipant> gone = person;
    // These two variables hold the last owning references, so both objects end here while the
    // event lives on through its own variable. Its getters must then give null and not a dangling
    // pointer.
    person.reset();
    item.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(to->shareParticipant(), nullptr);
    EXPECT_EQ(to->shareItem(), nullptr);
}

// Answers every query with the results it was given.
class ScriptedLibrary : public KZMediaLibrary {
public:
    // Left empty to stand for a failed query, in which case error is passed along with it.
    std::optional<std::vector<KZMediaEntityPtr>> results;
    NSErrorPtr error;
    std::shared_ptr<KZMediaQuery> lastQuery;
    // Calls the completion before returning, which lets the tests capture local variables by
    // reference and check them straight away. The query is kept so that its kind and sort key can
    // be examined.
    void executeQuery(const std::shared_ptr<KZMediaQuery>& query, QueryCompletion completion) override {
        lastQuery = query;
        completion(results, error);
    }
    // Passing null takes the replacement out again.
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// Participants with a "shared to" date come first, newest first, followed by those with just a
// "shared from" date, again newest first. The second half repeats the call with an error from the
// library.
TEST(KZMediaQuery, RecentContactsFilterAndOrder) {
    TemporaryHome home("recent-contacts");
    // Puts one sender on the exclusion list, the same address that the service participant below
    // carries.
    NSUserDefaults::standardUserDefaults()->registerDefaults(
        {{"recentContactsExcludedSenders", Value(ValueArray{Value("noreply@service.example")})}});
    // Turns a day number into a date: day(10) is 864000 seconds after 1970.
    auto day = [](int d) { return Value(NSDate::dateWithTimeIntervalSince1970(d * 86400.0)); };
    auto sharedLastWeek = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(1)},
                                       {KZMediaShareParticipantPropertyLastSharedToDate, day(10)}});
    auto sharedRecently = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(2)},
                                       {KZMediaShareParticipantPropertyLastSharedToDate, day(15)}});
    // Day 16 is later than both "shared to" dates, 10 and 15, yet this one has to come after them.
    // A plain sort by latest date would put it first.
    auto sharedToMeYesterday = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(1)},
                                            {KZMediaShareParticipantPropertyLastSharedFromDate, day(16)}});
    auto sharedToMeLongAgo = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(1)},
                                          {KZMediaShareParticipantPropertyLastSharedFromDate, day(1)}});
    // Has neither date and so must not appear in the result.
    auto noDates = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(1)}});
    // This participant and the next two carry day 20, the latest of all, so each would lead its
    // group if the filter let it through. They are to be dropped for type 3, status 3 and the
    // excluded address.
    auto facebook = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(3)},
                                 {KZMediaShareParticipantPropertyLastSharedToDate, day(20)}});
    auto blocked = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(1)},
                                {KZMediaShareParticipantPropertyStatus, Value(3)},
                                {KZMediaShareParticipantPropertyLastSharedFromDate, day(20)}});
    auto service = shareParticipant({{KZMediaShareParticipantPropertyIDType, Value(1)},
                                {KZMediaShareParticipantPropertyEmail, Value("noreply@service.example")},
                                {KZMediaShareParticipantPropertyLastSharedFromDate, day(20)}});
    // An entity of another class among the results has to be skipped, not cast blindly.
    auto notAParticipant = std::make_shared<KZMediaItem>(ValueDictionary{});

    auto library = std::make_shared<ScriptedLibrary>();
    // The order is mixed on purpose: it matches neither the expected order nor its reverse, so
    // passing the list through unsorted would fail.
    library->results = std::vector<KZMediaEntityPtr>{sharedToMeLongAgo, sharedLastWeek, facebook, blocked, service,
                                                     noDates, sharedToMeYesterday, notAParticipant, sharedRecently};
    ScriptedLibrary::install(library);
    int calls = 0;
    std::vector<KZMediaShareParticipantPtr> contacts;
    KZMediaQuery::getRecentContactsWithCompletion([&](const auto& list, const NSErrorPtr& error) {
        ++calls;
        EXPECT_FALSE(error);
        if (list) contacts = *list;
    });
    // The completion has to run exactly once, and already has, because the scripted library
    // answers within the call.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(contacts, (std::vector<KZMediaShareParticipantPtr>{sharedRecently, sharedLastWeek, sharedToMeYesterday,
                                                                 sharedToMeLongAgo}));
    ASSERT_TRUE(library->lastQuery);
    EXPECT_TRUE(KZMediaQuery::isShareParticipantQuery(*library->lastQuery));
    EXPECT_EQ(library->lastQuery->shareParticipantSortingKey(), KZMediaShareParticipantPropertyLastSharedToDate);

    // Without results and with an error, the caller must get no list at all and the library's
    // error with its code.
    library->results.reset();
    library->error = NSError::errorWithDomain("test", 7);
    calls = 0;
    KZMediaQuery::getRecentContactsWithCompletion([&](const auto& list, const NSErrorPtr& error) {
        ++calls;
        EXPECT_FALSE(list);
        // Leaves the lambda when there is no error, so that the next line does not read through a
        // null pointer.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 7);
    });
    EXPECT_EQ(calls, 1);
    // The shared library is global, so the scripted one is taken out before other tests run.
    ScriptedLibrary::install(nullptr);
}

}  // namespace
