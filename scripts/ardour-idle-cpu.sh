#!/usr/bin/env bash
# The CPU of an idle Ardour 7.3 session holding the plug-in, with no editor: each thread's CPU time over a
# stretch of SECONDS (default 15), as a share of one core, from /proc/PID/task/*/schedstat; the threads that
# appeared when the plug-in was added are the plug-in's (its JUCE message and timer threads). A measurement,
# not a test. Needs Debian's ardour (scripts/setup-deps.sh installs it) and an X display (the plug-in opens
# it), e.g. xvfb-run -a bash scripts/ardour-idle-cpu.sh build/Vantrelo_artefacts/RelWithDebInfo/VST3/Vantrelo.vst3
set -euo pipefail
bundle="$(realpath "$1")"; seconds="${2:-15}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/vst3"
cp -a "$bundle" "$work/vst3/"   # the only bundle Ardour sees
run() {
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
        XDG_DATA_HOME="$work/home/.local/share" VST3_PATH="$work/vst3" LD_LIBRARY_PATH=/usr/lib/ardour7 "$@"
}
run /usr/lib/ardour7/ardour-vst3-scanner -q -f "$work/vst3/$(basename "$bundle")" >/dev/null
touch -d "+5 seconds" "$work"/home/.cache/ardour7/vst/*.v3i   # newer than the module, as Ardour wants
run ardour7-lua "$here/ardour-idle-session.lua" "$work/session" "$((seconds + 5))" >"$work/out" 2>&1 &
waitfor() { for _ in $(seq 1 600); do grep -q "^$1\|^failed" "$work/out" && return; sleep 0.1; done; }
tasks() { for t in /proc/"$pid"/task/*; do echo "$(basename "$t") $(cut -d' ' -f1 "$t/schedstat") $(cat "$t/comm")"; done | sort; }
waitfor "session: ready"
pid="$(pgrep -f "ardour-idle-session.lua $work/session" | while read -r p; do [ "$(cat /proc/"$p"/comm)" != env ] && echo "$p"; done | tail -n1)"
tasks | cut -d' ' -f1 >"$work/before"
waitfor "plugin: ready"
grep -q "^failed" "$work/out" && { cat "$work/out"; exit 1; }
sleep 2   # the plug-in settles after it is added
tasks >"$work/a"; sleep "$seconds"; tasks >"$work/b"
join "$work/a" "$work/b" | awk -v s="$seconds" -v known="$(tr '\n' ' ' <"$work/before")" '
    BEGIN { n = split (known, ids, " "); for (i = 1; i <= n; ++i) before[ids[i]] = 1 }
    {
        used = ($4 - $2) / 1e9; all += used
        mark = ($1 in before) ? "" : " (appeared with the plug-in)"
        if (mark != "") plugin += used
        if (used >= 0.00005 || mark != "") printf "thread %s %s: %.4f s (%.3f %%)%s\n", $1, $3, used, 100 * used / s, mark
    }
    END {
        printf "the plug-in'"'"'s threads together: %.4f s (%.3f %%)\n", plugin, 100 * plugin / s
        printf "the whole process: %.4f s (%.3f %%) over %s s\n", all, 100 * all / s, s
    }'
wait
