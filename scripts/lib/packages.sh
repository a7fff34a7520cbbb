# Debian packages the project needs, and an installer that runs apt-get only
# for what is missing, so a second run costs nothing.

# Building and running the program and its probe (PNG and JSON output, the
# tools' command lines).
RUN_PACKAGES=(
  build-essential cmake pkg-config
  libgtk-3-dev libsdl2-dev libasound2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libx11-dev libxext-dev
  libpng-dev nlohmann-json3-dev libcli11-dev
)

# Building and running the tests: GoogleTest, a virtual X server with a
# small window manager, tools that type into and read back the screen, a
# sound server with its recorder for the end-to-end tests, ffmpeg for
# fixtures, and the checker of the installed desktop entry.
TEST_PACKAGES=(
  googletest libgtest-dev
  xvfb openbox xdotool
  pulseaudio pulseaudio-utils
  ffmpeg
  desktop-file-utils
)

# Fuzzing: Clang with libFuzzer and the sanitizers' runtimes.
FUZZ_PACKAGES=(
  clang libclang-rt-14-dev
)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Running scripts/bench: the players it measures avishow against, and a
# sound server with its recorder (ffplay comes with ffmpeg).
BENCH_PACKAGES=(
  mpv ffmpeg
  pulseaudio pulseaudio-utils
  xvfb xdotool openbox
)
