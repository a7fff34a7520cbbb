# without_test_packages_test.sh SOURCE SCRATCH
# Configures SOURCE in SCRATCH with the tests off, as on a machine with only
# the run packages: every pkg-config module and CMake package that a test
# package brings (and no run package needs) is hidden. The configuration
# must succeed, offer what scripts/run builds and hold no test.
set -euo pipefail
source=$1 scratch=$2
ROOT=$source
source "$source/scripts/lib/packages.sh"
source "$source/scripts/lib/build.sh"

# The run packages with everything they depend on, as installed here.
needed=" $(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${RUN_PACKAGES[@]}" | grep -v '^ ' | sort -u | tr '\n' ' ') "
hidden_modules=() hidden_packages=()
for pkg in "${TEST_PACKAGES[@]}"; do
  [[ $needed == *" $pkg "* ]] && continue
  while IFS= read -r file; do
    case $file in
      *.pc) hidden_modules+=("$(basename "$file")") ;;
      */cmake/*/*[Cc]onfig.cmake) hidden_packages+=("$(basename "$(dirname "$file")")") ;;
    esac
  done < <(dpkg -L "$pkg" 2>/dev/null)
done

rm -rf "$scratch"
mkdir -p "$scratch/pkgconfig"
# pkg-config searches a copy of its path without the hidden modules.
IFS=: read -ra search <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${search[@]}"; do
  for pc in "$dir"/*.pc; do
    [[ -e $pc ]] || continue
    name=$(basename "$pc")
    [[ " ${hidden_modules[*]} " == *" $name "* || -e $scratch/pkgconfig/$name ]] && continue
    ln -s "$pc" "$scratch/pkgconfig/$name"
  done
done
# A hidden CMake package is refused outright, also through CMake's own
# find module for it.
disabled=()
for name in $(printf '%s\n' "${hidden_packages[@]}" | sort -u); do
  disabled+=("-DCMAKE_DISABLE_FIND_PACKAGE_$name=ON")
done

PKG_CONFIG_LIBDIR=$scratch/pkgconfig cmake -S "$source" -B "$scratch/build" -DAVISHOW_BUILD_TESTS=OFF \
  "${disabled[@]}" >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
targets=$(cmake --build "$scratch/build" --target help)
for target in "${RUN_TARGETS[@]}"; do
  grep -qxF "... $target" <<<"$targets" || { echo "no target $target"; exit 1; }
done
if grep '_tests$' <<<"$targets"; then
  echo "test targets above in a build without tests"
  exit 1
fi
echo "configured without the modules ${hidden_modules[*]} and the CMake packages ${hidden_packages[*]}"
