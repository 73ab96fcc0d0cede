/*
 * Exercises the client's collection, sharing, shared-link, sender and policy calls against a
 * loopback peer, checking both the request that goes out and the answer that comes back. A test
 * scripts the peer's answer for a method and path, makes the call through the fixture's exchange
 * helper, then inspects the returned request and the recorded completion. Answers scripted for the
 * same method and path are used up in the order they were added. Completions also record where
 * they ran, because some calls answer on the client's own queue and others on the main thread.
 * Tables hold the variants, with a trace naming the failing row.
 */
#include "app/Device/KZMediaAPIClient.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudPolicyFetcher.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_completion.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/temporary_home.h"

namespace {

using ShareErrorAnswer = RecordedCompletion<NSErrorPtr>;
using ShareAnswer = RecordedCompletion<Value, NSErrorPtr>;

// The calls under test take what they need from the persistent ID, so the item has no other
// property.
std::shared_ptr<KZMediaItem> sharesTestItem(const std::string& id) {
    return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, id}});
}

std::shared_ptr<KZMediaItemGroup> sharesTestGroup(const std::string& id) {
    // A group without members is enough here: its ID alone ends up in paths and bodies.
    return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyPersistentID, id}});
}

// Comparing parsed values keeps a test independent of key order; tests that compare the body as
// text pin the exact serialized form instead.
Value sharesRequestJSON(const LoopbackMediaAPIRequest& request) {
    return NSJSONSerialization::JSONObjectWithString(request.body);
}

// Shared by the share and the recipient-removal tests. The share test expects this array back from
// the request body field for field, so a change here changes what is compared there.
const ValueArray kShareRecipients{Value(ValueDictionary{{"type", "email"}, {"id", ""}, {"email", "x@y.example"},
                                                        {"delivery_type", ""}})};

// Each test gets a fresh peer, registered cloud and client, so request counts start anew and no
// scripted answer leaks from one test into the next. GoogleTest constructs the members before it
// runs SetUp, which means the certificate setting is in place for requests made by a test body,
// not for the construction of the members.
class MediaAPISharesTest : public testing::Test {
protected:
    void SetUp() override { NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile()); }
    // The setting is static and outlives the fixture, so it is replaced here rather than left
    // pointing at this peer's certificate.
    void TearDown() override { NSURLConnection::setTestTrustedCertificateFile(""); }

    // Runs the call, waits and hands back the request it sent.
    template <class Recorded>
    LoopbackMediaAPIRequest exchange(Recorded& recorded, const std::function<void()>& call) {
        // Taking the count first lets the helper notice a call that sends nothing as well as one
        // that sends twice. A call meant to send nothing cannot go through here: it would fail the
        // count, and with no earlier request back() would have no element to return.
        const std::size_t before = peer.requestCount();
        call();
        EXPECT_TRUE(recorded.wait());
        EXPECT_EQ(peer.requestCount(), before + 1);
        // With exactly one new request, the last in the list belongs to this call.
        return peer.requests().back();
    }

    // Members are built in declaration order. The peer has to come before the registered cloud,
    // which needs its port, and the cloud before the client, which is made for that device.
    TemporaryHome home{"media-api-shares"};
    LoopbackMediaAPIPeer peer{true};
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentStage, "guid", "tok"};
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
};

