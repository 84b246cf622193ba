#!/usr/bin/env bash
# Installs everything Vantrelo needs to build and test on Debian 12 (bookworm), as root.
# Idempotent: reuses what is already installed or downloaded. Reaches nothing but Debian's archive.
#
#   DEPS_PREFIX   where JUCE and the VST3 validator are unpacked and built
#                 (default: ~/.cache/vantrelo-deps, shared by every clone on the machine)
#
# Set-ups into one prefix take turns: one started while another runs there waits for it (a lock on
# DEPS_PREFIX/.setup-lock), then finds its work done. The output of the long steps is kept in
# DEPS_PREFIX/logs; when a step fails, the set-up names it, prints the failing command and the end of
# its output, and stops.
set -Eeuo pipefail

DEPS_PREFIX="${DEPS_PREFIX:-$HOME/.cache/vantrelo-deps}"
PATCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/patches"
source "$(dirname "${BASH_SOURCE[0]}")/juce-tree.sh"
JUCE_VERSION="8.0.6+ds-2"
VST3SDK_VERSION="3.7.10.14+~4.13.3-4"
VST3SDK_UPSTREAM="3.7.10.14+~4.13.3"
FONTS_INTER_VERSION="4.0~beta7+ds-1"

APT_PACKAGES=(
    build-essential g++ cmake ninja-build pkg-config ccache dpkg-dev xz-utils
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev libflac-dev
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool
    curl ca-certificates gnupg sox lame aubio-tools
    rsync   # scripts/juce-tree.sh: a JUCE tree made again is copied over the old one by content
    strace  # the tests that check that nothing connects to an X server when no display is named
    clang-22 libclang-rt-22-dev
    fonts-dejavu-core fonts-wqy-microhei  # scripts Inter lacks (Hebrew, Arabic; Chinese): the editor falls back to them
    libfribidi-bin  # fribidi: the reading order the editor tests compare mixed-direction names with
    ardour
)

log() { printf '[setup] %s\n' "$*"; }

# What the set-up is doing (one of the steps at the bottom), for the message when something fails.
SETUP_STEP="starting"

# Any command that fails stops the set-up (set -e); this says which, and in which step, on stderr.
# Told once, by the set-up's own shell: a subshell's failure (a command substitution) reaches it too.
# A function that stopped at a failure of its own returns it: then the command is the call, as written.
on_error() {
    local status="$1" command="$2" file="$3" line="$4"
    ((BASH_SUBSHELL == 0)) || return 0
    if [[ "$command" == return* ]]; then
        command=$(sed -n "${line}{s/^ *//;p}" "$file")
    fi
    printf '[setup] FAILED while setting up %s: `%s` exited with status %s (%s, line %s)\n' \
        "$SETUP_STEP" "$command" "$status" "${file##*/}" "$line" >&2
}
trap 'on_error "$?" "$BASH_COMMAND" "${BASH_SOURCE[0]}" "$LINENO"' ERR

# quietly COMMAND...: runs a command whose output is too long to show, keeping it in a log in the
# prefix. When it fails, prints the command, the end of its output and where the whole of it is. The
# command does not get the set-up's lock (a service that a package install starts would keep it).
quietly() {
    mkdir -p "$DEPS_PREFIX/logs"
    local out; out=$(mktemp "$DEPS_PREFIX/logs/$(basename "$1")-XXXXXX.log")
    local status=0
    "$@" > "$out" 2>&1 9>&- || status=$?
    if ((status == 0)); then
        rm -f "$out"
        return 0
    fi
    {
        printf '[setup] this command failed with status %s:' "$status"
        printf ' %q' "$@"
        printf '\n[setup] the end of its output (all of it in %s):\n' "$out"
        tail -n "${SETUP_OUTPUT_LINES:-40}" "$out" | sed 's/^/    /'
    } >&2
    return "$status"
}

# take_turn: waits while another set-up works in this prefix, then holds the prefix until this set-up
# ends (the lock goes with the process, however it ends).
take_turn() {
    mkdir -p "$DEPS_PREFIX"
    local lock="$DEPS_PREFIX/.setup-lock"
    exec 9<>"$lock"
    if ! flock --nonblock 9; then
        log "another set-up is working in $DEPS_PREFIX; waiting for it to finish"
        flock 9
        log "the other set-up has finished; going on"
    fi
}

