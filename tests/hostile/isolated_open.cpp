/*
 * Runs each job in a forked child and gathers what it cost and how it ended. openIsolated() keeps
 * up to `parallel` children going and polls them. spawn() gives each child a pipe for its one-line
 * report and a file for its standard error, and runChild() plays the file and writes the line.
 * Once a child has been reaped, collect() parses the line, or describes the exit status when none
 * came, and keeps the error text only if fault() finds something wrong.
 */
#include "isolated_open.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "playback_rig.h"
#include "process_probe.h"
#include "tests/support/temp_dir.h"

namespace hostile {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kErrorsShown = 4000;

// Runs in the child: the rig as a fresh program would set it up, then the
// baseline, then the file. The report is one line: CPU seconds, peak growth
// in bytes, whether it leaked, and the outcome.
[[noreturn]] void runChild(const OpenJob& job, int reportFd, const std::filesystem::path& errors) {
  // Standard error goes to a file because the parent reads nothing until the child has ended: a
  // long sanitizer report would fill a pipe and block the child.
  const int errorsFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (errorsFd >= 0) ::dup2(errorsFd, STDERR_FILENO);
  std::ostringstream report;
  try {
    std::string outcome;
    double cpu = 0;
    std::size_t growth = 0;
    {
      // Built before the baseline is taken, so that devices and surfaces do not count as the
      // file's memory.
      PlaybackRig rig({.display = displayFormat(job.display)});
      resetPeakResident();
      const std::size_t baseline = residentBytes();
      const double start = cpuSeconds();
      outcome = rig.openAndPlay(job.path.string(), job.play).summary();
      cpu = cpuSeconds() - start;
      // The larger of the two keeps the unsigned difference from wrapping: a peak read as 50 MiB
      // against a baseline of 52 gives 0.
      growth = std::max(peakResidentBytes(), baseline) - baseline;
    }
    // Checked after the rig's scope has closed, so that what the rig still held is not taken for a
    // leak.
    const bool leaked = leakCheckFails();
    // The outcome comes last because it holds spaces: collect() reads three numbers, as in "0.12
    // 1048576 0 sound and video", and takes the rest of the line.
    report << cpu << ' ' << growth << ' ' << leaked << ' ' << outcome << '\n';
  } catch (const std::exception& e) {
    // Keeps the same form, so it counts as reported, but endedWell() does not accept this outcome
    // and the job shows as a fault.
    report << "0 0 0 the rig threw: " << e.what() << '\n';
  }
  const std::string text = report.str();
  // One short line fits the pipe's buffer, so this does not wait for a reader. Leaving by _exit
  // skips exit handlers and the stdio buffers copied from the parent, which would otherwise be
  // printed twice.
  [[maybe_unused]] const ssize_t written = ::write(reportFd, text.data(), text.size());
  ::_exit(0);
}

struct Child {
  pid_t pid;
  std::size_t job;
  int reportFd;
  std::filesystem::path errors;
  Clock::time_point started;
  bool killed = false;
};

Child spawn(const OpenJob& job, std::size_t n, const testsupport::TempDir& dir) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  Child child{0, n, fds[0], dir.file(std::to_string(n) + ".err"), Clock::now()};
  child.pid = ::fork();
  if (child.pid < 0) throw std::runtime_error("fork failed");
  // Each side closes the end it does not use. With the parent's write end gone before the next
  // fork, no later child inherits it, and readAll() meets end of file once this child is gone.
  if (child.pid == 0) {
    ::close(fds[0]);
    runChild(job, fds[1], child.errors);
  }
  ::close(fds[1]);
  return child;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  return text;
}

std::string howItEnded(int status, bool killed, std::chrono::seconds hang) {
  // Tested first, since a child killed for hanging also counts as signalled and would be reported
  // as a crash.
  if (killed) return "hung: killed after " + std::to_string(hang.count()) + " s";
  if (WIFSIGNALED(status)) return "crashed: signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(WEXITSTATUS(status)) + " before reporting";
}

Measured collect(const Child& child, int status, const Limits& limits) {
  Measured measured;
  std::istringstream report(readAll(child.reportFd));
  ::close(child.reportFd);
  if (report >> measured.cpuSeconds >> measured.peakGrowthBytes >> measured.leaked) {
    report.get();
    std::getline(report, measured.outcome);
    measured.reported = true;
  } else {
    measured.outcome = howItEnded(status, child.killed, limits.hang);
  }
  if (!measured.fault(limits).empty()) {
    const int fd = ::open(child.errors.c_str(), O_RDONLY);
    if (fd >= 0) {
      measured.errors = readAll(fd).substr(0, kErrorsShown);
      ::close(fd);
    }
  }
  std::error_code ignored;
  std::filesystem::remove(child.errors, ignored);
  return measured;
}

}  // namespace

bool Measured::endedWell() const {
  const bool aPlayer = outcome == "sound and video" || outcome.rfind("video only: ", 0) == 0;
  return reported && (aPlayer || isSystemMessage(outcome));
}

std::string Measured::fault(const Limits& limits) const {
  std::string fault;
  const auto add = [&](const std::string& what) { fault += (fault.empty() ? "" : "; ") + what; };
  if (!endedWell()) add(outcome);
  if (cpuSeconds > limits.cpuSeconds) add("took " + std::to_string(cpuSeconds) + " s of CPU");
  if (peakGrowthBytes > limits.peakGrowthBytes)
    add("peak RSS " + std::to_string(peakGrowthBytes >> 20) + " MiB above the baseline");
  if (leaked) add("leaked");
  return fault;
}

std::vector<Measured> openIsolated(const std::vector<OpenJob>& jobs, int parallel,
                                   const Limits& limits) {
  // A lock held by another thread at the fork would stay locked for good in the child.
  if (threadCount() != 1)
    throw std::logic_error("openIsolated forks: the calling process must have one thread");
  const testsupport::TempDir errors;
  std::vector<Measured> results(jobs.size());
  std::vector<Child> running;
  std::size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && int(running.size()) < parallel) {
      running.push_back(spawn(jobs[next], next, errors));
      ++next;
    }
    bool reaped = false;
    for (auto child = running.begin(); child != running.end();) {
      int status = 0;
      if (::waitpid(child->pid, &status, WNOHANG) == child->pid) {
        results[child->job] = collect(*child, status, limits);
        child = running.erase(child);
        reaped = true;
        continue;
      }
      // The killed child stays in the list until a later pass reaps it; the flag prevents a second
      // signal and tells collect() why it died.
      if (!child->killed && Clock::now() - child->started > limits.hang) {
        ::kill(child->pid, SIGKILL);
        child->killed = true;
      }
      ++child;
    }
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return results;
}

}  // namespace hostile
