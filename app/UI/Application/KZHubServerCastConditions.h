#pragma once

#include "app/HubServer/KZHubServer.h"

// The hub server's cast conditions, read from the shared cast controller: a receiver is known while its
// device manager lists one or while one is cast to; the server serves what a receiver plays while it exports for the cast under
// way, or while the cast's active item is a local item that is not a cloud copy. The other conditions stay
// empty, so the server reads its own defaults for them.
KZHubServer::Conditions KZHubServerCastConditions();
