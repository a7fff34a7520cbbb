/*
 * Starts a private PulseAudio daemon with a null sink and records the sink's monitor through
 * parec. SoundServer waits until the daemon's socket accepts a connection; record() then hands the
 * same address to a Recording. There a reader thread turns piped bytes into samples and keeps
 * refining epoch_, the time of frame 0, while the test's thread asks for samples and times; guard_
 * protects what they share. stop() ends parec first, which ends the pipe and so the thread.
 */
#include "tests/xsession/sound_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace xsession {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Names the sink when the daemon loads it and, with ".monitor" added, the source parec records;
// both must agree.
constexpr const char* kSink = "capture";

std::filesystem::path makeFolder() {
  // mkdtemp writes the folder's final name over the X's, so it needs a string it can change.
  std::string pattern = (std::filesystem::temp_directory_path() / "avishow-pulse-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error(std::string("xsession: no folder for the sound server: ") +
                             std::strerror(errno));
  }
  return pattern;
}

// Connects rather than looking for the socket's file, since a file can exist with nobody
// listening.
bool accepts(const std::filesystem::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the field, which was zeroed above, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

SoundServer::SoundServer(const std::filesystem::path& logs, Milliseconds timeout, SoundFormat format)
    : logs_(logs), timeout_(timeout), format_(format) {
  requireProgram("pulseaudio", "pulseaudio");
  requireProgram("parec", "pulseaudio-utils");
  // Made before the daemon starts, as its log file goes there.
  std::filesystem::create_directories(logs_);
  folder_ = makeFolder();
  // As root and without a session bus: no system mode, no pid file, no
  // autospawn, the state in the folder; the daemon stays until ended.
  const std::string socketModule = "module-native-protocol-unix auth-anonymous=1 socket=" +
                                   (folder_ / "pulse.sock").string();
  const std::string sinkModule = std::string("module-null-sink sink_name=") + kSink +
                                 " format=s16le rate=" + std::to_string(format_.rate) +
                                 " channels=" + std::to_string(format_.channels);
  daemon_ = std::make_unique<Process>(ProcessSpec{
      {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
       "--system=false", "--load=" + socketModule, "--load=" + sinkModule},
      environmentWith({"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string()},
                      {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}),
      false,
      logs_ / "pulseaudio.log",
      -1});
  waitUntilServing();
}

SoundServer::~SoundServer() {
  // The daemon goes first because its socket and state lie in the folder. The error_code overload
  // keeps remove_all from throwing out of a destructor.
  daemon_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void SoundServer::waitUntilServing() const {
  const auto socketPath = folder_ / "pulse.sock";
  // A daemon that dies early also ends the wait, instead of using up the timeout; the second
  // running() tells that case from success.
  if (!eventually([&] { return accepts(socketPath) || !daemon_->running(); }, timeout_) ||
      !daemon_->running()) {
    throw std::runtime_error("xsession: the PulseAudio daemon did not start; see " +
                             (logs_ / "pulseaudio.log").string());
  }
}

std::string SoundServer::clientVariable() const {
  return "PULSE_SERVER=unix:" + (folder_ / "pulse.sock").string();
}

std::unique_ptr<Recording> SoundServer::record() const {
  // Cuts the variable's name off, leaving unix:<socket> as parec's --server wants it.
  return std::make_unique<Recording>(clientVariable().substr(std::strlen("PULSE_SERVER=")), format_,
                                     logs_ / "parec.log", timeout_);
}

Recording::Recording(const std::string& server, SoundFormat format, const std::filesystem::path& log,
                     Milliseconds timeout)
    : format_(format) {
  requireProgram("parec", "pulseaudio-utils");
  Pipe data;
  // A short latency, so that the bytes arrive soon after the sink played them.
  recorder_ = std::make_unique<Process>(ProcessSpec{
      {"parec", "--server=" + server, "--device=" + std::string(kSink) + ".monitor", "--raw",
       "--format=s16le", "--rate=" + std::to_string(format.rate),
       "--channels=" + std::to_string(format.channels), "--latency-msec=10"},
      environmentWith({}, {"PULSE_SERVER"}),
      false,
      log,
      -1,
      data.writeEnd()});
  // parec now holds the only write end. With this one open, read would never report the end and
  // stop() would wait forever in join.
  data.closeWriteEnd();
  // The thread owns the descriptor from here; readAll closes it.
  reader_ = std::thread([this, fd = data.releaseReadEnd()] { readAll(fd); });
  // The null sink plays silence while nothing else plays: bytes come at once.
  if (!eventually([&] { return frames() > 0; }, timeout)) {
    // A constructor that throws gets no destructor call, and destroying a thread not yet joined
    // would terminate the program.
    stop();
    throw std::runtime_error("xsession: parec recorded nothing; see " + log.string());
  }
}

Recording::~Recording() { stop(); }

// Ending parec closes the pipe, which lets readAll return; joining first would block. A second
// call finds no process and no thread and does nothing.
void Recording::stop() {
  recorder_.reset();
  if (reader_.joinable()) reader_.join();
}

void Recording::readAll(int fd) {
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Taken before the lock, so that waiting for a caller of samples() does not make the block
    // look late.
    const SteadyTime arrival = Clock::now();
    std::lock_guard lock(guard_);
    // Frames held before this read; the first new byte belongs at their end on the time line.
    const std::size_t before = samples_.size() / std::size_t(format_.channels);
    partial_.append(buffer, std::size_t(got));
    const std::size_t whole = partial_.size() / 2;
    const auto* sample = reinterpret_cast<const unsigned char*>(partial_.data());
    for (std::size_t i = 0; i < whole; ++i) {
      // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1.
      samples_.push_back(std::int16_t(sample[2 * i] | sample[2 * i + 1] << 8));
    }
    // Reads can end inside a sample: of 5 bytes, 4 become two samples and the last waits for the
    // next read.
    partial_.erase(0, whole * 2);
    // The sink renders a block ahead of its clock and hands the block over
    // at once, so a block's first frame plays as it arrives and its last a
    // block later. A full read may have cut a block, so it says nothing.
    if (std::size_t(got) == sizeof buffer) continue;
    const auto received = std::chrono::duration_cast<Clock::duration>(Seconds(double(before) / format_.rate));
    // Delay can only make the estimate later, so the earliest one wins. At 48000 Hz, 4800 earlier
    // frames are 100 ms: arriving at 103 ms they put frame 0 at 3 ms, and a later read that says 1
    // ms replaces it.
    if (!haveEpoch_ || arrival - received < epoch_) epoch_ = arrival - received;
    haveEpoch_ = true;
  }
  close(fd);
}

std::vector<std::int16_t> Recording::samples() const {
  std::lock_guard lock(guard_);
  // Returns a copy, which the reader cannot change while the caller works on it.
  return samples_;
}

std::size_t Recording::frames() const {
  std::lock_guard lock(guard_);
  return samples_.size() / std::size_t(format_.channels);
}

SteadyTime Recording::timeOf(double frame) const {
  std::lock_guard lock(guard_);
  // At 48000 Hz, frame 24000 lies 500 ms after epoch_. While recording goes on epoch_ may still
  // move earlier, so the same frame can get an earlier time on a later call.
  return epoch_ + std::chrono::duration_cast<Clock::duration>(Seconds(frame / format_.rate));
}

double Recording::frameAt(SteadyTime time) const {
  std::lock_guard lock(guard_);
  return Seconds(time - epoch_).count() * format_.rate;
}

void Recording::saveWav(const std::filesystem::path& path) const {
  const std::vector<std::int16_t> recorded = samples();
  const auto dataBytes = std::uint32_t(recorded.size() * 2);
  const auto blockAlign = std::uint16_t(format_.channels * 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto put = [&](auto value) {
    // Writes low byte first, as many bytes as the value's type has, so the casts below set the
    // field widths: 48000 as 32 bits becomes 80 BB 00 00.
    for (std::size_t i = 0; i < sizeof value; ++i) out.put(char(std::uint64_t(value) >> (8 * i) & 0xFF));
  };
  out.write("RIFF", 4);
  // The 44-byte header without its first 8 bytes, plus the samples.
  put(std::uint32_t(36 + dataBytes));
  out.write("WAVEfmt ", 8);
  put(std::uint32_t(16));
  put(std::uint16_t(1));
  put(std::uint16_t(format_.channels));
  put(std::uint32_t(format_.rate));
  // Bytes a second: 48000 Hz in stereo gives 48000 * 4 = 192000.
  put(std::uint32_t(format_.rate) * blockAlign);
  put(blockAlign);
  put(std::uint16_t(16));
  out.write("data", 4);
  put(dataBytes);
  for (std::int16_t sample : recorded) put(std::uint16_t(sample));
  // A failed open or write leaves the stream in a failed state, so one check here covers the steps
  // before it.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace xsession
