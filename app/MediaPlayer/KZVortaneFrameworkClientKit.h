#pragma once

#include "app/MediaPlayer/KZVortaneClientKit.h"

// The client kit over the framework's own metadata reader, player and thumbnail generator.
vortane::ClientKit KZVortaneFrameworkClientKit();

// Installs that kit; the app does it once at launch, before its player engines register.
void KZInstallVortaneClientKit();
