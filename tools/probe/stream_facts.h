// The file's streams as the AVI library hands them out to the players, with
// the reader's own account of their indexes and repairs.
#pragma once

#include "facts.h"

namespace probe {

// Fills readerProblem, fileRepairs and streams.
void readStreamFacts(FileFacts& facts);

// A sound format as the library gives it out.
std::optional<SoundFormatFacts> soundFormat(const std::vector<std::byte>& format);
// The first sound stream's format, if the file has one the library opens.
std::optional<SoundFormatFacts> firstSoundFormat(const FileFacts& facts);

}  // namespace probe
