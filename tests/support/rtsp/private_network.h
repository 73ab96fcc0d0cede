// Tests that multicast run inside a private network namespace made for them (`unshare
// --net`), never on the machine's own interfaces: the test runs itself again in the
// namespace and the outer run checks that it passed there. Inside, a peer (the multicasting
// RTSP server) may run on a thread of its own in a second namespace, linked to the test's by
// a pair of virtual Ethernet links, with the multicast range routed over the link both ways.
//
//   TEST(Suite, Name) {
//       if (!rtsp_test::InsidePrivateNetwork()) return rtsp_test::RerunCurrentTestInPrivateNetwork();
//       ...
//   }
#pragma once

#include <sys/types.h>

#include <string>

namespace rtsp_test {

// Whether this process is the run inside the namespace.
bool InsidePrivateNetwork();
// Runs the current test in a new network namespace and expects it to pass there; skips with
// the reason where the machine grants no namespace.
void RerunCurrentTestInPrivateNetwork();
// The peer's address on the link, and this side's.
inline constexpr const char* kPeerNetworkAddress = "10.79.0.1";
inline constexpr const char* kOwnNetworkAddress = "10.79.0.2";
// Inside the namespace: links it to the network namespace of the thread (which the thread
// made with unshare) and brings both ends up with multicast on and 224.0.0.0/4 routed to the
// link.
bool LinkToNamespaceOfThread(pid_t tid, std::string& why);

} // namespace rtsp_test
