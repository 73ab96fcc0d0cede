#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZCameraRollUIUtils.h"
#include "app/UI/ViewController/KZFoundNewMediaItemsViewController.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "platform/device/al_assets_library.h"
#include "platform/device/ui_saved_photos_album.h"
#include "platform/foundation/ns_class_registry.h"
#include "app/UI/ViewController/camera_test_world.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/browsing_services_stand_in.h"
#include "tests/support/ui_snapshot.h"

// Recording with the camera and noticing new camera-roll videos: what the detector reports and when,
// how a recording is saved (trimmed or whole, refused movies reported), the home screen's camera flow
// with a stand-in camera, and the sheet of new videos.
namespace {

using camera_test::CameraWorld;
using camera_test::filesIn;
using camera_test::pumpUntil;
using camera_test::recordingFixture;

// One delegate call kept as a value, so a test can compare the whole history of calls, in order,
// with a single expectation.
struct Detection {
    unsigned count;
    bool recordedInApp;
    bool operator==(const Detection&) const = default;
};
// GoogleTest finds this overload by argument lookup and uses it in failure messages: {1, false} is
// printed as {1, outside} instead of raw bytes.
void PrintTo(const Detection& d, std::ostream* out) { *out << "{" << d.count << ", " << (d.recordedInApp ? "in app" : "outside") << "}"; }

// Stores each report in the order it arrives and does nothing else, so a missing, doubled or early
// report shows up as a different list.
class DetectionLog : public KZNewCameraRollMediaItemDetectorDelegate {
public:
    void newCameraRollMediaItemDetectorDidDetectNewMediaItems(KZNewCameraRollMediaItemDetector&, unsigned count,
                                                             bool recordedInApp) override {
        detections.push_back({count, recordedInApp});
    }
    std::vector<Detection> detections;
};

TEST(NewCameraRollVideosTest, OutsideRecordingsAfterTwoSecondsInAppOnesAtOnceAndNotTheFirstImport) {
    CameraWorld camera("detector");
    auto detector = KZNewCameraRollMediaItemDetector::init();
    auto log = std::make_shared<DetectionLog>();
    // The test holds the log in its own shared pointer and drops it in the last step, so the
    // detector has to cope with a delegate that goes away before it does.
    detector->setDelegate(log);

    // The first argument is the total the camera roll should hold, not the number to add: going
    // from 2 to 3 further down is reported as 1 new video. The second marks the change as part of
    // an import.
    camera.reconcileCameraRoll(2, true);
    UITestEnvironment::advance(3);
    EXPECT_TRUE(log->detections.empty()) << "the first import of an existing camera roll is no news";

    camera.reconcileCameraRoll(3, false);
    // 1.9 s stays just short of the 2 s delay and the next 0.2 s takes the clock to 2.1 s, so the
    // pair pins the delay from both sides.
    UITestEnvironment::advance(1.9);
    EXPECT_TRUE(log->detections.empty()) << "videos recorded elsewhere are told after 2 s";
    UITestEnvironment::advance(0.2);
    EXPECT_EQ(log->detections, (std::vector<Detection>{{1, false}}));

    // The 3 s that follow are longer than the outside delay, so an unchanged list shows that the
    // change was dropped and not merely held back.
    detector->beginInAppRecording();
    camera.reconcileCameraRoll(4, false);
    UITestEnvironment::advance(3);
    EXPECT_EQ(log->detections.size(), 1u) << "changes while the camera is up are ignored";
    detector->endInAppRecording();
    EXPECT_FALSE(detector->recordingInApp());

    // A saved recording: the next insertion is told at once as recorded in the app, even in an import.
    detector->setInAppRecordedMediaItemCount(1);
    // An import alone reports nothing, as the first step showed, so the count of 1 has to win over
    // the import flag. The clock is not moved here, only the main loop is drained, so a report
    // that waited for the 2 s delay would fail the next line.
    camera.reconcileCameraRoll(5, true);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(log->detections, (std::vector<Detection>{{1, false}, {1, true}}));
    // The report uses up the count. If it stayed at 1, the next video from outside would be
    // announced as recorded in the app.
    EXPECT_EQ(detector->inAppRecordedMediaItemCount(), 0u);

    // Recordings saved while the camera was up are told when it closes.
    detector->beginInAppRecording();
    // No video is inserted in this step: the count alone, set between begin and end, is what
    // endInAppRecording has to turn into the report {2, in app}.
    detector->setInAppRecordedMediaItemCount(2);
    detector->endInAppRecording();
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(log->detections.back(), (Detection{2, true}));
    EXPECT_EQ(detector->inAppRecordedMediaItemCount(), 0u);

    // A gone delegate hears nothing.
    log.reset();
    // Grows the roll once more and waits past the delay. There is no list left to check, so the
    // step passes when the pending report finds no delegate and nothing breaks.
    camera.reconcileCameraRoll(6, false);
    UITestEnvironment::advance(3);
}

TEST(CameraRollSaveTest, RecordingsAreSavedWholeOrTrimmedAndRefusedOnesReportAnError) {
    CameraWorld camera("save");
    const std::string movie = recordingFixture();
    ASSERT_FALSE(movie.empty());
    // The takes live beside the camera-roll folder and not in it, so filesIn(camera.folder) counts
    // only what was really saved.
    const std::string work = camera.folder + "-work";
    std::filesystem::create_directories(work);
    // One way of ending the picker: the start and end of the trim in seconds, if any, the length
    // the saved movie should have, and whether a trimmed copy should have been made.
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> trim;
        double duration;
        bool trimmed;
    };
    int index = 0;
    // Trim points are compared by whole seconds. 0.4 and 0.9 both truncate to 0, so that take is
    // saved whole at 11 s; 2.5 and 10.25 truncate to 2 and 10, so 10.25 - 2.5 = 7.75 s are
    // exported.
    for (const auto& c : std::vector<Case>{{"no trim", std::nullopt, 11, false},
                                           {"same second", std::pair{0.4, 0.9}, 11, false},
                                           {"trimmed", std::pair{2.5, 10.25}, 7.75, true}}) {
        SCOPED_TRACE(c.name);
        const std::string recorded = work + "/take" + std::to_string(++index) + ".mov";
        // Every case gets its own numbered copy, so the fixture stays untouched and the trimmed
        // file of one case cannot be mistaken for that of another.
        std::filesystem::copy_file(movie, recorded);
        ValueDictionary info{{UIImagePickerControllerMediaURL, Value(NSURL::fileURLWithPath(recorded))}};
        // Without a trim both keys are left out, which is how the save code sees a movie the user
        // did not edit.
        if (c.trim) {
            info[UIImagePickerControllerVideoEditingStart] = c.trim->first;
            info[UIImagePickerControllerVideoEditingEnd] = c.trim->second;
        }
        const auto before = filesIn(camera.folder);
        // The optional tells "not called yet" apart from a call with an empty path, which a plain
        // string could not.
        std::optional<std::string> saved;
        NSErrorPtr error;
        KZCameraRollUIUtils::saveMediaWithInfoToCameraRoll(info, [&](const std::string& path, const NSErrorPtr& e) {
            saved = path;
            error = e;
        });
        ASSERT_TRUE(pumpUntil([&] { return saved.has_value(); }));
        EXPECT_FALSE(error);
        // The completion gets the path that was handed to the album: take3_trim.mov for the
        // trimmed case, the take's own name for the others.
        EXPECT_EQ(saved->find("_trim.") != std::string::npos, c.trimmed) << *saved;
        EXPECT_FALSE(std::filesystem::exists(work + "/take" + std::to_string(index) + "_trim.mov")) << "the trimmed copy is removed";
        const auto after = filesIn(camera.folder);
        ASSERT_EQ(after.size(), before.size() + 1);
        // The saved file's name is chosen by the camera roll, so the new file is found as the one
        // that was not in the earlier listing.
        std::string added;
        for (const auto& name : after)
            if (std::find(before.begin(), before.end(), name) == before.end()) added = name;
        // The leading 0 keeps std::stod from throwing when ffprobe prints nothing: the duration is
        // then 0 and the comparison below fails with a readable message. A real value is
        // unchanged, since "07.75" still parses as 7.75.
        const double duration = std::stod("0" + ffprobeEntries(camera.folder + "/" + added, "format=duration"));
        EXPECT_NEAR(duration, c.duration, 0.15);
    }

