# command_line_test.sh PROGRAM SCRATCH
# What the program answers on its command line before anything else: --help
# and --version print on standard output and end with 0, and a command line
# it does not take gets its usage on standard error and the status 2. With
# no display at all, to show that nothing else is done.
set -u
program=$1 scratch=$2
mkdir -p "$scratch"
failures=0

# expect NAME STATUS FIRST-LINE-OF-STDOUT FIRST-LINE-OF-STDERR ARGUMENT...
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  local got=$?
  local gotOut gotErr
  gotOut=$(head -n1 "$scratch/out")
  gotErr=$(head -n1 "$scratch/err")
  if [ "$got" != "$status" ] || [ "$gotOut" != "$out" ] || [ "$gotErr" != "$err" ]; then
    echo "$name: status $got, output \"$gotOut\", errors \"$gotErr\"; expected $status, \"$out\", \"$err\""
    failures=$((failures + 1))
  fi
}

expect help 0 "Usage: avishow [FILE]" "" --help
expect "help after a file" 0 "Usage: avishow [FILE]" "" clip.avi --help
expect version 0 "avishow 1.0.0.1" "" --version
expect "an unknown option" 2 "" "avishow: unknown option '--loud'" --loud
expect "a short unknown option" 2 "" "avishow: unknown option '-x'" -x clip.avi
expect "a second file" 2 "" "avishow: more than one file: 'b.avi'" a.avi b.avi
# Past "--" a name may begin with '-': it is a file, and opening it needs the display.
expect "a file after --" 1 "" "avishow: no X display could be opened (DISPLAY is not set); set DISPLAY to a running X server, or run avishow under xvfb-run" -- --help
env -u DISPLAY "$program" --help | grep -qx "  --version  show the version and end" ||
  { echo "help: no line for --version"; failures=$((failures + 1)); }
exit $((failures > 0))
