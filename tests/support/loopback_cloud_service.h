#pragma once

// A small cloud service on a TLS loopback peer (under "cloud.localhost" and its sub-hosts), playing the
// media API under the entry path "v1": the status pings (a status asked "since" the current stamp is
// held, as a long poll is, until something changes), password sign-in, token renewal, the library
// listing page by page (full, or what changed since a stamp), playback and download URLs, resume
// positions, uploads (whole, or in chunks through the chunked receiver mounted on "/v1/media_files",
// whose commit adds the item, with the source and the source's id it tells), item deletion, collections
// (create, rename, add, remove, delete), renames, shares and share links, items shared to the user
// (leaving, copying, blocking their senders), and the storage offerings; it serves the streams (with
// ranges, at 127.0.0.1, which every resolver finds) and the artwork its URLs name. Scripts of the peer
// still come first, so a test can answer any one request otherwise. Every request is recorded by the peer.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/loopback_media_api_peer.h"

class LoopbackCloudService {
public:
    struct Account {
        std::string password;
        std::string guid;
        std::string firstName;
        std::string lastName;
        std::string status = "active";
    };

    LoopbackCloudService();
    ~LoopbackCloudService();

    LoopbackMediaAPIPeer& peer() { return peer_; }
    const LoopbackMediaAPIPeer& peer() const { return peer_; }
    // "cloud.localhost:<port>": the host setting of a cloud device that talks to this service.
    std::string baseHostAndPort() const;
    // The URL of a stream the service serves ("/streams/<id>.mp4").
    std::string streamURL(const std::string& path) const;
    // The chunked uploads the service received.
    LoopbackChunkedUploadReceiver& chunkedUploads() { return chunkedUploads_; }
    const LoopbackChunkedUploadReceiver& chunkedUploads() const { return chunkedUploads_; }

    void addAccount(const std::string& email, Account account);
    // An account that signs in through Facebook with this Facebook user id and access token.
    void addFacebookAccount(const std::string& facebookUserID, const std::string& accessToken, const std::string& email,
                            Account account);
    // The account creations received: their JSON bodies, in order. Each creates the account (GUID
    // "guid-<e-mail>") unless the address is taken (409).
    std::vector<std::string> accountCreations() const;
    // The library: items "item-0" ... "item-<count-1>" (videos), stamped with the modification stamp.
    void setLibrary(std::size_t itemCount, long long modificationStamp);
    // Adds (or changes) and deletes items under a new stamp; a listing "since" an earlier stamp lists them.
    // A deleted item's stream is answered 404.
    void changeLibrary(const std::vector<std::string>& changed, const std::vector<std::string>& deleted,
                       long long modificationStamp);
    // A collection listed with the library; the items named are listed as its members until a DELETE of
    // "media_info/<collection>/items/<item>" takes one out.
    void addCollection(const std::string& id, const std::string& title, const std::vector<std::string>& itemIDs);
    // Someone who shares items with the signed-in user.
    struct Sender {
        std::string id;
        std::string email;
        std::string firstName;
        std::string lastName;
    };
    // An item the sender shared with the user, listed as theirs (not the user's) until the user leaves its
    // share ("media_info/<item>/share/senders/<sender>/me"); a copy to the user's cloud
    // ("media_info/<item>/copy") becomes an item of the user's own, "copy-<n>".
    void addItemSharedToMe(const std::string& id, const Sender& sender);
    // The share ids of the senders blocked ("media_info/share/block"), in order.
    std::vector<std::string> blockedSenders() const;
    // The item's stream is the file's bytes, and its size the file's; its title the one given.
    void setItemFile(const std::string& id, const std::string& path, const std::string& title);
    // The item's title now (renames included).
    std::string titleOf(const std::string& id) const;
    // The ids of the collections listed now, and a collection's title.
    std::vector<std::string> collectionIDs() const;
    std::string collectionTitle(const std::string& id) const;
    // The ids of the items listed now.
    std::vector<std::string> itemIDs() const;
    // The stamp the status answers give.
    long long modificationStamp() const;
    // At most this many items per page, whatever is asked.
    void setPageLimit(std::size_t limit);
    // The listing page from this start index is answered 500 (none: every page is answered).
    void setFailingPageStart(std::optional<long long> start);
    // Listing answers wait for peer().release().
    void setHoldListings(bool hold);
    void setStorage(long long used, long long allocated);
    void setOfferings(std::string json);
    // The token expiry the sign-in and the renewal hand out (milliseconds since 1970).
    void setTokenExpiryMilliseconds(long long milliseconds);

