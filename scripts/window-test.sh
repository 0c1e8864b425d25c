#!/usr/bin/env bash
# A real window: starts the built Standalone under its own Xvfb and a private JACK server on the
# dummy driver, drags the track's token and the microphone with xdotool, switches the stage to
# layout mode ("DAW tracks" off), closes the window as a window manager would, and checks the
# state the Standalone saved on quit. Starts and stops its own servers, keeps its settings in a
# temporary HOME, and cleans up on success and on failure.
#   QUENDA_BUILD_DIR                 build directory (default build)
#   QUENDA_WINDOW_TEST_SCREENSHOT    when set, a PNG of the screen before closing is written there
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${QUENDA_BUILD_DIR:-build}"
standalone="${build_dir}/Quenda_artefacts/Release/Standalone/Quenda"
helper="scripts/window-test.py"

# The editor's size and the points the test uses, in editor pixels (see source/editor/StageMapping.h:
# stage rectangle (226, 184, 666, 430), the front row at y 574 with half width 287, the back row at
# y 224 and 28 % narrower).
editor_width=1220
editor_height=780
# A new track sits at x -0.65, depth 0.22: (559 - 0.65 * 287 * (1 - 0.28 * 0.22), 574 - 0.22 * 350).
token_from=(384 497)
token_to=(484 397)
# The microphone at micX 0, micY 0 stands where a token at x 0, depth -1/19 would: (559, 592.4).
microphone_from=(559 592)
microphone_to=(619 552)
# Centre of the "DAW tracks" toggle (750, 132, 140, 26).
live_toggle=(820 145)

step="starting"
failure=""
tmp=""
xvfb_pid=""
jack_pid=""
app_pid=""
# Short: jack_lsp's --server option crashes on longer names; the clients take it from
# JACK_DEFAULT_SERVER instead.
jack_name="quenda-wt-$$"

fail()
{
    failure="$1"
    exit 1
}

stop_process()
{
    local pid="$1"
    [[ -n "${pid}" ]] || return 0
    kill -0 "${pid}" 2>/dev/null || return 0
    kill -TERM "${pid}" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "${pid}" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "${pid}" 2>/dev/null || true
    wait "${pid}" 2>/dev/null || true
}

cleanup()
{
    local status=$?
    trap - EXIT INT TERM
    # On a failure with the window still up, the screenshot shows where it stopped.
    if [[ -n "${QUENDA_WINDOW_TEST_SCREENSHOT:-}" && ${status} -ne 0 && -n "${app_pid}" ]] \
        && kill -0 "${app_pid}" 2>/dev/null; then
        timeout 10 import -window root "${QUENDA_WINDOW_TEST_SCREENSHOT}" 2>/dev/null || true
    fi
    stop_process "${app_pid}"
    stop_process "${jack_pid}"
    stop_process "${xvfb_pid}"
    # A server that had to be killed leaves its shared memory behind; only this server's names.
    rm -f /dev/shm/jack_"${jack_name}"_* /dev/shm/jack_sem.*_"${jack_name}"_* 2>/dev/null || true
    if [[ ${status} -ne 0 && -n "${tmp}" ]]; then
        for log in xvfb jackd standalone; do
            if [[ -s "${tmp}/${log}.log" ]]; then
                echo "--- ${log}.log (last lines)" >&2
                tail -n 15 "${tmp}/${log}.log" >&2 || true
            fi
        done
    fi
    [[ -n "${tmp}" ]] && rm -rf "${tmp}"
    if [[ ${status} -ne 0 ]]; then
        echo "window test FAILED while ${step}: ${failure:-exit status ${status}}" >&2
        exit 1
    fi
}
trap cleanup EXIT
trap 'failure="interrupted"; exit 1' INT TERM

