#!/usr/bin/env bash
# Remakes docs/screenshot.png, the README's picture: the real main window, offscreen, with
# docs/screenshot.asx loaded. Run it after changing the window.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLACUE_TESTS=OFF -DVORLACUE_BENCH=OFF
cmake --build build --target vorlacue_screenshot
QT_QPA_PLATFORM=offscreen ./build/desktop/vorlacue_screenshot docs/screenshot.asx docs/screenshot.png
echo "docs/screenshot.png"