    // A file the camera roll cannot take is not dropped silently: the completion gets an error.
    const std::string text = work + "/notes.mov";
    { std::ofstream(text) << "not a movie"; }
    EXPECT_FALSE(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(text));
    EXPECT_TRUE(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(movie));
    NSErrorPtr refused;
    bool called = false;
    // With no trim keys the path goes straight to the compatibility check, so this covers the
    // refusal itself and not a failed export. The error comes through the main queue, hence the
    // wait.
    KZCameraRollUIUtils::saveMediaWithInfoToCameraRoll({{UIImagePickerControllerMediaURL, Value(NSURL::fileURLWithPath(text))}},
                                                       [&](const std::string&, const NSErrorPtr& e) {
                                                           called = true;
                                                           refused = e;
                                                       });
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_TRUE(refused);
    // One file for each of the three cases above; the refused one must leave nothing behind.
    EXPECT_EQ(filesIn(camera.folder).size(), 3u);
    std::filesystem::remove_all(work);
}

// The home screen whose camera-complete hook is counted.
class CountingHome : public KZHomeViewController {
public:
    // Replaces the base behaviour instead of adding to it, so the count is the only effect and
    // tests can wait on it as the sign that a save succeeded.
    void updateUIForCameraComplete() override { ++completions; }
    int completions = 0;
};

