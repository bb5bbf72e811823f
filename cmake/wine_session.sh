#!/bin/sh
# Runs "$@" (wine and a Windows program) for CTest, once a wine session is running.
# The first wine process of a session starts wine's background services, and they keep that
# process's standard error open as long as the session lasts: CTest would wait for them long
# after the program ended. So the session is started here, by a process with nothing open.
# Address space randomization now and then puts something where wine maps a Windows process's
# shared data ("failed to map the shared user data"), and that process dies as it starts; the
# programs run without it.
wine=$1
norandom="setarch $(uname -m) --addr-no-randomize"
lock="${TMPDIR:-/tmp}/attrcomp-wine-session-$(id -u)"
(
    flock 9
    if ! pgrep -u "$(id -u)" wineserver >/dev/null; then
        $norandom "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    fi
) 9>"$lock"
exec $norandom "$@"
