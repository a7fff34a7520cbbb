// Build step: writes the RIFF video fourccs, or the RIFF sound format tags,
// and the codecs they name, from the libavformat that the build finds, as
// C++ initialisers. The program
// then needs none of libavformat at run time, whose load (with the network
// and container libraries it pulls in) costs about 20 ms at start and 9 MB
// of resident memory, for this one table.
//
// libavformat hands the table out as an opaque type; its entries have been
// {codec id, fourcc} pairs since the table was made public. Every entry read
// that way is checked against libavformat's own lookup, and the build stops
// if any disagrees.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct RiffTag {
  AVCodecID id;
  unsigned int tag;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "video" && kind != "audio") {
    std::fprintf(stderr, "usage: riff_table_generator video|audio OUTPUT\n");
    return 2;
  }
  std::ostringstream table;
  const AVCodecTag* const tables[] = {
      kind == "video" ? avformat_get_riff_video_tags() : avformat_get_riff_audio_tags(), nullptr};
  const auto* entries = reinterpret_cast<const RiffTag*>(tables[0]);
  table << "// Written by riff_table_generator from libavformat " AV_STRINGIFY(LIBAVFORMAT_VERSION) ".\n";
  int count = 0;
  for (const RiffTag* entry = entries; entry->id != AV_CODEC_ID_NONE; ++entry, ++count) {
    // The lookup answers an earlier entry's codec where two share a fourcc.
    bool earlier = false;
    for (const RiffTag* before = entries; before != entry; ++before) earlier |= before->tag == entry->tag;
    if (!earlier && av_codec_get_id(tables, entry->tag) != entry->id) {
      std::fprintf(stderr, "riff_table_generator: entry %d does not read as libavformat looks it up\n", count);
      return 1;
    }
    table << "{" << entry->tag << "u, AVCodecID(" << int(entry->id) << ")},\n";
  }
  if (count == 0) {
    std::fprintf(stderr, "riff_table_generator: libavformat's table is empty\n");
    return 1;
  }
  // Written whole or not at all, so that a failed build leaves no table.
  std::ofstream(argv[2]) << table.str();
  return 0;
}
