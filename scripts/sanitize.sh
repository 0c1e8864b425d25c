#!/usr/bin/env bash
# Builds the concurrency test with ThreadSanitizer and runs it: several processors process audio
# on their own threads while another thread works the shared scene.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="build-tsan"
flags="-fsanitize=thread -fno-omit-frame-pointer"

cmake -S . -B "${build_dir}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="${flags}" -DCMAKE_CXX_FLAGS="${flags}" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DQUENDA_SANITIZER_ONLY=ON -DQUENDA_BUILD_BENCH=OFF
cmake --build "${build_dir}" --parallel "$(nproc)" --target quenda_concurrency_tests

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${build_dir}/tests/quenda_concurrency_tests"
