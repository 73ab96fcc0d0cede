// Player operations whose behaviour belongs to later features of the player. Until those are
// built each is the least form noted with it: nothing is pretended to have happened.
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

// The network source comes with the network source's feature: until it is built the player
// makes none, so opening a streamed track fails as when the source cannot be made.
QZNetSource* QZPlayer::NewNetSource() { return nullptr; }
