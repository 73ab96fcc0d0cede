/*
 * Makes the test streams on demand by running ffmpeg, and remembers the path of each one made. A
 * request looks in the map of finished streams under a lock; on a miss it takes the fixture's
 * recipe, turns it into a shell command and runs that. A recipe that copies another stream first
 * requests that stream through the same public function, so the source is made before the copy. A
 * failure is reported to the running test and not remembered, so the next request tries again.
 */
#include "tests/support/aac/aac_stream_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <unistd.h>

#include "tests/support/process_temporary_paths.h"

namespace {

// There are three kinds of recipe: a copy, noise, or an aevalsrc signal when neither flag is set.
// A copy reads only fileName, encoding and copyOf, which is why its signal may be null and its
// rate 0.
struct AACFixtureRecipe {
    const char* fileName;
    const char* signal;     // aevalsrc channel expressions, or the colour of anoisesrc's noise
    int sampleRate;
    const char* encoding;   // arguments before the output file
    AACStreamFixture copyOf = AACStreamFixture::Stereo44;  // for stream copies
    bool isCopy = false;
    bool isNoise = false;
};

// A chirp, three tones and noise bursts of 50 ms every 400 ms, peaking near -3 dBFS; the channels differ in
// their chirps and bursts and share the tones.
#define AAC_FIXTURE_CHANNEL(chirp, tone, burst)                                                        \
    "0.3*sin(2*PI*(" chirp "))+0.08*(sin(2*PI*440*t)+sin(2*PI*" tone "*t)+sin(2*PI*5100*t))+"          \
    "0.15*gt(mod(t\\,0.4)\\,0.35)*(2*random(" burst ")-1)"
// The chirp argument is a phase in cycles, so its derivative is the frequency: 200 + 4000t Hz,
// rising from 200 Hz to 8200 Hz over the 2 s.
#define AAC_FIXTURE_LEFT AAC_FIXTURE_CHANNEL("200*t+2000*t*t", "1250", "0")
// 6000 - 2800t Hz, falling from 6000 Hz to 400 Hz, so the two channels sweep in opposite
// directions.
#define AAC_FIXTURE_RIGHT AAC_FIXTURE_CHANNEL("6000*t-1400*t*t", "1250", "1")

// The | separates the channel expressions of aevalsrc; their number sets the channel count.
constexpr const char* kStereoSignal = AAC_FIXTURE_LEFT "|" AAC_FIXTURE_RIGHT;
// A factor of 0.045 is about -27 dB, which takes the -3 dBFS peak to about -30 dBFS.
constexpr const char* kQuietSignal = "0.045*(" AAC_FIXTURE_LEFT ")|0.045*(" AAC_FIXTURE_RIGHT ")";
constexpr const char* kMonoSignal = AAC_FIXTURE_LEFT;
// Six expressions for 5.1; the fourth, the low-frequency channel, has only tones of 60 and 95 Hz.
constexpr const char* kSurroundSignal =
    AAC_FIXTURE_LEFT "|" AAC_FIXTURE_RIGHT "|" AAC_FIXTURE_CHANNEL("300*t+900*t*t", "700", "2") "|"
    "0.5*sin(2*PI*60*t)+0.2*sin(2*PI*95*t)|" AAC_FIXTURE_CHANNEL("3000*t+500*t*t", "2300", "3") "|"
    AAC_FIXTURE_CHANNEL("9000*t-2000*t*t", "3100", "4");
// Tones alone: a chirp from 100 Hz to 4 kHz; three steady tones; two tones a channel with vibrato.
constexpr const char* kChirpSignal = "0.3*sin(2*PI*(100*t+975*t*t))";
constexpr const char* kTonesSignal = "0.2*(sin(2*PI*300*t)+sin(2*PI*1000*t)+sin(2*PI*2500*t))";
// The swing in Hz is the modulation depth times its rate: 4 * 5 gives 660 Hz plus or minus 20, and
// 6 * 6 gives 1760 Hz plus or minus 36.
constexpr const char* kVibratoSignal =
    "0.3*sin(2*PI*660*t+4*sin(2*PI*5*t))+0.15*sin(2*PI*1760*t+6*sin(2*PI*6*t))|"
    "0.3*sin(2*PI*880*t+4*sin(2*PI*5.5*t))+0.15*sin(2*PI*2200*t+6*sin(2*PI*6*t))";

const AACFixtureRecipe& aacRecipeFor(AACStreamFixture fixture)
{
    static const std::map<AACStreamFixture, AACFixtureRecipe> recipes = {
        {AACStreamFixture::Stereo44, {"stereo44.aac", kStereoSignal, 44100, "-c:a aac -b:a 128k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Stereo44Noise,
         {"stereo44_noise.aac", kStereoSignal, 44100, "-c:a aac -b:a 128k -aac_pns 1 -f adts"}},
        {AACStreamFixture::Stereo44Quiet,
         {"stereo44_quiet.aac", kQuietSignal, 44100, "-c:a aac -b:a 128k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Mono8, {"mono8.aac", kMonoSignal, 8000, "-c:a aac -b:a 24k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Mono22, {"mono22.aac", kMonoSignal, 22050, "-c:a aac -b:a 48k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Stereo24, {"stereo24.aac", kStereoSignal, 24000, "-c:a aac -b:a 64k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Stereo48, {"stereo48.aac", kStereoSignal, 48000, "-c:a aac -b:a 128k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Surround48,
         {"surround48.aac", kSurroundSignal, 48000, "-c:a aac -b:a 384k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Stereo96, {"stereo96.aac", kStereoSignal, 96000, "-c:a aac -b:a 192k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Stereo44PCE,
         {"stereo44_pce.aac", kStereoSignal, 44100, "-c:a aac -b:a 128k -aac_pns 0 -aac_pce 1 -f adts"}},
        {AACStreamFixture::Stereo44MPEG2,
         {"stereo44_mpeg2.aac", kStereoSignal, 44100, "-c:a aac -b:a 128k -aac_pns 0 -profile:a mpeg2_aac_low -f adts"}},
        {AACStreamFixture::Stereo44Main,
         {"stereo44_main.aac", kStereoSignal, 44100, "-c:a aac -b:a 128k -aac_pns 0 -profile:a aac_main -f adts"}},
        {AACStreamFixture::Stereo44M4A, {"stereo44.m4a", kStereoSignal, 44100, "-c:a aac -b:a 128k -aac_pns 0"}},
        {AACStreamFixture::Surround48MP4, {"surround48.mp4", kSurroundSignal, 48000, "-c:a aac -b:a 384k -aac_pns 0"}},
        {AACStreamFixture::Chirp22, {"chirp22.aac", kChirpSignal, 22050, "-c:a aac -b:a 48k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Tones16, {"tones16.aac", kTonesSignal, 16000, "-c:a aac -b:a 32k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Vibrato24,
         {"vibrato24.aac", kVibratoSignal, 24000, "-c:a aac -b:a 64k -aac_pns 0 -f adts"}},
        {AACStreamFixture::Pink22,
         {"pink22.aac", "pink", 22050, "-c:a aac -b:a 48k -aac_pns 0 -f adts", AACStreamFixture::Stereo44, false,
          true}},
        {AACStreamFixture::Stereo44M4AAsADTS,
         {"stereo44_from_m4a.aac", nullptr, 0, "-c copy -f adts", AACStreamFixture::Stereo44M4A, true}},
    };
    // at() throws for a fixture without a recipe, so a new enum value needs an entry in the map
    // above.
    return recipes.at(fixture);
}

std::string makeAACFixture(const AACFixtureRecipe& recipe)
{
    const std::filesystem::path folder = processTemporaryFolder("mirovo_aac_fixtures");
    const std::string path = (folder / recipe.fileName).string();
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    if (recipe.isCopy) {
        // Re-enters aacStreamFixturePath while the outer call still holds its lock. An empty
        // source has already been reported there, so no second failure is added here.
        const std::string source = aacStreamFixturePath(recipe.copyOf);
        if (source.empty())
            return {};
        command += "-i '" + source + "' ";
    } else if (recipe.isNoise) {
        // The fixed seed gives the same noise on every run.
        command += "-f lavfi -i \"anoisesrc=color=" + std::string(recipe.signal) + ":amplitude=0.3:seed=7:r=" +
                   std::to_string(recipe.sampleRate) + ":d=2\" ";
    } else {
        // The double quotes keep the shell from acting on the |, * and parentheses of the
        // expression; the single quotes inside them are for ffmpeg's filter parser.
        command += "-f lavfi -i \"aevalsrc='" + std::string(recipe.signal) + "':s=" +
                   std::to_string(recipe.sampleRate) + ":d=2\" ";
    }
    // Recipes without -f leave the container to the file name's extension, so .m4a and .mp4 matter
    // in fileName.
    command += std::string(recipe.encoding) + " '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make AAC fixture: " << command;
        return {};
    }
    return path;
}

}  // namespace

std::string aacStreamFixturePath(AACStreamFixture fixture)
{
    // Recursive because a copy recipe locks it again on the same thread. It stays held while
    // ffmpeg runs, so two threads asking for one stream cannot both write its file.
    static std::recursive_mutex mutex;
    static std::map<AACStreamFixture, std::string> made;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto found = made.find(fixture);
    if (found != made.end())
        return found->second;
    std::string path = makeAACFixture(aacRecipeFor(fixture));
    if (!path.empty())
        made[fixture] = path;
    return path;
}
