#!/usr/bin/env bash
# The set-up's JUCE tree follows the repository's patches (scripts/juce-tree.sh, which
# scripts/setup-deps.sh runs on Debian's source): on a small source tree of its own, with patches made
# here, a tree made once, then left alone when nothing changed, then made again after a patch was edited,
# added or removed, and after an older set-up's tree; each time it must hold exactly the source plus the
# patches of the moment, the build's check (tests/cmake/JuceTreePatches.cmake) must fail on the tree before
# the set-up and pass after it, and Ninja must see the files that changed (and only those) as changed.
#
#   juce-tree-test.sh SOURCE_ROOT CMAKE NINJA
set -euo pipefail

root="$1" cmake="$2" ninja="$3"
source "$root/scripts/juce-tree.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { printf 'FAILED: %s\n' "$*"; failures=$((failures + 1)); }

# The pristine source: files dated long ago, as an unpacked tarball's are.
pristine="$tmp/pristine"
mkdir -p "$pristine/sub"
printf 'cmake_minimum_required(VERSION 3.22)\n' > "$pristine/CMakeLists.txt"
printf '#include "b.h"\nint a() { return B; }\n' > "$pristine/a.cpp"
printf '#define B 1\n' > "$pristine/b.h"
printf 'int c() { return 3; }\n' > "$pristine/sub/c.cpp"
touch -d '2020-01-01 00:00:00' "$pristine"/CMakeLists.txt "$pristine"/a.cpp "$pristine"/b.h "$pristine"/sub/c.cpp

extractions=0
extract() {
    extractions=$((extractions + 1))
    cp -a "$pristine" "$1"
}

patches="$tmp/patches"
mkdir -p "$patches"
# make_patch NAME FILE NEW_CONTENT: a patch from the pristine FILE (none: a new file) to NEW_CONTENT.
make_patch() {
    local name="$1" file="$2" content="$3" old="$pristine/$2" label="a/$2"
    [ -f "$old" ] || { old=/dev/null; label=/dev/null; }
    printf "$content" > "$tmp/new-content"
    diff -u --label "$label" --label "b/$file" "$old" "$tmp/new-content" > "$patches/$name" || true
}

tree="$tmp/juce"
mtime() { stat -c '%.9Y' "$tree/$1"; }

