#!/usr/bin/env bash
# The set-up (scripts/setup-deps.sh) run for real, with stand-ins for the programs that install, download
# and build (apt-get, dpkg-query, dpkg-source, dpkg, curl, cmake), into a prefix of its own:
#  1. two set-ups started together into one prefix: one waits for the other and says so, the steps of the
#     two never interleave, both succeed and the second reuses what the first made;
#  2. a set-up stopped in the middle leaves no lock behind: the next one runs without waiting;
#  3. each step failing in turn: the set-up stops, names the step and the failing command, and shows the
#     end of the command's output.
#
#   setup-deps-test.sh SOURCE_ROOT
set -euo pipefail

root="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { printf 'FAILED: %s\n' "$*"; failures=$((failures + 1)); }

# The set-up beside a patch folder of its own, with one patch of a file that juceaide is compiled from.
mkdir -p "$tmp/scripts/patches"
cp "$root/scripts/setup-deps.sh" "$root/scripts/juce-tree.sh" "$tmp/scripts/"
cat > "$tmp/scripts/patches/juce-core-fix.patch" <<'EOF'
--- a/modules/juce_core/juce_core.h
+++ b/modules/juce_core/juce_core.h
@@ -1 +1 @@
-int core = 1;
+int core = 2;
EOF

# A source tarball such as the archive serves: one top folder.
mkdir -p "$tmp/tarball/vst3sdk"
printf 'cmake_minimum_required(VERSION 3.22)\n' > "$tmp/tarball/vst3sdk/CMakeLists.txt"
tar -czf "$tmp/tarball.tar.gz" -C "$tmp/tarball" vst3sdk

# The stand-ins: one script, named after each program it stands in for. Each call is a line in
# $STUB_EVENTS ("RUNNER what"). STUB_FAIL names a call that fails, with its own output; STUB_HOLD names
# a build that waits until the file $STUB_RELEASE exists. A juceaide build waits until the other set-up
# of the pair has either said that it waits, or reached a juceaide build of its own: before set-ups took
# turns, the two builds always overlapped.
mkdir -p "$tmp/bin"
cat > "$tmp/bin/stand-in" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
program=$(basename "$0")
event() { printf '%s %s\n' "${STUB_RUNNER:-solo}" "$*" >> "$STUB_EVENTS"; }
broken() { # broken NAME: fails when STUB_FAIL is NAME, with output on both streams as the real one has
    if [ "${STUB_FAIL:-}" = "$1" ]; then
        printf 'stand-in %s: step output before the failure\n' "$1"
        printf 'stand-in %s: broke on purpose\n' "$1"
        printf 'stand-in %s: error text on stderr\n' "$1" >&2
        exit 3
    fi
}
wait_for() { # wait_for WHAT COMMAND...: up to a generous bound
    local i
    for ((i = 0; i < 1200; i++)); do
        if "${@:2}"; then return 0; fi
        sleep 0.05
    done
    printf 'stand-in: waited in vain for %s\n' "$1" >&2
    exit 4
}
peer_waits_or_builds() {
    grep -q 'waiting for it to finish' "$STUB_PEER_OUTPUT" 2> /dev/null \
        || grep -q "^$STUB_PEER build juceaide" "$STUB_EVENTS"
}
last() { printf '%s\n' "${@: -1}"; }
case "$program" in
dpkg-query)
    event dpkg-query
    [ "${STUB_FAIL:-}" = apt-install ] && exit 1
    for a in "$@"; do [[ "$a" == -* ]] || printf '%s install ok installed\n' "$a"; done ;;
apt-get)
    for a in "$@"; do
        case "$a" in
        update) event apt-get update; broken apt-update; exit 0 ;;
        install) event apt-get install; broken apt-install; exit 0 ;;
        source) event apt-get source; broken apt-source
            touch juce_8.0.6+ds-2.dsc juce_8.0.6+ds.orig.tar.xz; exit 0 ;;
        download) event apt-get download; broken fonts
            touch fonts-inter_4.0~beta7+ds-1_all.deb; exit 0 ;;
        esac
    done
    exit 100 ;;
