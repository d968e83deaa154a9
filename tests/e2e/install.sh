#!/usr/bin/env bash
# Installs the build ($E2E_BUILD) into PREFIX as a user would and checks the installed layout:
# the programs, the program folder beside them, and the desktop's menu entry with its icon.
set -euo pipefail
prefix=${1:?usage: install.sh PREFIX}
build=${E2E_BUILD:?E2E_BUILD names the build folder}
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
need() { [ -e "$prefix/$1" ] || { echo "missing after install: $1"; fail=1; }; }
for f in bin/harvex bin/ZRCManager bin/AlmanacManager \
  share/harvex/Icons/123.png share/harvex/Icons/Harvex-256.png share/harvex/Sounds \
  share/harvex/Manual share/harvex/Charts/World.txt \
  share/applications/harvex.desktop share/icons/hicolor/48x48/apps/harvex.png \
  share/icons/hicolor/256x256/apps/harvex.png; do
  need "$f"
done
desktop="$prefix/share/applications/harvex.desktop"
if [ -f "$desktop" ]; then
  # The menu entry starts the program by the name it has on the path and names the installed icon.
  grep -qx 'Exec=harvex %F' "$desktop" || { echo "harvex.desktop: Exec is not 'harvex %F'"; fail=1; }
  grep -qx 'Icon=harvex' "$desktop" || { echo "harvex.desktop: Icon is not 'harvex'"; fail=1; }
  grep -qx 'Type=Application' "$desktop" || { echo "harvex.desktop: no Type=Application"; fail=1; }
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail=1
  fi
fi
# Nothing of the build folder is needed at run time: no path into it in the installed programs.
if grep -rlF "$build/share" "$prefix/bin" >/dev/null 2>&1; then
  echo "an installed program names the build folder"
  fail=1
fi
exit $fail
