#!/usr/bin/env bash
# Installs the Debian packages that Tolvane needs (only those missing, so a
# second run does nothing), then configures and builds.
#
#   scripts/setup.sh [--build-dir DIR] [--sanitize] [--no-qt] [--debug]
#                    [--build-type TYPE] [--ci] [--tidy] [--no-build]
#                    [--fuzz]
#
# The build goes to ./build (./build-asan with --sanitize), RelWithDebInfo
# unless --debug or --build-type says otherwise, with warnings as errors.
# --ci makes a build that only runs the tests, as CI's do: a RelWithDebInfo
# build has no debug information (the optimisation stays) and a Debug build
# only line tables, which the sanitizers' stack traces need; either compiles
# in about two thirds of the time. Programs link with lld.
# --tidy also installs clang-tidy (for scripts/tidy.sh).
# --fuzz also installs clang and libFuzzer and builds only the fuzz targets,
# with clang, in ./build-fuzz (scripts/fuzz.sh runs them).
# Needs root or sudo only when a package is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir=""
sanitize=OFF
qt=ON
build=yes
tidy=no
build_type=RelWithDebInfo
fuzz=OFF
ci=no
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --sanitize) sanitize=ON; shift ;;
    --no-qt) qt=OFF; shift ;;
    --no-build) build=no; shift ;;
    --tidy) tidy=yes; shift ;;
    --debug) build_type=Debug; shift ;;
    --build-type) build_type="$2"; shift 2 ;;
    --ci) ci=yes; shift ;;
    --fuzz) fuzz=ON; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$build_dir" ]; then
  if [ "$fuzz" = ON ]; then build_dir="$here/build-fuzz"
  elif [ "$sanitize" = ON ]; then build_dir="$here/build-asan"
  else build_dir="$here/build"; fi
fi

packages=(
  g++ cmake ninja-build pkg-config dpkg-dev lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  gettext help2man
  nlohmann-json3-dev libcli11-dev
  libzint-dev libfreetype-dev libfontconfig-dev libpng-dev zbar-tools poppler-utils
  qt6-base-dev qt6-qpa-plugins libqt6test6 qt6-l10n-tools qt6-tools-dev-tools
  qt6-translations-l10n
  fonts-noto-cjk xvfb xauth imagemagick
)
if [ "$tidy" = yes ]; then packages+=(clang-tidy); fi
if [ "$fuzz" = ON ]; then packages+=(clang-14 libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # Refresh the package lists only when they are missing or a day old.
  lists=(/var/lib/apt/lists/*Packages*)
  if [ ! -e "${lists[0]}" ] || [ -n "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin +1440 -print -quit)" ]; then
    $sudo apt-get update -qq
  fi
  if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

[ "$build" = yes ] || exit 0

jobs="$(nproc 2>/dev/null || echo 2)"
if [ "$fuzz" = ON ]; then
  # Every library is instrumented (coverage, ASan, UBSan): a build of its
  # own, with only what the fuzz targets link. The warning set is tuned to
  # g++, so clang's warnings are not errors here.
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" \
    -DTOLVANE_BUILD_FUZZ=ON -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF \
    -DTOLVANE_BUILD_QT=OFF -DTOLVANE_WERROR=OFF >/dev/null
  cmake --build "$build_dir" -j "$jobs" --target filter_fuzzer order_fuzzer change_set_fuzzer \
    csv_fuzzer script_fuzzer catalogue_fuzzer
  exit 0
fi
# Set either way: the build folder keeps what an earlier run chose.
if [ "$ci" = yes ]; then
  flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_DEBUG=-g1")
  linker=-fuse-ld=lld
else
  flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG" "-DCMAKE_CXX_FLAGS_DEBUG=-g")
  linker=""
fi
for kind in EXE SHARED MODULE; do flags+=("-DCMAKE_${kind}_LINKER_FLAGS=$linker"); done
cmake -S "$here" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="$build_type" "${flags[@]}" \
  -DTOLVANE_SANITIZE="$sanitize" \
  -DTOLVANE_WERROR=ON \
  -DTOLVANE_BUILD_QT="$qt" \
  -DTOLVANE_BUILD_BENCH="$([ "$sanitize" = ON ] && echo OFF || echo ON)" >/dev/null
cmake --build "$build_dir" -j "$jobs"
