#!/usr/bin/env bash
# Configures the release build in build/ and builds the given targets (all when none are given).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QUENDA_BUILD_DIR:-build}"
cmake -S . -B "${build_dir}" -DCMAKE_BUILD_TYPE=Release ${QUENDA_CMAKE_ARGS:-}

jobs="$(nproc)"
if [[ $# -eq 0 ]]; then
    cmake --build "${build_dir}" --parallel "${jobs}"
else
    for target in "$@"; do
        cmake --build "${build_dir}" --parallel "${jobs}" --target "${target}"
    done
fi
