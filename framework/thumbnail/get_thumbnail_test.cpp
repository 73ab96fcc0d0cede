// One picture of a real file through the whole decode pipeline, against FFmpeg's decode of the
// same frames converted by the framework's own colour converter.
#include "framework/thumbnail/get_thumbnail.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/site/color_func_access.h"
#include "framework/startup/framework_components.h"
#include "tests/support/process_temporary_paths.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Must agree with the ffmpeg command below: 10 frames a second for 4 seconds gives 40.
constexpr int kFrames = 40;

// What one call returned. The result starts as a failure and the numbers at zero, so an output the
// call did not write shows up in the checks.
struct Picture {
    QZRESULT result = QZR_FAIL;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    unsigned timeMs = 0;
    unsigned durationMs = 0;
    bool pixelsTouched = false;
};

// Calls getThumbnail and takes over its block, copying the bytes into a vector and freeing the
// original, so the tests have nothing to free.
Picture Take(const std::string& path, unsigned timeMs)
{
    Picture picture;
    // The pixel pointer starts at the address of a local byte instead of null, so a call that
    // leaves it alone can be told from one that writes null to it.
    char untouched = 0;
    char* pixels = &untouched;
    picture.result = getThumbnail(path.c_str(), timeMs, &pixels, &picture.width, &picture.height,
                                  &picture.bitsPerPixel, &picture.timeMs, &picture.durationMs);
    picture.pixelsTouched = pixels != &untouched;
    if (picture.pixelsTouched && pixels) {
        // Four bytes a pixel: 160 x 120 x 4 = 76,800 for the test clip.
        const size_t size = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4;
        picture.pixels.assign(pixels, pixels + size);
        std::free(pixels);
    }
    return picture;
}

// Runs a shell command and returns what it wrote to standard output. The exit status is not part
// of the result; a command that fails shows as an empty or short text.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t got = 0;
        // Appending by length keeps NUL bytes, which raw video may contain.
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            text.append(chunk, got);
        pclose(pipe);
    }
    return text;
}

std::filesystem::path Folder()
{
    // Made once, on first use, so the helpers all write into the same folder.
    static const std::filesystem::path folder = processTemporaryFolder("mirovo_thumbnail");
    return folder;
}

// Quotes a path for the shell. The path must not hold a single quote itself, as that would end the
// quoting.
std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Four seconds of 160x120 Windows Media Video 8 at 10 frames a second with key frames every
// second, and a tone as Windows Media Audio 2: frame N is grey of luma 20 + 5 N with a white
// corner square.
const std::string& NumberedWmv()
{
    // Encoded once, on the first call; later calls, from other threads too, get the same path. An
    // empty string stands for a failed ffmpeg run. The luma runs from 20 to 20 + 5 x 39 = 215, so
    // each source frame differs from the others and stays darker than the corner square at 235.
    static const std::string path = [] {
        const auto file = Folder() / "numbered.wmv";
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "\"color=c=black:s=160x120:r=10:d=4,format=yuv420p,"
            "geq=lum='if(lt(X,40)*lt(Y,30),235,20+5*N)':cb=128:cr=128\" "
            "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=4\" "
            "-c:v wmv2 -q:v 2 -g 10 -c:a wmav2 -b:a 64k -f asf " + Quoted(file);
        return std::system(command.c_str()) == 0 ? file.string() : std::string();
    }();
    return path;
}

// FFmpeg's decode of every frame, each converted to RGB32 by the framework's converter and its
// bytes put in red, green, blue order.
const std::vector<std::vector<uint8_t>>& ReferenceFrames()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> made;
        const std::string i420 =
            Output("ffmpeg -nostdin -hide_banner -loglevel error -i " + Quoted(NumberedWmv()) +
                   " -an -f rawvideo -pix_fmt yuv420p -");
        // One full-size luma plane and two chroma planes of a quarter each: 160 x 120 x 3 / 2 =
        // 28,800 bytes.
        const size_t frameBytes = kWidth * kHeight * 3 / 2;
        ColorFuncAccess access(nullptr);
        access.InitColorConverter();
        // Only whole frames are taken, so a cut-off tail is dropped and shows as a wrong frame
        // count.
        for (size_t offset = 0; offset + frameBytes <= i420.size(); offset += frameBytes) {
            std::vector<uint8_t> source(i420.begin() + static_cast<std::ptrdiff_t>(offset),
                                        i420.begin() + static_cast<std::ptrdiff_t>(offset + frameBytes));
            std::vector<uint8_t> rgb(kWidth * kHeight * 4);
            access.ColorConvert(CID_RGB32, rgb.data(), kWidth, kHeight, kWidth * 4, 0, 0, kWidth, kHeight, CID_I420,
                                source.data(), kWidth, kHeight, kWidth, 0, 0, kWidth, kHeight);
            // The converter writes blue first and getThumbnail delivers red first; swapping bytes
            // 0 and 2 of each pixel lets the two be compared byte for byte.
            for (size_t i = 0; i < rgb.size(); i += 4)
                std::swap(rgb[i], rgb[i + 2]);
            made.push_back(std::move(rgb));
        }
        return made;
    }();
    return frames;
}

