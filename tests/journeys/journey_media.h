#pragma once

// Videos the journeys import, made with the ffmpeg command line.

#include <string>
#include <vector>

// An H.264 + AAC MP4 of the test pattern with a tone, of this many seconds, named so, in the process's
// temporary folder; its path, or empty (with a test failure) when ffmpeg could not make it.
std::string makeJourneyMP4(const std::string& fileName, int seconds);
// 27 seconds of a noisy 640x360 test pattern in H.264 (a key frame every 2 s) with a tone, in Matroska, at a
// rate whose segments of about 10 s run to far more than socket buffers hold. Its path, or empty (with a test
// failure).
std::string makeJourneyLargeSegmentsMKV(const std::string& fileName);
// Eight seconds of colour bars of the size, a white box moving along their lowest sixth, and a tone; the
// codecs and the container as the arguments and the file name say. Its path, or empty (with a test failure).
std::string makeJourneyBarsVideo(const std::string& fileName, int width, int height, const std::string& codecs);
// A copy of the MP4 with its index moved before its media, as a file made to be played while it downloads.
std::string makeJourneyIndexFirstCopy(const std::string& source, const std::string& fileName);
// A copy of the MP4 whose video track is shown turned by the degrees of its "rotate" tag (which ffmpeg writes
// into the track's matrix as a turn anticlockwise) or, when mirrored, flipped left to right instead; the
// streams copied unchanged.
std::string makeJourneyTurnedCopy(const std::string& source, const std::string& fileName, int rotation, bool mirrored);
// A 4:3 video of this many seconds whose flat grey picture brightens by a step at each whole second, with a tone.
std::string makeJourneySecondStepsVideo(const std::string& fileName, int seconds);
// A Motion JPEG AVI with PCM sound of four flat patches side by side, black, white, mid grey (128) and red,
// three seconds at each of the sizes in turn (each 16:9), the patches' order reversed at each change of
// size; its pictures coded in the pixel format (yuv420p: studio range, yuvj420p: full range). Its path, or
// empty (with a test failure).
std::string makeJourneyPatchesAVI(const std::string& fileName, const std::string& pixelFormat,
                                  const std::vector<int>& widths);
// Two seconds of picture and sound with a subtitle track whose last cue runs to six seconds, in the container
// the file name's extension names (mov_text in MP4 and MOV, SubRip in Matroska). Its path, or empty (with a
// test failure).
std::string makeJourneySubtitlesPastTheEnd(const std::string& fileName);
// A clip of one picture (no sound). Its path, or empty (with a test failure).
std::string makeJourneyOneFrameClip(const std::string& fileName);
