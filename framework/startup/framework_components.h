// The framework's own components behind the media platform's and the engine's create hooks:
// the video renderer's pacing thread, the site and surface plug-in, the engine's overlay
// manager, each player's site manager, the audio-family renderer, the event and
// advertisement renderer, the Vistrel video and image-map renderers, the file source's
// container reader and its time offsetting of Vistrel payloads. Called once at start-up, before the first player.
#pragma once

void QZInstallFrameworkComponents();
