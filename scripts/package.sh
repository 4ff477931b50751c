#!/usr/bin/env bash
# Builds the win64 release (preset "release": the maker's update key from
# packaging/update-key.pub.pem, no tests) and packs what a user needs:
#   dist/Korvane-<version>-win64.zip   the runtime files, to unpack anywhere
#   dist/Korvane-<version>-win64.msi   a per-user installer (no administrator rights)
# Options:
#   --no-build        package the build tree as it is
#   --build-dir DIR   the win64 build tree (default build/release)
#   --out DIR         where the packages go (default dist)
#   --version X.Y.Z   name and install them as this version (default: the project's)
#   --msi-only        no zip
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/release
out=$root/dist
version=
do_build=1
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) do_build=0 ;;
    --build-dir) build=$(realpath -m "$2"); shift ;;
    --out) out=$(realpath -m "$2"); shift ;;
    --version) version=$2; shift ;;
    --msi-only) extra+=(--msi-only) ;;
    *) echo "package: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$do_build" = 1 ]; then
  bash "$root/scripts/setup.sh"
  cd "$root"
  if [ "$build" = "$root/build/release" ]; then
    cmake --preset release >/dev/null
  else
    cmake --preset release -B "$build" >/dev/null
  fi
  # Everything: Language files and the help file come from targets of their own.
  cmake --build "$build" -j2
fi

if [ -z "$version" ]; then
  [ -f "$build/version.txt" ] || { echo "package: $build is not configured" >&2; exit 1; }
  version=$(cat "$build/version.txt")
fi
exec /usr/bin/python3 "$root/packaging/package.py" "$build" "$version" "$out" "${extra[@]}"
