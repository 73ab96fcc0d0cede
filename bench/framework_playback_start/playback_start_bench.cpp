// How long playback of the framework's media takes to start, through the app's road (the player
// controller, the framework engine, the framework's client kit as the program installs it), with the
// sound going to a null sink that plays on real time as a device does and the pictures to the video layer.
// Each play is timed from the controller's play to its first picture on the layer, to the first frames the
// sink has played (the first sound) and to the first time the controller reports past 0 (the clock).
//
// BM_FirstSoundOverHttpAgainstFirstPicture: a 10 s .wmv (ffmpeg, about 2 Mbit/s) and a 10 s .kd (the
// project's writer, about 1 Mbit/s, true rates declared) from a loopback server with byte ranges that sends
// at 1.3 times the file's rate. Reference: the time to the first picture of the same play; counters give
// both times, the clock's and sound / picture, and the first sound of the same file played locally with
// http / local.
// BM_LocalStartOfLowDeclaredRates: a local .kd of 3, 8 and 30 s whose headers declare the writer's 8000
// bit/s, against the same movie declaring its true rates (the reference), played in turns in one run;
// counters give the times to the first picture and the first sound of each, and the ratio of the sounds.
//
// Run with DISPLAY and WAYLAND_DISPLAY empty, as the tests run (the layer draws on Mesa's surfaceless EGL).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"
#include "app/MediaPlayer/KZVortaneMediaPlayer.h"
#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/kaldor_tone_stream.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/vistrel/numbered_kaldor_movie.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StartTimes {
    double picture = -1;
    double sound = -1;
    double clock = -1;
};

// The framework's client kit and engine, and a null sink on real time for the sound; the last sink made.
class Road {
public:
    Road()
    {
        DispatchQueue::markMainThread();
        vortane::installClientKit(KZVortaneFrameworkClientKit());
        KZVortaneMediaPlayer::registerEngine();
        setAudioSinkFactory([sinks = sinks_](const AudioSinkFormat& format) {
            auto made = std::make_shared<NullAudioSink>(format);
            std::lock_guard lock(sinks->mutex);
            sinks->last = made;
            return made;
        });
        auto layer = getGlobalVideoLayerWrapper()->getLayer();
        std::static_pointer_cast<CALayer>(layer)->setFrame(CGRectMake(0, 0, kNumberedKaldorWidth, kNumberedKaldorHeight));
        layer->layoutIfNeeded();
    }

    // Plays the address until picture, sound and clock have come (or a minute has passed), then stops.
    StartTimes Play(const std::string& address, bool local)
    {
        {
            std::lock_guard lock(sinks_->mutex);
            sinks_->last.reset();
        }
        const NSURL url = local ? NSURL::fileURLWithPath(address) : NSURL::URLWithString(address);
        KZAssetPtr asset = KZAsset::assetWithURL(url, true);
        auto controller = KZMediaPlayerController::init();
        NSErrorPtr error;
        StartTimes times;
        if (!asset || !controller->setAsset(asset, &error))
            return times;
        auto layer = getGlobalVideoLayerWrapper()->getLayer();
        const uint64_t presents = layer->presentCount();
        const Clock::time_point start = Clock::now();
        const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        controller->play();
        runMainRunLoopUntil(
            [&] {
                if (times.picture < 0 && layer->presentCount() != presents)
                    times.picture = since();
                if (times.sound < 0) {
                    std::lock_guard lock(sinks_->mutex);
                    if (sinks_->last && sinks_->last->framesPlayed() > 0)
                        times.sound = since();
                }
                if (times.clock < 0 && controller->currentPlaybackTime() > 0)
                    times.clock = since();
                return times.picture >= 0 && times.sound >= 0 && times.clock >= 0;
            },
            std::chrono::seconds(60));
        controller->stop();
        controller->setAsset(nullptr);
        return times;
    }

private:
    struct Sinks {
        std::mutex mutex;
        std::shared_ptr<NullAudioSink> last;
    };
    std::shared_ptr<Sinks> sinks_ = std::make_shared<Sinks>();
};

Road& TheRoad()
{
    static Road road;
    return road;
}

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = processTemporaryFolder("mirovo_playback_start_bench");
    return folder;
}

