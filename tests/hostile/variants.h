// Malformed files made from well-formed ones: cut short at many points;
// header fields, chunk sizes and index entries set to zero, one, their
// complement or huge values; indexes that point outside the file, at
// themselves or backwards; bytes flipped and zeroed; and files written with
// header sizes between the known ones and PCM formats whose fields disagree.
#pragma once

#include <string>
#include <vector>

#include "base_files.h"

namespace hostile {

struct Variant {
  std::string name;  // "<base file>/<what was done to it>"
  Bytes bytes;
};

// Every malformed variant of a base file, in a fixed order; the seed picks
// the bits that are flipped.
std::vector<Variant> damagedVariants(const NamedFile& base, std::uint32_t seed);
// Files written with formats that no base file has.
std::vector<Variant> craftedVariants();

}  // namespace hostile
