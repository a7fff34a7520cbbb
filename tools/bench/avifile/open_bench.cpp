// Opening a long file, as the sound player opens it (its video stream, then
// its sound stream), with its indexes and with them removed, beside ffprobe
// on the same file: ffprobe's own open, and ffprobe reading every packet,
// which is the work a reader without an index has to do. Each figure is the
// median of a few runs with the file in the page cache, and one run with the
// file's pages dropped from it.
//   bench_avifile_open [minutes] [folder]
// The file (MJPEG and PCM, one chunk of each a frame, about 3 GiB an hour)
// is made by ffmpeg in the folder (default: the temporary folder) and kept
// there for the next run.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "avifile.h"
#include "tools/bench/common/command_line.h"
#include "tools/bench/common/median.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCachedRuns = 5;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_avifile_open: %s\n", what.c_str());
  std::exit(1);
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void makeFile(const fs::path& path, int minutes) {
  if (fs::exists(path)) return;
  std::printf("making %s with ffmpeg...\n", path.c_str());
  std::fflush(stdout);
  const fs::path partial = path.string() + ".partial.avi";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i "
      "'aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:n=1920' -t " +
      std::to_string(minutes * 60) + " -c:v mjpeg -q:v 3 -c:a pcm_s16le " + quoted(partial);
  if (std::system(command.c_str()) != 0) fail("ffmpeg could not make the file");
  fs::rename(partial, path);
}

// A copy of the file whose indexes are JUNK, as a file whose indexes were
// never written.
void makeUnindexedCopy(const fs::path& from, const fs::path& to) {
  if (fs::exists(to)) return;
  const fs::path partial = to.string() + ".partial.avi";
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing);
  if (testsupport::junkIndexes(partial) == 0) fail("the file has no index to remove");
  fs::rename(partial, to);
}

void dropFromPageCache(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot open " + path.string());
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void readIntoPageCache(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
  }
}

// Read system calls of this process so far (read, pread and the like).
std::uint64_t readCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return 0;
}

// Allocated and not freed, large blocks (which malloc maps apart) included.
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct OpenFigures {
  double milliseconds = 0;
  std::uint64_t reads = 0;
  std::uint64_t heapBytes = 0;  // held while both streams are open
  LONG frames = 0;
};

OpenFigures openBothStreams(const fs::path& path) {
  OpenFigures figures;
  const std::uint64_t readsBefore = readCalls();
  const std::size_t heapBefore = heapInUse();
  const auto start = Clock::now();
  PAVISTREAM video = nullptr, sound = nullptr;
  if (AVIStreamOpenFromFileA(&video, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK ||
      AVIStreamOpenFromFileA(&sound, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) != AVIERR_OK)
    fail("the reader cannot open " + path.string());
  figures.milliseconds = millisecondsSince(start);
  figures.reads = readCalls() - readsBefore;
  figures.heapBytes = heapInUse() - heapBefore;
  figures.frames = AVIStreamLength(video);
  AVIStreamRelease(sound);
  AVIStreamRelease(video);
  return figures;
}

void runQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("ffprobe failed");
}

std::vector<std::string> ffprobeOpen(const fs::path& path) {
  return {"ffprobe", "-v", "error", "-show_entries", "format=duration", path.string()};
}

std::vector<std::string> ffprobeEveryPacket(const fs::path& path) {
  return {"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", path.string()};
}

// The packets ffprobe reads from each stream. It cuts sound chunks into
// packets of 4 KiB.
std::vector<long> ffprobePackets(const fs::path& path) {
  const std::string command =
      "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " + quoted(path);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) fail("cannot run ffprobe");
  std::vector<long> packets;
  for (long n = 0; std::fscanf(pipe, "%ld", &n) == 1;) packets.push_back(n);
  ::pclose(pipe);
  return packets;
}

double timeCommand(const std::vector<std::string>& arguments) {
  const auto start = Clock::now();
  runQuietly(arguments);
  return millisecondsSince(start);
}

struct Row {
  std::string what;
  OpenFigures cached;
  double coldMs = 0;
  double ffprobeOpenMs = 0;
  double ffprobeEveryPacketMs = 0;
  double ffprobeEveryPacketColdMs = 0;
};

