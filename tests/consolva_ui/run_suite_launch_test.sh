#!/usr/bin/env bash
# The run command's launch step, as a user without a display gets it: the
# console comes up under a virtual display with its bus name owned, reads the
# simulated printer, shows its main window (found by its title and captured,
# not blank), and ending the console ends everything the command started.
# The user's settings and data of an earlier run are kept and the rest of
# that run is gone; the display is served over VNC (--vnc). A second start
# while the run is open refuses and leaves the open run as it is.
# Given a user, the command runs as that user (no scheduler of its own: the
# console's printer list is seeded with the printer's address) from a
# checkout and a build folder that user can reach, as a user's own clone
# would be: the checkout and the built suite are mounted into a folder of
# the user's, since the tested ones may lie where only root may enter (a
# clone in root's home, mode 0700). That run starts clean (--reset): the
# earlier run's settings and data are gone too.
# As root the test runs in a network and mount namespace of its own: its
# loopback net is free of whatever else holds the printer's demo address (a
# run command a person has open, the same test of another build folder),
# and its mounts are seen by nobody else and end with it.
#   run_suite_launch_test.sh <source dir> <build dir> [user]
set -uo pipefail
src=$1 build=$2 user=${3:-}
artefacts=$build/artefacts/consolva_ui
if [ "$(id -u)" -eq 0 ] && [ "${ORVANE_LAUNCH_TEST_INSIDE:-}" != 1 ]; then
    # The user's folder is removed from out here, where the mounts into it
    # are not seen: only its own files go.
    own=$(mktemp -d)
    chmod 0755 "$own"
    ORVANE_LAUNCH_TEST_INSIDE=1 ORVANE_LAUNCH_TEST_OWN=$own \
        unshare --net --mount --propagation private bash "$0" "$@"
    status=$?
    rm -rf "$own"
    exit "$status"
fi
if [ "${ORVANE_LAUNCH_TEST_INSIDE:-}" = 1 ]; then
    ip link set lo up || { echo "FAIL: no loopback net in the test's namespace"; exit 1; }
fi
as_user=()
if [ -n "$user" ]; then
    own=${ORVANE_LAUNCH_TEST_OWN:?"FAIL: running as $user needs root"}
    mkdir -p "$own/src" "$own/build/suite" "$own/build/printersim"
    chown "$user" "$own/build"
    for pair in "$src:$own/src" "$build/suite:$own/build/suite" \
        "$build/printersim:$own/build/printersim"; do
        mount --bind "${pair%%:*}" "${pair#*:}" && mount -o remount,bind,ro "${pair#*:}" ||
            { echo "FAIL: $pair not mounted for $user"; exit 1; }
    done
    src=$own/src build=$own/build
    as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
             env HOME="$own" USER="$user")
fi
run=$build/run-suite
fail() {
    echo "FAIL: $*"
    [ -f "$run/printersim.log" ] && tail -5 "$run/printersim.log"
    # What the command and the console said, and the windows there were.
    [ -f "$build/run-suite-launch.log" ] && tail -20 "$build/run-suite-launch.log"
    xwininfo -root -tree 2>/dev/null | grep -i consolva
    exit 1
}
# Waits up to 40 s for a condition, checking every tenth of a second.
wait_for() { for _ in $(seq 400); do eval "$1" && return 0; sleep 0.1; done; return 1; }
# Whether what a command prints holds a text. The whole output is read first:
# under pipefail, a `| grep -q` that stops reading at the match fails the
# pipeline whenever the command still had output to write.
prints() {
    local out
    out=$("${@:2}" 2>/dev/null)
    [[ $out == *"$1"* ]]
}

# What an earlier run left: the user's settings and data, and that run's own.
mkdir -p "$run"/{config,data,runtime}
for kept in config/earlier-run data/earlier-run runtime/earlier-run; do
    echo earlier >"$run/$kept"
done
[ -n "$user" ] && chown -R "$user" "$run"
options=(--launch --vnc)
[ -n "$user" ] && options=(--launch --reset)

unset DISPLAY WAYLAND_DISPLAY
rm -f "$run/run.env"
ORVANE_BUILD_DIR=$build setsid "${as_user[@]}" "$src/scripts/run-suite" "${options[@]}" \
    >"$build/run-suite-launch.log" 2>&1 &
script_pid=$!
trap 'kill -- -$script_pid 2>/dev/null' EXIT

