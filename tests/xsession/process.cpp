/*
 * Starts child processes with fork and exec, collects their exit status and reads their output
 * through a pipe without threads. Bytes from the pipe are cut into lines that stay stored for
 * good, while a cursor marks how far earlier waits have looked. The pipe is read just when a
 * caller asks for lines, so a child that fills it blocks until then. An exit status is kept once
 * known, and from then on the process id is neither waited for nor signalled again.
 */
#include "tests/xsession/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace xsession {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings' own buffers, so the vector must outlive the result and stay
// unchanged. The null at the end is what exec needs to find the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Writes to descriptor 2, which is already the log if that was redirected. The parent sees no
// exception for such a failure: the child just ends with status 127, as a shell reports a command
// it cannot run.
[[noreturn]] void failInChild(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  const char prefix[] = "xsession: cannot start: ";
  (void)!write(2, prefix, sizeof prefix - 1);
  (void)!write(2, what, strlen(what));
  (void)!write(2, "\n", 1);
  _exit(127);
}

// A death by SIGKILL (9) gives 137 and one by SIGTERM (15) gives 143, so they look the same as a
// program that itself exits with those numbers.
int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

}  // namespace

Pipe::Pipe() {
  if (pipe2(ends_, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("xsession: pipe: ") + std::strerror(errno));
}

Pipe::~Pipe() {
  // An end that was closed early or released is -1 and is skipped, so no descriptor is closed
  // twice.
  for (int end : ends_)
    if (end >= 0) close(end);
}

void Pipe::closeWriteEnd() {
  if (ends_[1] >= 0) close(ends_[1]);
  ends_[1] = -1;
}

int Pipe::releaseReadEnd() { return std::exchange(ends_[0], -1); }

Process::Process(const ProcessSpec& spec) {
  if (spec.argv.empty()) throw std::invalid_argument("xsession: no program to start");
  // Copies, because exec takes pointers to non-const characters. All allocation happens before the
  // fork: in the child another thread's lock on the heap might be held for ever.
  std::vector<std::string> argv = spec.argv;
  std::vector<std::string> env = spec.environment;
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(env);
  int outputPipe[2] = {-1, -1};
  // Close-on-exec keeps the pipe out of other children. One that held the write end would keep the
  // reader from seeing the end of output.
  if (spec.captureOutput && pipe2(outputPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("xsession: pipe: ") + std::strerror(errno));
  }
  int logFd = -1;
  if (!spec.log.empty()) {
    logFd = open(spec.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) throw std::runtime_error("xsession: cannot open " + spec.log.string());
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("xsession: fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Ends with the test, even when the test dies without tearing down.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no signal would ever come. A
    // changed parent id reveals that.
    if (getppid() != parent) _exit(127);
    // A process group of its own keeps signals for the test's group, such as Ctrl+C in a terminal,
    // from reaching the child directly.
    setpgid(0, 0);
    // The log takes both streams first; the next two steps may then move standard output
    // elsewhere, which leaves standard error in the log. Copies made by dup2 stay open across
    // exec.
    if (logFd >= 0 && (dup2(logFd, 1) < 0 || dup2(logFd, 2) < 0)) failInChild("log");
    if (outputPipe[1] >= 0 && dup2(outputPipe[1], 1) < 0) failInChild("output pipe");
    if (outputPipe[1] < 0 && spec.outputFd >= 0 && dup2(spec.outputFd, 1) < 0) failInChild("output");
    if (spec.extraFd >= 0) {
      // Changed in the child alone, after the fork, so the parent's descriptor still closes on
      // exec for other children.
      const int flags = fcntl(spec.extraFd, F_GETFD);
      if (flags < 0 || fcntl(spec.extraFd, F_SETFD, flags & ~FD_CLOEXEC) < 0) failInChild("fd");
    }
    if (!spec.workingFolder.empty() && chdir(spec.workingFolder.c_str()) < 0) failInChild("chdir");
    // The program is looked up in the PATH of this process, not in the one of the environment
    // handed to it. Returns only on failure.
    execvpe(argvPointers[0], argvPointers.data(), envPointers.data());
    failInChild(argvPointers[0]);
  }
  if (logFd >= 0) close(logFd);
  // With the parent's copy gone, reading ends as soon as the child side has closed its own.
  if (outputPipe[1] >= 0) close(outputPipe[1]);
  output_ = outputPipe[0];
}

Process::~Process() {
  if (output_ >= 0) close(output_);
  if (status_) return;
  // A last look without waiting, so that a process which has already ended is just reaped and gets
  // no signal.
  if (!waitForExit(Milliseconds(0))) {
    kill(pid_, SIGTERM);
    if (!waitForExit(Milliseconds(5000))) {
      kill(pid_, SIGKILL);
      int waitStatus = 0;
      waitpid(pid_, &waitStatus, 0);
    }
  }
}

void Process::reap(int waitStatus) { status_ = statusOf(waitStatus); }

// Looks at least once, so a timeout of 0 is a plain query. After that it polls every 10 ms.
std::optional<int> Process::waitForExit(Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int waitStatus = 0;
    const pid_t done = waitpid(pid_, &waitStatus, WNOHANG);
    if (done == pid_) {
      reap(waitStatus);
      break;
    }
    // The child can no longer be waited for, for instance because it was reaped elsewhere. The
    // status is then -1, which also keeps later calls from trying again.
    if (done < 0 && errno != EINTR) {
      status_ = -1;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(Milliseconds(10));
  }
  return status_;
}

bool Process::running() { return !waitForExit(Milliseconds(0)); }

// Does one read at most and moves the finished lines to lines_. After "ab\ncd" the line "ab" is
// stored and "cd" waits in partial_ for its newline or the end of output.
bool Process::readOutput(Milliseconds timeout) {
  if (output_ < 0) return false;
  pollfd fd{output_, POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(output_, buffer, sizeof buffer);
  if (got <= 0) {
    // An interrupted read is no end of output: true tells the caller to try again.
    if (got < 0 && errno == EINTR) return true;
    close(output_);
    output_ = -1;
    // The last line may lack its newline; it still counts as a line.
    if (!partial_.empty()) lines_.push_back(std::exchange(partial_, {}));
    return false;
  }
  partial_.append(buffer, static_cast<std::size_t>(got));
  for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    lines_.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

const std::vector<std::string>& Process::lines() {
  while (readOutput(Milliseconds(0))) {
  }
  return lines_;
}

// The cursor also moves past lines that do not match. With A, B and C stored, a wait for B leaves
// it at C, and a later wait for A does not find the earlier one.
std::optional<std::string> Process::waitForLine(
    const std::function<bool(const std::string&)>& matches, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    for (; matched_ < lines_.size(); ++matched_) {
      if (matches(lines_[matched_])) return lines_[matched_++];
    }
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    // A false from readOutput while output_ is still open is not the end, so the loop goes round
    // and checks the time again.
    if (left.count() <= 0 || (!readOutput(left) && output_ < 0)) {
      // Reaching the end of output may just have added an unfinished last line, which deserves a
      // look too.
      for (; matched_ < lines_.size(); ++matched_) {
        if (matches(lines_[matched_])) return lines_[matched_++];
      }
      return std::nullopt;
    }
  }
}

std::optional<std::string> Process::waitForLineStartingWith(const std::string& prefix,
                                                            Milliseconds timeout) {
  return waitForLine([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeout);
}

std::vector<std::string> environmentWith(const std::vector<std::string>& changes,
                                         const std::vector<std::string>& removed) {
  // An entry without "=" counts as a name as a whole, since substr then takes everything.
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string name = nameOf(*entry);
    bool drop = false;
    for (const std::string& r : removed) drop = drop || r == name;
    for (const std::string& c : changes) drop = drop || nameOf(c) == name;
    if (!drop) result.emplace_back(*entry);
  }
  // Added after the filtering, so a name that is both removed and changed ends up with its changed
  // value.
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

void requireProgram(const std::string& program, const std::string& package) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    // Without another colon the rest is the last folder. For "/usr/bin:/bin" the first round takes
    // 8 characters and drops 9, the second takes "/bin" and leaves nothing.
    const std::size_t end = std::min(folders.find(':'), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(0, end)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return;
    folders.remove_prefix(std::min(end + 1, folders.size()));
  }
  throw std::runtime_error("xsession: " + program + " is missing; install the Debian package " +
                           package + " (scripts/test installs everything the tests need)");
}

ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   Milliseconds timeout) {
  Process tool({argv, environment, true, {}, -1});
  const auto deadline = Clock::now() + timeout;
  // Reads until the tool closes its output, then waits for its status.
  tool.waitForLine([](const std::string&) { return false; }, timeout);
  const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
  const std::optional<int> status = tool.waitForExit(std::max(left, Milliseconds(0)));
  // Leaving by this exception destroys the Process, which ends the tool.
  if (!status) throw std::runtime_error("xsession: " + argv.front() + " did not finish in time");
  std::string output;
  // Each line gets its newline back, so output that ended without one gains it: "ok" becomes
  // "ok\n".
  for (const std::string& line : tool.lines()) output += line + "\n";
  return {*status, output};
}

}  // namespace xsession
