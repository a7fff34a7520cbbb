#include "PlayerChoice.h"

#include <exception>

#include "AviSoundPlayer.h"
#include "avifile.h"

namespace {

// One of the file's streams, open while both players are tried: a file with
// a stream open is parsed once however many streams are opened from it, so
// a file without sound, which the first attempt gives up, is not parsed
// again for the second. A file that opens no stream holds nothing.
class HeldFile {
 public:
  explicit HeldFile(LPCSTR pszPath) {
    AVIFileInit();
    if (AVIStreamOpenFromFileA(&m_pStream, pszPath, 0, 0, OF_READ, NULL) != 0) m_pStream = NULL;
  }
  ~HeldFile() {
    if (m_pStream) AVIStreamRelease(m_pStream);
    AVIFileExit();
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  PAVISTREAM m_pStream = NULL;
};

}  // namespace

PlayerChoice ChoosePlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw, LPDIRECTSOUND pDirectSound) {
  const HeldFile file(pszPath);
  PlayerChoice choice;
  try {
    choice.pPlayer = std::make_unique<CAviSoundPlayer>(pszPath, pDirectDraw, pDirectSound, TRUE);
    return choice;
  } catch (const std::exception& e) {
    choice.failures.emplace_back(e.what());
  }
  try {
    choice.pPlayer = std::make_unique<CAviPlayer>(pszPath, pDirectDraw, TRUE);
  } catch (const std::exception& e) {
    choice.failures.emplace_back(e.what());
  }
  return choice;
}
