// The whole program as a user runs it, beside the players people use, in
// one run on the same clips: each under a fresh Xvfb (so each is the first
// program on its X server), with sound to the PulseAudio server that
// PULSE_SERVER names (a null sink whose monitor is "capture.monitor").
// avishow opens each clip through its Open dialog by keystrokes (Alt+F, O,
// the path, Return) and plays it in Blown and in Small mode; mpv (--vo=x11)
// and ffplay play it in a 512x384 window. Reported: CPU seconds of the
// program and of the X server over the same time, peak resident memory,
// threads, medians of the runs; the same idle with no file; from the Open
// dialog's return to the first frame; from exec to the window at its final
// size; and, for each of the three started alike with the clip on its
// command line, the offset between a flash reaching the screen and its
// click reaching the sound server's sink: median, least, most and drift
// over a minute, side by side.
//   bench_program --avishow PATH --clips DIR [--runs N] [--seconds S] [--idle-seconds S] [--sync-seconds S]
//                 [--no-peers] [--no-sync] [--sync-only] [--idle-only]
//                 [--clip NAME]...   (--clip: that clip alone; repeatable)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

// Before Xlib.h, whose Success macro would rename a CLI11 constant.
#include "tools/bench/common/command_line.h"

#include "tests/xsession/session.h"
#include "tools/bench/program/measures.h"

namespace {

// The least-squares slope of (ms, ms) points, in ms a minute.
std::optional<double> slopePerMinute(const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 2) return std::nullopt;
  double meanX = 0, meanY = 0;
  for (const auto& [x, y] : points) meanX += x, meanY += y;
  meanX /= double(points.size());
  meanY /= double(points.size());
  double sxy = 0, sxx = 0;
  for (const auto& [x, y] : points) sxy += (x - meanX) * (y - meanY), sxx += (x - meanX) * (x - meanX);
  if (sxx == 0) return std::nullopt;
  return sxy / sxx * 60000;
}

using namespace std::chrono_literals;
using bench::Clock;
using xsession::Rect;
using xsession::Session;

struct Options {
  std::string avishow;
  std::filesystem::path clips;
  int runs = 3;
  int seconds = 15;
  int idleSeconds = 60;  // an idle program costs little: a long time shows it above /proc's ticks
  int syncSeconds = 63;  // a minute of flashes after the start
  bool peers = true;
  bool sync = true;
  bool rows = true;  // false: the picture-to-sound offsets alone
  bool clipRows = true;  // false: the idle row alone
  std::vector<std::string> onlyClips;  // empty: every clip
  bool wanted(const std::string& clip) const {
    return onlyClips.empty() || std::ranges::find(onlyClips, clip) != onlyClips.end();
  }
};

struct Clip {
  std::string name;  // the file's stem
  std::vector<int> depths;
};

const std::vector<Clip> kClips = {
    {"mpeg4-640x480-25", {24, 16}}, {"mjpeg-320x240-15", {24}},     {"bgr24-320x240-25", {24}},
    {"h264-1280x720-29.97", {24}},  {"msvideo1-160x120-10", {24}},
};

// scripts/bench's flash-and-click clips: every second's first frame white,
// with a click at its start.
const std::vector<std::string> kFlashClips = {"flash-23.976-44.1k", "flash-25-44.1k", "flash-29.97-44.1k",
                                              "flash-25-48k", "flash-29.97-48k"};

// What one run of a program gave.
struct Run {
  double cpu = 0, xCpu = 0, peakMiB = 0;
  int threads = 0;
  std::optional<double> execToWindowMs, openToFirstFrameMs;
  std::string failure;  // empty when it ran
};

struct Row {
  std::string program, clip, mode;
  int depth = 24;
  std::vector<Run> runs;
  std::string failure() const {
    for (const Run& r : runs)
      if (!r.failure.empty()) return r.failure;
    return {};
  }
  double median(double Run::*field) const {
    std::vector<double> values;
    for (const Run& r : runs) values.push_back(r.*field);
    return bench::median(values);
  }
  double total() const { return median(&Run::cpu) + median(&Run::xCpu); }
};

