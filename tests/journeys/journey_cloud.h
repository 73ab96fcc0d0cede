// The steps the journeys share with the loopback cloud: Pat's account in it, a home that uses it, a sign-in
// with one video waiting there, and the requests it got for a failure's report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_api_peer.h"

// Gives the cloud Pat's account, and the home the cloud's address and trust in its certificate.
inline void journeyOfferTheCloudAsPat(LoopbackCloudService& cloud, const JourneyHome& home, JourneyApp& app) {
    cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}});
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
}

// The same for a home whose first run has passed.
inline void journeyUseTheCloudAsPat(LoopbackCloudService& cloud, const JourneyHome& home, JourneyApp& app) {
    journeyPassFirstRun(home);
    journeyOfferTheCloudAsPat(cloud, home, app);
}

// Launches with nothing on the phone and signs in as Pat.
inline void journeyLaunchSignedInAsPat(JourneyApp& app) {
    ASSERT_TRUE(app.launch() && app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
}

// Signs in as Pat with one video in the cloud, "Beach" of the file given, and nothing on the phone, and
// waits for its tile on Recent.
inline void journeyLaunchSignedInWithACloudVideo(JourneyApp& app, LoopbackCloudService& cloud, const std::string& file) {
    cloud.setLibrary(1, 5);
    cloud.setItemFile("item-0", file, "Beach");
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInAsPat(app));
    ASSERT_TRUE(app.waitForPicture("the cloud video's tile", [](const UIRenderedPicture& picture) {
        return journey_screens::recentItemTiles(picture) == 1;
    }));
    ASSERT_TRUE(app.waitForStill());
}

// The cloud's requests, one a line, but those whose path holds one of the texts given (its status polls by
// default).
inline std::string journeyCloudRequestsBut(const LoopbackCloudService& cloud, const std::vector<std::string>& left = {"status"}) {
    std::string requests;
    for (const auto& request : cloud.peer().requests())
        if (std::none_of(left.begin(), left.end(), [&](const std::string& text) { return request.path.find(text) != std::string::npos; }))
            requests += request.method + " " + request.target + "\n";
    return requests;
}
