#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests: the unit, allocation and
# real-host tests under CTest, the Standalone's window driven under Xvfb, the concurrency test under
# ThreadSanitizer, and a bounded fuzzing run of the state and preset readers.
#   QUENDA_FUZZ_SECONDS   seconds per fuzz target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir "${QUENDA_BUILD_DIR:-build}" --output-on-failure --timeout 900 -j "$(nproc)"
bash scripts/window-test.sh
bash scripts/sanitize.sh
bash scripts/fuzz.sh "${QUENDA_FUZZ_SECONDS:-60}"
echo "All tests passed."
