// The facts about one file as one JSON object.
#pragma once

#include <nlohmann/json.hpp>

#include "facts.h"

namespace probe {

// Keys in the order the text report gives them.
nlohmann::ordered_json toJson(const FileFacts& facts);

}  // namespace probe
