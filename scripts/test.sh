#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_SERVER=1 ./scripts/setup-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTZ_SANITIZE=ON -DTZ_BUILD_BENCH=ON
cmake --build build-test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# A private Firebird server on 127.0.0.1 for the database test, stopped by its process id on exit.
FB_STATE="$(mktemp -d /tmp/tz-fbserver.XXXXXX)"
trap './scripts/fbserver.sh stop "$FB_STATE"' EXIT
FB_ENV="$(./scripts/fbserver.sh start "$FB_STATE")"
eval "$FB_ENV"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
