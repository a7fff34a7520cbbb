# Whether an X display is there to open, said the way avishow says it.

# The X display named by DISPLAY, when it is a local one whose socket is
# missing, or when DISPLAY is unset, cannot be opened. Others (over TCP,
# forwarded by ssh) are left for the program to try.
x_display_missing() {
  [[ -z ${DISPLAY:-} ]] && return 0
  if [[ $DISPLAY =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
    [[ ! -S /tmp/.X11-unix/X${BASH_REMATCH[2]} ]]
    return
  fi
  return 1
}

# warn_without_display <name>: one line on standard error when there is no
# X display, with the way to run anyway.
warn_without_display() {
  x_display_missing || return 0
  local which="DISPLAY is not set"
  [[ -n ${DISPLAY:-} ]] && which="DISPLAY=\"$DISPLAY\""
  echo "$1: no X display could be opened ($which); set DISPLAY to a running X server, or run avishow under xvfb-run" >&2
}
