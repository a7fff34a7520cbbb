// Everything the probe finds out about one file: its streams, the player
// that the Open command gives it on the headless display, the memory audio
// device and the manual clock, and, when asked, what one pass plays.
#pragma once

#include <optional>
#include <string>

#include "facts.h"

namespace probe {

struct ProbeRequest {
  bool play = false;
  std::optional<LONG> frame;  // with pngPath
  std::string pngPath;
  std::string wavPath;  // with play
};

FileFacts probeFile(const std::string& path, const ProbeRequest& request);

}  // namespace probe