// Collects the message texts, not the titles, of the alerts now on screen. An empty list means no
// alert is up.
std::vector<std::string> alertMessages() {
    std::vector<std::string> messages;
    for (const auto& alert : UIAlertView::visibleAlerts()) messages.push_back(alert->message());
    return messages;
}

// Closes each alert through its cancel button and without animation, so the next step starts with
// a clear screen.
void dismissAlerts() {
    for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
}

// Shows a home screen in a window for the idiom given as parameter, over a camera world whose
// access to the camera roll has not been granted yet. Tests that record must call grantAccess
// first.
class HomeCameraTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    HomeCameraTest() : camera("home-camera") {
        // The idiom comes before the home screen is created, so whatever the screen reads while it
        // is built already sees the right device.
        camera.world.environment.setIdiom(GetParam());
        home = std::make_shared<CountingHome>();
        window = UITestEnvironment::showWithRoot(home);
    }
    // This body runs before any member is destroyed, so alerts are closed and background work is
    // finished while the home screen and its window still exist.
    ~HomeCameraTest() override {
        dismissAlerts();
        camera.waitIdle();
    }

    // Null when nothing is presented or when the presented controller is something else, such as
    // the sheet, so it doubles as a check for which screen is up.
    UIImagePickerControllerPtr picker() const { return std::dynamic_pointer_cast<UIImagePickerController>(home->presentedViewController()); }
    // The sheet is presented inside a navigation controller, so it is looked up in two steps. It
    // is null while the camera is up, which lets the waits below simply poll it.
    KZFoundNewMediaItemsViewControllerPtr sheet() const {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(home->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<KZFoundNewMediaItemsViewController>(navigation->visibleViewController()) : nullptr;
    }

    // Members are destroyed in reverse order, so the camera world, declared first, outlives the
    // home screen and the window that use it.
    CameraWorld camera;
    std::shared_ptr<CountingHome> home;
    UIWindowPtr window;
};

