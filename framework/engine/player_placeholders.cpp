// Player operations whose behaviour belongs to later features of the player. Until those are
// built each is the least form noted with it: nothing is pretended to have happened.
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

// The sources themselves come with the sources' subsystem: until it is built the player
// makes none, so opening a track fails as when the source cannot be made.
QZFileSource* QZPlayer::NewFileSource() { return nullptr; }
QZNetSource* QZPlayer::NewNetSource() { return nullptr; }
