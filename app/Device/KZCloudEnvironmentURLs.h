#pragma once

#include <string>

// The base host of each cloud environment the developer's environment selector offers: the service's
// base domain (the setting "kz.cloud.baseDomain") behind the environment's prefix, production without.
std::string KZCloudEnvironmentURLProduction();
std::string KZCloudEnvironmentURLInt2();
std::string KZCloudEnvironmentURLInt();
std::string KZCloudEnvironmentURLLoad();
std::string KZCloudEnvironmentURLTest();
std::string KZCloudEnvironmentURLDev();
