// Child processes of a test: started with a chosen environment, their
// standard output optionally read line by line, ended on destruction.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xsession {

using Milliseconds = std::chrono::milliseconds;

// Polls until `condition` holds; false after the timeout.
template <typename Condition>
bool eventually(Condition condition, Milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(Milliseconds(20));
  }
  return true;
}

struct ProcessSpec {
  std::vector<std::string> argv;         // argv[0] is looked up in PATH
  std::vector<std::string> environment;  // "NAME=value", the whole environment
  bool captureOutput = false;            // else standard output is inherited
  std::filesystem::path log;             // empty: inherit standard error (and output)
  int extraFd = -1;                      // stays open in the child under its own number
  int outputFd = -1;                     // standard output goes here, unless captured
  std::filesystem::path workingFolder{}; // empty: the test's own
};

// A pipe whose ends close when it goes, but for an end handed on.
class Pipe {
 public:
  Pipe();  // std::runtime_error when no pipe can be made
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  // Once a child holds its copy, so that the reader sees the end of it.
  void closeWriteEnd();
  // The read end, from now on the caller's to close.
  int releaseReadEnd();

 private:
  int ends_[2] = {-1, -1};
};

class Process {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit Process(const ProcessSpec& spec);
  // Asks the process to end (SIGTERM), then kills it if it lingers; reaps it.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status (128 + n for a death by signal n), or nothing when the
  // process is still running after the timeout.
  std::optional<int> waitForExit(Milliseconds timeout);
  bool running();

  // Lines of captured output so far, and a wait for one that matches; the
  // wait also ends when the process closes its output.
  const std::vector<std::string>& lines();
  std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& matches,
                                         Milliseconds timeout);
  std::optional<std::string> waitForLineStartingWith(const std::string& prefix, Milliseconds timeout);

 private:
  bool readOutput(Milliseconds timeout);  // false at end of output or timeout
  void reap(int status);

  pid_t pid_ = -1;
  std::optional<int> status_;
  int output_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::size_t matched_ = 0;  // lines that earlier waits already consumed
};

// The environment of this process with `changes` ("NAME=value") replacing
// or adding variables and `removed` names dropped.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes,
                                         const std::vector<std::string>& removed = {});

// Throws std::runtime_error saying which Debian package to install when
// `program` is not found in PATH, so that a missing part fails a test with
// a message rather than a puzzle.
void requireProgram(const std::string& program, const std::string& package);

struct ToolResult {
  int status;
  std::string output;
};

// Runs a short-lived tool to completion; throws std::runtime_error when it
// does not finish within the timeout (it is killed).
ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   Milliseconds timeout);

}  // namespace xsession
