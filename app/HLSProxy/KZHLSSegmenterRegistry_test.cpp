/*
 * Checks how a registry of segmenter classes is asked for an asset and what the plain base
 * segmenter answers. The registry tests put fake classes in through an object that takes them out
 * again when its scope ends, so one test's classes do not reach the next through the shared static
 * registry. canSegmentAsset is then called with and without a place for the result, and the fakes'
 * records show which class was asked to make a segmenter. The last test needs no registration: it
 * calls the base class directly and checks its immediate answers.
 */
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"

#include <gtest/gtest.h>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/MediaPlayer/KZAsset.h"
#include "tests/support/hls/fake_hls_segmenter.h"

namespace {

std::shared_ptr<KZAsset> segmenterTestAsset() {
    return std::make_shared<KZAsset>(NSURL::URLWithString("file:///media/a.mkv"), std::nullopt, std::nullopt);
}

// Registers the classes for the life of the object and removes them again.
class RegisteredClasses {
public:
    // The name is stored before the class is moved into the registry, because the moved-from
    // object may no longer hold it.
    explicit RegisteredClasses(std::vector<KZHLSSegmenterClass> classes) {
        for (auto& c : classes) {
            names_.push_back(c.name);
            KZHLSSegmenterRegistry::registerSegmenterClass(std::move(c));
        }
    }
    // The destructor body runs before the members are destroyed, so the fakes are out of the
    // registry by the time builtIn_ is released.
    ~RegisteredClasses() {
        for (const auto& name : names_) KZHLSSegmenterRegistry::unregisterSegmenterClass(name);
    }

private:
    // Declared first, so it is constructed before the constructor body registers anything. While
    // it lives, the fakes are the only classes listed, which the name comparison with "a" and "b"
    // further down relies on.
    SegmenterClassesSetAside builtIn_;
    std::vector<std::string> names_;
};

TEST(KZHLSSegmenterRegistryTest, TheFFmpegSegmenterIsTheOneBuiltInClass) {
    const auto classes = KZHLSSegmenterRegistry::segmenterClasses();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "KZFFmpegHLSSegmenter");
    const auto asset = std::make_shared<KZAsset>(NSURL::URLWithString("file:///media/a.mkv"), std::nullopt, std::nullopt);
    KZHLSSegmenterPtr segmenter;
    ASSERT_TRUE(KZHLSSegmenterRegistry::canSegmentAsset(*asset, true, &segmenter));
    // The cast gives null for a segmenter of another type, so this checks which class made it as
    // well as that one was made.
    EXPECT_TRUE(std::dynamic_pointer_cast<KZFFmpegHLSSegmenter>(segmenter));
    EXPECT_DOUBLE_EQ(segmenter->targetDuration(), 10.0);
}

