#pragma once

// A desktop media server or another phone on 127.0.0.1, as the media-server devices reach it: its
// "status" (with the server's user libraries), each library's "media_info/status" and its listing in
// pages of at most the page limit, and download URLs of listed items with their files (as many bytes as
// listed); a listed item renamed (POST of its media_info with a "title") is listed with that title from
// then on. A desktop server answers under
// "/webapi/" and its libraries under their base paths; a phone answers at the root and takes chunked
// uploads at its "/media_files", as its hub does.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/loopback_media_api_peer.h"

class LoopbackMediaServerPeer {
public:
    struct Library {
        std::string identifier;
        std::string name;
        std::string basePath;  // as the server lists it, e.g. "/users/ann/"
        std::size_t items = 0;
    };

    // A desktop server ("desktop") or a phone ("mobile") with the instance identifier and name.
    LoopbackMediaServerPeer(std::string type, std::string instanceID, std::string instanceName);
    // The same, listening on the numeric address given (any free port), for a peer inside a private
    // network namespace that is reached at an address of its own.
    LoopbackMediaServerPeer(std::string type, std::string instanceID, std::string instanceName, const std::string& address);
    ~LoopbackMediaServerPeer();

    LoopbackMediaAPIPeer& peer() { return peer_; }
    // What a phone received of the uploads sent to it.
    LoopbackChunkedUploadReceiver& uploads() { return *uploads_; }
    std::string hostAndPort() const { return peer_.hostAndPort(); }

    // A desktop server's libraries; a phone lists the items of its first library at the root.
    void setLibraries(std::vector<Library> libraries);
    void setPageLimit(std::size_t limit);
    // The listing requests (targets) of a library's base path so far.
    std::vector<std::string> listings(const std::string& basePath) const;
    // The JSON of a listed item, as first listed.
    static std::string itemJSON(const std::string& library, std::size_t index);
    // The titles items were renamed to, by the item's identifier.
    std::map<std::string, std::string> renamedTitles() const;
    // The bytes of a listed item's file (as many as its listed size), by the item's identifier.
    static std::string fileBytes(const std::string& itemID);
    // The next answer of a file sends this many of its bytes, then the connection closes.
    void cutNextFileAnswerAfter(std::size_t bytes);
    // From now on every item is listed with the image path a hub gives ("/image?id=<item>"), and that path
    // answers with the image the function makes for the width and height asked (0 when not asked), as
    // encoded bytes of the content type given.
    using ArtworkMaker = std::function<std::string(unsigned width, unsigned height)>;
    void setArtwork(ArtworkMaker maker, std::string contentType);

private:
    std::optional<LoopbackMediaAPIAnswer> respond(const LoopbackMediaAPIRequest& request);
    std::optional<LoopbackMediaAPIAnswer> respondForLibrary(const Library& library, const std::string& rest,
                                                            const LoopbackMediaAPIRequest& request);
    LoopbackMediaAPIAnswer fileAnswer(const std::string& itemID, const LoopbackMediaAPIRequest& request);
    std::string prefixOf(const Library& library) const;

    std::string type_;
    std::string instanceID_;
    std::string instanceName_;
    mutable std::mutex mutex_;
    std::vector<Library> libraries_;
    std::size_t pageLimit_ = 100000;
    std::optional<std::size_t> cutNextFileAnswer_;
    std::map<std::string, std::string> renamedTitles_;
    ArtworkMaker artwork_;
    std::string artworkContentType_;
    LoopbackMediaAPIPeer peer_;
    std::unique_ptr<LoopbackChunkedUploadReceiver> uploads_;
};
