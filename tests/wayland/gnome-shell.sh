# Sourced by the tests that judge the Wayland program on GNOME Shell: the shell headless
# (one virtual monitor, software rendering, unsafe mode so that its Eval and Screenshot
# answer) as the test's ordinary user, on buses of its own. Needs USER_NAME (a user the test
# made), WORK (a folder that user can enter) and poll.sh; the test removes the user and WORK.
#
#   gnome_start [WIDTHxHEIGHT...] starts the shell (one virtual monitor of each size, by
#                                default one 1280x720), waits until it answers, its overview
#                                is closed and its virtual keyboard is on the seat
#   gnome_eval JS                prints what JS gives (a string bare, anything else as JSON);
#                                fails, saying why on stderr, when the shell reports an error
#   gnome_shot FILE              a PNG of the whole screen as the shell composes it
#   gnome_monitors CONNECTOR=SCALE...
#                                the monitors named, left to right at those scales, each at
#                                its current mode; any other one off (to clients, unplugged).
#                                Fractional scales need the experimental feature
#                                scale-monitor-framebuffer (GNOME_SETTINGS)
#   gnome_key KEYVAL_NAME        presses and releases one key (Clutter's name: a, Escape,
#                                Shift_L) on the shell's virtual keyboard
#   gnome_run_as_user CMD...     runs CMD in the user's session (exec with GNOME_EXEC=1, so
#                                that a background job is CMD itself)
#   gnome_stop                   ends the shell and everything of the user's; fails while any
#                                of it is left
# GNOME_SETTINGS, set before gnome_start, holds "schema key value" lines applied before the
# shell starts. GNOME_RUN is the session's runtime folder, GNOME_RUN/shell.log the shell's log.
#
# The shell is kept apart from the machine's services: its system bus is a private one
# without services (the machine's would start polkit and more as root), and a mount namespace
# puts an empty folder over /run/systemd: the shell takes /run/systemd/seats as the sign of
# logind and would ask that bus for a login session. Its sockets are paths in GNOME_RUN, so
# that clients reach it from outside the namespace.

GNOME_PID=""
GNOME_RUN=""
GNOME_SETTINGS="${GNOME_SETTINGS:-}"

# The tools the rig needs; prints the first missing one. With a judge's root
# (tests/wayland/judge-root.sh, entered and mounted by the test) the shell, its buses and
# gsettings run there; the calls on its buses and the program run on the host.
gnome_missing_tool() {
    local tool
    for tool in gnome-shell dbus-daemon gsettings setpriv; do
        judge_has "$tool" || { echo "$tool${JUDGE_ROOT_DIR:+ in $JUDGE_ROOT_DIR}"; return 0; }
    done
    for tool in unshare setpriv; do
        command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
    done
    # Root's python3 may not be the system's, which is the one with python3-dbus.
    /usr/bin/python3 -c 'import dbus' 2>/dev/null || { echo "python3-dbus"; return 0; }
    return 1
}

gnome_run_as_user() {
    ${GNOME_EXEC:+exec} setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i \
        HOME="$WORK/home" USER="$USER_NAME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$GNOME_RUN" \
        WAYLAND_DISPLAY=wayland-0 DBUS_SESSION_BUS_ADDRESS="unix:path=$GNOME_RUN/bus" "$@"
}

# One call on the session bus: eval JS, shot FILE, or monitors CONNECTOR=SCALE...
_gnome_call() {
    gnome_run_as_user /usr/bin/python3 -c '
import dbus, json, sys
bus = dbus.SessionBus()
if sys.argv[1] == "eval":
    shell = dbus.Interface(bus.get_object("org.gnome.Shell", "/org/gnome/Shell"), "org.gnome.Shell")
    ok, result = shell.Eval(sys.argv[2])
    if not ok:
        sys.exit("Eval: " + result)
    value = json.loads(result) if result else None
    print(value if isinstance(value, str) else json.dumps(value))
elif sys.argv[1] == "monitors":
    config = dbus.Interface(bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
                            "org.gnome.Mutter.DisplayConfig")
    serial, monitors, _, _ = config.GetCurrentState()
    current = {}
    for monitor in monitors:
        # A monitor turned off has no current mode: its preferred one.
        for mode in sorted(monitor[1], key=lambda m: not m[6].get("is-current")):
            if mode[6].get("is-current") or mode[6].get("is-preferred"):
                current.setdefault(str(monitor[0][0]), (str(mode[0]), int(mode[1])))
    logical, x = [], 0
    for i, wanted in enumerate(sys.argv[2:]):
        connector, scale = wanted.split("=")
        mode, width = current[connector]
        logical.append(dbus.Struct((x, 0, dbus.Double(float(scale)), dbus.UInt32(0), i == 0,
                                    [dbus.Struct((connector, mode, dbus.Dictionary({}, signature="sv")))]),
                                   signature=None))
        x += round(width / float(scale))
    # 1: temporary, as a test wants it (no confirmation, nothing stored).
    config.ApplyMonitorsConfig(serial, dbus.UInt32(1), logical, dbus.Dictionary({}, signature="sv"))
else:
    shots = dbus.Interface(bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
                           "org.gnome.Shell.Screenshot")
    ok, used = shots.Screenshot(False, False, sys.argv[2])
    if not ok or used != sys.argv[2]:
        sys.exit("Screenshot: not written to " + sys.argv[2])
' "$@"
}

gnome_eval() {
    _gnome_call eval "$1"
}

# True when JS gives true.
gnome_true() {
    [ "$(gnome_eval "$1" 2>/dev/null)" = true ]
}

