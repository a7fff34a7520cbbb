// The facts about one file as indented lines of text.
#pragma once

#include <ostream>

#include "facts.h"

namespace probe {

void writeText(const FileFacts& facts, std::ostream& out);

}  // namespace probe
