#!/bin/sh
# Renders the store's skin pictures (content/pictures/skins/<skin>.png) from the skin templates:
# each skin waves on a small stand, drawn offscreen by the game itself.
#   tools/skin-pictures.sh [build/dev/app/rallyshot]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-$here/build/dev/app/rallyshot}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/scenes" "$here/content/pictures/skins"
cp -r "$here/content/templates" "$here/content/audio" "$work/c/"
for path in "$here"/content/templates/skins/*.json; do
    skin=$(basename "$path" .json)
    cat > "$work/c/scenes/preview.json" <<SCENE
{"objects": [
  {"name": "Look", "components": [{"type": "RenderSettings", "fog": false, "ambientColor": "#a7b0c2",
    "lightDirection": [-0.35, -0.8, -0.6], "lightColor": "#ffffff", "lightIntensity": 1.05}]},
  {"name": "Camera", "position": [0, 1.5, 3.6], "rotation": [9, 180, 0],
   "components": [{"type": "Camera", "fieldOfView": 38, "backgroundColor": "#e3ecf8"}]},
  {"name": "Floor", "position": [0, -0.02, 0], "scale": [1.6, 0.02, 1.6],
   "components": [{"type": "MeshRenderer", "mesh": "cylinder", "color": "#c3d3ea"}]},
  {"name": "Stand", "rotation": [0, 18, 0], "children": [
    {"template": "templates/skins/$skin.json", "components": [{"type": "Figure", "pose": "Wave"}]}]}
]}
SCENE
    printf '{"scenes": ["scenes/preview.json"], "layers": {"8": "Ground", "9": "Obstacle", "10": "Friend", "11": "Player"}}\n' \
        > "$work/c/build.json"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --content "$work/c" --data-dir "$work/data" --size 256x256 \
        --frames 20 --screenshot "$here/content/pictures/skins/$skin.png" > /dev/null
    echo "content/pictures/skins/$skin.png"
done
