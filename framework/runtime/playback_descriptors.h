// The descriptors the host handed over for playback. "fd://fileinput" requests name a
// descriptor by number in their URL text; only descriptors registered here are accepted, so
// that no URL text can reach another open descriptor of the process.
#pragma once

namespace QZPlaybackDescriptors {

void Register(int iFd);
void Unregister(int iFd);
bool IsRegistered(int iFd);

}  // namespace QZPlaybackDescriptors