// Runs the same option number through deleting a collection and deleting an item, since the two
// translate it separately into a query parameter.
TEST_F(MediaAPISharesTest, CollectionDeleteOptions) {
    struct Case {
        // Options 0 and 5 lie outside the named range 1 to 4 and fall back to the removing action.
        // Option 4 is where the two columns part: a collection gets delete_only_collections, while
        // an item gets remove_from_collection.
        int option;
        const char* childAction;
        const char* itemAction;
    } cases[] = {{0, "remove_from_collection", "remove_from_collection"},
                 {1, "remove_from_collection", "remove_from_collection"},
                 {2, "delete_from_all", "delete_from_all"},
                 {3, "delete_only_orphans", "delete_only_orphans"},
                 {4, "delete_only_collections", "remove_from_collection"},
                 {5, "remove_from_collection", "remove_from_collection"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The space in "c 1" must reach the peer as %20. The scripted path has no query, yet it
        // answers a target that carries one, so the query is checked separately below.
        peer.script("DELETE", "/v1/media_info/c%201", LoopbackMediaAPIAnswer::json(204, ""));
        ShareErrorAnswer deleted;
        auto sent = exchange(deleted, [&] { client->deleteCollection(sharesTestGroup("c 1"), c.option, deleted.completion()); });
        EXPECT_EQ(sent.target, std::string("/v1/media_info/c%201?child_action=") + c.childAction);
        EXPECT_FALSE(deleted.get<0>());
        // Collection calls complete on the client's own queue, unlike the share calls, which
        // complete on the main thread.
        EXPECT_EQ(deleted.queue(), client->dispatchQueue());
        // A failing answer is scripted on purpose, so each round covers success for the collection
        // and failure for the item.
        peer.script("DELETE", "/v1/media_info/root/items/i1", LoopbackMediaAPIAnswer::json(500, "no"));
        ShareErrorAnswer removed;
        sent = exchange(removed, [&] { client->deleteItem(sharesTestItem("i1"), "root", c.option, removed.completion()); });
        EXPECT_EQ(sent.target, std::string("/v1/media_info/root/items/i1?action=") + c.itemAction);
        ASSERT_TRUE(removed.get<0>());
        EXPECT_EQ(removed.get<0>()->domain(), "");
        // The HTTP status becomes the error code and the plain-text body becomes its description.
        EXPECT_EQ(removed.get<0>()->code(), 500);
        EXPECT_EQ(removed.get<0>()->localizedDescription(), "no");
    }
}

TEST_F(MediaAPISharesTest, CollectionCreationAddingAndRenaming) {
    // Creation accepts 201 alone: the 200 row fails although its body holds a usable ID. A 201
    // whose JSON lacks an ID is still a success, with no identifier handed over. The failure text
    // reports the body's length, 11 for {"id":"c9"} and 6 for <html>.
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        std::optional<std::string> identifier;
        std::string description;
    } cases[] = {
        {"created", LoopbackMediaAPIAnswer::json(201, R"({"id":"c9"})"), "c9", ""},
        {"created without id", LoopbackMediaAPIAnswer::json(201, R"({"title":"x"})"), std::nullopt, ""},
        {"wrong status", LoopbackMediaAPIAnswer::json(200, R"({"id":"c9"})"), std::nullopt,
         "Failed to create collection, status: 200, responseData length: 11"},
        {"no JSON", LoopbackMediaAPIAnswer::json(201, "<html>"), std::nullopt,
         "Failed to create collection, status: 201, responseData length: 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.script("POST", "/v1/media_info", c.answer);
        RecordedCompletion<std::optional<std::string>, NSErrorPtr> created;
        auto sent = exchange(created, [&] { client->createCollectionWithTitle("Trips", "p1", created.completion()); });
        // The parent collection travels as a one-element list, not as a single string.
        EXPECT_EQ(sharesRequestJSON(sent), Value(ValueDictionary{{"title", "Trips"}, {"type", "collection"},
                                                                  {"collection_ids", ValueArray{Value("p1")}}}));
        EXPECT_EQ(sent.header("content-length"), std::to_string(sent.body.size()));
        EXPECT_EQ(created.get<0>(), c.identifier);
        // A row with no description stands for a creation without error, whether or not an
        // identifier came back.
        if (c.description.empty()) {
            EXPECT_FALSE(created.get<1>());
        } else {
            ASSERT_TRUE(created.get<1>());
            EXPECT_EQ(created.get<1>()->localizedDescription(), c.description);
        }
    }

    ShareErrorAnswer nothing;
    // An empty list completes without error and without a request. That is why this waits directly
    // instead of using exchange, and why the count stays at the four requests of the table above.
    client->addEntities({}, "c9", nothing.completion());
    ASSERT_TRUE(nothing.wait());
    EXPECT_FALSE(nothing.get<0>());
    EXPECT_EQ(peer.requestCount(), 4u);

    // Two answers for one path: the 200 serves the mixed list, the 404 the list that follows it.
    peer.script("POST", "/v1/media_info/c9/items", LoopbackMediaAPIAnswer::json(200, ""));
    peer.script("POST", "/v1/media_info/c9/items", LoopbackMediaAPIAnswer::json(404, "gone"));
    ShareErrorAnswer added;
    auto sent = exchange(added, [&] {
        // Items and groups may be mixed, and their order is kept. The plain NSObject and the last
        // item are left out of the body without failing the call.
        client->addEntities({sharesTestItem("i1"), std::make_shared<NSObject>(), sharesTestGroup("g1"), sharesTestItem("")},
                            "c9", added.completion());
    });
    EXPECT_EQ(sent.body, R"({"ids":["i1","g1"]})");
    EXPECT_FALSE(added.get<0>());
    ShareErrorAnswer strangers;
    // A list that filters down to nothing still sends a request, with an empty ids array. It is
    // the input list being empty that suppresses the request, not the filtered result.
    sent = exchange(strangers, [&] { client->addEntities({std::make_shared<NSObject>()}, "c9", strangers.completion()); });
    EXPECT_EQ(sent.body, R"({"ids":[]})");
    EXPECT_EQ(strangers.get<0>()->code(), 404);

    peer.script("POST", "/v1/media_info/i1", LoopbackMediaAPIAnswer::json(200, ""));
    ShareErrorAnswer renamed;
    // Renaming posts to the entity's own path and sends the title alone.
    sent = exchange(renamed, [&] { client->renameEntity(sharesTestItem("i1"), "New", renamed.completion()); });
    EXPECT_EQ(sent.body, R"({"title":"New"})");
    EXPECT_FALSE(renamed.get<0>());
}

TEST_F(MediaAPISharesTest, ShareBodiesAndAnswers) {
    // Body and status are both judged. An error object turns a 200 into code -1, a 500 fails even
    // though its body looks like a share, and a body that is not JSON yields the parser's own
    // error domain and code. Both 200 and 201 count as shared.
    struct Case {
        const char* name;
        unsigned groupCount;
        LoopbackMediaAPIAnswer answer;
        std::string domain;
        long code;
    } cases[] = {
        {"shared", 1, LoopbackMediaAPIAnswer::json(200, R"({"id":"s1"})"), "", 0},
        {"group of three", 3, LoopbackMediaAPIAnswer::json(201, R"({"id":"s1"})"), "", 0},
        {"error object under 200", 1, LoopbackMediaAPIAnswer::json(200, R"({"type":"error","subcode":7})"),
         KZMediaAPIClientErrorDomain, -1},
        {"failure status", 1, LoopbackMediaAPIAnswer::json(500, R"({"id":"s1"})"), "", 500},
        {"no JSON", 1, LoopbackMediaAPIAnswer::json(200, "<html>"), NSCocoaErrorDomain, 3840},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slash in "a/1" is escaped as %2F; left as it is, it would split the ID into two path
        // segments.
        peer.script("POST", "/v1/media_info/a%2F1/share/recipients", c.answer);
        ShareAnswer shared;
        auto sent = exchange(shared, [&] {
            client->sendShareRequestForAssetID("a/1", kShareRecipients, std::string("hi"), 1, c.groupCount, shared.completion());
        });
        EXPECT_TRUE(shared.ranOnMainThread());
        Value body = sharesRequestJSON(sent);
        EXPECT_EQ(body["recipients"], Value(kShareRecipients));
        EXPECT_EQ(body["note"], Value("hi"));
        // Group fields are sent only for a group larger than one: a count of 3 gives group_count 3
        // and group_index 1, a count of 1 gives neither key. The 3 is written out here, so a row
        // with another size above one needs this line adapted.
        EXPECT_EQ(body["group_count"], c.groupCount > 1 ? Value(3) : Value());
        EXPECT_EQ(body["group_index"], c.groupCount > 1 ? Value(1) : Value());
        EXPECT_EQ(sent.header("accept"), "application/json");
        // Code 0 marks a row that must succeed; such a row checks the answer and skips the error
        // assertions.
        if (!c.code) {
            EXPECT_FALSE(shared.get<1>());
            EXPECT_EQ(shared.get<0>()["id"], Value("s1"));
            continue;
        }
        ASSERT_TRUE(shared.get<1>());
        EXPECT_EQ(shared.get<1>()->domain(), c.domain);
        EXPECT_EQ(shared.get<1>()->code(), c.code);
    }
}

TEST_F(MediaAPISharesTest, RemovalsAndUnsharesJudgeBodyAndStatus) {
    // Here an empty body is legitimate, so the status decides: 204 succeeds and 500 fails with its
    // own code. With a body present, an error object gives -1 even under 200, and another object
    // under 200 passes.
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        long code;
    } cases[] = {
        {"empty success", LoopbackMediaAPIAnswer::json(204, ""), 0},
        {"empty failure", LoopbackMediaAPIAnswer::json(500, ""), 500},
        {"error object", LoopbackMediaAPIAnswer::json(200, R"({"type":"error"})"), -1},
        {"answer", LoopbackMediaAPIAnswer::json(200, R"({"ok":true})"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One row's answer is scripted for both endpoints, as removing recipients and unsharing
        // are expected to judge it alike.
        peer.script("DELETE", "/v1/media_info/a1/share/recipients", c.answer);
        peer.script("DELETE", "/v1/media_info/a1/share", c.answer);
        ShareErrorAnswer removed, unshared;
        auto sent = exchange(removed, [&] {
            client->sendRemoveRecipientRequestForAssetID("a1", kShareRecipients, std::nullopt, removed.completion());
        });
        // No group was passed, so the key must be absent.
        EXPECT_FALSE(sharesRequestJSON(sent)["group_count"]);
        // This request accepts other content types too, whereas the share request names JSON
        // alone.
        EXPECT_EQ(sent.header("accept"), "application/json, */*");
        sent = exchange(unshared, [&] { client->sendUnshareRequestForAssetID("a1", unshared.completion()); });
        // Unsharing concerns the asset as a whole and lists no recipients, hence no body.
        EXPECT_TRUE(sent.body.empty());
        for (auto* answer : {&removed, &unshared}) {
            EXPECT_TRUE(answer->ranOnMainThread());
            if (!c.code) {
                EXPECT_FALSE(answer->get<0>());
            } else {
                ASSERT_TRUE(answer->get<0>());
                EXPECT_EQ(answer->get<0>()->code(), c.code);
            }
        }
    }
}

TEST_F(MediaAPISharesTest, ShareLinkNetworksAndTokens) {
    // Networks 1 and 2 have a path word of their own, while 3 and 4 share "public". The numbers 0
    // and 5, on either side of that range, still lead to a request.
    struct Case {
        int network;
        const char* text;
    } cases[] = {{1, "facebook"}, {2, "twitter"}, {3, "public"}, {4, "public"}, {0, ""}, {5, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.network);
        ShareAnswer link;
        // Nothing is scripted in this loop, so it relies on the peer's reply to an unscripted
        // request being taken as a success.
        auto sent = exchange(link, [&] { client->sendShareURLRequestForAssetID("a1", "u 2", c.network, link.completion()); });
        EXPECT_EQ(sent.target, std::string("/v1/media_info/a1/share/recipients/") + c.text + "/u%202/url");
        EXPECT_FALSE(link.get<1>());
    }

    // Resolving a token needs a JSON object: an array is malformed, and an error object fails
    // despite its 200. A refusal keeps its status and body text, here 403 and "forbidden".
    struct TokenCase {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        long code;
        std::string description;
    } tokenCases[] = {
        {"item", LoopbackMediaAPIAnswer::json(200, R"({"id":"m1","type":"video","title":"Clip"})"), 0, ""},
        {"array", LoopbackMediaAPIAnswer::json(200, R"([{"id":"m1"}])"), -1, "Malformed API response"},
        {"error object", LoopbackMediaAPIAnswer::json(200, R"({"type":"error"})"), -1, ""},
        {"refused", LoopbackMediaAPIAnswer::json(403, "forbidden"), 403, "forbidden"},
    };
    for (const auto& c : tokenCases) {
        SCOPED_TRACE(c.name);
        peer.script("GET", "/v1/media_info/share/auth", c.answer);
        // Scripted twice because the GUID call and the item call each use up one answer.
        peer.script("GET", "/v1/media_info/share/auth", c.answer);
        RecordedCompletion<std::optional<std::string>, NSErrorPtr> guid;
        auto sent = exchange(guid, [&] { client->resolveMediaGUIDForSharedURLWithToken("Share tok1", guid.completion()); });
        // The share token goes out unchanged in the standard header. A second header carries a
        // separate value, of which just the prefix is checked.
        EXPECT_EQ(sent.header("authorization"), "Share tok1");
        EXPECT_EQ(sent.header("x-kzc-authorization").substr(0, 4), "ikz:");
        RecordedCompletion<std::shared_ptr<KZMediaItem>, NSErrorPtr> item;
        exchange(item, [&] { client->resolveMediaItemForSharedURLWithToken("Share tok1", item.completion()); });
        if (!c.code) {
            EXPECT_EQ(guid.get<0>(), std::optional<std::string>("m1"));
            ASSERT_TRUE(item.get<0>());
            EXPECT_EQ(item.get<0>()->persistentId(), Value("m1"));
            continue;
        }
        // Both ways of resolving a token must fail with the same domain and code.
        for (const NSErrorPtr& error : {guid.get<1>(), item.get<1>()}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), KZMediaAPIClientErrorDomain);
            EXPECT_EQ(error->code(), c.code);
            // A row without a description leaves the error text unchecked.
            if (!c.description.empty()) {
                EXPECT_EQ(error->localizedDescription(), c.description);
            }
        }
    }
}

