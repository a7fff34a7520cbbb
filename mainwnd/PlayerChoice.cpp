/*
 * Tries the player with sound first and the video-only one second, collecting the message of each
 * std::exception on the way.
 */
#include "PlayerChoice.h"

#include <exception>

#include "AviSoundPlayer.h"

PlayerChoice ChoosePlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw, LPDIRECTSOUND pDirectSound) {
  PlayerChoice choice;
  try {
    choice.pPlayer = std::make_unique<CAviSoundPlayer>(pszPath, pDirectDraw, pDirectSound, TRUE);
    return choice;
  } catch (const std::exception& e) {
    choice.failures.emplace_back(e.what());
  }
  // Reached only after the first attempt threw, which left pPlayer null. If this one succeeds, the
  // result holds both a player and one failure.
  try {
    choice.pPlayer = std::make_unique<CAviPlayer>(pszPath, pDirectDraw, TRUE);
  } catch (const std::exception& e) {
    choice.failures.emplace_back(e.what());
  }
  return choice;
}
