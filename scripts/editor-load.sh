#!/usr/bin/env bash
# What the open editor costs: runs quenda-snapshot's timed scene twice under its own Xvfb, once
# with the pictured instance's editor shown in a window (its 30 Hz refresh running) and once with
# the editor never opened, each with every track playing at real time pace, and prints the CPU time
# of the whole process (all threads) as a share of one core for both, and their difference. Not
# part of CI: the figures depend on the machine.
#   QUENDA_BUILD_DIR            build directory (default build)
#   QUENDA_LOAD_SECONDS         seconds measured in each run (default 30)
#   QUENDA_LOAD_ARGS            the scene, as quenda-snapshot options (default: the twelve demo
#                               tracks beside the pictured one, fields off so the level rings show)
#   QUENDA_LOAD_PICTURE         when set, a PNG of the editor at the end of its run is written there
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QUENDA_BUILD_DIR:-build}"
snapshot="${build_dir}/tools/quenda-snapshot"
seconds="${QUENDA_LOAD_SECONDS:-30}"
read -r -a scene_args <<< "${QUENDA_LOAD_ARGS:---demo-tracks 12 --fields off}"

tmp=""
xvfb_pid=""

fail()
{
    echo "editor-load: $1" >&2
    exit 1
}

cleanup()
{
    local status=$?
    trap - EXIT INT TERM
    if [[ -n "${xvfb_pid}" ]] && kill -0 "${xvfb_pid}" 2>/dev/null; then
        kill -TERM "${xvfb_pid}" 2>/dev/null || true
        wait "${xvfb_pid}" 2>/dev/null || true
    fi
    if [[ ${status} -ne 0 && -n "${tmp}" && -s "${tmp}/xvfb.log" ]]; then
        echo "--- xvfb.log (last lines)" >&2
        tail -n 15 "${tmp}/xvfb.log" >&2 || true
    fi
    [[ -n "${tmp}" ]] && rm -rf "${tmp}"
    exit "${status}"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

for tool in Xvfb python3 timeout; do
    command -v "${tool}" >/dev/null 2>&1 || fail "${tool} is not installed (scripts/setup.sh installs it)"
done
[[ -x "${snapshot}" ]] || fail "${snapshot} is not built (scripts/build.sh quenda-snapshot)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/quenda-editor-load.XXXXXX")"

# Xvfb picks a free display itself and writes its number when ready; the window-manager atoms are
# made before the window opens (see scripts/window-test.py).
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"${tmp}/display" >"${tmp}/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
    grep -q '^[0-9][0-9]*$' "${tmp}/display" 2>/dev/null && break
    kill -0 "${xvfb_pid}" 2>/dev/null || fail "Xvfb exited during start-up"
    sleep 0.1
done
grep -q '^[0-9][0-9]*$' "${tmp}/display" || fail "Xvfb did not report a display within 20 s"
DISPLAY=":$(head -n 1 "${tmp}/display")"
export DISPLAY
timeout 10 python3 scripts/window-test.py intern-atoms || fail "cannot reach the X server on ${DISPLAY}"

# One timed run; prints its report and leaves the process CPU share (per cent) in the named variable.
measure()
{
    local into="$1" title="$2"
    shift 2
    echo "--- ${title}"
    local report
    report="$("${snapshot}" --show-seconds "${seconds}" "${scene_args[@]}" "$@")" || fail "the run '${title}' failed"
    echo "${report}"
    local figure
    figure="$(sed -n 's/^process CPU (all threads): \([0-9.]*\) %.*/\1/p' <<< "${report}")"
    [[ -n "${figure}" ]] || fail "no CPU figure in the report of '${title}'"
    printf -v "${into}" '%s' "${figure}"
}

picture_args=()
[[ -n "${QUENDA_LOAD_PICTURE:-}" ]] && picture_args=(-o "${QUENDA_LOAD_PICTURE}")

shown=""
baseline=""
measure shown "editor shown (${DISPLAY})" "${picture_args[@]}"
measure baseline "editor not opened" --no-editor

echo "---"
echo "editor shown:          ${shown} % of one core"
echo "editor not opened:     ${baseline} % of one core"
awk -v shown="${shown}" -v baseline="${baseline}" \
    'BEGIN { printf "difference (editor):   %.1f %% of one core\n", shown - baseline }'
