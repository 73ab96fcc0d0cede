#pragma once

// Everything a person's program meets, running for the monkey inside the private network: the loopback
// cloud, signed in as Pat, holding a video only in the cloud, one on both the phone and the cloud (the
// set-up downloads it), a video someone shared with Pat and a collection; a desktop server and another
// phone of Pat's announced over Avahi; a storage drive that answers the drive discovery's broadcast; a
// cast receiver; the web-video service with bookmarks; Pat's Twitter and Facebook accounts; a second real
// program, another phone of Pat's whose hub is announced; and every kind of local media in Documents.
// Each peer can be made to misbehave for a while.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_hub_program.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_social_accounts.h"
#include "tests/support/cast_receiver_peer.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/loopback_web_video_service.h"

namespace monkey {

// Where a run starts: signed in to the cloud with its videos on the phone; past the first run but never
// signed in; on the first run's forms; or signed in on a machine whose network is down, which comes back
// after offlineEvents inputs. Each seed starts where startFor says.
enum class Start { SignedIn, NeverSignedIn, FirstRun, Offline };
Start startFor(std::uint64_t seed);
const char* describe(Start start);
// How many inputs a run of the seed sends before its network comes back (0: it starts online).
std::size_t offlineEvents(std::uint64_t seed);

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Launches where the run starts, with the cloud's items, the web bookmarks and the local media in
    // place: signed in, it signs in, downloads the cloud's video and launches again with the rest; fails the
    // test when a step of it fails.
    void setUp(Start start);

    // Takes every link of the run's network down (loopback too) or brings them up again, as a machine that
    // loses its network and finds it again: the program and its peers no longer reach each other, while the
    // X server and the message buses, reached through local sockets, still answer.
    void setOnline(bool online);
    bool online() const { return online_; }

    // Whether the run started signed in and the cloud has answered 401 since, which signs the program out:
    // a person signs in again before long. Signing in again (or finding the program still signed in) ends it.
    bool signInAgainDue() const { return signedInAtStart_ && cloudRefused_; }
    void signedInAgain() { cloudRefused_ = false; }

    // Whether the program casts to the receiver: connected, and its last word there a launch or a load.
    bool casting() const;

    // The peers that can misbehave, by index, and their names for the log.
    int peerCount() const;
    std::string peerName(int peer) const;
    // The peer misbehaves so from now on (LoopbackPeerFault's values; None: it behaves again). A peer gone
    // from the network also withdraws its announcement, and comes back with it.
    void setFault(int peer, LoopbackPeerFault fault);
    // The cast receiver fetches what it was told to load, as a receiver's player does: the start of the
    // file, read slowly and given up within seconds. Called now and then; each load is fetched once. The
    // addresses fetched this time.
    std::vector<std::string> fetchCastLoads();
    // The requests the peer took so far: the cast receiver's are the loads it was told, the other phone's
    // program counts none.
    std::size_t requestCount(int peer);
    // The request the peer took most often after the first ones given ("GET /path"), and how often.
    std::pair<std::string, std::size_t> mostAskedSince(int peer, std::size_t first);
    // Texts the peers hold that a person types: the web service's page address, the titles.
    std::vector<std::string> words() const;
    // The videos the liveness probe copies to the phone and to the other phone, in turn: 30 s each whose
    // pictures move all along, the one whose first picture is nearly black (a grey that brightens each
    // second) or the bright test pattern.
    const std::string& probeVideo(bool dark) const;
    // How the other phone's program ended when nothing asked it to, or did not end cleanly when asked;
    // empty while it is well.
    std::string hubFailure();

    LoopbackCloudService cloud;
    LoopbackMediaServerPeer den{"desktop", "server-1", "Den", "0.0.0.0"};
    LoopbackMediaServerPeer phone{"mobile", journey_network_peers::PhoneOnTheNetwork::kPhoneID, "Ann's phone", "0.0.0.0"};
    LoopbackMediaAPIPeer drive{"0.0.0.0", 80};
    std::shared_ptr<journey_network_peers::BroadcastDrive> broadcast = std::make_shared<journey_network_peers::BroadcastDrive>();
    CastReceiverPeer receiver;
    LoopbackWebVideoService web;
    journey_social_accounts::SocialAccountsOfPat social;
    JourneyHubProgram hub;
    JourneyHome home;
    JourneyApp app{home};

private:
    // The peer's HTTP server, or none.
    LoopbackMediaAPIPeer* httpPeer(int peer);
    void announce(int peer, bool shown);
    void importLocalMedia();

    // Each announced peer's address record and service.
    std::optional<AvahiPublishProcess> denAddress, denService, phoneAddress, phoneService, receiverAddress, receiverService;
    std::string hubFailure_;
    std::size_t castLoadsFetched_ = 0;
    bool online_ = true;
    bool signedInAtStart_ = false;
    bool cloudRefused_ = false;
    std::vector<pid_t> castFetches_;
};

}  // namespace monkey
