// After start-up the media platform makes the video renderer's pacing thread and the site
// plug-in, and the engine's factories make this framework's overlay and site managers.
#include "framework/startup/framework_components.h"

#include <gtest/gtest.h>

#include "framework/clientkit/media_platform_hooks.h"
#include "framework/engine/engine_factories.h"
#include "framework/engine/renderer_factories.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_group.h"
#include "framework/runtime/qz_pace_maker_interfaces.h"
#include "framework/site/overlay_interfaces.h"
#include "framework/sources/file_source_hooks.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

TEST(FrameworkComponents, TheHooksMakeTheFrameworksObjects)
{
    // Both factory tables are copied before the install call, which may overwrite their entries;
    // copies taken after it would only put the new entries back.
    const QZEngineFactories saved = QZGetEngineFactories();
    const QZRendererFactories savedRenderers = QZGetRendererFactories();
    QZInstallFrameworkComponents();
    // The engine makes Vistrel video and image-map renderers of this framework.
    IUnknown* renderer = nullptr;
    ASSERT_EQ(QZCreateRendererForMimeType("video/x-qj-vistrel", nullptr, renderer), QZR_OK);
    renderer->Release();
    ASSERT_EQ(QZCreateRendererForMimeType("application/x-qj-imagemap", nullptr, renderer), QZR_OK);
    renderer->Release();
    // The renderer table goes back as soon as its two checks are done. The engine table stays as
    // installed until the end, because the overlay and site managers below are still made through
    // it.
    QZGetRendererFactories() = savedRenderers;
    engine_test::FakeMediaPlatform* platform = engine_test::FakeMediaPlatform::Make();

    void* object = nullptr;
    ASSERT_NE(QZMediaPlatformHooks::PaceMakerHook(), nullptr);
    // The object comes back through a void pointer. The cast further down is right only because it
    // names the same interface as the IID passed here, so the two must change together.
    ASSERT_EQ(QZMediaPlatformHooks::PaceMakerHook()(IID_IQZPaceMaker, platform, &object), QZR_OK);
    ASSERT_NE(object, nullptr);
    static_cast<IQZPaceMaker*>(object)->Release();

    ASSERT_NE(QZMediaPlatformHooks::VideoSiteHook(), nullptr);
    // The first pair of parentheses fetches the hook, the second calls it.
    IUnknown* plugin = QZMediaPlatformHooks::VideoSiteHook()();
    ASSERT_NE(plugin, nullptr);
    plugin->Release();

    QZOverlayManager* overlays = QZGetEngineFactories().newOverlayManager(platform);
    ASSERT_NE(overlays, nullptr);
    // The test takes a reference of its own before using the raw pointer and gives it back after
    // Close. The query below adds a separate one for asManager, which is released on its own.
    overlays->AddRef();
    IQZOverlayManager* asManager = nullptr;
    EXPECT_EQ(overlays->QueryInterface(IID_IQZOverlayManager, reinterpret_cast<void**>(&asManager)), QZR_OK);
    asManager->Release();
    overlays->Close();
    overlays->Release();

    CQZSiteManager* sites = QZGetEngineFactories().newSiteManager(platform);
    ASSERT_NE(sites, nullptr);
    sites->AddRef();
    IQZSiteManager* asSiteManager = nullptr;
    EXPECT_EQ(sites->QueryInterface(IID_IQZSiteManager, reinterpret_cast<void**>(&asSiteManager)), QZR_OK);
    asSiteManager->Release();
    sites->Release();

    // The file source opens http: and chttp: URLs with this framework's HTTP file system.
    IUnknown* httpSystem = nullptr;
    // This factory returns through an out-parameter, and the test adds no reference: it releases
    // the one it received, plus the one from the query.
    ASSERT_EQ(QZFileSourceHooks::CreateHTTPFileSystem(&httpSystem), QZR_OK);
    IQZFileSystemObject* asFileSystem = nullptr;
    EXPECT_EQ(httpSystem->QueryInterface(IID_IQZFileSystemObject, reinterpret_cast<void**>(&asFileSystem)), QZR_OK);
    asFileSystem->Release();
    httpSystem->Release();

    // The file source reads Kaldor files with this framework's container reader.
    IUnknown* container = nullptr;
    ASSERT_EQ(QZFileSourceHooks::CreateContainerFormat(&container), QZR_OK);
    IQZFileFormatObject* asFormat = nullptr;
    EXPECT_EQ(container->QueryInterface(IID_IQZFileFormatObject, reinterpret_cast<void**>(&asFormat)), QZR_OK);
    asFormat->Release();
    container->Release();

    // The platform is closed only after the objects made with it have been released.
    platform->Close();
    platform->Release();
    QZGetEngineFactories() = saved;
    // These two hooks are set to null rather than to a saved value, so a later test in the same
    // process has to install the components again before it can use them.
    QZMediaPlatformHooks::SetPaceMakerHook(nullptr);
    QZMediaPlatformHooks::SetVideoSiteHook(nullptr);
}

}  // namespace
