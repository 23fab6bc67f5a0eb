#!/usr/bin/env bash
# Installs the dependencies, checks that every source file follows .clang-format (clang-format 14),
# builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors,
# runs every test, runs the static checks over the sources, runs the transport and register tests
# once more under ThreadSanitizer, and runs every fuzz target for 30 seconds (scripts/fuzz.sh).
# Any failure ends it non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_SERVER=1 ./scripts/setup-deps.sh
JOBS="$(nproc)"
step() { echo "== $1 ($(date +%T))"; }

step "formatting"
./scripts/check-format.sh

step "build with sanitizers and warnings as errors"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTZ_SANITIZE=ON -DTZ_BUILD_BENCH=ON -DTZ_WERROR=ON
cmake --build build-test -j"$JOBS"
export QT_QPA_PLATFORM=offscreen

step "tests"
# A private Firebird server on 127.0.0.1 for the database test, stopped by its process id on exit.
FB_STATE="$(mktemp -d /tmp/tz-fbserver.XXXXXX)"
trap './scripts/fbserver.sh stop "$FB_STATE"' EXIT
FB_ENV="$(./scripts/fbserver.sh start "$FB_STATE")"
eval "$FB_ENV"
ctest --test-dir build-test --output-on-failure -j"$JOBS"

step "static checks"
./scripts/tidy.sh build-test

step "ThreadSanitizer: transport and register"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTZ_TSAN=ON -DTZ_BUILD_BENCH=OFF
cmake --build build-tsan -j"$JOBS" --target test_transport test_register
for t in transport/test_transport register/test_register; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build-tsan/tests/$t"
done
step "fuzz targets, 30 seconds each"
./scripts/fuzz.sh 30
step "done"
