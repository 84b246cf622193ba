#!/usr/bin/env bash
# Installs everything Vantrelo needs to build and test on Debian 12 (bookworm), as root.
# Idempotent: reuses what is already installed or downloaded. Reaches nothing but Debian's archive.
#
#   DEPS_PREFIX   where JUCE and the VST3 validator are unpacked and built
#                 (default: ~/.cache/vantrelo-deps, shared by every clone on the machine)
set -euo pipefail

DEPS_PREFIX="${DEPS_PREFIX:-$HOME/.cache/vantrelo-deps}"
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
    clang-22 libclang-rt-22-dev
    fonts-dejavu-core fonts-wqy-microhei  # scripts Inter lacks (Hebrew, Arabic; Chinese): the editor falls back to them
    libfribidi-bin  # fribidi: the reading order the editor tests compare mixed-direction names with
    ardour
)

log() { printf '[setup] %s\n' "$*"; }

need_apt() {
    local missing=()
    for p in "${APT_PACKAGES[@]}"; do
        case "$p" in *-) continue ;; esac
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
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

fetch_juce() {
    local dir="$DEPS_PREFIX/juce-$JUCE_VERSION"
    if [ -f "$dir/CMakeLists.txt" ]; then log "JUCE $JUCE_VERSION present"; return; fi
    private_apt
    local work="$DEPS_PREFIX/src/juce"
    rm -rf "$work"; mkdir -p "$work"
    log "downloading JUCE $JUCE_VERSION source package"
    (cd "$work" && apt-get source --download-only -qq "juce=$JUCE_VERSION")
    local dsc; dsc=$(ls "$work"/juce_*.dsc | head -n1)
    rm -rf "$dir.tmp"
    (cd "$work" && dpkg-source --no-check -x "$dsc" "$dir.tmp" >/dev/null)
    mv "$dir.tmp" "$dir"
    rm -rf "$work"
}

# Small fixes of our own on top of Debian's JUCE tree, each applied once (marker file per patch).
patch_juce() {
    local dir="$DEPS_PREFIX/juce-$JUCE_VERSION"
    for p in "$(dirname "${BASH_SOURCE[0]}")"/patches/juce-*.patch; do
        [ -f "$p" ] || continue
        local marker="$dir/.applied-$(basename "$p")"
        [ -f "$marker" ] && continue
        log "patching JUCE: $(basename "$p")"
        patch -d "$dir" -p1 --forward --quiet < "$p"
        touch "$marker"
        rm -f "$(juceaide_path)"   # built from the sources before this patch
    done
}

juceaide_path() { printf '%s\n' "$DEPS_PREFIX/bin/juceaide-$JUCE_VERSION"; }

# juceaide, the helper program that JUCE's CMake functions run while building (it writes JuceHeader.h,
# the plug-in's Info.plist and the like). JUCE's own CMakeLists builds one in every new build directory
# at configure time (about 40 s each); built once here, every build directory uses this one (see
# CMakeLists.txt).
build_juceaide() {
    local dir="$DEPS_PREFIX/juce-$JUCE_VERSION"
    local bin; bin=$(juceaide_path)
    if [ -x "$bin" ]; then log "juceaide present"; return; fi
    local build="$DEPS_PREFIX/src/juceaide-build"
    log "building JUCE's juceaide"
    rm -rf "$build"
    cmake -S "$dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJUCE_BUILD_HELPER_TOOLS=ON >/dev/null
    cmake --build "$build" --target juceaide -j "${JOBS:-$(nproc)}" >/dev/null
    mkdir -p "$DEPS_PREFIX/bin"
    cp "$(find "$build" -type f -name juceaide -perm -u+x | head -n1)" "$bin.tmp"
    mv "$bin.tmp" "$bin"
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
fetch_juce
patch_juce
build_juceaide
fetch_vst3sdk
log "dependencies ready in $DEPS_PREFIX"
