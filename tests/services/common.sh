# shellcheck shell=bash disable=SC2034 # variables are for the scripts that source this
# Shared by the private-service scripts: where a fixture writes its
# environment file, how it says it was skipped, how it stops processes.
#
# A fixture's setup writes <services dir>/<fixture>.env with KEY=VALUE lines
# that the shared test main imports into every test that lists the fixture.
# When the service cannot run here (not root, program missing) the setup
# succeeds without an env file and writes <fixture>.skip with the reason;
# tests then skip with that reason. A service that should run but fails to
# start fails the setup.

action=${1:-}
services_dir=${2:-}
fixture=$(basename "$0")
if [ "$action" != start ] && [ "$action" != stop ] || [ -z "$services_dir" ]; then
    echo "usage: $0 start|stop SERVICES_DIR" >&2
    exit 2
fi
env_file="$services_dir/$fixture.env"
skip_file="$services_dir/$fixture.skip"
state_file="$services_dir/$fixture.state"
mkdir -p "$services_dir"

# Records why the fixture does not run here and ends the setup successfully.
skip() {
    echo "$fixture: skipped: $*" >&2
    printf '%s\n' "$*" >"$skip_file"
    exit 0
}

# Fails unless every named program is installed.
need_programs() {
    local p
    for p in "$@"; do
        command -v "$p" >/dev/null 2>&1 || skip "$p is not installed (run scripts/install-deps)"
    done
}

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# True while process $1 exists and is not a zombie.
alive() {
    [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null
}

# Stops processes by id: TERM to all, then KILL to those still there after 5 s.
stop_pid() {
    local pid _ left
    for pid in "$@"; do
        if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
    done
    for _ in $(seq 50); do
        left=""
        for pid in "$@"; do
            if [ -n "$pid" ] && alive "$pid"; then left="$left $pid"; fi
        done
        [ -z "$left" ] && return 0
        sleep 0.1
    done
    for pid in $left; do
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tries=$1 _
    shift
    for _ in $(seq "$tries"); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Reads KEY from the fixture's state file.
state() {
    [ -f "$state_file" ] || return 0
    sed -n "s/^$1=//p" "$state_file" | head -n 1
}
