// A sound server of the test's own, as a Linux desktop has one: a PulseAudio
// daemon with neither a system daemon nor a session bus, its socket and
// state in a folder of its own, playing into a null sink whose monitor a
// recorder reads. Programs reach it through PULSE_SERVER.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/xsession/process.h"

namespace xsession {

using SteadyTime = std::chrono::steady_clock::time_point;

// Signed 16-bit samples, channels interleaved.
struct SoundFormat {
  int rate = 48000;
  int channels = 2;
};

// What the sink played, as a recorder (parec) received it, with the times
// at which it came.
class Recording {
 public:
  // Throws std::runtime_error when parec is missing or sends nothing.
  Recording(const std::string& server, SoundFormat format, const std::filesystem::path& log,
            Milliseconds timeout);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Ends the recorder; what it recorded stays.
  void stop();

  SoundFormat format() const { return format_; }
  std::vector<std::int16_t> samples() const;
  std::size_t frames() const;
  // When the sink played frame n (one sample of each channel), on this
  // process's steady clock: no later than the arrival of the block that
  // held it, plus the play time of the frames before it in the block.
  SteadyTime timeOf(double frame) const;
  // The frame that reached the sink at `time` (may lie outside the recording).
  double frameAt(SteadyTime time) const;
  // Writes what was recorded as a WAV file; std::runtime_error when it cannot.
  void saveWav(const std::filesystem::path& path) const;

 private:
  void readAll(int fd);

  SoundFormat format_;
  std::unique_ptr<Process> recorder_;
  std::thread reader_;
  mutable std::mutex guard_;  // the bytes and the time base, written by the reader
  std::vector<std::int16_t> samples_;
  std::string partial_;  // an odd byte left over from a read
  bool haveEpoch_ = false;
  SteadyTime epoch_{};  // when the sink played frame 0, at the latest
};

class SoundServer {
 public:
  // Throws std::runtime_error naming what is missing or did not start.
  // Logs go into `logs`.
  SoundServer(const std::filesystem::path& logs, Milliseconds timeout, SoundFormat format = {});
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // For a client's environment: "PULSE_SERVER=unix:<socket>".
  std::string clientVariable() const;
  // Starts recording what the sink plays.
  std::unique_ptr<Recording> record() const;

 private:
  void waitUntilServing() const;

  std::filesystem::path folder_;
  std::filesystem::path logs_;
  Milliseconds timeout_;
  SoundFormat format_;
  std::unique_ptr<Process> daemon_;
};

}  // namespace xsession
