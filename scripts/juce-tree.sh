# The patched JUCE tree: Debian's source plus exactly the patches in scripts/patches, whatever an earlier
# set-up left behind. Sourced by scripts/setup-deps.sh and by the test of these functions
# (tests/scripts/juce-tree-test.sh); it defines functions only.
#
# The tree holds a stamp, .vantrelo-patches: one line per patch applied, in the order applied (file names
# in byte order), its SHA-256 and its name. The build checks it against the repository's patches
# (tests/cmake/JuceTreePatches.cmake, the test build.juceTreeMatchesPatches), with the same lines.

JUCE_TREE_STAMP=".vantrelo-patches"

# juce_patches PATCH_DIR: the patches, one path a line, in the order they are applied.
juce_patches() {
    local p
    for p in "$1"/juce-*.patch; do
        [ -f "$p" ] && printf '%s\n' "$p"
    done | LC_ALL=C sort
}

# juce_patch_stamp PATCH_DIR [PATH_PREFIX...]: the stamp of the patch set, "SHA256  NAME" a line. With
# prefixes, only the patches that change a file whose path starts with one of them (a patch's paths less
# their first component, as `patch -p1` takes them).
juce_patch_stamp() {
    local dir="$1"; shift
    local files=()
    mapfile -t files < <(juce_patches "$dir")
    if ((${#files[@]})) && (($#)); then
        mapfile -t files < <(awk -v prefixes="$*" '
            BEGIN { n = split(prefixes, prefix, " ") }
            /^(\+\+\+|---) / {
                p = $2; if (p == "/dev/null") next; sub(/^[^\/]*\//, "", p)
                for (i = 1; i <= n; i++) if (index(p, prefix[i]) == 1) { touched[FILENAME] = 1 }
            }
            END { for (i = 1; i < ARGC; i++) if (ARGV[i] in touched) print ARGV[i] }' "${files[@]}")
    fi
    ((${#files[@]})) || return 0
    sha256sum "${files[@]}" | sed 's|^\([0-9a-f]*\)  .*/|\1  |'
}

# juce_tree_is_current TREE PATCH_DIR: whether the tree was made with exactly these patches.
juce_tree_is_current() {
    [ -f "$1/$JUCE_TREE_STAMP" ] && [ "$(cat "$1/$JUCE_TREE_STAMP")" = "$(juce_patch_stamp "$2")" ]
}

# juce_tree_update TREE PATCH_DIR EXTRACT: makes TREE Debian's source plus exactly the patches in
# PATCH_DIR, unless its stamp says it is that already. EXTRACT is a command that unpacks the pristine
# source into the folder it is given (which does not exist yet). The new tree is made beside TREE and
# copied over it file by file, by content: a file that stays as it was keeps its time, every file that
# changes (a patch edited, added or removed) or is new gets the time of the copy, so that every build
# folder recompiles what uses it, and only that. Files the new tree lacks (an old set-up's markers, a
# file a removed patch added) are deleted. The stamp is written last: an update cut short is made again.
juce_tree_update() {
    local tree="$1" patches="$2" extract="$3"
    local want; want=$(juce_patch_stamp "$patches")
    if juce_tree_is_current "$tree" "$patches"; then
        return 0
    fi

    # Each step stops the update when it fails, whether or not the caller runs with `set -e`.
    local new="$tree.new"
    rm -rf "$new" || return
    "$extract" "$new" || return
    local p
    while IFS= read -r p; do
        printf '[setup] patching JUCE: %s\n' "$(basename "$p")"
        patch -d "$new" -p1 --forward --batch --quiet --no-backup-if-mismatch < "$p" || return
    done < <(juce_patches "$patches")

    mkdir -p "$tree" || return
    rm -f "$tree/$JUCE_TREE_STAMP" || return
    rsync --recursive --links --perms --checksum --delete "$new/" "$tree/" || return
    rm -rf "$new" || return
    printf '%s\n' "$want" > "$tree/$JUCE_TREE_STAMP.tmp" || return
    mv "$tree/$JUCE_TREE_STAMP.tmp" "$tree/$JUCE_TREE_STAMP"
}
