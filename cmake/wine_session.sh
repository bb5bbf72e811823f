#!/bin/sh
# Runs "$@" (wine and a Windows program) for CTest, once a wine session is running.
# The first wine process of a session starts wine's background services, and they keep that
# process's standard error open as long as the session lasts: CTest would wait for them long
# after the program ended. So the session is started here, by a process with nothing open.
wine=$1
lock="${TMPDIR:-/tmp}/attrcomp-wine-session-$(id -u)"
(
    flock 9
    if ! pgrep -u "$(id -u)" wineserver >/dev/null; then
        "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    fi
) 9>"$lock"
exec "$@"
