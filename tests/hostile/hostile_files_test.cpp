// Malformed files, each opened as the Open command opens it and played on
// the manual clock in a child process of its own: each must end with a
// player or one of the system's messages, within its CPU time and memory,
// leaking nothing. Prints what it tried and what came of it.
//
// A sample of the variants runs by default; AVISHOW_HOSTILE_ALL=1 runs
// every one (scripts/fuzz does).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base_files.h"
#include "isolated_open.h"
#include "process_probe.h"
#include "riff_map.h"
#include "variants.h"

#ifdef HOSTILE_ADDRESS_SANITIZER
// Freed memory waits in the sanitizer's quarantine, resident, before it is
// reused: a small one keeps a file's peak a measure of what it holds.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace hostile {
namespace {

// Unless every variant is asked for: every crafted one, and of the damaged
// ones every n-th, so that the sample spans every base file and every kind
// of damage.
constexpr std::size_t kSampleStep = 8;
constexpr int kParallel = 4;
// Past the end of every base file, so that the restart plays too.
constexpr std::chrono::milliseconds kPlay{600};

struct Tried {
  std::string name;
  Measured measured;
};

// Files written as their variants are made, so that the test holds no more
// than one base file's variants at a time and no child starts with them in
// its memory.
class Corpus {
 public:
  explicit Corpus(const testsupport::TempDir& dir) : dir_(dir) {}

  void add(Variant&& variant) {
    const auto path = dir_.file("variant" + std::to_string(jobs_.size()) + ".avi");
    writeFile(path, variant.bytes);
    jobs_.push_back(OpenJob{path, jobs_.size(), kPlay});
    tried_.push_back({std::move(variant.name), {}});
  }

  std::vector<Tried> openEach() const {
    const std::vector<Measured> measured = openIsolated(jobs_, kParallel, Limits{});
    std::vector<Tried> tried = tried_;
    for (std::size_t n = 0; n < tried.size(); ++n) tried[n].measured = measured[n];
    return tried;
  }

 private:
  const testsupport::TempDir& dir_;
  std::vector<OpenJob> jobs_;
  std::vector<Tried> tried_;
};

bool everyVariantAskedFor() {
  const char* everything = std::getenv("AVISHOW_HOSTILE_ALL");
  return everything && *everything == '1';
}

// What the variants came to, and the worst time and memory among them.
void printFigures(const std::vector<Tried>& tried, std::size_t madeInAll) {
  std::map<std::string, int> outcomes;
  const Tried* slowest = nullptr;
  const Tried* largest = nullptr;
  for (const Tried& t : tried) {
    ++outcomes[t.measured.outcome];
    if (!slowest || t.measured.cpuSeconds > slowest->measured.cpuSeconds) slowest = &t;
    if (!largest || t.measured.peakGrowthBytes > largest->measured.peakGrowthBytes) largest = &t;
  }
  std::printf("hostile files: %zu variants tried of %zu made\n", tried.size(), madeInAll);
  std::printf("  outcomes:\n");
  for (const auto& [outcome, count] : outcomes) std::printf("    %6d  %s\n", count, outcome.c_str());
  if (slowest && largest) {
    std::printf("  worst CPU time: %.3f s (%s)\n", slowest->measured.cpuSeconds, slowest->name.c_str());
    std::printf("  worst peak RSS above baseline: %.1f MiB (%s)\n",
                double(largest->measured.peakGrowthBytes) / (1 << 20), largest->name.c_str());
  }
  std::fflush(stdout);
}

TEST(HostileFiles, EachEndsWithAPlayerOrASystemMessageWithinItsLimits) {
  const testsupport::TempDir dir;
  const bool everything = everyVariantAskedFor();
  Corpus corpus(dir);
  std::size_t made = 0;
  {
    const std::vector<NamedFile> bases = baseFiles(dir);
    for (std::uint32_t n = 0; n < bases.size(); ++n)
      for (Variant& variant : damagedVariants(bases[n], n + 1))
        if (made++ % kSampleStep == 0 || everything) corpus.add(std::move(variant));
  }
  for (Variant& variant : craftedVariants()) {
    corpus.add(std::move(variant));
    ++made;
  }
  ASSERT_GE(made, 1000u);
  malloc_trim(0);
  const std::vector<Tried> tried = corpus.openEach();
  printFigures(tried, made);
  int faults = 0;
  for (const Tried& t : tried) {
    const std::string fault = t.measured.fault(Limits{});
    if (fault.empty()) continue;
    ++faults;
    ADD_FAILURE() << t.name << ": " << fault << "\n" << t.measured.errors;
  }
  std::printf("  faults: %d\n", faults);
}

// The files the variants come from play, with sound where they have it, so
// that what the variants damage is a file that works.
TEST(HostileFiles, TheBaseFilesPlay) {
  const testsupport::TempDir dir;
  const std::vector<NamedFile> bases = baseFiles(dir);
  Corpus corpus(dir);
  for (const NamedFile& base : bases) corpus.add({base.name, base.bytes});
  const std::vector<Tried> tried = corpus.openEach();
  for (std::size_t n = 0; n < bases.size(); ++n) {
    const Bytes& bytes = bases[n].bytes;
    const char auds[] = "auds";
    const bool hasSound = std::search(bytes.begin(), bytes.end(), auds, auds + 4, [](std::byte b, char c) {
                            return b == std::byte(c);
                          }) != bytes.end();
    EXPECT_EQ(tried[n].measured.fault(Limits{}), "") << tried[n].name;
    EXPECT_EQ(tried[n].measured.outcome,
              hasSound ? "sound and video" : "video only: Soundstream in AVI-File not found")
        << tried[n].name;
  }
}

}  // namespace
}  // namespace hostile