// Polls until the condition holds; the moment it did, or nothing.
std::optional<Clock::time_point> until(const std::function<bool()>& condition,
                                       Clock::duration timeout, Clock::duration step = 1ms) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (condition()) return Clock::now();
    std::this_thread::sleep_for(step);
  }
  return std::nullopt;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Where a picture shows right after opening, in Small mode: inside the
// smallest clip's 160x120 at the drawing area's corner.
constexpr Rect kPictureProbe{8, 40, 48, 48};

class Bench {
 public:
  explicit Bench(Options options) : options_(std::move(options)) {}

  // avishow with or without a clip; `mode` "Blown" or "Small".
  Run avishow(int depth, const std::string* clip, const std::string& mode) {
    Run run;
    Session session = makeSession(depth);
    bench::ScreenWatch watch(session.display());
    const auto exec = Clock::now();
    auto program = session.start({options_.avishow}, {}, false);
    if (auto at = until([&] { return watch.hasWindow(program->pid(), {0, 0, 512, 384}); }, 10s))
      run.execToWindowMs = ms(*at - exec);
    const auto window = session.waitForWindow(program->pid());
    if (!window) return failed(run, "no window");
    // A start-up failure shows its message box beside the window.
    if (session.visibleWindows(program->pid()).size() > 1) return failed(run, "a message box at start");
    if (clip) {
      session.focus(*window);
      session.key({"alt+f", "o"});
      const auto dialog = session.waitForWindow(program->pid(), "^Open$");
      if (!dialog) return failed(run, "no Open dialog after Alt+F, O");
      session.focus(*dialog);
      session.type((options_.clips / (*clip + ".avi")).string());
      // From the moment Return goes out (xdotool's own start-up is
      // counted in) until the picture shows where the dialog lay.
      const auto returned = Clock::now();
      xsession::runTool({"xdotool", "key", "Return"}, session.environment(), 10s);
      const auto first = until(
          [&] { return !watch.viewable(*dialog) && !watch.all(kPictureProbe, bench::black); }, 10s);
      if (!first) return failed(run, "no picture after opening");
      run.openToFirstFrameMs = ms(*first - returned);
      session.focus(*window);
      if (mode == "Blown") session.key({"F10", "Right", "Right", "Return"});
    }
    measure(session, program->pid(), clip ? options_.seconds : options_.idleSeconds, run);
    return run;
  }

  Run peer(const std::string& name, int depth, const std::string& clip) {
    Run run;
    Session session = makeSession(depth);
    auto program = session.start(playerCommand(name, clip), {"SDL_AUDIODRIVER=pulseaudio"}, false);
    if (!session.waitForWindow(program->pid())) return failed(run, "no window");
    measure(session, program->pid(), options_.seconds, run);
    return run;
  }

