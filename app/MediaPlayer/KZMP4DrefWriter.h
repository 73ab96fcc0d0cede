#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAVIVideoImport.h"

// The movie of an imported track without media data: one MPEG-4 Visual track whose data reference ("url ") holds
// the source file's absolute path, samples given as offsets and sizes in that file, sync samples from the key
// flags and decoding times from the frame slots. A leading run of empty slots becomes an empty edit.
std::vector<std::uint8_t> KZMP4DrefMovieBytes(const KZAVIVideoTrack& track);

// Writes that movie to the destination, replacing any file there. Returns 0 or the write failure code.
int KZMP4WriteDrefMovie(const KZAVIVideoTrack& track, const std::string& destinationPath);

// Imports the AVI's video and writes the movie: 0 on success; 1 with the import's or the writer's code in the
// context's statusCode otherwise.
int KZAVIRemuxVideoToMP4Dref(const std::string& sourcePath, const std::string& destinationPath,
                             KZGPACImportContext* context);
