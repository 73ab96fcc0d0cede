#pragma once

#include <memory>

#include "app/MediaPlayer/KZImageGenerator.h"
#include "app/MediaPlayer/KZVortaneClientKit.h"

// The client kit over the framework's own metadata reader, player and thumbnail generator.
vortane::ClientKit KZVortaneFrameworkClientKit();

// Installs that kit; the app does it once at launch, before its player engines register.
void KZInstallVortaneClientKit();

// The framework's generator behind the app's image-generator interface: the poster and single
// pictures of a local file of the framework's formats (the artwork readers' extractor).
std::shared_ptr<KZImageGenerator> KZMakeFrameworkImageGenerator(const NSURL& contentURL);
