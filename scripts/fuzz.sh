#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and runs
# each for a bounded time: the host state restore and the track preset reader.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build_dir="build-fuzz"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"

cmake -S . -B "${build_dir}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="${flags}" -DCMAKE_CXX_FLAGS="${flags}" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DQUENDA_BUILD_FUZZ=ON -DQUENDA_SANITIZER_ONLY=ON -DQUENDA_BUILD_TESTS=OFF -DQUENDA_BUILD_BENCH=OFF
cmake --build "${build_dir}" --parallel "$(nproc)" --target quenda_state_fuzz quenda_preset_fuzz

for target in state preset; do
    corpus="${build_dir}/corpus-${target}"
    mkdir -p "${corpus}"
    cp tests/fuzz/seeds/* "${corpus}/"
    echo "Fuzzing the ${target} reader for ${seconds} s"
    ASAN_OPTIONS=detect_leaks=0 "${build_dir}/tests/fuzz/quenda_${target}_fuzz" \
        -max_total_time="${seconds}" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 "${corpus}"
done
