/*
 * Turns the argument list into a Command. parseCommand puts a Parser over the caller's list, which
 * walks it once, storing files and settings until the first error, and then checks the
 * combinations that no single argument can show. Each step reports by an error string that is
 * empty on success, and a non-empty one makes the action usageError. Help and version return
 * before the combination check, so they need no FILE.
 */
#include "options.h"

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

class Parser {
 public:
  // Keeps a reference, so the list must outlive the parser.
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  Command parse() {
    Command command;
    // The loop has no increment because one round may use two arguments: for "--frame 5 a.avi"
    // next_ goes to 1 at the name and to 2 at the value, and the next round takes the file.
    for (next_ = 0; next_ < arguments_.size() && command.error.empty();) {
      const std::string argument = arguments_[next_++];
      // A lone "-" and an empty argument count as files, and so does everything once filesOnly_ is
      // set.
      if (filesOnly_ || argument.empty() || argument[0] != '-' || argument == "-") {
        command.options.files.push_back(argument);
      } else if (argument == "--") {
        filesOnly_ = true;
      } else if (argument == "--help") {
        // An earlier error has already ended the loop, so this is reached only when everything
        // before it parsed; what follows is not looked at.
        command.action = Command::Action::help;
        return command;
      } else if (argument == "--version") {
        command.action = Command::Action::version;
        return command;
      } else {
        command.error = option(argument, command.options);
      }
    }
    if (command.error.empty()) command.error = checked(command.options);
    if (!command.error.empty()) command.action = Command::Action::usageError;
    return command;
  }

 private:
  // An option and its value, given as "--name value" or "--name=value".
  std::string option(const std::string& argument, Options& options) {
    // Splits at the first equals sign only, so "--png=a=b.png" names the file "a=b.png". Without
    // one, substr with npos takes the whole argument as the name.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = argument.substr(equals + 1);
    // An attached value wins even when it is empty; otherwise the next argument is used up as the
    // value, whatever it looks like.
    const auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (next_ < arguments_.size()) return arguments_[next_++];
      return std::nullopt;
    };
    if (name == "--play" || name == "--json") {
      if (value) return name + " takes no value";
      (name == "--play" ? options.request.play : options.json) = true;
      return "";
    }
    if (name == "--display") {
      const auto given = takeValue();
      if (!given || !displays().contains(*given)) return "--display takes 555, 565, 24 or 32";
      options.displayName = *given;
      // The lookup cannot throw, because the check above has found the key.
      options.display = displays().at(*given);
      return "";
    }
    if (name == "--frame") {
      const auto given = takeValue();
      const auto frame = given ? frameNumber(*given) : std::nullopt;
      if (!frame) return "--frame takes a frame number from 0 on";
      options.request.frame = frame;
      return "";
    }
    if (name == "--png" || name == "--wav") {
      const auto given = takeValue();
      if (!given || given->empty()) return name + " takes a file name";
      (name == "--png" ? options.request.pngPath : options.request.wavPath) = *given;
      return "";
    }
    return "unknown option " + argument;
  }

  static std::string checked(const Options& options) {
    const ProbeRequest& request = options.request;
    if (options.files.empty()) return "no FILE given";
    // The two sides differ when just one of the pair was given. An empty path can stand for "not
    // given" because option() refuses empty file names.
    if (request.frame.has_value() != !request.pngPath.empty())
      return "--frame and --png go together";
    if (!request.wavPath.empty() && !request.play) return "--wav needs --play";
    const bool writesFiles = !request.pngPath.empty() || !request.wavPath.empty();
    if (writesFiles && options.files.size() > 1) return "--png and --wav take one FILE";
    return "";
  }

  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  bool filesOnly_ = false;
};

}  // namespace

Command parseCommand(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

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
