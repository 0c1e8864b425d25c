#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-ins and the renderer, and renders the
# built-in orchestral demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh Quenda_All quenda-render

out_dir="${1:-out}"
mkdir -p "${out_dir}"
build_dir="${QUENDA_BUILD_DIR:-build}"
"${build_dir}/tools/quenda-render" --demo "${out_dir}"

artefacts="$(cd "${build_dir}" && pwd)/Quenda_artefacts/Release"
echo
echo "Demo render:  $(cd "${out_dir}" && pwd)/demo-stereo.wav"
echo "VST3:         ${artefacts}/VST3/Quenda.vst3"
echo "LV2:          ${artefacts}/LV2/Quenda.lv2"
echo "Standalone:   ${artefacts}/Standalone/Quenda"
