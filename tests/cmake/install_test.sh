# install_test.sh BUILD PREFIX ICON_CHECK FILE...
# Installs BUILD into a fresh PREFIX and checks that each FILE (relative to
# PREFIX) is there, that desktop-file-validate accepts the desktop entry and
# that its command takes the file to open, and, with ICON_CHECK, that the
# icon theme holds the icon in every size a desktop asks for, transparent
# where the icon is.
set -eu
build=$1 prefix=$2 icon_check=$3
shift 3
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in "$@"; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; status=1; }
done
entry=$prefix/share/applications/avishow.desktop
desktop-file-validate "$entry" || status=1
grep -qx 'Exec=avishow %f' "$entry" || { echo "$entry: the command does not take the file (%f)"; status=1; }
"$icon_check" "$prefix/share/icons/hicolor" || status=1
exit $status
