#!/usr/bin/env bash
# Installs what is missing, builds both plug-in modules and installs them for the current user:
# the VST3 bundle into ~/.vst3, the VST2 module into ~/.vst.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${BRIVANT_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Pellomar_VST3 Pellomar_VST

artefacts="$build/plugin/Pellomar_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Brivant Pellomar.vst3"
cp -a "$artefacts/VST3/Brivant Pellomar.vst3" "$HOME/.vst3/"
cp -a "$artefacts/VST/Brivant Pellomar 32bit.so" "$HOME/.vst/"
echo "Installed $HOME/.vst3/Brivant Pellomar.vst3 and $HOME/.vst/Brivant Pellomar 32bit.so"
