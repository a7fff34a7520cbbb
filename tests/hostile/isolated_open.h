// Opens and plays files each in a child process of its own, so that what one
// file costs in memory and time is measured apart from every other and a
// crash or a hang ends only that child. The parent must have no threads
// (fork copies only the calling one): it touches no platform module.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace hostile {

struct OpenJob {
  std::filesystem::path path;
  std::size_t display = 0;  // displayFormat(display)
  std::chrono::milliseconds play{};  // of the manual clock
};

struct Limits {
  double cpuSeconds = 2.0;  // opening and playing one file
  std::size_t peakGrowthBytes = std::size_t{256} << 20;  // of peak RSS above the baseline
  // Only a hang takes this long: CPU time decides what is too slow.
  std::chrono::seconds hang{120};
};

struct Measured {
  bool reported = false;  // the child ran to its end and said how it went
  std::string outcome;    // Outcome::summary(), or how the child ended when it did not report
  double cpuSeconds = 0;
  std::size_t peakGrowthBytes = 0;
  bool leaked = false;
  std::string errors;  // the child's standard error when something went wrong

  // It reported, with a player or one of the system's messages.
  bool endedWell() const;
  // Whatever broke a limit or the rule that each file ends with a player or
  // one of the system's messages, or leaked; empty when nothing did.
  std::string fault(const Limits& limits) const;
};

// Runs every job, up to `parallel` children at a time; results in job order.
std::vector<Measured> openIsolated(const std::vector<OpenJob>& jobs, int parallel,
                                   const Limits& limits);

}  // namespace hostile
