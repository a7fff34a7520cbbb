/*
 * Takes this process's figures from Linux's /proc and from getrusage, and asks LeakSanitizer about
 * leaks when the build has it. Nothing is cached, so a call tells the state at that moment. A
 * missing status line or a refused reset throws std::runtime_error.
 */
#include "process_probe.h"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#ifdef HOSTILE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace hostile {
namespace {

// A "Vm...:  1234 kB" line of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a longer key with the same beginning from matching; stoull skips the blanks
    // before the number and stops at the unit.
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  throw std::runtime_error("no " + key + " in /proc/self/status");
}

}  // namespace

std::size_t residentBytes() { return statusBytes("VmRSS"); }

std::size_t peakResidentBytes() { return statusBytes("VmHWM"); }

void resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The write sits in the stream's buffer until the flush, so only here does a refusal by the
  // kernel show.
  if (!clear.flush()) throw std::runtime_error("cannot reset the peak through /proc/self/clear_refs");
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int threadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

bool leakCheckFails() {
#ifdef HOSTILE_ADDRESS_SANITIZER
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

}  // namespace hostile
