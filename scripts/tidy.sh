#!/usr/bin/env bash
# Runs the static checks of .clang-tidy over the program's own sources (src and tools), with the
# compile database of a configured build folder (default: build). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
TIDY="$(command -v clang-tidy-14 || command -v clang-tidy)"
if [ ! -f "$BUILD/compile_commands.json" ]; then
    echo "tidy: no compile database in $BUILD; configure the build first" >&2
    exit 2
fi
# The count of warnings each file collects from headers outside the project is noise.
find src tools -name '*.cpp' -print0 | sort -z |
    xargs -0 -P"$(nproc)" -n 4 bash -c \
        'tidy="$1"; build="$2"; shift 2; "$tidy" -p "$build" --quiet --extra-arg=-Wno-error "$@" 2> >(grep -v "warnings generated" >&2)' \
        _ "$TIDY" "$BUILD"