TEST_P(HomeCameraTest, WithoutACameraTheButtonShowsTheNoCameraAlertAndWithoutAccessTheNoAccessOne) {
    home->cameraButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{NSLocalizedString("RECORD_ERROR_NO_CAMERA")});
    EXPECT_FALSE(home->presentedViewController());
    dismissAlerts();

    // From here to the end of the test a camera exists but access is still not granted, so the
    // second check is the one that stops the flow.
    browsing_stand_in::CameraInstallation installed(
        std::make_shared<browsing_stand_in::StandInCamera>(recordingFixture(), camera.folder + "-captures"));
    home->showCameraViewController();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->title(), NSLocalizedString("NO_CAMERA_ACCESS_TITLE"));
    EXPECT_FALSE(home->presentedViewController());
    // A refused attempt must not leave the detector in its recording state, where it would ignore
    // videos arriving from outside.
    EXPECT_FALSE(home->newCameraRollMediaItemDetector()->recordingInApp());
}

TEST_P(HomeCameraTest, ARecordingIsSavedAndCountedAndAFailedSaveShowsTheRecordError) {
    ASSERT_TRUE(camera.grantAccess());
    // The captures folder sits outside the camera-roll folder, so a recorded file appears there
    // only through the save.
    auto standIn = std::make_shared<browsing_stand_in::StandInCamera>(recordingFixture(), camera.folder + "-captures");
    browsing_stand_in::CameraInstallation installed(standIn);

    home->cameraButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto shown = picker();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sourceType(), UIImagePickerControllerSourceTypeCamera);
    EXPECT_EQ(shown->mediaTypes(), std::vector<std::string>{"public.movie"});
    EXPECT_TRUE(shown->allowsEditing());
    EXPECT_EQ(shown->videoQuality(), UIImagePickerControllerQualityTypeMedium);
    EXPECT_TRUE(home->newCameraRollMediaItemDetector()->recordingInApp());

    shown->recordVideo();
    // The completion hook is the last visible step of a successful save, so the detector state and
    // the folder can be checked right after it.
    ASSERT_TRUE(pumpUntil([&] { return home->completions == 1; }));
    EXPECT_FALSE(home->newCameraRollMediaItemDetector()->recordingInApp());
    EXPECT_EQ(filesIn(camera.folder), std::vector<std::string>{"capture-1.mov"});
    EXPECT_TRUE(alertMessages().empty());

    // The camera roll's import finds the saved recording: the sheet opens at once, as recorded in the app.
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->mediaItems().size() == 1; }));
    EXPECT_TRUE(sheet()->recordedInApp());
    EXPECT_FALSE(sheet()->cameraButton->isHidden());
    EXPECT_TRUE(sheet()->cameraButton->imageForState(UIControlStateNormal)) << "the camera button's picture is in the bundle";
    EXPECT_EQ(sheet()->newMediaItemCount(), 1u);
    // The sheet's opening has used up the count that the save raised, so a later import will not
    // announce the same recording again.
    EXPECT_EQ(home->newCameraRollMediaItemDetector()->inAppRecordedMediaItemCount(), 0u);
    sheet()->touchedCancelButton();
    // The home screen presents one controller at a time, so the sheet has to be gone before the
    // camera can be shown again.
    ASSERT_TRUE(pumpUntil([&] { return !home->presentedViewController(); }));

    // A movie the camera roll refuses: the record error, and it does not count.
    { std::ofstream(camera.folder + "-work-notes.mov") << "not a movie"; }
    // This second installation is nested in the first and is undone before it, as locals are
    // destroyed in reverse order.
    browsing_stand_in::CameraInstallation replaced(
        std::make_shared<browsing_stand_in::StandInCamera>(camera.folder + "-work-notes.mov", camera.folder + "-captures"));
    home->showCameraViewController();
    ASSERT_TRUE(picker());
    picker()->recordVideo();
    ASSERT_TRUE(pumpUntil([&] { return !alertMessages().empty(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{NSLocalizedString("RECORD_ERROR_SAVE_FAILED")});
    // Still the one completion from the first recording: a failed save shows the alert but does
    // not run the hook.
    EXPECT_EQ(home->completions, 1);
    EXPECT_EQ(home->newCameraRollMediaItemDetector()->inAppRecordedMediaItemCount(), 0u);
    std::filesystem::remove(camera.folder + "-work-notes.mov");
    std::filesystem::remove_all(camera.folder + "-captures");
}

TEST_P(HomeCameraTest, TheSheetOfNewVideosSelectsTheFirstAndASecondDetectionUpdatesIt) {
    action_test::TrackedEvents tracked;
    camera.reconcileCameraRoll(3, true);
    auto& detector = *home->newCameraRollMediaItemDetector();
    // Calls the delegate method directly, so the test picks the count itself and waits for no
    // delay. The roll holds three videos and only 2 are announced, so the sheet must list 2.
    home->newCameraRollMediaItemDetectorDidDetectNewMediaItems(detector, 2, false);
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->mediaItems().size() == 2; }));
    // Kept so the second detection can be checked against this very sheet by pointer.
    auto open = sheet();
    EXPECT_EQ(open->UIContextInfo(), std::optional<ValueDictionary>(UIContextInfoWithPage(10)));
    EXPECT_TRUE(open->cameraButton->isHidden()) << "the camera is offered only for recordings made in the app";
    // A collection view has cells only for tiles it has laid out, so layout is forced before the
    // selection and the first cell are read.
    open->view()->layoutIfNeeded();
    open->mediaItemCollectionView->layoutIfNeeded();
    EXPECT_EQ(open->titleLabel->text(), "2 New Videos");
    EXPECT_EQ(open->selectedMediaItems().size(), 1u) << "the first tile is selected";
    EXPECT_EQ(open->selectedItemCountLabel->text(), "1 video selected");
    EXPECT_TRUE(open->uploadButton->isEnabled());
    EXPECT_TRUE(open->shareButton->isEnabled());
    auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(open->mediaItemCollectionView->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->selectedImageView()->isHidden());
    EXPECT_TRUE(tile->mediaActionsImageView->isHidden());

    // While the sheet is open, counts add up: 2 + 1 = 3, in the title, in the list and in
    // newMediaItemCount alike.
    home->newCameraRollMediaItemDetectorDidDetectNewMediaItems(detector, 1, false);
    ASSERT_TRUE(pumpUntil([&] { return open->mediaItems().size() == 3; }));
    EXPECT_EQ(sheet(), open) << "no second sheet";
    EXPECT_EQ(open->newMediaItemCount(), 3u);
    EXPECT_EQ(open->titleLabel->text(), "3 New Videos");
    open->mediaItemCollectionView->layoutIfNeeded();
    // The picture is named after the idiom, so the two runs do not share one.
    UISnapshotScreen(1, GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone");

    // Without a selection Upload and Share are off.
    for (const auto& path : open->mediaItemCollectionView->indexPathsForSelectedItems()) {
        // Deselecting from code does not notify the delegate, as in UIKit, so the delegate method
        // is called by hand to update the buttons and the label.
        open->mediaItemCollectionView->deselectItemAtIndexPath(path, false);
        open->didDeselectItemAtIndexPath(*open->mediaItemCollectionView, path);
    }
    EXPECT_FALSE(open->uploadButton->isEnabled());
    EXPECT_FALSE(open->shareButton->isEnabled());
    EXPECT_EQ(open->selectedItemCountLabel->text(), "0 videos selected");

    // Share runs the share flow for the selection from the home screen, then the sheet's completion.
    open->mediaItemCollectionView->selectItemAtIndexPath({0, 1}, false);
    // Selecting from code is silent in the same way; the call stands in for the user's tap on the
    // second tile.
    open->didSelectItemAtIndexPath(*open->mediaItemCollectionView, {0, 1});
    std::vector<std::size_t> shared;
    UIViewControllerPtr sharedFrom;
    ValueDictionary tracking;
    // Replaces the share flow with a recorder that finishes at once and reports success, so the
    // sheet's own completion runs without any real sharing screen.
    KZBrowsingServices::performShareAction() = [&](const auto& set, const UIViewControllerPtr& from, const ValueDictionary& info,
                                                   KZBrowsingServices::FlowCompletion done) {
        shared.push_back(set->count());
        sharedFrom = from;
        tracking = info;
        done(true);
    };
    open->shareButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return !shared.empty(); }));
    EXPECT_EQ(shared, std::vector<std::size_t>{1});
    // The sheet is closing by then, so the flow has to start from the home screen underneath it.
    EXPECT_EQ(sharedFrom, home);
    EXPECT_EQ(Value(tracking)[KZDeviceTrackingTriggerKey], Value(14));
    EXPECT_FALSE(home->presentedViewController());
    // Each way out of the sheet is counted with what it found and what was chosen.
    const auto cameraRollEvents = [&] {
        // Each event becomes "action found selected": "Share 3 1" is a share with three videos
        // found and one chosen.
        std::vector<std::string> seen;
        for (const auto& event : tracked.eventsNamed("Camera_Roll")) {
            Value properties(event);
            seen.push_back(properties["Camera_Roll_Action"].stringValue() + " " + properties["Camera_Video_Found"].stringValue() +
                           " " + properties["Camera_Video_Selected"].stringValue());
        }
        return seen;
    };
    // Events reach the analytics client on its own queue: wait for them to arrive.
    const auto cameraRollEventsAre = [&](const std::vector<std::string>& expected) {
        // Compares the whole list, so a doubled event or a wrong order fails as well as a missing
        // one.
        return pumpUntil([&] { return cameraRollEvents() == expected; });
    };
    EXPECT_TRUE(cameraRollEventsAre({"Share 3 1"})) << testing::PrintToString(cameraRollEvents());

    // Upload runs the upload flow for the selection (the first tile) from the home screen.
    std::vector<std::size_t> uploaded;
    UIViewControllerPtr uploadedFrom;
    // This recorder finishes with false, and the way out is still expected to be counted as an
    // upload.
    KZBrowsingServices::performUploadAction() = [&](const auto& set, const UIViewControllerPtr& from,
                                                    KZBrowsingServices::FlowCompletion done) {
        uploaded.push_back(set->count());
        uploadedFrom = from;
        done(false);
    };
    // The earlier sheet is closed, so a new one opens and its count starts again at 1 instead of
    // going on from 3.
    home->newCameraRollMediaItemDetectorDidDetectNewMediaItems(detector, 1, true);
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->mediaItems().size() == 1; }));
    EXPECT_FALSE(sheet()->cameraButton->isHidden()) << "recorded in the app: the camera is offered again";
    sheet()->mediaItemCollectionView->layoutIfNeeded();
    ASSERT_TRUE(sheet()->uploadButton->isEnabled());
    sheet()->uploadButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntil([&] { return !uploaded.empty(); }));
    EXPECT_EQ(uploaded, std::vector<std::size_t>{1});
    EXPECT_EQ(uploadedFrom, home);
    EXPECT_TRUE(cameraRollEventsAre({"Share 3 1", "Upload 1 1"})) << testing::PrintToString(cameraRollEvents());

    // Cancel closes the sheet and is counted too.
    home->newCameraRollMediaItemDetectorDidDetectNewMediaItems(detector, 2, false);
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->mediaItems().size() == 2; }));
    // Layout is forced again because it leads to the first tile being selected, which is where the
    // 1 in "Cancel 2 1" comes from.
    sheet()->mediaItemCollectionView->layoutIfNeeded();
    sheet()->cancelButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(cameraRollEventsAre({"Share 3 1", "Upload 1 1", "Cancel 2 1"})) << testing::PrintToString(cameraRollEvents());
    // The recorders refer to locals of this test, so they must not stay installed once it returns.
    KZBrowsingServices::reset();
}

// Names the runs by idiom, so a failure reads as Idioms/HomeCameraTest.<name>/Pad or /Phone
// instead of /0 or /1.
INSTANTIATE_TEST_SUITE_P(Idioms, HomeCameraTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

}  // namespace
