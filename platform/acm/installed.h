// The table of installed sound converters, in the order the manager asks them.
#pragma once

#include <span>

#include "platform/acm/converter_driver.h"

namespace platform::acm {

std::span<const ConverterDriver* const> installedConverters();

}  // namespace platform::acm
