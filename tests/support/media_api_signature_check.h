#pragma once

// The peer's side of the media API's request authentication, written apart from the client's: the
// cloud signature and the hub token of a recorded request, recomputed from the key, the GUID and the
// secret the test configured.

#include <string>

#include "tests/support/loopback_media_api_peer.h"

// "ikz:<Base64 HMAC-SHA256>" over the request's method, host, path, sorted query, Date, "ikz" and
// its Authorization.
std::string peerExpectedCloudSignature(const LoopbackMediaAPIRequest& request, const std::string& key);
// "KZDToken <Base64 SHA-1>" over Date, ServerID, the path with the query as sent, the GUID and the secret.
std::string peerExpectedHubToken(const LoopbackMediaAPIRequest& request, const std::string& guid, const std::string& secret);
