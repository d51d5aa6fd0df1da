#!/usr/bin/env bash
# Installs what building and testing need on Debian 12: the system packages through apt-get, and
# JUCE 8 plus the FST VST2 header, which Debian 12 lacks, unpacked from Debian 13 packages into
# third_party/root with a project-local apt configuration (the machine's own apt setup is untouched).
# The unpacked copy then gets the project's patches from patches/, in name order; a changed patch makes
# the next run unpack and patch afresh.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/third_party"

JUCE_VERSION="8.0.6+ds-2"
FST_VERSION="0.177.0-1"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth fonts-dejavu-core fonts-liberation locales valgrind file binutils patch
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale for the state tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo "de_DE.UTF-8 UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi

patches=("$root"/patches/*.patch)
stamp="$deps/.versions"
want="juce=$JUCE_VERSION fst=$FST_VERSION patches=$(cat "${patches[@]}" | sha256sum | cut -c1-16)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$deps/root/usr/share/juce/modules" ]; then
    exit 0
fi

aptdir="$deps/.apt"
debs=("juce-modules-source=$JUCE_VERSION" "juce-modules-source-data=$JUCE_VERSION" "fst-dev=$FST_VERSION")
downloaded="$aptdir/downloaded"

if [ ! -f "$downloaded" ] || [ "$(cat "$downloaded")" != "${debs[*]}" ]; then
    # The archive address is the one the machine already uses for Debian.
    mirror=$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
        | grep -v security | grep -o -E 'https?://[^ ]+/debian/?' | head -n 1 || true)
    [ -n "$mirror" ] || { echo "no Debian archive address found in the apt configuration" >&2; exit 1; }

    rm -rf "$aptdir"
    mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/parts"
    : > "$aptdir/status"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} trixie main" > "$aptdir/sources.list"
    aptopts=(
        -o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/parts"
        -o "Dir::State::Lists=$aptdir/lists" -o "Dir::State::status=$aptdir/status"
        -o "Dir::Cache=$aptdir/cache" -o "APT::Architecture=amd64" -o "APT::Get::List-Cleanup=false"
        -o "Debug::NoLocking=true"
    )
    apt-get "${aptopts[@]}" update -qq
    (cd "$aptdir" && apt-get "${aptopts[@]}" download "${debs[@]}")
    echo "${debs[*]}" > "$downloaded"
fi

rm -rf "$deps/root"
mkdir -p "$deps/root"
for deb in "$aptdir"/*.deb; do
    dpkg-deb -x "$deb" "$deps/root"
done

for p in "${patches[@]}"; do
    patch -d "$deps/root" -p1 --batch --forward --quiet < "$p"
done

# A fresh copy carries the packages' old file times; newer ones make builds see every change.
find "$deps/root" -type f -exec touch {} +

echo "$want" > "$stamp"