TEST_F(MediaAPISharesTest, ItemsSharedToTheUser) {
    // Leaving a share and marking it as viewed use the same kind of path and differ in the method.
    // The sender ID "s/1" checks that a slash is escaped in that segment as well.
    peer.script("DELETE", "/v1/media_info/i1/share/senders/s%2F1/me", LoopbackMediaAPIAnswer::json(204, ""));
    peer.script("POST", "/v1/media_info/i1/share/senders/s1/me", LoopbackMediaAPIAnswer::json(200, ""));
    peer.script("POST", "/v1/media_info/a1/copy", LoopbackMediaAPIAnswer::json(200, ""));
    ShareErrorAnswer left, viewed, copied;
    auto sent = exchange(left, [&] { client->sendRequestToRemoveMeFromSenders("s/1", "i1", left.completion()); });
    EXPECT_FALSE(left.get<0>());
    EXPECT_EQ(left.queue(), client->dispatchQueue());
    sent = exchange(viewed, [&] { client->sendRequestToMarkAsViewedSharedToMeMediaItem("i1", "s1", viewed.completion()); });
    EXPECT_EQ(sent.body, R"({"viewed":true})");
    ASSERT_TRUE(viewed.get<0>());
    // For this call a 200 is reported as an error with code 200, while the copy below takes the
    // same status as success.
    EXPECT_EQ(viewed.get<0>()->code(), 200);
    sent = exchange(copied, [&] { client->copyEntityToMyCloudAccount("a1", {"c1"}, copied.completion()); });
    EXPECT_EQ(sent.body, R"({"collection_ids":["c1"]})");
    EXPECT_FALSE(copied.get<0>());

    peer.script("POST", "/v1/media_info/share/block", LoopbackMediaAPIAnswer::json(200, ""));
    // Blocking and unblocking share path and body, so the method is what tells them apart.
    peer.script("DELETE", "/v1/media_info/share/block", LoopbackMediaAPIAnswer::json(200, ""));
    ShareErrorAnswer blocked, unblocked;
    sent = exchange(blocked, [&] { client->sendRequestToBlockSenders({"s1", "s2"}, false, blocked.completion()); });
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, R"({"senders":["s1","s2"]})");
    EXPECT_FALSE(blocked.get<0>());
    EXPECT_TRUE(blocked.ranOnMainThread());
    sent = exchange(unblocked, [&] { client->sendRequestToUnblockSenders({"s1", "s2"}, unblocked.completion()); });
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.body, R"({"senders":["s1","s2"]})");
    EXPECT_FALSE(unblocked.get<0>());
}