dpkg-source)
    event dpkg-source; broken dpkg-source
    dest=$(last "$@")
    mkdir -p "$dest/modules/juce_core" "$dest/extras/Build"
    printf 'cmake_minimum_required(VERSION 3.22)\n' > "$dest/CMakeLists.txt"
    if [ "${STUB_FAIL:-}" = patch ]; then
        printf 'int core = 7;\n' > "$dest/modules/juce_core/juce_core.h"
    else
        printf 'int core = 1;\n' > "$dest/modules/juce_core/juce_core.h"
    fi ;;
dpkg)
    event dpkg; broken dpkg
    dir=$(last "$@")
    mkdir -p "$dir/usr/share/fonts/opentype/inter"
    touch "$dir/usr/share/fonts/opentype/inter/Inter-Regular.otf" "$dir/usr/share/fonts/opentype/inter/Inter-Bold.otf" ;;
curl)
    event curl; broken curl
    out=""
    while (($#)); do [ "$1" = -o ] && out="$2"; shift; done
    cp "$STUB_TARBALL" "$out" ;;
cmake)
    if [ "$1" = --build ]; then
        build="$2" target=""
        while (($#)); do [ "$1" = --target ] && target="$2"; shift; done
        event build "$target"
        [ "$target" = juceaide ] && [ -n "${STUB_PEER:-}" ] && wait_for "the other set-up" peer_waits_or_builds
        [ "${STUB_HOLD:-}" = "$target" ] && wait_for "$STUB_RELEASE" test -e "$STUB_RELEASE"
        broken "$target-build"
        mkdir -p "$build/bin"
        printf '#!/bin/sh\n' > "$build/bin/$target"
        chmod +x "$build/bin/$target"
        event built "$target"
    else
        build=""
        while (($#)); do [ "$1" = -B ] && build="$2"; shift; done
        event configure
        broken configure
        mkdir -p "$build"
    fi ;;
esac
EOF
chmod +x "$tmp/bin/stand-in"
for p in apt-get dpkg-query dpkg-source dpkg curl cmake; do ln -s stand-in "$tmp/bin/$p"; done

export PATH="$tmp/bin:$PATH" STUB_TARBALL="$tmp/tarball.tar.gz" JOBS=1
unset APT_CONFIG STUB_FAIL STUB_HOLD STUB_PEER STUB_RUNNER

# set_up PREFIX OUTPUT [VAR=VALUE...]: the set-up into PREFIX in the background, its output in OUTPUT.
set_up() {
    local prefix="$1" output="$2"; shift 2
    env "$@" DEPS_PREFIX="$prefix" STUB_EVENTS="$prefix.events" bash "$tmp/scripts/setup-deps.sh" > "$output" 2>&1 &
}
complete() { # complete PREFIX: what a finished set-up leaves
    [ -x "$1/bin/juceaide-8.0.6+ds-2" ] && [ -x "$1/bin/validator" ] && [ -f "$1/juce-8.0.6+ds-2/.vantrelo-patches" ] \
        && [ -f "$1/fonts-inter-4.0~beta7+ds-1/usr/share/fonts/opentype/inter/Inter-Bold.otf" ] \
        && grep -qx 'int core = 2;' "$1/juce-8.0.6+ds-2/modules/juce_core/juce_core.h"
}
show() { sed 's/^/    | /' "$1"; }

# 1. Two set-ups at once into one prefix.
prefix="$tmp/shared"
set_up "$prefix" "$tmp/a.out" STUB_RUNNER=a STUB_PEER=b STUB_PEER_OUTPUT="$tmp/b.out"
pid_a=$!
set_up "$prefix" "$tmp/b.out" STUB_RUNNER=b STUB_PEER=a STUB_PEER_OUTPUT="$tmp/a.out"
pid_b=$!
status_a=0; wait "$pid_a" || status_a=$?
status_b=0; wait "$pid_b" || status_b=$?
if ((status_a || status_b)); then
    fail "two set-ups at once: exit statuses $status_a and $status_b"
    show "$tmp/a.out"; show "$tmp/b.out"
fi
waiting=$(grep -l 'waiting for it to finish' "$tmp/a.out" "$tmp/b.out" || true)
case "$waiting" in
"$tmp/a.out") second=a ;;
"$tmp/b.out") second=b ;;
*) fail "two set-ups at once: not exactly one of them said it waits (${waiting:-none})"; second="" ;;
esac
if [ -n "$second" ]; then
    grep -q "^\[setup\] another set-up is working in $prefix; waiting for it to finish$" "$tmp/$second.out" \
        || fail "the waiting set-up does not name the prefix: $(grep waiting "$tmp/$second.out")"
    grep -q 'juceaide present' "$tmp/$second.out" || fail "the set-up that waited built juceaide again"
fi
# The calls of the two, in the order made: all of one set-up's, then all of the other's.
order=$(cut -d' ' -f1 "$prefix.events" | uniq | tr '\n' ' ')
[ "$order" = "a b " ] || [ "$order" = "b a " ] || fail "the steps of the two set-ups interleaved: $order"
[ "$(grep -c ' build juceaide$' "$prefix.events")" = 1 ] || fail "juceaide built $(grep -c ' build juceaide$' "$prefix.events") times"
complete "$prefix" || fail "two set-ups at once left the prefix incomplete"

# 2. A set-up stopped while it builds juceaide (its build goes on): the next one neither waits nor fails.
# event_seen PREFIX PATTERN: waits, within a generous bound, for a call in the prefix's record.
event_seen() {
    local i
    for ((i = 0; i < 1200; i++)); do
        grep -q -- "$2" "$1.events" 2> /dev/null && return 0
        sleep 0.05
    done
    return 1
}
prefix="$tmp/stopped"
set_up "$prefix" "$tmp/stopped.out" STUB_RUNNER=stopped STUB_HOLD=juceaide STUB_RELEASE="$tmp/release"
pid=$!
if event_seen "$prefix" '^stopped build juceaide$'; then
    kill "$pid"
    wait "$pid" 2> /dev/null || true
    set_up "$prefix" "$tmp/next.out" STUB_RUNNER=next
    status=0; wait $! || status=$?
    ((status == 0)) || { fail "the set-up after a stopped one failed ($status)"; show "$tmp/next.out"; }
    ! grep -q 'waiting' "$tmp/next.out" || fail "the set-up after a stopped one waited"
    complete "$prefix" || fail "the set-up after a stopped one left the prefix incomplete"
else
    fail "the set-up to stop never reached juceaide's build"
    kill "$pid"
fi
touch "$tmp/release"   # the stopped set-up's build ends
event_seen "$prefix" '^stopped built juceaide$' || fail "the stopped set-up's build never ended"

# 3. Each step failing: STUB_FAIL, the step named, the command named.
cases=(
    "apt-install|the Debian packages|apt-get install"
    "fonts|the Inter typeface|apt-get download"
    "dpkg|the Inter typeface|dpkg -x"
    "apt-update|JUCE's source tree|apt-get update"
    "apt-source|JUCE's source tree|apt-get source"
    "dpkg-source|JUCE's source tree|dpkg-source"
    "patch|JUCE's source tree|juce_tree_update"
    "configure|JUCE's juceaide|cmake -S"
    "juceaide-build|JUCE's juceaide|cmake --build"
    "curl|Steinberg's VST3 validator|curl"
    "validator-build|Steinberg's VST3 validator|cmake --build"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r what step command <<< "$entry"
    prefix="$tmp/fail-$what"
    out="$tmp/fail-$what.out"
    set_up "$prefix" "$out" STUB_FAIL="$what"
    status=0; wait $! || status=$?
    if ((status == 0)); then
        fail "$what failing: the set-up went through"; show "$out"; continue
    fi
    problems=()
    grep -q "FAILED while setting up $step" "$out" || problems+=("does not name the step '$step'")
    grep -q -- "$command" "$out" || problems+=("does not name the command '$command'")
    if [ "$what" = patch ]; then
        grep -q 'FAILED' <(grep -v '^\[setup\] FAILED' "$out") || problems+=("does not show patch's own report")
    else
        grep -q "stand-in $what: broke on purpose" "$out" || problems+=("does not show the command's output")
        grep -q "stand-in $what: error text on stderr" "$out" || problems+=("does not show the command's errors")
    fi
    if ((${#problems[@]})); then
        fail "$what failing: the set-up $(IFS=';'; echo "${problems[*]}")"
        show "$out"
    fi
done

if ((failures)); then
    printf '%d failed\n' "$failures"
    exit 1
fi
printf 'set-ups into one prefix take turns; %d failing steps each named with their output\n' "${#cases[@]}"
