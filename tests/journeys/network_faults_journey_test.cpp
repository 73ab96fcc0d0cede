// What a person meets when the network between the program and its peers fails them halfway: the
// cloud takes a chunk of a copy sent to it, but its answer is lost on the way back; the program sends
// the chunk again, the cloud answers that it already holds it, and the copy goes on to the end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/loopback_media_server_peer.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;

// The sheet's "Upload to Mirovo Cloud" row, which copies an item of another device to the cloud.
constexpr int kUploadToCloudRow = 3;

}  // namespace

// The desktop server's item copied to the cloud from its sheet (its bytes pass through the program as a
// stream, so a chunk it sent cannot be read again from a file): the answer to its first chunk never
// comes back (the connection closes after the cloud took the chunk). The chunk sent again is answered
// with the cloud's offset at its end, which counts it as sent: the cloud commits the server's file whole,
// the copy is not given up, and no failure shows.
TEST(NetworkFaultsJourney, ACopyWhoseChunkTheCloudTookWithoutAnAnswerGoesOnToTheEnd) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    LoopbackChunkedUploadReceiver& cloudUploads = den.cloud.chunkedUploads();
    cloudUploads.loseNextAnswer(LoopbackChunkedUploadReceiver::Step::Chunk);
    ASSERT_TRUE(den.announced());
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    den.app.tap(itemSheetRow(den.app.picture(), kUploadToCloudRow));
    const std::string file = LoopbackMediaServerPeer::fileBytes("user-a-0");
    EXPECT_TRUE(den.app.waitFor("the copy committed in the cloud", [&] {
        for (const auto& upload : cloudUploads.uploads())
            if (upload.committed && upload.bytes == file) return true;
        return false;
    }, std::chrono::seconds(40))) << requestsOf(den.cloud.peer()) << den.app.log();
    const auto chunks = cloudUploads.chunkRequests();
    ASSERT_GE(chunks.size(), 2u) << "the chunk whose answer was lost is sent again";
    EXPECT_EQ(chunks[1].offset, chunks[0].offset);
    EXPECT_TRUE(cloudUploads.cancelNotices().empty()) << "the copy was given up";
    ASSERT_TRUE(den.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(den.app.capture("copied"))) << "no copy failure";
    den.app.closeAndExpectCleanExit();
}
