#!/usr/bin/env bash
# Installs everything Vantrelo needs to build and test on Debian 12 (bookworm), as root.
# Idempotent: reuses what is already installed or downloaded. Reaches nothing but Debian's archive.
#
#   DEPS_PREFIX   where JUCE and the VST3 validator are unpacked and built
#                 (default: ~/.cache/vantrelo-deps, shared by every clone on the machine)
set -euo pipefail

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
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
        apt-get update -qq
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
    (cd "$package.tmp" && apt-get source --download-only -qq "juce=$JUCE_VERSION")
    touch "$package.tmp/.complete"
    rm -rf "$package"
    mv "$package.tmp" "$package"
}

# Unpacks Debian's source (its own patches applied) into a new folder.
extract_juce_source() {
    local dest="$1" package; package=$(juce_package_dir)
    local dsc; dsc=$(ls "$package"/juce_*.dsc | head -n1)
    # dpkg-source leaves a copy of the original tarball beside the folder it unpacks into.
    local orig; orig="$(dirname "$dest")/$(cd "$package" && ls juce_*.orig.tar.*)"
    local had_orig=""; [ -e "$orig" ] && had_orig=yes
    (cd "$package" && dpkg-source --no-check -x "$dsc" "$dest" >/dev/null)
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
    cmake -S "$dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJUCE_BUILD_HELPER_TOOLS=ON >/dev/null
    cmake --build "$build" --target juceaide -j "${JOBS:-$(nproc)}" >/dev/null
    mkdir -p "$DEPS_PREFIX/bin"
    cp "$(find "$build" -type f -name juceaide -perm -u+x | head -n1)" "$bin.tmp"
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
            curl -fsSL --retry 3 -o "$work/$f.tmp" "$base/$fe"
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
    cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF >/dev/null
    cmake --build "$dir/build" --target validator >/dev/null
    mkdir -p "$DEPS_PREFIX/bin"
    cp "$(find "$dir/build" -type f -name validator -perm -u+x | head -n1)" "$bin"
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
    if ! (cd "$work" && "${download[@]}"); then
        env -u APT_CONFIG apt-get update -qq
        (cd "$work" && "${download[@]}")
    fi
    rm -rf "$dir.tmp"
    dpkg -x "$work"/fonts-inter_*.deb "$dir.tmp"
    mv "$dir.tmp" "$dir"
    rm -rf "$work"
}

need_apt
fetch_fonts
juce_tree
build_juceaide
fetch_vst3sdk
log "dependencies ready in $DEPS_PREFIX"
