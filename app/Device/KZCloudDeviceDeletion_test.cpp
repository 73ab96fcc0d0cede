/*
 * Checks deletion and renaming by comparing the exact requests that reach a loopback service with
 * what is left in the local library. Items are either inserted into the library or held in memory
 * with a chosen share state, and that state decides whether a deletion, a withdrawal from a share
 * or a refusal must follow. Each step scripts its answer, notes how many requests were already
 * made, calls the device and waits for the handler before looking at the log. The device works
 * without a sign-in; where a user is needed, the test sets one directly.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "platform/foundation/json.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/stand_in_transfers.h"

namespace cloud_device_test {
namespace {

// Records how often a deletion answered and with what. The handler keeps a pointer to this object,
// so the object must stay in place until the answer has come.
struct DeletionAnswer {
    int calls = 0;
    NSErrorPtr error;
    KZDevice::ErrorHandler handler() {
        return [this](const NSErrorPtr& answer) {
            ++calls;
            error = answer;
        };
    }
};

class CloudDeletionTest : public CloudDeviceTest {
protected:
    // Insertion answers through a callback that writes to a local variable, so the method waits
    // for it before returning. Should the item never arrive, the expectation fails and null is
    // returned.
    KZMediaItemPtr insertCloudItem(const std::string& id, std::int64_t share) {
        KZMediaItemPtr inserted;
        library->insertItemWithProperties({{KZMediaItemPropertyPersistentID, Value(id)},
                                           {KZMediaItemPropertyDeviceID, Value("KZCloudDevice")},
                                           {KZMediaItemPropertyTitle, Value("Item " + id)},
                                           {KZMediaItemPropertyShareState, Value(share)}},
                                          [&inserted](const KZMediaItemPtr& item, const NSErrorPtr&) { inserted = item; });
        EXPECT_TRUE(runMainRunLoopUntil([&inserted] { return inserted != nullptr; }));
        return inserted;
    }

    // Looks among the cloud device's items only; a phone copy with the same id would not be found.
    bool inLibrary(const std::string& id) {
        for (const auto& item : cloudItems()) {
            if (item->persistentId() == Value(id)) return true;
        }
        return false;
    }

    // An item shared to the user, as the listing makes it, by the senders given.
    KZMediaItemPtr sharedToMe(const std::shared_ptr<KZCloudDevice>& cloud, const std::string& id, const std::string& shared,
                              const std::vector<std::string>& senders) {
        // Puts a comma before each sender but the first, so two senders become
        // {"id":"s-1"},{"id":"s-2"}.
        std::string list;
        for (const auto& sender : senders) list += (list.empty() ? "" : ",") + std::string(R"({"id":")") + sender + "\"}";
        const std::string json = R"({"id":")" + id + R"(","media_type":"video","shared":")" + shared +
                                 R"(","shares":[{"share_type":"to_me","add_date":1,"viewed":0,"sender":[)" + list + "]}]}";
        // The properties come from the client's own reading of a listing entry, so share state and
        // senders are those the device would really see. The item is held in memory and not
        // inserted into the library.
        return std::make_shared<HeldItem>(
            KZDeviceType_Cloud, cloud->mediaAPIClient()->createKZMediaItemPropertiesDictionaryFromJSONObject(
                                   NSJSONSerialization::JSONObjectWithString(json), true, cloud, nullptr, nullptr));
    }

    // A null result means success only if the expectation above it held, since a wait that ran out
    // also returns the null error.
    NSErrorPtr waitFor(DeletionAnswer& answer) {
        EXPECT_TRUE(runMainRunLoopUntil([&answer] { return answer.calls > 0; }));
        return answer.error;
    }

    // The argument is an index into the whole request log. The method is put before each target,
    // so a DELETE cannot pass for a GET of the same address.
    std::vector<std::string> targets(std::size_t from) {
        std::vector<std::string> sent;
        auto requests = service.peer().requests();
        for (std::size_t i = from; i < requests.size(); ++i) sent.push_back(requests[i].method + " " + requests[i].target);
        return sent;
    }
};

// Four deletions of the user's own items: a merged one and a plain one from everywhere, one from a
// single collection, and one the service refuses. Only the first two may leave the library.
TEST_F(CloudDeletionTest, OwnItemsAreDeletedInTheCloudAndOnlyDeletionFromAllLeavesTheLibrary) {
    StandInTransfers transfers;
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    // Status 204 is success without a body, so the device must not expect content to confirm a
    // deletion.
    LoopbackMediaAPIAnswer deleted;
    deleted.status = 204;

    // A merged item whose cloud copy is the user's own: deleted from every collection, then from the library.
    auto cloudCopy = insertCloudItem("own-1", 1);
    auto phoneCopy = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value("phone-1")},
                                                           {KZMediaItemPropertyDeviceID, Value("KZLocalDevice")}});
    // The phone copy stands first in the list, so the request for "own-1" shows that the cloud
    // copy is chosen by its device and not by its position.
    auto merged = std::make_shared<HeldMergedItem>(KZDeviceType_Cloud | KZDeviceType_Local,
                                                   std::vector<KZMediaItemPtr>{phoneCopy, cloudCopy});
    service.peer().script("DELETE", "/v1/media_info/root/items/own-1", deleted);
    std::size_t from = requestsBesidesListings();
    DeletionAnswer all;
    cloud->deleteEntities({merged}, nullptr, 2, 0, all.handler());
    EXPECT_FALSE(waitFor(all));
    EXPECT_EQ(targets(from), std::vector<std::string>{"DELETE /v1/media_info/root/items/own-1?action=delete_from_all"});
    EXPECT_FALSE(inLibrary("own-1"));
    EXPECT_EQ(transfers.manager->cancelledItems.size(), 1u) << "its transfers are cancelled";

    // deleteMediaItem addresses the root with deletion from all.
    auto plain = insertCloudItem("own-2", 1);
    service.peer().script("DELETE", "/v1/media_info/root/items/own-2", deleted);
    from = requestsBesidesListings();
    DeletionAnswer single;
    cloud->deleteMediaItem(plain, single.handler());
    EXPECT_FALSE(waitFor(single));
    EXPECT_EQ(targets(from), std::vector<std::string>{"DELETE /v1/media_info/root/items/own-2?action=delete_from_all"});
    EXPECT_FALSE(inLibrary("own-2"));

    // Other options take it out of one collection only: the library keeps it for the listing to settle.
    auto kept = insertCloudItem("own-3", 1);
    auto collection = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyPersistentID, Value("c9")}});
    service.peer().script("DELETE", "/v1/media_info/c9/items/own-3", deleted);
    from = requestsBesidesListings();
    DeletionAnswer orphans;
    // Option 3 becomes the action delete_only_orphans, and the collection's id "c9" takes the
    // place of "root" in the address.
    cloud->deleteEntities({kept}, collection, 3, 0, orphans.handler());
    EXPECT_FALSE(waitFor(orphans));
    ASSERT_FALSE(targets(from).empty());
    // Only the first request is compared, because the device reconciles with the service after
    // such a deletion and may send more.
    EXPECT_EQ(targets(from).front(), "DELETE /v1/media_info/c9/items/own-3?action=delete_only_orphans");
    EXPECT_TRUE(inLibrary("own-3"));

    // A refused deletion leaves the library alone and reports the service's error.
    service.peer().script("DELETE", "/v1/media_info/root/items/own-3", LoopbackMediaAPIAnswer::json(500, "{}"));
    DeletionAnswer refused;
    cloud->deleteEntities({kept}, nullptr, 2, 0, refused.handler());
    ASSERT_TRUE(waitFor(refused));
    // The service's status arrives as the error code. The failure ends the work before the library
    // is reached, so the item stays.
    EXPECT_EQ(refused.error->code(), 500);
    EXPECT_TRUE(inLibrary("own-3"));
}

// Items shared to the user lead to requests about the share and not to a deletion of the item. The
// user needs an email address here, because with several senders the request names the user by it.
TEST_F(CloudDeletionTest, ItemsSharedToTheUserLeaveTheSharesInsteadOfBeingDeleted) {
    StandInTransfers transfers;
    auto cloud = makeCloud();
    auto user = std::make_shared<KZUser>(kGUID);
    user->setEmail(kEmail);
    cloud->setCurrentUser(user);
    LoopbackMediaAPIAnswer done;
    done.status = 204;
    service.peer().script("DELETE", "/v1/media_info/one/share/senders/s-1/me", done);
    service.peer().script("DELETE", "/v1/media_info/both/share/senders/s-9/me", done);
    // The last two fields are the requests expected and the error text, null for success. The
    // options differ on purpose: "three" passes 3 and the others 2, yet all are withdrawals, since
    // none of the items has bit 1 in its share state.
    struct Case {
        const char* name;
        std::string id, shared;
        std::vector<std::string> senders;
        int option;
        std::vector<std::string> sent;
        const char* failure;
    } cases[] = {
        {"one sender: the user leaves the share", "one", "to_me", {"s-1"}, 2,
         {"DELETE /v1/media_info/one/share/senders/s-1/me"}, nullptr},
        {"three senders: the user is removed as a recipient once", "three", "to_me", {"s-1", "s-2", "s-3"}, 3,
         {"DELETE /v1/media_info/three/share/recipients"}, nullptr},
        {"shared to and by the user, deletion from all", "both", "to_me,by_me", {"s-9"}, 2,
         {"DELETE /v1/media_info/both/share/senders/s-9/me"}, nullptr},
        {"senders unknown", "nobody", "to_me", {}, 2, {}, "Failed to obtain senders for a media item shared to me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without senders the item is built by hand: share state 4 says shared to the user, but no
        // property says by whom, which is the situation the error reports.
        KZMediaItemPtr item = c.senders.empty()
                                  ? std::make_shared<HeldItem>(KZDeviceType_Cloud,
                                                               ValueDictionary{{KZMediaItemPropertyPersistentID, Value(c.id)},
                                                                               {KZMediaItemPropertyDeviceID, Value("KZCloudDevice")},
                                                                               {KZMediaItemPropertyShareState, Value(4)}})
                                  : sharedToMe(cloud, c.id, c.shared, c.senders);
        const std::size_t from = requestsBesidesListings();
        const std::size_t cancelled = transfers.manager->cancelledItems.size();
        DeletionAnswer answer;
        cloud->deleteEntities({item}, nullptr, c.option, 0, answer.handler());
        auto error = waitFor(answer);
        // Draining lets an unwanted extra request show up in the log. It leaves a request of its
        // own there, with "drain" in its target, which is removed before the comparison.
        drainClient(cloud);
        auto sent = targets(from);
        if (!sent.empty() && sent.back().find("drain") != std::string::npos) sent.pop_back();
        EXPECT_EQ(sent, c.sent);
        if (c.failure) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), "KZCloudDevice");
            EXPECT_EQ(error->code(), -1);
            EXPECT_EQ(error->localizedDescription(), c.failure);
        } else {
            EXPECT_FALSE(error) << error->localizedDescription();
            // The share state lacks bit 1 (the user's own, unshared): the item's transfers go too.
            EXPECT_EQ(transfers.manager->cancelledItems.size(), cancelled + 1u);
        }
    }
    // Three senders still give one recipient entry, the user, because the request takes the user
    // off the item and does not go sender by sender.
    for (const auto& request : service.peer().requests()) {
        if (request.path == "/v1/media_info/three/share/recipients") {
            Value body = NSJSONSerialization::JSONObjectWithString(request.body);
            ASSERT_EQ(body["recipients"].count(), 1u) << request.body;
            EXPECT_EQ(body["recipients"][0]["type"], Value("kzcloud"));
            EXPECT_EQ(body["recipients"][0]["id"], Value(kEmail));
        }
    }
}

// Renaming is decided from the device type and the share state before anything is sent. The end of
// the test covers the two deletions that need no request at all.
TEST_F(CloudDeletionTest, RenamingOnlyOwnCloudItemsAndAnsweringWhatCannotBeDone) {
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    auto own = std::make_shared<HeldItem>(KZDeviceType_Cloud, ValueDictionary{{KZMediaItemPropertyPersistentID, Value("r-1")},
                                                                              {KZMediaItemPropertyDeviceID, Value("KZCloudDevice")},
                                                                              {KZMediaItemPropertyShareState, Value(1)}});
    // The last argument is the share state: 4 is refused for being shared to the user only. The
    // phone item has state 1 and is refused for not being in the cloud.
    auto sharedToUser = std::make_shared<HeldItem>(KZDeviceType_Cloud, 0, 4);
    auto phoneOnly = std::make_shared<HeldItem>(KZDeviceType_Local, 0, 1);
    EXPECT_TRUE(cloud->canRenameMediaItem(own));
    // State 2 may be renamed. State 6 is 2 and 4 together without bit 1, so it counts as somebody
    // else's item and is refused.
    EXPECT_TRUE(cloud->canRenameMediaItem(std::make_shared<HeldItem>(KZDeviceType_Cloud, 0, 2)));
    EXPECT_FALSE(cloud->canRenameMediaItem(std::make_shared<HeldItem>(KZDeviceType_Cloud, 0, 6)));
    EXPECT_FALSE(cloud->canRenameMediaItem(sharedToUser));
    EXPECT_FALSE(cloud->canRenameMediaItem(phoneOnly));

    const std::size_t before = requestsBesidesListings();
    for (const auto& refused : {std::shared_ptr<HeldItem>(sharedToUser), std::shared_ptr<HeldItem>(phoneOnly)}) {
        int calls = 0;
        bool succeeded = true;
        NSErrorPtr error;
        cloud->renameMediaItem(refused, "New", [&](bool success, const NSErrorPtr& answer) {
            ++calls;
            succeeded = success;
            error = answer;
        });
        // The refusal comes through the main queue and writes to variables of this round, so the
        // round must not end before it has arrived.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return calls > 0; }));
        EXPECT_FALSE(succeeded) << "a refusal is no success";
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "KZCloudDevice");
        EXPECT_EQ(error->code(), -1);
    }
    EXPECT_EQ(requestsBesidesListings(), before) << "a refused rename sends nothing";

    int calls = 0;
    bool succeeded = false;
    NSErrorPtr error;
    cloud->renameMediaItem(own, "Renamed", [&](bool success, const NSErrorPtr& answer) {
        ++calls;
        succeeded = success;
        error = answer;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls > 0; }));
    EXPECT_TRUE(succeeded) << "the service's 200 is a success";
    EXPECT_FALSE(error);
    auto requests = service.peer().requests();
    // The count taken before the refusals also serves as the index of the rename request, which
    // works only because the refusals sent nothing. The check guards the access that follows.
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].method + " " + requests[before].path, "POST /v1/media_info/r-1");
    // The body holds the title alone, so a rename cannot overwrite other properties in the
    // service.
    EXPECT_EQ(requests[before].body, R"({"title":"Renamed"})");

    // An empty list is answered at once without an error; something that is neither item nor group fails.
    DeletionAnswer empty;
    cloud->deleteEntities({}, nullptr, 2, 0, empty.handler());
    EXPECT_FALSE(waitFor(empty));
    DeletionAnswer odd;
    // A share participant is accepted as an entity but is neither item nor group, so it reaches
    // the last branch of deleteEntity and fails with code -1.
    cloud->deleteEntities({KZMediaShareParticipant::mediaShareParticipantWithProperties(ValueDictionary{})}, nullptr, 2, 0, odd.handler());
    ASSERT_TRUE(waitFor(odd));
    EXPECT_EQ(odd.error->code(), -1);
}

}  // namespace
}  // namespace cloud_device_test