# Polls a command every 0.1 s until it succeeds or the seconds run out.
wait_for()
{
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

for tool in Xvfb xdotool jackd jack_wait jack_lsp python3 timeout; do
    command -v "${tool}" >/dev/null 2>&1 || fail "${tool} is not installed (scripts/setup.sh installs it)"
done
if [[ -n "${QUENDA_WINDOW_TEST_SCREENSHOT:-}" ]]; then
    command -v import >/dev/null 2>&1 || fail "a screenshot needs ImageMagick's import"
fi
[[ -x "${standalone}" ]] || fail "${standalone} is not built"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/quenda-window-test.XXXXXX")"
mkdir -p "${tmp}/home"
export HOME="${tmp}/home"
export XDG_CONFIG_HOME="${tmp}/home/.config" XDG_CACHE_HOME="${tmp}/home/.cache"
export XDG_RUNTIME_DIR="${tmp}/runtime"
mkdir -p -m 700 "${XDG_RUNTIME_DIR}"
export JACK_DEFAULT_SERVER="${jack_name}" JACK_NO_START_SERVER=1

# --- X server: Xvfb picks a free display itself and writes its number when ready. No reset when the
# last client leaves, so the atoms made below stay.
step="starting Xvfb"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"${tmp}/display" >"${tmp}/xvfb.log" 2>&1 &
xvfb_pid=$!
has_display_number() { [[ -s "${tmp}/display" ]] && grep -q '^[0-9][0-9]*$' "${tmp}/display"; }
wait_for 20 has_display_number || fail "Xvfb did not report a display within 20 s"
export DISPLAY=":$(head -n 1 "${tmp}/display")"
timeout 10 python3 "${helper}" intern-atoms || fail "cannot reach the X server on ${DISPLAY}"

# --- JACK on the dummy driver under a private server name.
step="starting jackd"
jackd -n "${jack_name}" --no-realtime -d dummy -r 48000 -p 512 >"${tmp}/jackd.log" 2>&1 &
jack_pid=$!
timeout 25 jack_wait -w -t 20 >/dev/null 2>&1 || fail "jackd did not start within 20 s"

# --- The Standalone, told to use JACK's "system" client: left alone it takes the first device type
# with devices, ALSA before JACK, so a machine with a sound card would not use the dummy server.
step="starting the Standalone"
mkdir -p "${HOME}/.config"
cat >"${HOME}/.config/Quenda.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS
"${standalone}" >"${tmp}/standalone.log" 2>&1 &
app_pid=$!
find_window()
{
    kill -0 "${app_pid}" 2>/dev/null || fail "the Standalone exited during start-up"
    local found
    found="$(timeout 5 xdotool search --onlyvisible --classname '^Quenda$' 2>/dev/null)" || true
    window="${found%%$'\n'*}"
    [[ -n "${window}" ]]
}
window=""
wait_for 30 find_window || fail "no visible Quenda window within 30 s"

has_jack_ports()
{
    local ports
    ports="$(timeout 5 jack_lsp 2>/dev/null)" || return 1
    grep -qx 'Quenda:out_1' <<< "${ports}"
}
wait_for 20 has_jack_ports || fail "the Standalone did not open its ports on the JACK server"

# The window is the editor with the Standalone's title and options bars above it and an equal
# border at the left, right and bottom; without a window manager its origin is on the root window.
step="locating the editor"
geometry="$(timeout 5 xdotool getwindowgeometry --shell "${window}")" || fail "no geometry for window ${window}"
eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' <<< "${geometry}")"
[[ -n "${X:-}" && -n "${Y:-}" && -n "${WIDTH:-}" && -n "${HEIGHT:-}" ]] || fail "unreadable geometry: ${geometry}"
border=$(((WIDTH - editor_width) / 2))
((WIDTH >= editor_width && HEIGHT >= editor_height && border <= 10 && (WIDTH - editor_width) % 2 == 0)) \
    || fail "window ${WIDTH}x${HEIGHT} does not hold a ${editor_width}x${editor_height} editor"
origin_x=$((X + border))
origin_y=$((Y + HEIGHT - editor_height - border))
echo "Standalone window ${window} at ${X},${Y} ${WIDTH}x${HEIGHT}; editor at ${origin_x},${origin_y} on ${DISPLAY}"
sleep 0.5

xdo() { timeout 5 xdotool "$@" || fail "xdotool $* failed"; }

# A press, ten small moves and a release, as a hand drags.
drag()
{
    local from_x=$((origin_x + $1)) from_y=$((origin_y + $2)) to_x=$((origin_x + $3)) to_y=$((origin_y + $4))
    xdo mousemove "${from_x}" "${from_y}"
    sleep 0.2
    xdo mousedown 1
    sleep 0.2
    for i in $(seq 1 10); do
        xdo mousemove $((from_x + (to_x - from_x) * i / 10)) $((from_y + (to_y - from_y) * i / 10))
        sleep 0.05
    done
    sleep 0.2
    xdo mouseup 1
    sleep 0.3
}

step="dragging the token"
drag "${token_from[@]}" "${token_to[@]}"
step="dragging the microphone"
drag "${microphone_from[@]}" "${microphone_to[@]}"
step="switching to layout mode"
xdo mousemove $((origin_x + live_toggle[0])) $((origin_y + live_toggle[1]))
sleep 0.1
xdo click 1
sleep 0.5

if [[ -n "${QUENDA_WINDOW_TEST_SCREENSHOT:-}" ]]; then
    timeout 10 import -window root "${QUENDA_WINDOW_TEST_SCREENSHOT}" || fail "cannot take a screenshot"
fi

# --- Close as a window manager's close button would; the Standalone saves its state and quits.
step="closing the window"
kill -0 "${app_pid}" 2>/dev/null || fail "the Standalone exited before it was closed"
timeout 10 python3 "${helper}" close "${window}" || fail "cannot send WM_DELETE_WINDOW"
exited() { ! kill -0 "${app_pid}" 2>/dev/null; }
wait_for 20 exited || fail "the Standalone did not quit within 20 s of closing its window"
app_status=0
wait "${app_pid}" || app_status=$?
app_pid=""
((app_status == 0)) || fail "the Standalone exited with status ${app_status}"

# --- The saved state.
step="checking the saved state"
settings="${HOME}/.config/Quenda.settings"
[[ -s "${settings}" ]] || fail "the Standalone saved no settings at ${settings}"
expectations="$(printf '{"token_from": [%d, %d], "token_to": [%d, %d], "microphone_from": [%d, %d], "microphone_to": [%d, %d]}' \
    "${token_from[@]}" "${token_to[@]}" "${microphone_from[@]}" "${microphone_to[@]}")"
check_status=0
check_output="$(timeout 20 python3 "${helper}" check "${settings}" "${expectations}" 2>&1)" || check_status=$?
echo "${check_output}"
((check_status == 0)) || fail "$(tail -n 1 <<< "${check_output}")"
echo "window test passed: token and microphone dragged, layout mode saved"
