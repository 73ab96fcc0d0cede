#pragma once

// Stand-ins of the services the browsing screens call whose own screens and clients are not built yet:
// the web-video service's search with pages the test answers, a camera for the image picker, and the
// neighbouring flows (details sheet, upload, share) recorded. Link with app_ui_viewcontrollers.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_image_picker_controller.h"

namespace browsing_stand_in {

// The web-video service whose searches wait for the test: each request is kept with its handler, and
// the test answers them in any order, on the queue that started the search.
class ScriptedWebSearchDevice : public KZTessolanWebVideoDevice {
public:
    struct Request {
        std::string term;
        unsigned maxCount = 0;
        unsigned offset = 0;
        std::string market;
        int filter = 0;
        int sort = 0;
        SearchHandler handler;
        DispatchQueuePtr queue;
    };

    explicit ScriptedWebSearchDevice(std::string identifier = "stand-in.web-video") : KZTessolanWebVideoDevice(std::move(identifier)) {}

    void startSearchOperationWithTerm(const std::string& term, unsigned maxCount, unsigned offset, const std::string& market,
                                      int filter, int sort, SearchHandler handler) override {
        auto queue = DispatchQueue::current();
        requests.push_back({term, maxCount, offset, market, filter, sort, std::move(handler), queue ? queue : DispatchQueue::main()});
    }
    void cancelAllSearches() override { ++cancels; }

    // Answers the request on its queue.
    void answer(std::size_t index, std::vector<std::shared_ptr<KZMediaItem>> results, NSErrorPtr error = nullptr,
                bool cancelled = false) {
        auto& request = requests.at(index);
        auto handler = request.handler;
        request.queue->async([handler, results = std::move(results), error, cancelled] { handler(results, error, cancelled); });
    }

    std::vector<Request> requests;
    int cancels = 0;
};

// A camera for the image picker: each recording is a copy of the movie under a new name in the
// folder, with the trim the test chose (editing start and end, in seconds) in its information.
class StandInCamera : public UIImagePickerCamera {
public:
    StandInCamera(std::string movie, std::string folder) : movie_(std::move(movie)), folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }
    std::vector<std::string> availableMediaTypes() const override { return {"public.image", "public.movie"}; }
    ValueDictionary record(UIImagePickerControllerQualityType quality) override {
        qualities.push_back(quality);
        const std::filesystem::path source(movie_);
        const std::string path =
            (std::filesystem::path(folder_) / ("capture-" + std::to_string(++recordings) + source.extension().string())).string();
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        ValueDictionary info{{UIImagePickerControllerMediaType, Value("public.movie")},
                             {UIImagePickerControllerMediaURL, Value(NSURL::fileURLWithPath(path))}};
        if (trim) {
            info[UIImagePickerControllerVideoEditingStart] = trim->first;
            info[UIImagePickerControllerVideoEditingEnd] = trim->second;
        }
        lastRecording = path;
        return info;
    }

    std::optional<std::pair<double, double>> trim;
    std::vector<UIImagePickerControllerQualityType> qualities;
    std::string lastRecording;
    int recordings = 0;

private:
    std::string movie_;
    std::string folder_;
};

// Installs the camera for the life of the object.
class CameraInstallation {
public:
    explicit CameraInstallation(std::shared_ptr<UIImagePickerCamera> camera) { UIImagePickerController::setCamera(std::move(camera)); }
    ~CameraInstallation() { UIImagePickerController::setCamera(nullptr); }
    CameraInstallation(const CameraInstallation&) = delete;
    CameraInstallation& operator=(const CameraInstallation&) = delete;
};

}  // namespace browsing_stand_in
