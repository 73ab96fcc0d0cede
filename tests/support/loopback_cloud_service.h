#pragma once

// A small cloud service on a TLS loopback peer (under "cloud.localhost" and its sub-hosts), playing the
// media API under the entry path "v1": the status pings, password sign-in, token renewal, the library
// listing page by page (full, or what changed since a stamp), playback and download URLs, resume
// positions, uploads and the storage offerings; it serves the streams and artwork its URLs name. Scripts of the peer still come first, so a test can answer any
// one request otherwise. Every request is recorded by the peer.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    void changeLibrary(const std::vector<std::string>& changed, const std::vector<std::string>& deleted,
                       long long modificationStamp);
    // A collection listed with the library; the items named are listed as its members until a DELETE of
    // "media_info/<collection>/items/<item>" takes one out.
    void addCollection(const std::string& id, const std::string& title, const std::vector<std::string>& itemIDs);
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
    // What the service serves at a path of its streams ("/streams/...") and artwork ("/art/...").
    static std::string servedBody(const std::string& path);
    // The Authorization values the sign-in requests carried.
    std::vector<std::string> signInAuthorizations() const;
    std::size_t requestCount(const std::string& method, const std::string& pathPrefix) const;

private:
    std::optional<LoopbackMediaAPIAnswer> respond(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer listing(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer signIn(const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer createAccount(const LoopbackMediaAPIRequest& request);
    static LoopbackMediaAPIAnswer servedFile(const std::string& path);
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
    };
    std::vector<std::string> items_;
    struct Collection {
        std::string id;
        std::string title;
    };
    std::vector<Collection> collections_;
    // Item id to the ids of the collections it is in.
    std::map<std::string, std::vector<std::string>> memberships_;
    std::vector<Change> changes_;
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
    LoopbackMediaAPIPeer peer_{true};
};
