# Sourced by the benchmarks that start the application: a work folder, a private Xvfb display and a private
# session bus, all stopped (by PID) and removed on exit. Sets workdir, DISPLAY, DBUS_SESSION_BUS_ADDRESS;
# a script that starts the application stores its PID in app_pid so the clean-up stops it too.
workdir="$(mktemp -d)"
app_pid="" bus_pid="" xvfb_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp >"$workdir/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$workdir/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$workdir/display")"
dbus-daemon --session --nofork --print-address=1 >"$workdir/bus" 2>/dev/null &
bus_pid=$!
for _ in $(seq 50); do [[ -s "$workdir/bus" ]] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$workdir/bus")"