TEST_F(MediaAPISharesTest, ShareSendersAreReconciledOnlyWhenThereAreSome) {
    // Senders that are missing, empty or not an array leave nothing to reconcile and still end
    // without error. An answer that is not an object at all is malformed. The asterisk marks an
    // error whose text is not checked.
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        long code;
        std::string description;
        bool reconciled;
    } cases[] = {
        {"missing", LoopbackMediaAPIAnswer::json(200, R"({"other":1})"), 0, "", false},
        {"empty", LoopbackMediaAPIAnswer::json(200, R"({"senders":[]})"), 0, "", false},
        {"not an array", LoopbackMediaAPIAnswer::json(200, R"({"senders":"x"})"), 0, "", false},
        {"not an object", LoopbackMediaAPIAnswer::json(200, R"([1])"), -1, "Malformed API response", false},
        {"failure", LoopbackMediaAPIAnswer::json(500, "x"), 0, "*", false},
        {"one sender", LoopbackMediaAPIAnswer::json(200, R"({"senders":[{"id":"p1","type":"kzcloud","email":"p@q.example"}]})"),
         0, "", true},
    };
    NSErrorPtr openError;
    // The library is opened and handed to the client before the loop, as the last row has a sender
    // to reconcile.
    auto library = KZMediaLibrary::initWithError(&openError);
    ASSERT_TRUE(library) << openError->localizedDescription();
    client->setMediaLibrary(library);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.script("GET", "/v1/media_info/share/senders", c.answer);
        ShareErrorAnswer updated;
        auto sent = exchange(updated, [&] { client->updateShareSendersWithCompletion(updated.completion()); });
        // Sender requests go to a host starting with "users.", although the cloud was registered
        // under "cloud.localhost".
        EXPECT_EQ(sent.header("host").substr(0, 6), "users.");
        // The completing thread reveals which way the call went: it is the main thread when
        // senders were reconciled and another one when there was nothing to do.
        EXPECT_EQ(updated.ranOnMainThread(), c.reconciled);
        // The failure row has code 0, so its asterisk is what keeps it from being taken for a
        // success.
        if (c.description.empty() && !c.code) {
            EXPECT_FALSE(updated.get<0>()) << updated.get<0>()->localizedDescription();
            continue;
        }
        ASSERT_TRUE(updated.get<0>());
        EXPECT_EQ(updated.get<0>()->code(), c.code);
        if (c.description != "*") {
            EXPECT_EQ(updated.get<0>()->localizedDescription(), c.description);
        }
    }
}