  // Each flash's offset to its click (sound minus picture, ms) by the
  // flash's time after the first, the player started with the clip on its
  // command line and watched for `syncSeconds`. The first flash is left out:
  // it comes with the player's start, where a picture may show before the
  // sound device runs (ffplay's by a third of a second), which says nothing
  // of how the two keep together.
  struct Sync {
    std::size_t flashes = 0;
    std::size_t missed = 0;  // flashes that never reached the screen: a gap of two seconds or more
    std::vector<std::pair<double, double>> offsets;  // (ms after the first flash, offset)
    std::string failure;  // empty when measured
  };
  Sync sync(const std::string& player, const std::string& clip) {
    Sync figures;
    Session session = makeSession(24);
    bench::ScreenWatch watch(session.display());
    bench::SoundCapture sound("capture.monitor", 44100);
    auto program = session.start(playerCommand(player, clip), {"SDL_AUDIODRIVER=pulseaudio"}, false);
    if (!session.waitForWindow(program->pid())) return figures.failure = "no window", figures;
    const std::vector<Clock::time_point> flashes = watchFlashes(watch);
    const auto clicks = sound.clicks();
    if (flashes.size() < 2) return figures.failure = "no flash seen after the first", figures;
    figures.flashes = flashes.size() - 1;
    for (std::size_t i = 1; i < flashes.size(); ++i)
      figures.missed += std::size_t(std::max(0L, std::lround(ms(flashes[i] - flashes[i - 1]) / 1000) - 1));
    for (const auto flash : flashes | std::views::drop(1)) {
      std::optional<double> best;
      for (const auto click : clicks)
        if (std::abs(ms(click - flash)) < 500 && (!best || std::abs(ms(click - flash)) < std::abs(*best)))
          best = ms(click - flash);
      if (best) figures.offsets.emplace_back(ms(flash - flashes.front()), *best);
    }
    if (figures.offsets.empty()) figures.failure = "no click near a flash";
    return figures;
  }

 private:
  Session makeSession(int depth) const {
    return Session({.depth = depth, .timeout = Milliseconds(10000),
                    .artifacts = std::filesystem::temp_directory_path() / "avishow-bench-xsession"});
  }
  using Milliseconds = std::chrono::milliseconds;

  // How a person starts each player on a file, in a 512x384 window at the
  // screen's corner, playing it over and over.
  std::vector<std::string> playerCommand(const std::string& player, const std::string& clip) const {
    const std::string path = (options_.clips / (clip + ".avi")).string();
    if (player == "avishow") return {options_.avishow, path};
    if (player == "mpv")
      return {"mpv", "--vo=x11", "--ao=pulse", "--geometry=512x384+0+0", "--loop-file=inf", "--no-terminal", path};
    return {"ffplay", "-loglevel", "quiet", "-x", "512", "-y", "384", "-left", "0", "-top", "0", "-loop", "0", path};
  }

  // The screen's centre, polled about once a millisecond: each turn to white.
  std::vector<Clock::time_point> watchFlashes(bench::ScreenWatch& watch) const {
    std::vector<Clock::time_point> flashes;
    bool wasWhite = false;
    const Rect centre{250, 200, 4, 4};
    const auto end = Clock::now() + std::chrono::seconds(options_.syncSeconds);
    while (Clock::now() < end) {
      const bool isWhite = watch.all(centre, bench::white);
      if (isWhite && !wasWhite) flashes.push_back(Clock::now());
      wasWhite = isWhite;
      std::this_thread::sleep_for(500us);
    }
    return flashes;
  }

  static Run failed(Run& run, const std::string& why) {
    run.failure = why;
    return run;
  }