gnome_shot() {
    # The shell writes as the user, into the user's folder; the file then goes where asked.
    local tmp="$GNOME_RUN/shot-$$-$RANDOM.png"
    _gnome_call shot "$tmp" || return 1
    mv "$tmp" "$1"
}

gnome_monitors() {
    _gnome_call monitors "$@"
}

gnome_key() {
    gnome_eval "const {Clutter, GLib} = imports.gi;
        const keyval = Clutter['KEY_$1'];
        if (keyval === undefined)
            throw new Error('no key named $1');
        const t = GLib.get_monotonic_time();
        globalThis.maretoKeyboard.notify_keyval(t, keyval, Clutter.KeyState.PRESSED);
        globalThis.maretoKeyboard.notify_keyval(t + 1000, keyval, Clutter.KeyState.RELEASED);
        true" >/dev/null
}

gnome_start() {
    local size="${*:-1280x720}"
    GNOME_RUN="$WORK/gnome-run"
    install -d -m 700 -o "$USER_NAME" -g "$USER_NAME" "$GNOME_RUN"
    # A shell started again: the sockets of the buses before, killed, are left.
    rm -f "$GNOME_RUN/bus" "$GNOME_RUN/system-bus"
    cat >"$WORK/gnome-system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$GNOME_RUN/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    printf '%s\n' "$GNOME_SETTINGS" >"$WORK/gnome-settings"
    cat >"$WORK/gnome-session" <<'SESSION'
#!/bin/sh
cd "$XDG_RUNTIME_DIR"
dbus-daemon --config-file="$CONF" --nofork --nopidfile >system-bus.log 2>&1 &
dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >session-bus.log 2>&1 &
while [ ! -S bus ] || [ ! -S system-bus ]; do sleep 0.1; done
while read -r schema key value; do
    [ -z "$schema" ] || gsettings set "$schema" "$key" "$value" || exit 1
done <"$SETTINGS"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system-bus"
monitors=""
for size in $SIZE; do monitors="$monitors --virtual-monitor $size"; done
exec gnome-shell --headless --wayland --no-x11 $monitors --unsafe-mode >shell.log 2>&1
SESSION
    chmod 644 "$WORK/gnome-system-bus.conf" "$WORK/gnome-settings"
    chmod 755 "$WORK/gnome-session"
    # unshare, sh, setpriv, env and the session exec each other: the job is the shell. In a
    # judge's root /run is a tmpfs of the test's own, without logind's seats: no namespace.
    local where=(unshare -m -- sh -c '[ ! -d /run/systemd ] || mount -t tmpfs -o mode=755 none /run/systemd || exit 1
        exec "$@"' sh)
    [ -z "$JUDGE_ROOT_DIR" ] || where=("${JUDGE_RUN[@]}")
    (exec "${where[@]}" setpriv --reuid="$USER_NAME" --regid="$USER_NAME" --init-groups -- env -i HOME="$WORK/home" \
        USER="$USER_NAME" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$GNOME_RUN" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$GNOME_RUN/bus" CONF="$WORK/gnome-system-bus.conf" \
        SETTINGS="$WORK/gnome-settings" SIZE="$size" "$WORK/gnome-session") &
    GNOME_PID=$!
    poll 90 gnome_true '!Main.layoutManager._startingUp' || { _gnome_start_failed "the shell did not come up"; return 1; }
    # It starts in the overview; clients are judged on the desktop.
    poll 30 gnome_true 'Main.overview.hide(); !Main.overview.visible && !Main.overview.animationInProgress' ||
        { _gnome_start_failed "the overview did not close"; return 1; }
    # Headless, the seat has no keyboard: one made once, in the shell, for all keys. Clients
    # get a wl_keyboard once the seat lists it.
    gnome_eval 'const Clutter = imports.gi.Clutter;
        globalThis.maretoKeyboard = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        true' >/dev/null || { _gnome_start_failed "no virtual keyboard"; return 1; }
    poll 30 gnome_true 'const Clutter = imports.gi.Clutter;
        Clutter.get_default_backend().get_default_seat().list_devices()
            .some(d => d.get_device_type() === Clutter.InputDeviceType.KEYBOARD_DEVICE)' ||
        { _gnome_start_failed "the virtual keyboard is not on the seat"; return 1; }
}

_gnome_start_failed() {
    echo "gnome_start: $1" >&2
    tail -8 "$GNOME_RUN/shell.log" "$GNOME_RUN/system-bus.log" "$GNOME_RUN/session-bus.log" >&2 2>/dev/null
}

_gnome_user_gone() {
    local pids
    pids="$(pgrep -u "$USER_NAME" 2>/dev/null || true)"
    [ -z "$pids" ] && return 0
    kill -KILL $pids 2>/dev/null || true
    return 1
}

_gnome_shell_ended() {
    ! kill -0 "$GNOME_PID" 2>/dev/null
}

gnome_stop() {
    if [ -n "$GNOME_PID" ]; then
        kill "$GNOME_PID" 2>/dev/null
        poll 10 _gnome_shell_ended || echo "gnome_stop: the shell ignored SIGTERM" >&2
    fi
    # The buses and what they started (accessibility bus, dconf) go with everything else of
    # the user's; the namespace goes with its last process.
    poll 30 _gnome_user_gone || { echo "gnome_stop: processes of $USER_NAME are left" >&2; return 1; }
    [ -n "$GNOME_PID" ] && wait "$GNOME_PID" 2>/dev/null
    GNOME_PID=""
    return 0
}