wait_for 'grep -q "^CONSOLE_PID=" "$run/run.env" 2>/dev/null' || fail "the console was not started"
set -a
. "$run/run.env"
set +a
[ -e "$run/runtime/earlier-run" ] && fail "the earlier run's runtime folder was kept"
for kept in config/earlier-run data/earlier-run; do
    if [ -n "$user" ]; then
        [ -e "$run/$kept" ] && fail "--reset kept $kept"
    else
        [ -e "$run/$kept" ] || fail "the earlier run's $kept is gone"
    fi
done
if [ -z "$user" ]; then
    # A VNC viewer reaches the virtual display where the command said.
    grep -q "connect a VNC viewer to localhost:$VNC_PORT" "$build/run-suite-launch.log" ||
        fail "the command did not say where to connect a VNC viewer"
    banner=$(python3 - "$VNC_PORT" <<"PY"
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10) as s:
    print(s.recv(12).decode(errors="replace").strip())
PY
    ) || fail "nothing answers on the VNC port $VNC_PORT"
    [[ $banner == RFB* ]] || fail "the VNC port answers \"$banner\""
fi

owner() {
    # A session bus answers only its own user.
    prints "boolean true" "${as_user[@]}" dbus-send --session --print-reply \
        --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:com.orvane.Consolva
}
wait_for owner || fail "the console's bus name is not owned"
# A second start while this run is open refuses, clearing nothing of it.
second=$(ORVANE_BUILD_DIR=$build timeout 30 "${as_user[@]}" "$src/scripts/run-suite" --launch --reset 2>&1)
second_status=$?
[ "$second_status" -ne 0 ] || fail "a second run command started beside the open one"
[[ $second == *"already running"* ]] || fail "a second run command said \"$second\""
[ -e "$run/run.env" ] || fail "a second run command cleared the open run's folder"
[ -n "$user" ] || [ -e "$run/config/earlier-run" ] ||
    fail "a second run command removed the user's settings"
owner || fail "a second run command broke the open run's bus"
wait_for 'grep -q "answered [1-9]" "$run/printersim.log"' || fail "the printer was never read"

# The title is the program's name, followed by the selected printer's name
# and location once a printer is selected.
window() { xwininfo -root -tree 2>/dev/null | awk '/"Consolva[^"]*": \("Consolva"/ {print $1; exit}'; }
wait_for '[ -n "$(window)" ]' || fail "no main window titled Consolva"
wait_for 'prints "\"Consolva Lmx T7200" xwininfo -root -tree' ||
    fail "the main window's title does not name the selected printer"
# The window carries the console's drawn icon for title bars and switchers.
prints "Icon (64 x 64)" xprop -id "$(window)" _NET_WM_ICON ||
    fail "the main window has no icon"
shot=$artefacts/run_suite_window${user:+_$user}.xwd
mkdir -p "$(dirname "$shot")"
# The window is drawn once the walk has read the printer; capture it then.
wait_for 'xwd -id "$(window)" -out "$shot" 2>/dev/null && python3 - "$shot" <<"PY"
import struct, sys
d = open(sys.argv[1], "rb").read()
header = struct.unpack(">I", d[:4])[0]
colours = struct.unpack(">I", d[76:80])[0]
pixels = d[header + colours * 12:]
sys.exit(0 if len({pixels[i:i + 4] for i in range(0, len(pixels), 4)}) > 8 else 1)
PY' || fail "the main window is blank"

kill "$CONSOLE_PID"
wait_for '! kill -0 "$script_pid" 2>/dev/null' || fail "the run command did not end with the console"
for pid in "$PRINTERSIM_PID"; do
    kill -0 "$pid" 2>/dev/null && fail "process $pid was left running"
done
# The VNC server goes with the virtual display.
[ -z "${VNC_PID:-}" ] || wait_for '! kill -0 "$VNC_PID" 2>/dev/null' ||
    fail "the VNC server was left running"
rm -f "$run"/{config,data}/earlier-run
owner && fail "the bus still answers"
if [ -n "$user" ]; then
    # The printer was found through the seeded list, by the user's console.
    [ -d "$run/cupsd" ] && fail "a scheduler was started for $user"
    [ "$(stat -c %U "$run/data/com.orvane/Orvane/LmxQVCA/ManagedPrinters/managed_printers.xml")" = "$user" ] ||
        fail "the printer list is not $user's"
fi
trap - EXIT
echo "PASS"
