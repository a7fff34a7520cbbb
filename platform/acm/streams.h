// The open conversions behind the HACMSTREAM handles.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "msacm.h"
#include "platform/acm/converter_driver.h"
#include "platform/win32/handle_table.h"

namespace platform::acm {

// The blocks a header had when it was prepared: conversions stay inside them.
struct PreparedBlocks {
  const BYTE* source;
  DWORD sourceLength;
  BYTE* destination;
  DWORD destinationLength;
};

struct Stream {
  Stream(std::unique_ptr<Conversion> conversion, std::size_t sourceBlock)
      : conversion(std::move(conversion)), sourceBlock(sourceBlock) {}

  std::mutex lock;  // held for every operation of the conversion and the headers
  const std::unique_ptr<Conversion> conversion;
  const std::size_t sourceBlock;  // the source's nBlockAlign, 0 when it has none
  std::unordered_map<const ACMSTREAMHEADER*, PreparedBlocks> prepared;  // under lock
};

HandleTable<HACMSTREAM, Stream>& openStreams();

}  // namespace platform::acm