// The presentation times (ms) of the video frames and which are key frames, as ffprobe sees them.
struct ProbedFrame {
    unsigned timeMs;
    bool key;
};

// Reads one line per video packet: a line starting "0.100000,K" becomes 100 ms and a key frame.
std::vector<ProbedFrame> ProbeFrames(const std::string& path)
{
    std::vector<ProbedFrame> frames;
    std::istringstream lines(Output("ffprobe -v error -select_streams v -show_entries packet=pts_time,flags "
                                    "-of csv=p=0 " + Quoted(path)));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        // Adding a half before the cut rounds to the nearest millisecond: 0.1 s gives 100.5 and
        // then 100. Without it, a product just under a whole number would lose a millisecond. If
        // the comma ends the line, the index reads the string's closing NUL, which counts as no
        // key frame.
        frames.push_back({static_cast<unsigned>(std::stod(line.substr(0, comma)) * 1000 + 0.5),
                          line[comma + 1] == 'K'});
    }
    return frames;
}

// The duration of the video stream, rounded as in ProbeFrames. stod throws when ffprobe printed no
// number.
unsigned ProbedDurationMs(const std::string& path)
{
    return static_cast<unsigned>(
        std::stod(Output("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 " +
                         Quoted(path))) * 1000 + 0.5);
}

// The index of the reference frame the picture equals, or -1.
int FrameOf(const Picture& picture)
{
    const auto& frames = ReferenceFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        // Compares size and every byte, so a picture that is one level off in a single pixel
        // matches nothing.
        if (frames[i] == picture.pixels)
            return static_cast<int>(i);
    }
    return -1;
}

// The components are installed once for the suite, because getThumbnail does not install them
// itself.
class GetThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QZInstallFrameworkComponents(); }
};

// The same file written to a pipe: broadcast, with no index.
const std::string& BroadcastWmv()
{
    // The shell redirects ffmpeg's standard output into the file. The encoded frames are copied,
    // not encoded again, so the reference frames of the numbered clip serve for this one too.
    static const std::string path = [] {
        const auto file = Folder() / "broadcast.wmv";
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i " + Quoted(NumberedWmv()) +
                                    " -c copy -f asf - > " + Quoted(file);
        return std::system(command.c_str()) == 0 ? file.string() : std::string();
    }();
    return path;
}

// Appends the quoted output path to the command, which must therefore end where ffmpeg expects the
// output file. Returns an empty string when the command fails.
std::string Made(const std::string& name, const std::string& command)
{
    const auto file = Folder() / name;
    return std::system((command + " " + Quoted(file)).c_str()) == 0 ? file.string() : std::string();
}

// The stream is a temporary, so the file is flushed and closed before its path is returned.
std::string Written(const std::string& name, const std::string& bytes)
{
    const auto file = Folder() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
}

TEST_F(GetThumbnailTest, APictureIsTheDecodedKeyFrameTheSeekLandsOnWithItsTimeAndTheClipsDuration)
{
    const std::string& path = NumberedWmv();
    ASSERT_FALSE(path.empty());
    // Both decoders' views must list the same 40 frames, because an index found by FrameOf is used
    // below to look up the probed time and key flag.
    ASSERT_EQ(ReferenceFrames().size(), static_cast<size_t>(kFrames));
    const std::vector<ProbedFrame> probed = ProbeFrames(path);
    ASSERT_EQ(probed.size(), static_cast<size_t>(kFrames));
    const unsigned duration = ProbedDurationMs(path);

    int previous = -1;
    for (unsigned t : {0u, 300u, 2500u, 3500u}) {
        const Picture picture = Take(path, t);
        ASSERT_EQ(picture.result, QZR_OK) << t;
        EXPECT_EQ(picture.width, kWidth);
        EXPECT_EQ(picture.height, kHeight);
        EXPECT_EQ(picture.bitsPerPixel, 32);
        EXPECT_EQ(picture.durationMs, duration);
        const int frame = FrameOf(picture);
        ASSERT_GE(frame, 0) << "the picture at " << t << " is none of FFmpeg's frames";
        EXPECT_TRUE(probed[frame].key) << t;
        EXPECT_EQ(picture.timeMs, probed[frame].timeMs) << t;
        // Frame 0 is accepted even if its time is later than the one asked for: a request for 0
        // has no earlier frame to fall back on.
        EXPECT_TRUE(frame == 0 || probed[frame].timeMs <= t) << t;
        // The later the time, the later the key frame, once past the first second.
        EXPECT_TRUE(t < 1000 ? frame == 0 : frame > previous) << t;
        previous = frame;
    }
    // Past the end, the picture is the one a second before the end.
    EXPECT_EQ(FrameOf(Take(path, 60000)), FrameOf(Take(path, duration - 1000)));
}

