#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace probe {
namespace {

// The keys are the very texts --display accepts, so a new entry also needs the option's error text
// and the help text changed.
const std::map<std::string, platform::gui::PixelFormat>& displays() {
  static const std::map<std::string, platform::gui::PixelFormat> formats{
      {"555", {16, 0x7C00, 0x03E0, 0x001F}},
      {"565", {16, 0xF800, 0x07E0, 0x001F}},
      {"24", {24, 0xFF0000, 0x00FF00, 0x0000FF}},
      {"32", {32, 0xFF0000, 0x00FF00, 0x0000FF}},
  };
  return formats;
}

// Takes the whole text or nothing: "12" gives 12, while "12x" stops short of the end, "-1" is
// below 0, and an empty or too large number sets the error code. A leading plus sign or space is
// refused too, since from_chars skips neither.
std::optional<LONG> frameNumber(const std::string& text) {
  LONG value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// A usage error in the probe's own words, reported as CLI11's own are.
using UsageError = CLI::ValidationError;

// The command line as CLI11 reads it. An option's value comes as
// "--name value" or "--name=value"; a missing one reads as empty, so that
// the option's own check says what it takes. Unknown options are set aside
// by CLI11 and reported here, in the same words as every other usage error.
class CommandLine {
 public:
  CommandLine() {
    app_.set_help_flag();  // helpText() is the help
    app_.allow_extras();
    help_ = app_.add_flag("--help");
    version_ = app_.add_flag("--version");
    play_ = app_.add_flag("--play");
    json_ = app_.add_flag("--json");
    display_ = valueOption("--display", displayName_);
    frame_ = valueOption("--frame", frameText_);
    png_ = valueOption("--png", pngPath_);
    wav_ = valueOption("--wav", wavPath_);
    app_.add_option("FILE", files_);
  }

  Command parse(std::vector<std::string> arguments) {
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them from the back
    app_.parse(arguments);
    if (help_->count() > 0) return {Command::Action::help, {}, {}};
    if (version_->count() > 0) return {Command::Action::version, {}, {}};
    refuseUnknownOptions();
    Command command;
    command.options = options();
    refuseCombination(command.options);
    return command;
  }

 private:
  CLI::Option* valueOption(const char* name, std::string& value) {
    return app_.add_option(name, value)->expected(0, 1)->take_last();
  }

  void refuseUnknownOptions() const {
    // CLI11 keeps the "--" that ends the options among them.
    for (const std::string& argument : app_.remaining())
      if (argument != "--") throw UsageError("unknown option " + argument);
  }

  Options options() const {
    Options options;
    options.request.play = flagGiven(*play_);
    options.json = flagGiven(*json_);
    if (display_->count() > 0) {
      const auto format = displays().find(displayName_);
      if (format == displays().end()) throw UsageError("--display takes 555, 565, 24 or 32");
      options.displayName = format->first;
      options.display = format->second;
    }
    if (frame_->count() > 0) {
      options.request.frame = frameNumber(frameText_);
      if (!options.request.frame) throw UsageError("--frame takes a frame number from 0 on");
    }
    options.request.pngPath = fileName(*png_, pngPath_);
    options.request.wavPath = fileName(*wav_, wavPath_);
    options.files = files_;
    return options;
  }

  // CLI11 reads "--flag" as "true", and keeps any value given with "=".
  static bool flagGiven(const CLI::Option& flag) {
    const std::vector<std::string>& results = flag.results();
    if (std::ranges::any_of(results, [](const std::string& value) { return value != "true"; }))
      throw UsageError(flag.get_name() + " takes no value");
    return !results.empty();
  }

  static std::string fileName(const CLI::Option& option, const std::string& value) {
    if (option.count() > 0 && value.empty()) throw UsageError(option.get_name() + " takes a file name");
    return value;
  }

  static void refuseCombination(const Options& options) {
    const ProbeRequest& request = options.request;
    if (options.files.empty()) throw UsageError("no FILE given");
    if (request.frame.has_value() != !request.pngPath.empty())
      throw UsageError("--frame and --png go together");
    if (!request.wavPath.empty() && !request.play) throw UsageError("--wav needs --play");
    const bool writesFiles = !request.pngPath.empty() || !request.wavPath.empty();
    if (writesFiles && options.files.size() > 1) throw UsageError("--png and --wav take one FILE");
  }

  CLI::App app_{"", "avishow-probe"};
  CLI::Option* help_ = nullptr;
  CLI::Option* version_ = nullptr;
  CLI::Option* play_ = nullptr;
  CLI::Option* json_ = nullptr;
  CLI::Option* display_ = nullptr;
  CLI::Option* frame_ = nullptr;
  CLI::Option* png_ = nullptr;
  CLI::Option* wav_ = nullptr;
  std::string displayName_;
  std::string frameText_;
  std::string pngPath_;
  std::string wavPath_;
  std::vector<std::string> files_;
};

}  // namespace

Command parseCommand(const std::vector<std::string>& arguments) {
  try {
    return CommandLine().parse(arguments);
  } catch (const CLI::ParseError& error) {
    return {Command::Action::usageError, {}, error.what()};
  }
}

std::string helpText() {
  return R"(Usage: avishow-probe [options] FILE...
What avishow makes of each AVI file, without a window: its streams and
indexes, the player the Open command gives it, the decompressor and output
format, the player's timing, and with --play what one pass through it does.
It runs avishow's own players on a headless display, a memory sound device
and a clock that moves only as the probe steps it.

Options:
  --display 555|565|24|32  the display's pixel format (default 32)
  --play                   play each file once through and report it
  --frame N --png OUT.png  write the picture after frame N (from 0) as a PNG
  --wav OUT.wav            with --play: the sound the device received, as WAV
  --json                   one JSON object per file, one per line
  --help                   show this text
  --version                show the version

Exit status: 0 when every file gets a player, 1 when any is refused or an
output asked for cannot be made, 2 for a usage error.
)";
}

}  // namespace probe
