// Installs stand-ins of the audio, network and site objects in the engine's factories for the
// life of a test and restores the previous factories afterwards. Every object made is
// remembered (not referenced) and writes its calls to one shared log. Header-only.
#pragma once

#include <string>
#include <vector>

#include "framework/engine/engine_factories.h"
#include "tests/support/engine/fake_audio_services.h"
#include "tests/support/engine/fake_network_services.h"
#include "tests/support/engine/fake_site_services.h"

namespace engine_test {

class ScopedFakeEngineFactories {
public:
    ScopedFakeEngineFactories() : m_saved(QZGetEngineFactories())
    {
        QZEngineFactories& factories = QZGetEngineFactories();
        factories.newAudioSession = [this]() -> CQZAudioSession* {
            if (!makeAudioSession)
                return nullptr;
            audioSession = new FakeAudioSession(&log);
            return audioSession;
        };
        factories.newProxyManager = [this]() -> QZProxyManager* {
            if (!makeProxyManager)
                return nullptr;
            proxyManager = new FakeProxyManager(&log);
            return proxyManager;
        };
        factories.newPreferredTransportManager = [this](IUnknown*) -> QZPreferredTransportManager* {
            if (!makeTransportManager)
                return nullptr;
            transportManager = new FakePreferredTransportManager(&log);
            return transportManager;
        };
        factories.newCalibrator = [this](IUnknown*) -> CQZABDCalibrator* {
            if (!makeCalibrator)
                return nullptr;
            calibrator = new FakeCalibrator(&log);
            return calibrator;
        };
        factories.newOverlayManager = [this](IUnknown*) -> QZOverlayManager* {
            overlayManager = new FakeOverlayManager(&log);
            return overlayManager;
        };
        factories.newNetwork = [this](IUnknown*) -> QZSelectHooks* {
            network = new FakeNetwork(&log, networkFd);
            return network;
        };
        factories.newSiteManager = [this](IUnknown*) -> CQZSiteManager* {
            siteManager = new FakeSiteManager(&log);
            return siteManager;
        };
    }
    ~ScopedFakeEngineFactories() { QZGetEngineFactories() = m_saved; }
    ScopedFakeEngineFactories(const ScopedFakeEngineFactories&) = delete;
    ScopedFakeEngineFactories& operator=(const ScopedFakeEngineFactories&) = delete;

    // Switches that make a factory answer null.
    bool makeAudioSession = true;
    bool makeProxyManager = true;
    bool makeTransportManager = true;
    bool makeCalibrator = true;
    // The descriptor the fake network adds to the read set (none when negative).
    int32_t networkFd = -1;

    std::vector<std::string> log;
    FakeAudioSession* audioSession = nullptr;
    FakeProxyManager* proxyManager = nullptr;
    FakePreferredTransportManager* transportManager = nullptr;
    FakeCalibrator* calibrator = nullptr;
    FakeOverlayManager* overlayManager = nullptr;
    FakeNetwork* network = nullptr;
    FakeSiteManager* siteManager = nullptr;

private:
    QZEngineFactories m_saved;
};

} // namespace engine_test