// A grey ramp of 5 pictures a second with a tone; padding after each picture raises its rate.
std::string WriteKaldorMovie(const std::string& name, uint32_t movieMs, size_t padding, bool trueRates)
{
    KaldorFileWriter writer;
    writer.prop.duration = movieMs;
    addNumberedVistrelStream(writer, int(movieMs / 200), 200, [](int n) { return uint8_t(40 + 4 * n); }, padding);
    const std::vector<KaldorPacket> tone = addKaldorToneStream(writer, 1, movieMs, 440);
    writer.packets.insert(writer.packets.end(), tone.begin(), tone.end());
    std::stable_sort(writer.packets.begin(), writer.packets.end(),
                     [](const KaldorPacket& a, const KaldorPacket& b) { return a.time < b.time; });
    writer.declareTrueRates = trueRates;
    const KaldorByteVector bytes = writer.Write();
    const std::string path = (Folder() / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? path : std::string();
}

std::string WriteWindowsMediaMovie(const std::string& name, int seconds)
{
    const std::string path = (Folder() / name).string();
    const std::string length = std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:"
                                "duration=" + length + ",noise=alls=30:allf=t -f lavfi -i sine=frequency=440:sample_rate=44100:"
                                "duration=" + length + " -c:v wmv2 -b:v 2M -c:a wmav2 -f asf '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_FirstSoundOverHttpAgainstFirstPicture(benchmark::State& state)
{
    constexpr int kSeconds = 10;
    const bool wmv = state.range(0) == 0;
    const std::string path = wmv ? WriteWindowsMediaMovie("paced.wmv", kSeconds)
                                 : WriteKaldorMovie("paced.kd", kSeconds * 1000, 24000, true);
    if (path.empty()) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    state.SetLabel(wmv ? ".wmv" : ".kd");
    const std::string bytes = Contents(path);
    StartTimes total;
    total.picture = total.sound = total.clock = 0;
    double localSound = 0;
    for (auto _ : state) {
        LoopbackPacedServer server(bytes, size_t(1.3 * double(bytes.size()) / kSeconds), true);
        const StartTimes times = TheRoad().Play(server.urlFor(wmv ? "paced.wmv" : "paced.kd"), false);
        const StartTimes local = TheRoad().Play(path, true);
        if (times.picture < 0 || times.sound < 0 || times.clock < 0 || local.sound < 0) {
            state.SkipWithError("no picture, sound or clock within a minute");
            return;
        }
        state.SetIterationTime(times.sound);
        total.picture += times.picture;
        total.sound += times.sound;
        total.clock += times.clock;
        localSound += local.sound;
    }
    const double n = double(state.iterations());
    state.counters["first_picture_s"] = total.picture / n;
    state.counters["first_sound_s"] = total.sound / n;
    state.counters["clock_s"] = total.clock / n;
    state.counters["sound_over_picture"] = total.sound / total.picture;
    state.counters["local_first_sound_s"] = localSound / n;
    state.counters["http_over_local_sound"] = total.sound / localSound;
}
BENCHMARK(BM_FirstSoundOverHttpAgainstFirstPicture)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LocalStartOfLowDeclaredRates(benchmark::State& state)
{
    const uint32_t movieMs = uint32_t(state.range(0));
    const std::string low = WriteKaldorMovie("declared.kd", movieMs, 0, false);
    const std::string real = WriteKaldorMovie("true.kd", movieMs, 0, true);
    if (low.empty() || real.empty()) {
        state.SkipWithError("the movies could not be written");
        return;
    }
    StartTimes lowTotal;
    StartTimes realTotal;
    lowTotal.picture = lowTotal.sound = realTotal.picture = realTotal.sound = 0;
    for (auto _ : state) {
        const StartTimes lowTimes = TheRoad().Play(low, true);
        const StartTimes realTimes = TheRoad().Play(real, true);
        if (lowTimes.sound < 0 || realTimes.sound < 0) {
            state.SkipWithError("no sound within a minute");
            return;
        }
        state.SetIterationTime(lowTimes.sound);
        lowTotal.picture += lowTimes.picture;
        lowTotal.sound += lowTimes.sound;
        realTotal.picture += realTimes.picture;
        realTotal.sound += realTimes.sound;
    }
    const double n = double(state.iterations());
    state.counters["declared_8000_picture_s"] = lowTotal.picture / n;
    state.counters["declared_8000_sound_s"] = lowTotal.sound / n;
    state.counters["true_rates_picture_s"] = realTotal.picture / n;
    state.counters["true_rates_sound_s"] = realTotal.sound / n;
    state.counters["declared_over_true"] = lowTotal.sound / realTotal.sound;
}
BENCHMARK(BM_LocalStartOfLowDeclaredRates)
    ->Arg(3000)
    ->Arg(8000)
    ->Arg(30000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
