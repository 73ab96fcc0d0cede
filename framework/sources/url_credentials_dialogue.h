// The authentication dialogue of RTSP sessions: it answers a server's Basic challenge with the
// credentials the player gives it (those of the URL being played, or the application's answer
// when the player asks it), written into the request's "Authorization" header. Other
// challenges (Digest), other protocols and a missing answer are refused, so the open fails as
// not authorised. The password is never logged or kept beyond the header it goes into.
#pragma once

#include "framework/runtime/unknown.h"

// A new dialogue, with no reference yet; null when none can be made.
IUnknown* MakeURLCredentialsDialogue();
