/*
 * Seeds one temporary store with items, groups, participants and share events, then checks that
 * the ready-made queries return the expected names in the expected order. The suite setup creates
 * the library, inserts the seed on the main-queue context and saves it; the cases then share that
 * data and do not insert more. Each table pairs a query with its expected result, and run()
 * executes it, waits on the main run loop and reduces the entities to strings. The last case goes
 * through the shared library instead, so it installs the suite's library first and takes it out
 * again afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

// The standard questions of the query class, asked of a real library over one seeded store.
namespace {

using Names = std::vector<std::string>;
const char* const kLocal = "KZLocalDeviceIdentifier";

// Makes a library the shared one, as the launch does.
struct SharedLibraryInstaller : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// Whole days since 1970 make the dates easy to order: day 10 is 864000 seconds, and a higher
// number is a later date.
Value queryDay(int number) { return Value(NSDate::dateWithTimeIntervalSince1970(number * 86400.0)); }

class KZMediaLibraryStandardQueriesTest : public testing::Test {
protected:
    // The temporary home must exist before the library, because the library creates its store file
    // while it is being set up. A failed assertion returns from this function at once, so nothing
    // is seeded without a library.
    static void SetUpTestSuite() {
        DispatchQueue::markMainThread();
        home_ = std::make_unique<TemporaryHome>("media-library-standard-queries");
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        seed();
        // Saving pushes the seed from the main-queue context into the store, where the library's
        // other contexts can see it.
        ASSERT_TRUE(library_->mainQueueContext()->save());
        // The map is needed only to link objects while seeding. Emptying it here keeps it from
        // holding managed objects beyond the life of their context.
        objects_.clear();
    }
    // Reverse of the setup: the library lets go of its store before the folder around it goes
    // away.
    static void TearDownTestSuite() {
        library_.reset();
        home_.reset();
    }

    static NSManagedObjectPtr insert(const char* entity) {
        return library_->mainQueueContext()->insertNewObjectForEntityForName(entity);
    }
    // The four named arguments are written into the dictionary last, so they win over the same
    // keys in more. The object is remembered under its id for the groups and events that refer to
    // it.
    static void item(const std::string& id, const std::string& deviceId, const std::string& title, int mediaType,
                     ValueDictionary more = {}) {
        auto object = insert("MediaItem");
        more[KZMediaItemPropertyPersistentID] = id;
        more[KZMediaItemPropertyDeviceID] = deviceId;
        more[KZMediaItemPropertyTitle] = title;
        more[KZMediaItemPropertyMediaType] = mediaType;
        KZMediaItemCD::setPropertiesInManagedObject(more, object);
        objects_[id] = object;
    }
    // The name doubles as the source of the persistent id, so "Trip" gets "p-Trip". The parent and
    // all items must already be in objects_, since looking up an unknown key there would insert an
    // empty pointer and link to nothing.
    static void group(const std::string& name, const std::string& deviceId, const std::vector<std::string>& itemIds,
                      const std::string& parent = "") {
        auto object = insert("MediaGroup");
        KZMediaItemGroupCD::setPropertiesInManagedObject({{KZMediaItemGroupPropertyName, name},
                                                          {KZMediaItemGroupPropertyPersistentID, "p-" + name},
                                                          {KZMediaItemGroupPropertyDeviceID, deviceId}},
                                                         object);
        if (!parent.empty()) object->setValue(Value(objects_[parent]), "parentGroup");
        // Membership is a separate entry object that points at both group and item, which lets one
        // item belong to several groups.
        for (const std::string& id : itemIds) {
            auto entry = insert("MediaGroupEntry");
            entry->setValue(Value(object), "group");
            entry->setValue(Value(objects_[id]), "item");
        }
        objects_[name] = object;
    }
    static void participant(const std::string& id, int idType, ValueDictionary more = {}) {
        auto object = insert("MediaShareParticipant");
        more[KZMediaShareParticipantPropertyID] = id;
        more[KZMediaShareParticipantPropertyIDType] = idType;
        // Unlike the id and its type, the owner can be set through more. Without one the
        // participant belongs to this device, which is what makes it count as the user's own in
        // the participant queries.
        if (!more.count(KZMediaShareParticipantPropertyOwnerID)) more[KZMediaShareParticipantPropertyOwnerID] = kLocal;
        KZMediaShareParticipantCD::setPropertiesInManagedObject(more, object);
        objects_[id] = object;
    }
    // Links an item to a participant. Both must have been inserted earlier under these ids, so
    // events come last in the seed.
    static void event(const char* entity, const std::string& itemId, const std::string& participantId) {
        auto object = insert(entity);
        object->setValue(Value(objects_[itemId]), "shareItem");
        object->setValue(Value(objects_[participantId]), "shareParticipant");
    }

    // Items come first, then groups, participants and events, as each later kind looks up earlier
    // objects. Titles are chosen so that sorting by title differs from sorting by id: across
    // "cloud" and "desk", Alpha, Beta, Delta, Gamma gives C1, C2, D1, C3.
    static void seed() {
        item("L1", kLocal, "Clip", 0x4000, {{KZMediaItemPropertyLocalFileLocation, 8}});
        item("L2", kLocal, "Song", 0x1, {{KZMediaItemPropertyLocalFileLocation, 4}});
        item("L3", kLocal, "Import", 0x100, {{KZMediaItemPropertyLocalFileLocation, 1}});
        item("C1", "cloud", "Alpha", 0x100,
             {{KZMediaItemPropertyShareState, 1}, {KZMediaItemPropertyGlobalPersistentID, "g1"}});
        item("C2", "cloud", "Beta", 0x100, {{KZMediaItemPropertyShareState, 4}});
        item("C3", "cloud", "Gamma", 0x100, {{KZMediaItemPropertyShareState, 2}});
        // Carries the same global id as C1 on another device, so a query by "g1" has to find both.
        item("D1", "desk", "Delta", 0x1, {{KZMediaItemPropertyGlobalPersistentID, "g1"}});
        group("Trip", "cloud", {"C1", "C3"});
        // C3 is in this child group as well as in its parent, and Trip has to be inserted before
        // it can be named as parent.
        group("Day one", "cloud", {"C3"}, "Trip");
        group("Mix", "desk", {"D1"});
        participant("friend@x", 1,
                    {{KZMediaShareParticipantPropertyEmail, "friend@x"},
                     {KZMediaShareParticipantPropertyLastSharedToDate, queryDay(10)}});
        participant("pal", 2, {{KZMediaShareParticipantPropertyLastSharedToDate, queryDay(15)}});
        participant("sender@x", 1,
                    {{KZMediaShareParticipantPropertyEmail, "sender@x"},
                     {KZMediaShareParticipantPropertyLastSharedFromDate, queryDay(16)}});
        // This date is later than those of pal and friend@x, so the absence of fb from the recent
        // contacts cannot be put down to its age.
        participant("fb", 3, {{KZMediaShareParticipantPropertyLastSharedToDate, queryDay(20)}});
        // Both this sender and the next have later dates than sender@x at day 16. They would come
        // ahead of it among the recent senders if status and the exclusion list were ignored.
        participant("blocked@x", 1,
                    {{KZMediaShareParticipantPropertyStatus, 3},
                     {KZMediaShareParticipantPropertyLastSharedFromDate, queryDay(20)}});
        participant("noreply@service", 1,
                    {{KZMediaShareParticipantPropertyEmail, "noreply@service"},
                     {KZMediaShareParticipantPropertyLastSharedFromDate, queryDay(21)}});
        // Has the latest date of all but a different owner, so it must turn up only when that
        // owner is asked for.
        participant("elsewhere", 1,
                    {{KZMediaShareParticipantPropertyOwnerID, "someone-else"},
                     {KZMediaShareParticipantPropertyLastSharedToDate, queryDay(30)}});
        event("MediaShareFromEvent", "C2", "sender@x");
        event("MediaShareToEvent", "C3", "friend@x");
    }

    // The names of the results: persistent ids of items, names of groups, share ids of participants.
    static Names run(const KZMediaQueryPtr& query) {
        // The flag is set as the last step of the callback, so once the wait succeeds the names
        // are complete.
        bool done = false;
        Names names;
        auto record = [&](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            EXPECT_TRUE(results);
            // A missing result list has already failed the expectation above; the empty fallback
            // lets the loop run over nothing instead of reading an absent value.
            for (const auto& entity : results.value_or(std::vector<KZMediaEntityPtr>{})) {
                // The item key is the default, and the casts replace it for the two other kinds of
                // entity. Results of any kind can thus be compared as plain strings.
                const char* key = KZMediaItemPropertyPersistentID;
                if (std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) key = KZMediaItemGroupPropertyName;
                if (std::dynamic_pointer_cast<KZMediaShareParticipant>(entity)) key = KZMediaShareParticipantPropertyID;
                names.push_back(entity->valueForProperty(key).stringValue());
            }
            done = true;
        };
        library_->executeQuery(query, record);
        // Running the main loop here lets work delivered to the main queue proceed while the test
        // waits; simply blocking this thread would hold it up.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return names;
    }

    // Static because the suite-level setup and teardown are static and all cases share the one
    // library.
    static inline std::unique_ptr<TemporaryHome> home_;
    static inline std::shared_ptr<KZMediaLibrary> library_;
    static inline std::map<std::string, NSManagedObjectPtr> objects_;
};

TEST_F(KZMediaLibraryStandardQueriesTest, ItemQueries) {
    const char* title = KZMediaItemPropertyTitle;
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        Names expected;
    };
    // Expected lists are compared as vectors, so order counts. For the two groups by id, the
    // titles Gamma, Delta, Alpha in descending order give C3, D1, C1. With a limit of 2, type
    // 0x100 keeps Alpha and Beta and drops Gamma and Import. The search strings "al" and "AMM"
    // match Alpha and Gamma despite their case.
    const Case cases[] = {
        {"one device", KZMediaQuery::queryForAllItemsFromDevice("cloud", title), {"C1", "C2", "C3"}},
        {"two devices", KZMediaQuery::queryForAllItemsFromDevices({"cloud", "desk"}, title), {"C1", "C2", "D1", "C3"}},
        {"media type", KZMediaQuery::queryForItemsWithMediaType(0x1, title), {"D1", "L2"}},
        {"media type on a device", KZMediaQuery::queryForItemsWithMediaType(0x100, "cloud", title), {"C1", "C2", "C3"}},
        {"media type on devices with location",
         KZMediaQuery::queryForItemsWithMediaTypeFromDevices(0x100, {kLocal}, 1, title), {"L3"}},
        {"persistent ids", KZMediaQuery::queryForItemsWithPersistentIds({"C3", "C1"}, "cloud"), {"C1", "C3"}},
        {"one persistent id", KZMediaQuery::queryForItemWithPersistentId("C2", "cloud"), {"C2"}},
        {"persistent id elsewhere", KZMediaQuery::queryForItemWithPersistentId("C2", "desk"), {}},
        {"global ids by persistent id", KZMediaQuery::queryForItemsWithGlobalPersistentId("g1"), {"C1", "D1"}},
        {"in groups by name", KZMediaQuery::queryForItemsInGroupsWithNames({"Trip"}, {"cloud"}, title), {"C1", "C3"}},
        {"in groups by id, descending",
         KZMediaQuery::queryForItemsInGroupsWithIDs({"p-Trip", "p-Mix"}, {}, title, KZMediaSortOrderDescending),
         {"C3", "D1", "C1"}},
        {"share state", KZMediaQuery::queryForAllItemsFromDeviceWithShareState("cloud", 4, title), {"C2"}},
        {"shared with me by a sender", KZMediaQuery::queryForAllItemsSharedWithMeFromSenders({"sender@x"}, title),
         {"C2"}},
        {"shared by me to recipients",
         KZMediaQuery::queryForAllItemsSharedByMeToRecipients({"friend@x", "pal"}, title), {"C3"}},
        // No recipient asks for an event without participant id, which no item has.
        {"shared by me to nobody", KZMediaQuery::queryForAllItemsSharedByMeToRecipients({}, title), {}},
        {"recorded videos", KZMediaQuery::recordedVideosQuerySortedBy(title), {"L1"}},
        {"imported from the music library", KZMediaQuery::allITunesImportedMediaItemsQuerySortedBy(title), {"L2"}},
        {"imported into the app", KZMediaQuery::allAppSandboxImportMediaItemsQuerySortedBy(title), {"L3"}},
        {"autocompletion begins with", KZMediaQuery::queryForAutocompletionSearchString("al", -1, title, 0), {"C1"}},
        {"autocompletion contains", KZMediaQuery::queryForAutocompletionSearchString("AMM", -1, title, 0), {"C3"}},
        {"autocompletion by type with a limit", KZMediaQuery::queryForAutocompletionSearchString("", 0x100, title, 2),
         {"C1", "C2"}},
    };
    // The trace names the failing row, and since the check is an expectation the remaining rows
    // still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.query), c.expected);
    }
}

TEST_F(KZMediaLibraryStandardQueriesTest, GroupQueries) {
    const char* name = KZMediaItemGroupPropertyName;
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        Names expected;
    };
    // Day one has a parent, so it is missing from the roots and is the only child of "p-Trip".
    // Asking for both persistent ids on "desk" alone leaves Mix, because the device restricts the
    // match too.
    const Case cases[] = {
        {"by name", KZMediaQuery::queryForGroupWithName("Trip", "cloud", ""), {"Trip"}},
        {"by name on another device", KZMediaQuery::queryForGroupWithName("Trip", "desk", ""), {}},
        {"by name on devices", KZMediaQuery::queryForGroupWithNameFromDevices("Mix", {"cloud", "desk"}, ""), {"Mix"}},
        {"all of a device", KZMediaQuery::queryForAllGroupsFromDevice("cloud"), {"Day one", "Trip"}},
        {"all of devices", KZMediaQuery::queryForAllGroupsFromDevices({"cloud", "desk"}, name),
         {"Day one", "Mix", "Trip"}},
        {"persistent ids", KZMediaQuery::queryForGroupsWithPersistentIds({"p-Mix", "p-Trip"}, {"desk"}, name), {"Mix"}},
        {"roots", KZMediaQuery::queryForRootGroupsFromDevices({"cloud", "desk"}, name), {"Mix", "Trip"}},
        {"children", KZMediaQuery::queryForGroupsWithParentGroupIDs({Value("p-Trip")}, {"cloud"}, name), {"Day one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.query), c.expected);
    }
}

TEST_F(KZMediaLibraryStandardQueriesTest, ParticipantQueries) {
    const char* id = KZMediaShareParticipantPropertyID;
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        Names expected;
    };
    // Without a signed-in cloud user the participants of this phone are the user's.
    const Case cases[] = {
        {"all of the user", KZMediaQuery::queryForAllShareParticipantsSortedBy(id),
         {"blocked@x", "fb", "friend@x", "noreply@service", "pal", "sender@x"}},
        {"of an owner", KZMediaQuery::queryForAllShareParticipantsWithOwnerIDs({"someone-else"}, id), {"elsewhere"}},
        {"by id", KZMediaQuery::queryForShareParticipantsWithIDs({"pal", "fb", "elsewhere"}, id), {"fb", "pal"}},
        {"senders", KZMediaQuery::queryForAllShareSendersSortedBy(id), {"blocked@x", "noreply@service", "sender@x"}},
        {"recipients", KZMediaQuery::queryForAllShareRecipientsSortedBy(id), {"fb", "friend@x", "pal"}},
    };
    // The participant called "elsewhere" shows up in the owner row only, even though the row by id
    // asks for it by name. Blocked and excluded senders do appear here; leaving them out is
    // particular to the recent contacts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.query), c.expected);
    }
}

TEST_F(KZMediaLibraryStandardQueriesTest, RecentContactsOfTheSharedLibrary) {
    // Registered defaults are a fallback held in memory, so this exclusion list is not written to
    // the user's settings.
    NSUserDefaults::standardUserDefaults()->registerDefaults(
        {{"recentContactsExcludedSenders", Value(ValueArray{Value("noreply@service")})}});
    // The call below takes no library argument, so the seeded one must be installed as the shared
    // one beforehand.
    SharedLibraryInstaller::install(library_);
    bool done = false;
    Names contacts;
    KZMediaQuery::getRecentContactsWithCompletion([&](const auto& list, const NSErrorPtr& error) {
        EXPECT_FALSE(error);
        // A fatal assertion leaves only this lambda. In that case done stays false and the wait
        // below does not succeed on it.
        ASSERT_TRUE(list);
        for (const auto& contact : *list) {
            contacts.push_back(contact->valueForProperty(KZMediaShareParticipantPropertyID).stringValue());
        }
        done = true;
    });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
    // Drops the shared reference, which would otherwise keep the library alive past the suite
    // teardown. Installing anything also spends the one creation attempt, so the shared library
    // stays null in this process from here on.
    SharedLibraryInstaller::install(nullptr);
    // Shared to, latest first, then shared from; not Facebook, not blocked, not the service's own sender.
    EXPECT_EQ(contacts, (Names{"pal", "friend@x", "sender@x"}));
}

}  // namespace
