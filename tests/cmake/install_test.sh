# install_test.sh BUILD PREFIX FILE...
# Installs BUILD into a fresh PREFIX and checks that each FILE (relative to
# PREFIX) is there, that desktop-file-validate accepts the desktop entry, and
# that the icon theme holds PNG files of 16 and 32 pixels.
set -eu
build=$1 prefix=$2
shift 2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in "$@"; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; status=1; }
done
desktop-file-validate "$prefix/share/applications/avishow.desktop" || status=1
# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 32; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/avishow.png
  got=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | tr -s ' ' | sed 's/^ //')
  [ "$got" = "0 0 0 $size 0 0 0 $size" ] || { echo "$icon: not a $size x $size PNG (size bytes: $got)"; status=1; }
done
exit $status