  // A second to settle, then the program's and the server's CPU over
  // `seconds`, and the program's peak memory and threads at its end.
  void measure(const Session& session, pid_t pid, int seconds, Run& run) const {
    std::this_thread::sleep_for(1s);
    const auto before = bench::processFigures(pid);
    const auto serverBefore = bench::processFigures(session.serverPid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = bench::processFigures(pid);
    const auto serverAfter = bench::processFigures(session.serverPid());
    if (after.threads == 0) {
      run.failure = "the program ended";
      return;
    }
    run.cpu = after.cpuSeconds - before.cpuSeconds;
    run.xCpu = serverAfter.cpuSeconds - serverBefore.cpuSeconds;
    run.peakMiB = after.peakMiB;
    run.threads = after.threads;
  }

  Options options_;
};

bool installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void printRow(const Row& row) {
  std::printf("%-8s %-22s %5d %-6s ", row.program.c_str(), row.clip.c_str(), row.depth, row.mode.c_str());
  if (const std::string why = row.failure(); !why.empty()) {
    std::printf("not measured: %s\n", why.c_str());
    return;
  }
  double threads = 0;
  for (const Run& r : row.runs) threads = std::max(threads, double(r.threads));
  std::printf("%7.3f %7.3f %7.3f %8.1f %7.0f\n", row.median(&Run::cpu), row.median(&Run::xCpu),
              row.total(), row.median(&Run::peakMiB), threads);
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// A player's offsets on one clip, summed up (ms; drift in ms a minute).
struct SyncSummary {
  double median = 0, least = 0, most = 0;
  std::optional<double> drift;
  std::size_t missed = 0;
  double spread() const { return most - least; }
};

SyncSummary summarise(const Bench::Sync& sync) {
  std::vector<double> offsets;
  for (const auto& [at, offset] : sync.offsets) offsets.push_back(offset);
  const auto [least, most] = std::ranges::minmax(offsets);
  return {bench::median(offsets), least, most, slopePerMinute(sync.offsets), sync.missed};
}

// The width of one player's figures: median, min, max, drift, matched, missed.
constexpr int kSyncCellWidth = 46;

void printSyncHeader(const std::vector<std::string>& players) {
  std::printf("%-20s", "clip");
  for (const std::string& player : players) std::printf(" %-*s", kSyncCellWidth, player.c_str());
  std::printf("\n%-20s", "");
  for (std::size_t i = 0; i < players.size(); ++i)
    std::printf(" %7s %6s %6s %7s %9s %6s", "median", "min", "max", "drift", "matched", "missed");
  std::printf("\n");
}

// One clip's row, the players side by side; under it why any was not measured.
void printSyncRow(const std::string& clip, const std::vector<std::string>& players,
                  const std::vector<Bench::Sync>& results) {
  std::printf("%-20s", clip.c_str());
  for (const Bench::Sync& result : results) {
    if (!result.failure.empty()) {
      std::printf(" %-*s", kSyncCellWidth, "not measured");
      continue;
    }
    const SyncSummary summary = summarise(result);
    const std::string matched = std::to_string(result.offsets.size()) + "/" + std::to_string(result.flashes);
    std::printf(" %+7.0f %+6.0f %+6.0f ", summary.median, summary.least, summary.most);
    if (summary.drift)
      std::printf("%+7.1f", *summary.drift);
    else
      std::printf("%7s", "-");
    std::printf(" %9s %6zu", matched.c_str(), result.missed);
  }
  std::printf("\n");
  for (std::size_t i = 0; i < results.size(); ++i)
    if (!results[i].failure.empty()) std::printf("  %s not measured: %s\n", players[i].c_str(), results[i].failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"The whole program as a user runs it, beside the players people use", "bench_program"};
  app.add_option("--avishow", options.avishow, "the program")->required()->check(CLI::ExistingFile);
  app.add_option("--clips", options.clips, "the folder of scripts/bench's clips")
      ->required()
      ->check(CLI::ExistingDirectory);
  bench::addCount(app, "--runs", options.runs, "runs of each row");
  bench::addCount(app, "--seconds", options.seconds, "seconds measured in each run");
  bench::addCount(app, "--idle-seconds", options.idleSeconds, "seconds measured in each idle run");
  bench::addCount(app, "--sync-seconds", options.syncSeconds, "seconds of flashes watched for each player and clip");
  app.add_flag_callback("--no-peers", [&] { options.peers = false; }, "measure avishow alone");
  app.add_flag_callback("--no-sync", [&] { options.sync = false; }, "no picture-to-sound offsets");
  app.add_flag_callback("--sync-only", [&] { options.rows = false; }, "the picture-to-sound offsets alone");
  app.add_flag_callback(
      "--idle-only", [&] { options.clipRows = options.sync = false; }, "the idle program alone, no clip");
  app.add_option("--clip", options.onlyClips, "that clip alone, a flash clip for picture to sound (repeatable)")
      ->allow_extra_args(false);
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  if (!std::getenv("PULSE_SERVER")) std::fprintf(stderr, "bench_program: PULSE_SERVER is not set\n");
  Bench bench(options);
  std::vector<Row> rows;
  const auto collect = [&](Row row, const std::function<Run()>& once) {
    for (int r = 0; r < options.runs; ++r) row.runs.push_back(once());
    rows.push_back(row);
    printRow(rows.back());
    std::fflush(stdout);
  };
  std::vector<std::string> peers;
  if (options.peers)
    for (const char* name : {"mpv", "ffplay"})
      if (installed(name)) peers.emplace_back(name);

  if (options.rows) {
    std::printf("Whole program, %d s (idle: %d s) after a settling second, median of %d runs, each under a fresh "
                "Xvfb\n",
                options.seconds, options.idleSeconds, options.runs);
    std::printf("%-8s %-22s %5s %-6s %7s %7s %7s %8s %7s\n", "program", "clip", "depth", "mode", "cpu s",
                "X cpu s", "total", "peak MiB", "threads");
    collect({"avishow", "(idle, no file)", "-", 24, {}}, [&] { return bench.avishow(24, nullptr, "-"); });
    for (const Clip& clip : kClips)
      for (int depth : clip.depths) {
        if (!options.clipRows || !options.wanted(clip.name)) continue;
        for (const char* mode : {"Blown", "Small"})
          collect({"avishow", clip.name, mode, depth, {}}, [&] { return bench.avishow(depth, &clip.name, mode); });
        if (depth == 24)
          for (const std::string& peer : peers)
            collect({peer, clip.name, "-", depth, {}}, [&] { return bench.peer(peer, depth, clip.name); });
      }
  }

  const auto find = [&](const std::string& program, const std::string& clip, const std::string& mode,
                        int depth) -> const Row* {
    for (const Row& row : rows)
      if (row.program == program && row.clip == clip && row.mode == mode && row.depth == depth &&
          row.failure().empty())
        return &row;
    return nullptr;
  };
  const bool clipRows = options.rows && options.clipRows;
  if (clipRows) std::printf("\nRatios to the better peer (CPU of program and X server; peak memory to mpv's)\n");
  for (const Clip& clip : clipRows ? kClips : std::vector<Clip>{}) {
    const Row* ours = find("avishow", clip.name, "Blown", 24);
    const Row* best = nullptr;
    for (const std::string& peer : peers)
      if (const Row* row = find(peer, clip.name, "-", 24); row && (!best || row->total() < best->total()))
        best = row;
    const Row* mpv = find("mpv", clip.name, "-", 24);
    if (!ours || !best) {
      std::printf("%-22s no ratio (a run is missing)\n", clip.name.c_str());
      continue;
    }
    std::printf("%-22s cpu %.2fx of %s", clip.name.c_str(), ours->total() / std::max(best->total(), 1e-6),
                best->program.c_str());
    if (mpv) std::printf(", peak memory %.2fx of mpv", ours->median(&Run::peakMiB) / mpv->median(&Run::peakMiB));
    std::printf("\n");
  }

  if (clipRows)
    std::printf("\nStart (medians): from Return in the Open dialog to the first frame on the screen; from exec to\n"
                "the window at 512x384\n");
  std::vector<double> execs;
  for (const Row& row : rows) {
    std::vector<double> opens;
    for (const Run& run : row.runs) {
      if (run.execToWindowMs && row.program == "avishow") execs.push_back(*run.execToWindowMs);
      if (run.openToFirstFrameMs) opens.push_back(*run.openToFirstFrameMs);
    }
    if (!opens.empty() && row.mode == "Small")
      std::printf("  open to first frame  %-22s depth %2d  %6.1f ms\n", row.clip.c_str(), row.depth,
                  bench::median(opens));
  }
  if (!execs.empty()) std::printf("  exec to final window                          %6.1f ms\n", bench::median(execs));

  std::vector<std::pair<std::string, std::optional<SyncSummary>>> avishowSync;  // by clip; nothing: not measured
  if (options.sync) {
    std::vector<std::string> players{"avishow"};
    players.insert(players.end(), peers.begin(), peers.end());
    std::printf("\nPicture to sound: each flash on the screen to its click at the sound server's sink over %d s, each\n"
                "player started with the clip on its command line (ms, sound later > 0; drift: least squares, ms a\n"
                "minute; matched: flashes with a click within 500 ms, of those seen after the first; missed: flashes\n"
                "that never reached the screen)\n",
                options.syncSeconds);
    printSyncHeader(players);
    for (const std::string& clip : kFlashClips) {
      if (!options.wanted(clip)) continue;
      std::vector<Bench::Sync> results;
      for (const std::string& player : players) results.push_back(bench.sync(player, clip));
      printSyncRow(clip, players, results);
      std::fflush(stdout);
      avishowSync.emplace_back(clip, results.front().failure.empty() ? std::optional(summarise(results.front()))
                                                                      : std::nullopt);
    }
  }

  std::printf("\nTargets\n");
  const Row* idle = find("avishow", "(idle, no file)", "-", 24);
  if (idle) {
    const auto percent = [&](double cpuSeconds) { return cpuSeconds / options.idleSeconds * 100; };
    std::printf("  idle with no file: %.3f %% of a core for program and X server (program %.3f %%, aim 0.1 %%): %s\n",
                percent(idle->total()), percent(idle->median(&Run::cpu)), verdict(percent(idle->total()) <= 0.1));
  }
  const Row* mpeg4Blown = find("avishow", kClips[0].name, "Blown", 24);
  if (!mpeg4Blown && clipRows) std::printf("  MPEG-4 Blown CPU and peak memory against the peers: not measured\n");
  if (const Row* ours = mpeg4Blown) {
    const Row* best = nullptr;
    for (const std::string& peer : peers)
      if (const Row* row = find(peer, kClips[0].name, "-", 24); row && (!best || row->total() < best->total()))
        best = row;
    if (best) {
      const double ratio = ours->total() / std::max(best->total(), 1e-6);
      std::printf("  MPEG-4 Blown CPU %.2fx of %s (aim 0.3x): %s\n", ratio, best->program.c_str(),
                  verdict(ratio <= 0.3));
    }
    if (const Row* mpv = find("mpv", kClips[0].name, "-", 24)) {
      const double ratio = ours->median(&Run::peakMiB) / mpv->median(&Run::peakMiB);
      std::printf("  MPEG-4 peak memory %.2fx of mpv (aim 0.6x): %s\n", ratio, verdict(ratio <= 0.6));
    }
  }
  if (!execs.empty())
    std::printf("  exec to final window %.1f ms (aim 150 ms): %s\n", bench::median(execs),
                verdict(bench::median(execs) < 150));
  for (const Row& row : rows) {
    if (row.mode != "Small" || row.depth != 24) continue;
    std::vector<double> opens;
    for (const Run& run : row.runs)
      if (run.openToFirstFrameMs) opens.push_back(*run.openToFirstFrameMs);
    if (opens.empty()) {
      std::printf("  open to first frame %s: not measured\n", row.clip.c_str());
      continue;
    }
    // For every clip alike: the first pass after the dialog puts frame 0 into
    // the back surface, and the screen shows it a pace later.
    constexpr double aim = 100;
    std::printf("  open to first frame %s %.1f ms (aim %.0f ms): %s\n", row.clip.c_str(), bench::median(opens), aim,
                verdict(bench::median(opens) <= aim));
  }
  for (const auto& [clip, summary] : avishowSync) {
    if (!summary) {
      std::printf("  picture to sound %s: not measured\n", clip.c_str());
      continue;
    }
    std::printf("  picture to sound %s: median %+.0f ms (aim within 15 ms), spread %.0f ms (aim 60 ms): %s; %zu "
                "flashes missed\n",
                clip.c_str(), summary->median, summary->spread(),
                verdict(std::abs(summary->median) <= 15 && summary->spread() <= 60), summary->missed);
  }
  return 0;
}