# expect_tree LABEL FILE=CONTENT...: the tree holds exactly these files (and its stamp), with these contents.
expect_tree() {
    local label="$1"; shift
    local expected=(".vantrelo-patches") pair
    for pair in "$@"; do
        local file="${pair%%=*}" content="${pair#*=}"
        expected+=("$file")
        if [ ! -f "$tree/$file" ]; then
            fail "$label: $file missing"
        elif [ "$(cat "$tree/$file")" != "$(printf "$content")" ]; then
            fail "$label: $file holds '$(cat "$tree/$file")', expected '$(printf "$content")'"
        fi
    done
    local have want
    have=$(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
    [ "$have" = "$want" ] || fail "$label: the tree holds $(echo $have), expected $(echo $want)"
}

# check_passes LABEL / check_fails LABEL PATTERN: the build's check on the tree.
check() { "$cmake" -DJUCE_TREE="$tree" -DPATCH_DIR="$patches" -P "$root/tests/cmake/JuceTreePatches.cmake" 2>&1; }
check_passes() {
    local out; out=$(check) || fail "$1: the build's check fails on the tree set up now: $out"
}
check_fails() {
    local out
    if out=$(check); then
        fail "$1: the build's check passes on a tree made with other patches"
    elif ! grep -q -- "$2" <<< "$out"; then
        fail "$1: the check does not say '$2': $out"
    fi
}

# A build folder that compiles the tree's sources; rebuilt: which of the two objects Ninja rebuilds.
project="$tmp/project"
mkdir -p "$project"
cat > "$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.22)
project(tree_user CXX)
add_library(tree_user STATIC "$tree/a.cpp" "$tree/sub/c.cpp")
target_include_directories(tree_user PRIVATE "$tree")
EOF
rebuilt() {
    { "$ninja" -C "$project/build" | grep -oE '(a|c)\.cpp\.o' || true; } | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
expect_rebuilt() {
    local got; got=$(rebuilt)
    [ "$got" = "$2" ] || fail "$1: Ninja rebuilt '$got', expected '$2'"
}

# 1. A tree an older set-up made: its patches applied once by name (markers), one of them since edited.
make_patch juce-one.patch a.cpp '#include "b.h"\nint a() { return B + 10; }\n'
cp -a "$pristine" "$tree"
patch -d "$tree" -p1 --quiet < "$patches/juce-one.patch"
touch "$tree/.applied-juce-one.patch"
"$cmake" -S "$project" -B "$project/build" -G Ninja > /dev/null
expect_rebuilt "first build" "a.cpp.o c.cpp.o"
make_patch juce-one.patch a.cpp '#include "b.h"\nint a() { return B + 100; }\n'
make_patch juce-two.patch sub/c.cpp 'int c() { return 30; }\n'
check_fails "an older set-up's tree" "no stamp"
c_before=$(mtime sub/c.cpp)
juce_tree_update "$tree" "$patches" extract > /dev/null
expect_tree "an older set-up's tree, set up" CMakeLists.txt='cmake_minimum_required(VERSION 3.22)\n' \
    a.cpp='#include "b.h"\nint a() { return B + 100; }\n' b.h='#define B 1\n' sub/c.cpp='int c() { return 30; }\n'
check_passes "an older set-up's tree, set up"
expect_rebuilt "an older set-up's tree, set up" "a.cpp.o c.cpp.o"
[ "$(mtime CMakeLists.txt)" = "$(stat -c '%.9Y' "$pristine/CMakeLists.txt")" ] \
    || fail "a file no patch changes got a new time"

# 2. Nothing changed: the set-up leaves the tree as it is.
before=$extractions
a_before=$(mtime a.cpp)
juce_tree_update "$tree" "$patches" extract > /dev/null
[ "$extractions" = "$before" ] || fail "nothing changed, yet the source was unpacked again"
[ "$(mtime a.cpp)" = "$a_before" ] || fail "nothing changed, yet a.cpp got a new time"
expect_rebuilt "nothing changed" ""

# 3. A patch edited.
make_patch juce-one.patch a.cpp '#include "b.h"\nint a() { return B + 1000; }\n'
check_fails "a patch edited" "juce-one.patch: applied as another version"
c_before=$(mtime sub/c.cpp)
juce_tree_update "$tree" "$patches" extract > /dev/null
expect_tree "a patch edited" CMakeLists.txt='cmake_minimum_required(VERSION 3.22)\n' \
    a.cpp='#include "b.h"\nint a() { return B + 1000; }\n' b.h='#define B 1\n' sub/c.cpp='int c() { return 30; }\n'
check_passes "a patch edited"
[ "$(mtime sub/c.cpp)" = "$c_before" ] || fail "a patch edited: the file of another patch got a new time"
expect_rebuilt "a patch edited" "a.cpp.o"

# 4. A patch added, one that changes a header and one that adds a file.
make_patch juce-three.patch b.h '#define B 2\n'
make_patch juce-four.patch d.txt 'new\n'
check_fails "patches added" "juce-three.patch: in the repository, not applied"
juce_tree_update "$tree" "$patches" extract > /dev/null
expect_tree "patches added" CMakeLists.txt='cmake_minimum_required(VERSION 3.22)\n' \
    a.cpp='#include "b.h"\nint a() { return B + 1000; }\n' b.h='#define B 2\n' sub/c.cpp='int c() { return 30; }\n' d.txt='new\n'
check_passes "patches added"
expect_rebuilt "patches added (a.cpp includes b.h)" "a.cpp.o"

# 5. Patches removed: their files are Debian's again, the added file is gone, and the restored file
# counts as changed for the build, though the source's own time of it is older than the object.
rm "$patches/juce-two.patch" "$patches/juce-four.patch"
check_fails "patches removed" "juce-two.patch: applied, no longer in the repository"
juce_tree_update "$tree" "$patches" extract > /dev/null
expect_tree "patches removed" CMakeLists.txt='cmake_minimum_required(VERSION 3.22)\n' \
    a.cpp='#include "b.h"\nint a() { return B + 1000; }\n' b.h='#define B 2\n' sub/c.cpp='int c() { return 3; }\n'
check_passes "patches removed"
expect_rebuilt "patches removed" "c.cpp.o"

# 6. A patch that does not apply: the set-up fails and the tree keeps the stamp of what it holds, so the
# build's check goes on failing until the patch is mended.
printf -- '--- a/a.cpp\n+++ b/a.cpp\n@@ -1,2 +1,2 @@\n-no such line\n-nor this one\n+x\n+y\n' > "$patches/juce-five.patch"
if (juce_tree_update "$tree" "$patches" extract > /dev/null 2>&1); then
    fail "a patch that does not apply: the set-up went through"
fi
check_fails "a patch that does not apply" "juce-five.patch: in the repository, not applied"
expect_tree "a patch that does not apply" CMakeLists.txt='cmake_minimum_required(VERSION 3.22)\n' \
    a.cpp='#include "b.h"\nint a() { return B + 1000; }\n' b.h='#define B 2\n' sub/c.cpp='int c() { return 3; }\n'
rm "$patches/juce-five.patch"
juce_tree_update "$tree" "$patches" extract > /dev/null
check_passes "the patch that did not apply removed"

if ((failures)); then
    printf '%d failed\n' "$failures"
    exit 1
fi
printf 'the JUCE tree follows the patches through %d unpackings of the source\n' "$extractions"