TEST(KZHLSSegmenterRegistryTest, TheFirstClassThatAcceptsMakesASegmenterOfTenSeconds) {
    const auto asset = segmenterTestAsset();
    struct Case {
        const char* name;
        bool firstAccepts, secondAccepts, wantsSegmenter;
        bool answer;
        int madeByFirst, madeBySecond;
    };
    // The last two columns count the segmenters each class made. When both accept they are 1 and
    // 0: the search ends at the first acceptance and the second class makes nothing.
    const Case cases[] = {
        {"no class accepts", false, false, true, false, 0, 0},
        {"the first of two accepts", true, true, true, true, 1, 0},
        {"only the second accepts", false, true, true, true, 0, 1},
        {"asked without an out segmenter", true, true, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the registration object and so destroyed after it. The predicates hold c
        // by reference, which is valid because they are unregistered at the end of the same round.
        auto first = std::make_shared<FakeHLSSegmenter::Made>(), second = std::make_shared<FakeHLSSegmenter::Made>();
        RegisteredClasses registered({FakeHLSSegmenter::segmenterClass("first", {}, [&](const KZAsset&, bool) { return c.firstAccepts; }, first),
                                      FakeHLSSegmenter::segmenterClass("second", {}, [&](const KZAsset&, bool) { return c.secondAccepts; }, second)});
        // A distinct non-null object shows whether the out parameter was written at all; starting
        // from null could not tell an untouched pointer from one reset to null.
        KZHLSSegmenterPtr untouched = std::make_shared<KZHLSSegmenter>(NSURL(), 1.0);
        KZHLSSegmenterPtr segmenter = untouched;
        EXPECT_EQ(KZHLSSegmenterRegistry::canSegmentAsset(*asset, true, c.wantsSegmenter ? &segmenter : nullptr), c.answer);
        EXPECT_EQ(first->segmenters.size(), static_cast<std::size_t>(c.madeByFirst));
        EXPECT_EQ(second->segmenters.size(), static_cast<std::size_t>(c.madeBySecond));
        if (c.answer && c.wantsSegmenter) {
            ASSERT_NE(segmenter, untouched);
            EXPECT_EQ(segmenter->url(), asset->URL());
            EXPECT_DOUBLE_EQ(segmenter->targetDuration(), 10.0);
            EXPECT_EQ(segmenter->state(), KZHLSSegmenterStateNone);
        } else {
            EXPECT_EQ(segmenter, untouched);
        }
    }
}

TEST(KZHLSSegmenterRegistryTest, TheFlagReachesTheClassAndAClassOfTheSameNameIsReplacedInPlace) {
    const auto asset = segmenterTestAsset();
    // Must outlive the registration object below, since the replacement class pushes into it by
    // reference.
    std::vector<bool> flags;
    RegisteredClasses registered({FakeHLSSegmenter::segmenterClass("a", {}, [](const KZAsset&, bool) { return false; }),
                                  FakeHLSSegmenter::segmenterClass("b", {}, [](const KZAsset&, bool) { return false; })});
    // Registered directly, not through the helper, yet still removed at the end: the helper
    // unregisters by name and already holds "a".
    KZHLSSegmenterRegistry::registerSegmenterClass(FakeHLSSegmenter::segmenterClass("a", {}, [&](const KZAsset&, bool ignore) {
        flags.push_back(ignore);
        return true;
    }));
    std::vector<std::string> names;
    for (const auto& c : KZHLSSegmenterRegistry::segmenterClasses()) names.push_back(c.name);
    // Appending the replacement would give b, a; the expected order shows that it took over the
    // old place.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(KZHLSSegmenterRegistry::canSegmentAsset(*asset, true, nullptr));
    EXPECT_TRUE(KZHLSSegmenterRegistry::canSegmentAsset(*asset, false, nullptr));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

// The base is a segmenter that can do nothing: it never starts a transfer.
TEST(KZHLSSegmenterTest, TheBaseAnswersAsASegmenterWithoutSegments) {
    KZHLSSegmenter base(NSURL::URLWithString("http://127.0.0.1:9/a.flv"), 10.0);
    EXPECT_FALSE(KZHLSSegmenter::canSegmentAsset(*segmenterTestAsset(), true));
    // Starts as a real error so that the null check after the call proves the call cleared it.
    NSErrorPtr error = NSError::errorWithDomain("x", 1);
    EXPECT_TRUE(base.retrieveMediaInfo(&error));
    EXPECT_EQ(error, nullptr);
    int completions = 0;
    base.segmentWithCompletion([&](const NSErrorPtr& e) {
        EXPECT_EQ(e, nullptr);
        ++completions;
    });
    // Checked straight after the call without waiting, so the completion has to run before
    // segmentWithCompletion returns.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(base.durationForSegment(0), 0);
    EXPECT_TRUE(base.willReturnURLForSegment());
    EXPECT_FALSE(base.canDeliverSegmentChunks());
    std::vector<KZHLSTransferID> prepared;
    bool completed = false;
    base.dataForSegment(0, [&](KZHLSTransferID id, const NSErrorPtr&) { prepared.push_back(id); },
                        [&](KZHLSTransferID, const std::optional<NSURL>&, const std::optional<NSData>&, const NSErrorPtr&) { completed = true; });
    base.chunksForSegment(0, [&](KZHLSTransferID id, const NSErrorPtr&) { prepared.push_back(id); },
                          [&](KZHLSTransferID, bool, const NSData&, std::uint32_t, const NSErrorPtr&) { completed = true; });
    // One id 0 from each of the two calls: the prepared callback does run, while neither
    // completion nor chunk callback follows.
    EXPECT_EQ(prepared, (std::vector<KZHLSTransferID>{0, 0}));
    EXPECT_FALSE(completed);
    EXPECT_EQ(base.state(), KZHLSSegmenterStateNone);
    EXPECT_EQ(base.numberOfSegments(), 0u);
}

}  // namespace
