#!/usr/bin/env bash
# Runs win32_host_check.exe (built by check_win32_build.sh) under wine64, so the Windows platform
# layer executes against a second implementation of the Win32 API, not only compiles.
#   run_win32_check.sh <win32_host_check.exe> <work dir> <product version>
# Everything Wine keeps lives in <work dir>: the prefix, a home folder and the logs. Wine cannot
# create windows without an X display, so the program runs on a private Xvfb server.
set -uo pipefail
exe=$1 work=$(realpath -m "$2") version=$3 # Wine takes only an absolute prefix

wine=$(command -v wine64 || true)
[[ -z "$wine" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64 # Debian keeps it off PATH
if [[ -z "$wine" ]]; then
    echo "SKIP: wine64 is not installed (package wine64); the Windows code is compiled but not run"
    exit 77
fi
wineserver=
for candidate in "$(dirname "$wine")/wineserver" "$(dirname "$wine")/wineserver64" "$(command -v wineserver)"; do
    [[ -n "$candidate" && -x "$candidate" ]] && { wineserver=$candidate; break; }
done
if [[ -z "$wineserver" ]]; then
    echo "SKIP: wine64 has no wineserver beside it; the Windows code is not run"
    exit 77
fi
if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed (package xvfb); Wine needs a display to create windows"
    exit 77
fi
if [[ ! -f "$exe" ]]; then
    echo "SKIP: $exe was not built (no mingw-w64); the Windows code is not run"
    exit 77
fi

mkdir -p "$work"
# One run at a time per prefix (two ctest runs in one build tree).
exec 9>"$work/lock"
flock -w 600 9 || { echo "FAIL: the Wine prefix $work/prefix stays locked"; exit 1; }

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No prompts to install Mono or Gecko, and no menu entries or file types written to the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME WAYLAND_DISPLAY
mkdir -p "$HOME"

xvfb_pid=
cleanup() {
    timeout 30 "$wineserver" -k >/dev/null 2>&1
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# Xvfb picks a free display itself and names it on descriptor 3 once it accepts clients.
rm -f "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "FAIL: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")

# A prefix is ready only once wineboot has finished and the server has written the registry; a run
# that was cut short before that starts again from nothing.
if [[ ! -f "$WINEPREFIX/.opac-ready" ]]; then
    echo "Creating the private Wine prefix $WINEPREFIX (first run only)"
    rm -rf "$WINEPREFIX"
    if ! timeout 240 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 ||
        ! timeout 60 "$wineserver" -w; then
        echo "FAIL: wineboot could not create the Wine prefix"
        cat "$work/wineboot.log"
        exit 1
    fi
    touch "$WINEPREFIX/.opac-ready"
fi

timeout 240 "$wine" "$exe" "$version" </dev/null 2>"$work/wine.log"
code=$?
if [[ $code -ne 0 ]]; then
    echo "FAIL: win32_host_check.exe ended with exit code $code under $("$wine" --version 2>/dev/null)"
    [[ -s "$work/wine.log" ]] && { echo "Wine's own output:"; cat "$work/wine.log"; }
    exit 1
fi
echo "Windows host code ran under $("$wine" --version 2>/dev/null)"
