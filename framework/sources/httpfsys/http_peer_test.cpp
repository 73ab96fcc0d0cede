// The plain road once against an HTTP server this project did not write the HTTP side of
// (the Beast-based loopback peer): the request it reads is well formed and the answer reads
// back whole.
#include <gtest/gtest.h>

#include "framework/sources/httpfsys/http_file_object_test_fixture.h"
#include "framework/sources/httpfsys/http_request_text.h"
#include "tests/support/loopback_http_peer.h"

namespace {

using namespace http_test;

TEST_F(HTTPFileObjectTest, AnIndependentServerReadsTheRequestAndItsAnswerReadsBack)
{
    LoopbackHTTPPeer peer;
    const std::string body = HTTPTestBody(300000);
    peer.setResponse(200, body);
    ASSERT_TRUE(OpenAndWait(peer.urlFor("/media/clip.bin?x=1")));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_OK);
    EXPECT_TRUE(ReadToEnd(65536) == body);
    const std::vector<LoopbackHTTPRequest> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/media/clip.bin?x=1");
    EXPECT_EQ(requests[0].headers.at("host"), "127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_EQ(requests[0].headers.at("user-agent"), kHTTPDefaultAgent);
}

}  // namespace