Row measure(const std::string& what, const fs::path& path) {
  Row row;
  row.what = what;
  readIntoPageCache(path);
  openBothStreams(path);
  std::vector<double> ours, open, everyPacket;
  for (int run = 0; run < kCachedRuns; ++run) {
    row.cached = openBothStreams(path);
    ours.push_back(row.cached.milliseconds);
    open.push_back(timeCommand(ffprobeOpen(path)));
    everyPacket.push_back(timeCommand(ffprobeEveryPacket(path)));
  }
  row.cached.milliseconds = bench::median(ours);
  row.ffprobeOpenMs = bench::median(open);
  row.ffprobeEveryPacketMs = bench::median(everyPacket);
  dropFromPageCache(path);
  row.coldMs = openBothStreams(path).milliseconds;
  dropFromPageCache(path);
  row.ffprobeEveryPacketColdMs = timeCommand(ffprobeEveryPacket(path));
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 60;
  std::string folderName = (fs::temp_directory_path() / "avishow-bench-open").string();
  CLI::App app{"Opening a long MJPEG + PCM file with and without its indexes, beside ffprobe",
               "bench_avifile_open"};
  bench::addCount(app, "minutes", minutes, "the file's length");
  app.add_option("folder", folderName, "where the files are made and kept for the next run");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  const fs::path folder(folderName);
  if (minutes <= 0) fail("give a length in minutes");
  fs::create_directories(folder);
  const fs::path indexed = folder / (std::to_string(minutes) + "min-indexed.avi");
  const fs::path unindexed = folder / (std::to_string(minutes) + "min-unindexed.avi");
  makeFile(indexed, minutes);
  makeUnindexedCopy(indexed, unindexed);

  const std::vector<long> packets = ffprobePackets(indexed);
  if (packets.size() != 2) fail("the file does not have two streams");
  // A sound chunk for each frame, as the sound source makes 1920 samples at a time.
  const double chunks = 2.0 * double(packets[0]);
  std::printf("%d-minute file: %ld MJPEG frames and as many PCM chunks, %.2f GiB, in %s\n", minutes,
              packets[0], double(fs::file_size(indexed)) / (1u << 30), indexed.parent_path().c_str());

  AVIFileInit();
  const Row rows[] = {measure("OpenDML and idx1", indexed), measure("no index", unindexed)};
  AVIFileExit();

  std::printf("opening the video and the sound stream, median of %d runs cached, one cold:\n", kCachedRuns);
  std::printf("  %-17s %9s %9s %9s %12s %9s %10s %15s %14s\n", "", "cached ms", "cold ms", "reads",
              "index B/chunk", "frames", "ffprobe ms", "every packet ms", "cold, ms");
  for (const Row& r : rows) {
    std::printf("  %-17s %9.1f %9.1f %9llu %12.1f %9ld %10.1f %15.1f %14.1f\n", r.what.c_str(),
                r.cached.milliseconds, r.coldMs, static_cast<unsigned long long>(r.cached.reads),
                double(r.cached.heapBytes) / chunks, long(r.cached.frames), r.ffprobeOpenMs,
                r.ffprobeEveryPacketMs, r.ffprobeEveryPacketColdMs);
  }
  std::printf("ratios: reader / ffprobe reading every packet, cached and cold:\n");
  for (const Row& r : rows) {
    std::printf("  %-17s %6.2f cached %6.2f cold   (reader / ffprobe's open: %.2f)\n", r.what.c_str(),
                r.cached.milliseconds / r.ffprobeEveryPacketMs, r.coldMs / r.ffprobeEveryPacketColdMs,
                r.cached.milliseconds / r.ffprobeOpenMs);
  }
  const double movieBytes = double(fs::file_size(unindexed));
  std::printf("no index: %.2f reads per 64 KiB of the file (at most 1 wanted)\n",
              double(rows[1].cached.reads) / (movieBytes / 65536));
  if (rows[0].cached.frames != packets[0] || rows[1].cached.frames != packets[0])
    std::printf("the reader's frame count differs from ffprobe's packets: %ld and %ld against %ld\n",
                long(rows[0].cached.frames), long(rows[1].cached.frames), packets[0]);
  return 0;
}