TEST_F(GetThumbnailTest, ABroadcastFileWithoutIndexGivesItsNinthPicture)
{
    const std::string& path = BroadcastWmv();
    ASSERT_FALSE(path.empty());
    const Picture picture = Take(path, 0);
    ASSERT_EQ(picture.result, QZR_OK);
    // Index 8 is the ninth picture: the thumbnail service passes over the first eight packets of a
    // source that cannot seek and keeps the next one.
    EXPECT_EQ(FrameOf(picture), 8);
}

TEST_F(GetThumbnailTest, FilesWithoutAPictureAndPathsThatAreNotAbsoluteFailWithThePixelsUntouched)
{
    std::ifstream wmv(NumberedWmv(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wmv)), std::istreambuf_iterator<char>());
    // Makes sure that the first 3000 bytes used for the truncated case really are a cut.
    ASSERT_GT(bytes.size(), 4096u);
    std::string noise(bytes.size(), '\0');
    // Each byte depends only on its index, so every run tests the same noise.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        std::string path;
    };
    // The unknown extension case holds the intact clip, so only its name can cause the failure.
    // The relative path and the scheme do not start with a slash and are turned down before any
    // platform is made.
    const std::vector<Case> cases = {
        {"sound only", Made("tone.wmv", "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                        "\"sine=frequency=440:duration=1\" -c:a wmav2 -f asf")},
        {"sound file", Made("tone.wma", "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                        "\"sine=frequency=440:duration=1\" -c:a wmav2 -f asf")},
        {"unknown extension", Written("numbered.xyz", bytes)},
        {"relative path", "numbered.wmv"},
        {"scheme", "file://" + NumberedWmv()},
        {"random bytes", Written("noise.wmv", noise)},
        {"truncated", Written("truncated.wmv", bytes.substr(0, 3000))},
        {"missing file", (Folder() / "missing.wmv").string()},
    };
    for (const Case& c : cases) {
        // An empty path means the input could not be made; without this check, that would pass as
        // the failure the case expects.
        ASSERT_FALSE(c.path.empty()) << c.name;
        const Picture picture = Take(c.path, 0);
        EXPECT_EQ(picture.result, QZR_FAIL) << c.name;
        EXPECT_FALSE(picture.pixelsTouched) << c.name;
    }
}

TEST_F(GetThumbnailTest, RequestsOnSeveralThreadsRunSideBySideEachWithItsOwnPicture)
{
    // Making the clips and reference frames here keeps the threads from waiting on one another for
    // that one-time work, so that they overlap in getThumbnail.
    ASSERT_FALSE(NumberedWmv().empty());
    ASSERT_FALSE(BroadcastWmv().empty());
    ASSERT_FALSE(ReferenceFrames().empty());
    struct Request {
        std::string path;
        unsigned timeMs;
        // Neither an index nor FrameOf's -1, so a request whose thread stored nothing stands out.
        int frame = -2;
    };
    std::vector<Request> requests = {
        {BroadcastWmv(), 0}, {BroadcastWmv(), 0}, {NumberedWmv(), 0}, {NumberedWmv(), 3500}};
    // The same requests are first run one after another, which gives the answers expected of the
    // threads.
    std::vector<int> alone;
    for (const Request& request : requests)
        alone.push_back(FrameOf(Take(request.path, request.timeMs)));
    std::vector<std::thread> threads;
    // Each thread holds a reference to its own element and writes only there, so no lock is
    // needed, but the vector must not grow until all have been joined.
    for (Request& request : requests)
        threads.emplace_back([&request] { request.frame = FrameOf(Take(request.path, request.timeMs)); });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].frame, 0) << i;
        EXPECT_EQ(requests[i].frame, alone[i]) << i;
    }
    EXPECT_EQ(requests[0].frame, 8);
}

}  // namespace
