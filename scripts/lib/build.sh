# Configuring and building in a folder of the repository. Builds run
# AVISHOW_JOBS jobs at a time (default: one per processor).
AVISHOW_JOBS=${AVISHOW_JOBS:-$(nproc)}

# What scripts/run builds for a user: the program, its probe and the demo clip.
RUN_TARGETS=(avishow avishow-probe avishow_demo)

# configure <build-dir> [cmake options...]
configure() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null
}

# build <build-dir> [targets...]: the targets named, or all of them.
build() {
  local dir=$1
  shift
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  cmake --build "$ROOT/$dir" --parallel "$AVISHOW_JOBS" "${targets[@]}"
}