    // The resume positions put, by item id (the "resume_offset" milliseconds).
    std::map<std::string, long long> positions() const;
    // The ids of the collections the item is in.
    std::vector<std::string> collectionsOf(const std::string& itemID) const;
    struct Upload {
        std::string contentType;
        std::size_t bytes = 0;
    };
    // The uploads received, in order; each is answered with a new item "upload-<n>".
    std::vector<Upload> uploads() const;
    struct ShareRequest {
        std::string method;
        std::string path;  // below "/v1/"
        std::string body;
    };
    // The share requests received (recipients, withdrawals and links), in order.
    std::vector<ShareRequest> shareRequests() const;
    // What the service serves at a path of its streams ("/streams/...") and artwork ("/art/...").
    static std::string servedBody(const std::string& path);
    // The Authorization values the sign-in requests carried.
    std::vector<std::string> signInAuthorizations() const;
    std::size_t requestCount(const std::string& method, const std::string& pathPrefix) const;

private:
    std::optional<LoopbackMediaAPIAnswer> respond(const LoopbackMediaAPIRequest& request);
    std::optional<LoopbackMediaAPIAnswer> mediaInfo(const LoopbackMediaAPIRequest& request, const std::string& rest);
    std::optional<LoopbackMediaAPIAnswer> share(const LoopbackMediaAPIRequest& request, const std::string& id,
                                                const std::string& rest);
    // "media_info/share/...": blocking senders, and the senders' list.
    std::optional<LoopbackMediaAPIAnswer> sharing(const LoopbackMediaAPIRequest& request, const std::string& rest);
    // The JSON of a share to the user from the sender.
    static std::string sharedToMeJSON(const Sender& sender);
    LoopbackMediaAPIAnswer chunkedUpload(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer status(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer statusAnswer() const;
    LoopbackMediaAPIAnswer listing(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer stream(const LoopbackMediaAPIRequest& request) const;
    // A change under a new stamp, for the listings since an earlier one.
    void touch(const std::string& id, bool deleted, bool collection = false);
    // The item leaves the library, its collections and its shares.
    void deleteItem(const std::string& id);
    std::string collectionJSON(const std::string& id, const std::string& status) const;
    LoopbackMediaAPIAnswer signIn(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer createAccount(const LoopbackMediaAPIRequest& request);
    std::string mediaURL(const std::string& path) const;
    std::string itemJSON(const std::string& id, const std::string& status = "active") const;
    std::string userJSON(const std::string& email, const Account& account, const std::string& token) const;

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    // "EXTAUTH" credentials ("FB:<id>:<token>") to the e-mail address of their account.
    std::map<std::string, std::string> facebookLogins_;
    std::vector<std::string> creations_;
    struct Change {
        long long stamp;
        std::string id;
        bool deleted;
        bool collection = false;
    };
    std::vector<std::string> items_;
    std::map<std::string, std::string> titles_;
    // An item's bytes: a file's path, or the bytes a chunked upload brought.
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> uploadedBytes_;
    // Item id to the sender who shared it with the user.
    std::map<std::string, Sender> sharedToMe_;
    std::vector<std::string> blocked_;
    int copiesMade_ = 0;
    // A committed upload's item: the source and the source's id its commit gave.
    struct Source {
        std::string source;
        std::string sourceID;
    };
    std::map<std::string, Source> sources_;
    // Item id to the recipients it is shared with.
    std::map<std::string, std::vector<Value>> shares_;
    std::vector<ShareRequest> shareRequests_;
    struct Collection {
        std::string id;
        std::string title;
    };
    std::vector<Collection> collections_;
    int collectionsMade_ = 0;
    // Item id to the ids of the collections it is in.
    std::map<std::string, std::vector<std::string>> memberships_;
    std::vector<Change> changes_;
    // Items deleted from the library: their streams are gone too.
    std::set<std::string> deleted_;
    long long stamp_ = 1;
    std::size_t pageLimit_ = 1000;
    std::optional<long long> failingPageStart_;
    bool holdListings_ = false;
    long long used_ = 0;
    long long allocated_ = 0;
    std::string offerings_ = "[]";
    long long expiryMilliseconds_ = 0;
    int tokensIssued_ = 0;
    std::map<std::string, long long> positions_;
    std::vector<std::string> signIns_;
    std::vector<Upload> uploads_;
    // Before the peer, whose thread calls it until the peer is gone.
    LoopbackChunkedUploadReceiver chunkedUploads_{peer_, "/v1/media_files"};
    LoopbackMediaAPIPeer peer_{true};
};