TEST_F(MediaAPISharesTest, ThePolicyIsFetchedAtMostEveryTwoDays) {
    auto fetcher = KZCloudPolicyFetcher::initWithMediaApiClient(client);
    // Ages are in seconds. One day is too recent, three days is due, and no date at all is due as
    // well; the rows place the limit between one and three days without probing it exactly.
    struct DateCase {
        std::optional<double> age;
        bool fetch;
    } dateCases[] = {{std::nullopt, true}, {86400, false}, {3 * 86400, true}};
    for (const auto& c : dateCases) {
        fetcher->setLastFetchDate(c.age ? std::optional<NSDate>(NSDate::dateWithTimeIntervalSinceNow(-*c.age)) : std::nullopt);
        EXPECT_EQ(fetcher->shouldFetchSharePolicy(), c.fetch);
    }

    struct FetchCase {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        bool fetched;
    } fetchCases[] = {
        {"failure status", LoopbackMediaAPIAnswer::json(500, R"({"policy":[]})"), false},
        {"no JSON", LoopbackMediaAPIAnswer::json(200, "<html>"), false},
        {"policy", LoopbackMediaAPIAnswer::json(200, R"({"policy":[{"name":"share_duration","conditions":[]}]})"), true},
        {"empty policy", LoopbackMediaAPIAnswer::json(200, "{}"), true},
    };
    for (const auto& c : fetchCases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a date three days old, so an update can be told from a date left
        // alone.
        const NSDate old = NSDate::dateWithTimeIntervalSinceNow(-3 * 86400);
        fetcher->setLastFetchDate(old);
        peer.script("GET", "/v1/system/policy", c.answer);
        ShareAnswer fetched;
        exchange(fetched, [&] { fetcher->fetchSharePolicyWithCompletion(fetched.completion()); });
        EXPECT_EQ(fetched.queue(), client->dispatchQueue());
        // A row counts as fetched when no error came back; an empty object is a valid policy.
        EXPECT_EQ(!fetched.get<1>(), c.fetched);
        ASSERT_TRUE(fetcher->lastFetchDate());
        if (c.fetched) {
            EXPECT_TRUE(fetched.get<0>().isDictionary());
            // Success moves the date to the present, with a minute's allowance for a slow run.
            EXPECT_LT(-fetcher->lastFetchDate()->timeIntervalSinceNow(), 60);
        } else {
            EXPECT_FALSE(fetched.get<0>());
            // A failed fetch keeps the old date, so the policy remains due and can be tried again.
            EXPECT_DOUBLE_EQ(fetcher->lastFetchDate()->timeIntervalSince1970(), old.timeIntervalSince1970());
        }
    }
    // The date is in the defaults file at once.
    NSUserDefaults stored(NSUserDefaults::standardUserDefaults()->filePath());
    // A second defaults object built on the same path has to find the date there, which a value
    // held in memory alone would not achieve.
    EXPECT_TRUE(stored.objectForKey("KZCloudPolicyFetcher_lastFetchDate").isDate());
}

}  // namespace
