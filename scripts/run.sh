#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it.
# Options are passed to the program: --demo starts a register simulator on loopback to try it with.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTZ_BUILD_TESTS=OFF -DTZ_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"
exec ./build/bin/talvora-zevo "$@"
