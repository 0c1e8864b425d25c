#!/usr/bin/env bash
# Shows the plug-in's parameters as Ardour reads them: three tracks in a headless session, read after
# the instances are added and again after the session is saved and reopened. Needs the LV2 bundle
# (scripts/build.sh) and Ardour's Lua session tool (Debian: apt-get install ardour); not part of CI.
# Ardour 7 keeps its own value for each of a plug-in's property controls and does not take the
# values the plug-in reports (later versions do), so there every control reads 0 until the host
# itself sets it, whatever the plug-in sends.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QUENDA_BUILD_DIR:-build}"
lv2_dir="$(pwd)/${build_dir}/Quenda_artefacts/Release/LV2"
if [[ ! -d "${lv2_dir}/Quenda.lv2" ]]; then
    echo "no LV2 bundle in ${lv2_dir}; run scripts/build.sh first" >&2
    exit 1
fi
if ! command -v ardour7-lua > /dev/null; then
    echo "ardour7-lua not found (Debian: apt-get install ardour)" >&2
    exit 1
fi

work_dir="$(mktemp -d)"
trap 'rm -rf "${work_dir}"' EXIT

# Ardour prints a good deal besides the report; keep it for when something fails.
for step in create reopen; do
    if ! LV2_PATH="${lv2_dir}" timeout 300 ardour7-lua scripts/ardour-parameters.lua "${work_dir}/session" "${step}" \
        > "${work_dir}/${step}.log" 2>&1; then
        tail -n 40 "${work_dir}/${step}.log" >&2
        exit 1
    fi
    grep '^quenda' "${work_dir}/${step}.log"
done
