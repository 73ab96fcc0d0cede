// Tests that multicast run inside a private network namespace made for them (`unshare
// --net`), never on the machine's own interfaces: the test runs itself again in the
// namespace, where loopback is brought up with multicast on and the multicast range routed
// to it, and the outer run checks that it passed there.
//
//   TEST(Suite, Name) {
//       if (!rtsp_test::InsidePrivateNetwork()) return rtsp_test::RerunCurrentTestInPrivateNetwork();
//       std::string why;
//       ASSERT_TRUE(rtsp_test::BringUpLoopbackMulticast(why)) << why;
//       ...
//   }
#pragma once

#include <string>

namespace rtsp_test {

// Whether this process is the run inside the namespace.
bool InsidePrivateNetwork();
// Runs the current test in a new network namespace and expects it to pass there; skips with
// the reason where the machine grants no namespace.
void RerunCurrentTestInPrivateNetwork();
// Inside the namespace: loopback up with multicast on, and 224.0.0.0/4 routed to it.
bool BringUpLoopbackMulticast(std::string& why);

} // namespace rtsp_test
