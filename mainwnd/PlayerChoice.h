// The Open command's choice of player for a file, shared with the tools that
// must choose exactly as it does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AviPlayer.h"
#include "ddraw.h"
#include "dsound.h"

struct PlayerChoice {
  std::unique_ptr<CAviPlayer> pPlayer;  // null when neither player opens the file
  // What each failed attempt said, in order: the sound-and-video player's
  // first. When no player was made, the last is what the user is shown.
  std::vector<std::string> failures;
};

// The sound-and-video player if it can be made, else, silently, the
// video-only one, both looping; not started. Only the players' failure
// exceptions are caught.
PlayerChoice ChoosePlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw, LPDIRECTSOUND pDirectSound);