need_apt() {
    # One question to dpkg for all of them: the installed ones, by name.
    local -A installed=()
    local name missing=()
    while read -r name; do
        installed[$name]=1
    done < <(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null | awk '/ install ok installed$/ { print $1 }')
    for p in "${APT_PACKAGES[@]}"; do
        [ -n "${installed[$p]:-}" ] || missing+=("$p")
    done
    if ((${#missing[@]})); then
        log "installing Debian packages: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        quietly apt-get update -qq
        quietly apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        log "Debian packages already installed"
    fi
}

# The archive address this machine's own apt sources use for Debian's main archive.
archive_url() {
    local url=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        url=$(awk '/^URIs:/ {print $2}' /etc/apt/sources.list.d/debian.sources | grep -v security | head -n1)
    fi
    if [ -z "$url" ]; then
        url=$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
              | grep -v security | awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/) { print $i; exit } }' | head -n1)
    fi
    [ -n "$url" ] || url="http://deb.debian.org/debian"
    printf '%s\n' "${url%/}"
}

# A private apt configuration whose only source is trixie's deb-src; /etc/apt is never touched.
private_apt() {
    local root="$DEPS_PREFIX/apt"
    mkdir -p "$root/lists/partial" "$root/cache/archives/partial" "$root/sources.list.d"
    local url; url=$(archive_url)
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' "$url" > "$root/sources.list"
    cat > "$root/apt.conf" <<CONF
Dir::Etc::sourcelist "$root/sources.list";
Dir::Etc::sourceparts "-";
Dir::State::Lists "$root/lists";
Dir::Cache "$root/cache";
APT::Sandbox::User "root";
CONF
    export APT_CONFIG="$root/apt.conf"
    if [ ! -s "$root/.updated" ]; then
        log "reading trixie's source index from $url"
        quietly apt-get update -qq
        date > "$root/.updated"
    fi
}

# Debian's JUCE source package (.dsc, the original tarball, Debian's changes), kept in the prefix: the
# pristine source that every JUCE tree is made from.
juce_package_dir() { printf '%s\n' "$DEPS_PREFIX/src/juce-package-$JUCE_VERSION"; }

fetch_juce_package() {
    local package; package=$(juce_package_dir)
    if [ -f "$package/.complete" ]; then return; fi
    private_apt
    rm -rf "$package.tmp"; mkdir -p "$package.tmp"
    log "downloading JUCE $JUCE_VERSION source package"
    quietly env -C "$package.tmp" apt-get source --download-only -qq "juce=$JUCE_VERSION"
    touch "$package.tmp/.complete"
    rm -rf "$package"
    mv "$package.tmp" "$package"
}

# Unpacks Debian's source (its own patches applied) into a new folder.
extract_juce_source() {
    local dest="$1" package; package=$(juce_package_dir)
    # Each step stops it when it fails: juce_tree_update runs it where `set -e` does not apply.
    local dsc; dsc=$(ls "$package"/juce_*.dsc | head -n1) || return
    # dpkg-source leaves a copy of the original tarball beside the folder it unpacks into.
    local orig; orig="$(dirname "$dest")/$(cd "$package" && ls juce_*.orig.tar.*)" || return
    local had_orig=""; [ -e "$orig" ] && had_orig=yes
    quietly env -C "$package" dpkg-source --no-check -x "$dsc" "$dest" || return
    [ -n "$had_orig" ] || rm -f "$orig"
}

# JUCE's tree: Debian's source plus exactly the patches in scripts/patches (scripts/juce-tree.sh). A
# patch edited, added or removed since the tree was made takes effect here: the tree is made again from
# the kept source package.
juce_tree() {
    local dir="$DEPS_PREFIX/juce-$JUCE_VERSION"
    local count; count=$(juce_patches "$PATCH_DIR" | wc -l)
    if juce_tree_is_current "$dir" "$PATCH_DIR"; then
        log "JUCE $JUCE_VERSION present, with the repository's $count patches"
        return
    fi
    if [ -d "$dir" ]; then
        log "JUCE $JUCE_VERSION: made with other patches than the repository's $count; making it again"
    fi
    fetch_juce_package
    juce_tree_update "$dir" "$PATCH_DIR" extract_juce_source
    log "JUCE $JUCE_VERSION ready, with the repository's $count patches"
}

# built_program BUILD NAME: the program NAME that a build folder made (fails, saying so, when it has none).
built_program() {
    local found; found=$(find "$1" -type f -name "$2" -perm -u+x | head -n1)
    if [ -z "$found" ]; then
        printf '[setup] no program named %s in %s after its build\n' "$2" "$1" >&2
        return 1
    fi
    printf '%s\n' "$found"
}

juceaide_path() { printf '%s\n' "$DEPS_PREFIX/bin/juceaide-$JUCE_VERSION"; }

# What juceaide is compiled from: the modules it links and JUCE's build files. A patch of any of them
# makes it anew; the others (audio formats, the plug-in client) leave it as it is.
JUCEAIDE_SOURCES=(
    modules/juce_core/ modules/juce_events/ modules/juce_data_structures/ modules/juce_graphics/
    modules/juce_gui_basics/ extras/Build/ CMakeLists.txt modules/CMakeLists.txt
)

# juceaide, the helper program that JUCE's CMake functions run while building (it writes JuceHeader.h,
# the plug-in's Info.plist and the like). JUCE's own CMakeLists builds one in every new build directory
# at configure time (about 40 s each); built once here, every build directory uses this one (see
# CMakeLists.txt). Beside it, the stamp of the patches it was built with (those of its sources).
build_juceaide() {
    local dir="$DEPS_PREFIX/juce-$JUCE_VERSION"
    local bin; bin=$(juceaide_path)
    local want; want=$(juce_patch_stamp "$PATCH_DIR" "${JUCEAIDE_SOURCES[@]}")
    if [ -x "$bin" ] && [ -f "$bin.patches" ] && [ "$(cat "$bin.patches")" = "$want" ]; then
        log "juceaide present"
        return
    fi
    local build="$DEPS_PREFIX/src/juceaide-build"
    log "building JUCE's juceaide"
    rm -rf "$build" "$bin.patches"
    quietly cmake -S "$dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJUCE_BUILD_HELPER_TOOLS=ON
    quietly cmake --build "$build" --target juceaide -j "${JOBS:-$(nproc)}"
    mkdir -p "$DEPS_PREFIX/bin"
    local program; program=$(built_program "$build" juceaide)
    cp "$program" "$bin.tmp"
    mv "$bin.tmp" "$bin"
    printf '%s\n' "$want" > "$bin.patches"
    rm -rf "$build"
}

fetch_vst3sdk() {
    local dir="$DEPS_PREFIX/vst3sdk-$VST3SDK_UPSTREAM"
    local bin="$DEPS_PREFIX/bin/validator"
    if [ -x "$bin" ]; then log "VST3 validator present"; return; fi
    private_apt
    local work="$DEPS_PREFIX/src/vst3sdk"
    mkdir -p "$work"
    local url; url=$(archive_url)
    local base="$url/pool/main/v/vst3sdk"
    local enc="${VST3SDK_UPSTREAM//+/%2B}"; enc="${enc//\~/%7E}"
    for part in "" -base -cmake -pluginterfaces -public-sdk; do
        local f="vst3sdk_${VST3SDK_UPSTREAM}.orig${part}.tar.gz"
        local fe="vst3sdk_${enc}.orig${part}.tar.gz"
        if [ ! -s "$work/$f" ]; then
            log "downloading $f"
            quietly curl -fsSL --retry 3 -o "$work/$f.tmp" "$base/$fe"
            mv "$work/$f.tmp" "$work/$f"
        fi
    done
    rm -rf "$dir"; mkdir -p "$dir"
    tar -xzf "$work/vst3sdk_${VST3SDK_UPSTREAM}.orig.tar.gz" -C "$dir" --strip-components=1
    for pair in base:base cmake:cmake pluginterfaces:pluginterfaces public-sdk:public.sdk; do
        local part="${pair%%:*}" sub="${pair##*:}"
        rm -rf "$dir/$sub"; mkdir -p "$dir/$sub"
        tar -xzf "$work/vst3sdk_${VST3SDK_UPSTREAM}.orig-${part}.tar.gz" -C "$dir/$sub" --strip-components=1
    done
    log "building the VST3 validator"
    quietly cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF
    quietly cmake --build "$dir/build" --target validator -j "${JOBS:-$(nproc)}"
    mkdir -p "$DEPS_PREFIX/bin"
    local program; program=$(built_program "$dir/build" validator)
    cp "$program" "$bin.tmp"
    mv "$bin.tmp" "$bin"
}

# The Inter typeface that the editor embeds (Regular and Bold, static OpenType), unpacked from bookworm's
# fonts-inter package into the prefix; it is never installed on the system.
fetch_fonts() {
    local dir="$DEPS_PREFIX/fonts-inter-$FONTS_INTER_VERSION"
    if [ -f "$dir/usr/share/fonts/opentype/inter/Inter-Bold.otf" ]; then log "Inter $FONTS_INTER_VERSION present"; return; fi
    local work="$DEPS_PREFIX/src/fonts-inter"
    rm -rf "$work"; mkdir -p "$work"
    log "downloading fonts-inter $FONTS_INTER_VERSION"
    # The machine's own sources (bookworm), not the private source index that fetch_juce may have set up.
    local download=(env -u APT_CONFIG apt-get download -qq -o APT::Sandbox::User=root "fonts-inter=$FONTS_INTER_VERSION")
    if ! (cd "$work" && "${download[@]}" > /dev/null 2>&1); then
        # Not in this machine's package lists yet: read them, and try once more.
        quietly env -u APT_CONFIG apt-get update -qq
        quietly env -C "$work" "${download[@]}"
    fi
    rm -rf "$dir.tmp"
    dpkg -x "$work"/fonts-inter_*.deb "$dir.tmp"
    mv "$dir.tmp" "$dir"
    rm -rf "$work"
}

# step WHAT COMMAND...: one step of the set-up, named for the message when it fails.
step() {
    SETUP_STEP="$1"; shift
    "$@"
}

step "the lock on $DEPS_PREFIX" take_turn
step "the Debian packages" need_apt
step "the Inter typeface" fetch_fonts
step "JUCE's source tree" juce_tree
step "JUCE's juceaide" build_juceaide
step "Steinberg's VST3 validator" fetch_vst3sdk
log "dependencies ready in $DEPS_PREFIX"
