#!/usr/bin/env bash
# The layering rules: no widgets in the engine, no include of a folder that depends on the
# includer, no string-based connections or other banned Qt idioms.
set -u
root=${1:-.}
cd "$root" || exit 2
fail=0
report() { echo "layout: $1"; fail=1; }

# Folder -> folders it may include from (besides itself).
declare -A allowed=(
  [kvlib]=""
  [core]="kvlib"
  [navigation]="kvlib core"
  [userdata]="kvlib core"
  [exchange]="kvlib core userdata"
  [mainwindow]="kvlib core navigation userdata exchange"
  [app]="kvlib core navigation userdata exchange mainwindow"
  [tools]="kvlib"
)
all="kvlib core navigation userdata exchange mainwindow app tools"

for folder in $all; do
  [ -d "$folder" ] || continue
  for other in $all; do
    [ "$other" = "$folder" ] && continue
    case " ${allowed[$folder]} " in *" $other "*) continue ;; esac
    hits=$(grep -rnE "#include[[:space:]]*[<\"]$other/" "$folder" --include='*.h' --include='*.cpp' 2>/dev/null)
    [ -n "$hits" ] && report "$folder must not include $other:
$hits"
  done
done

# Inside the engine each folder depends only downward: the includes between kvlib folders form no
# cycle. tsort names the folders of a cycle it finds.
edges=$(for dir in kvlib/*/; do
  from=$(basename "$dir")
  grep -rhoE "#include[[:space:]]*[<\"]kvlib/[A-Za-z0-9_]+/" "$dir" --include='*.h' --include='*.cpp' 2>/dev/null |
    sed -E 's#.*kvlib/([A-Za-z0-9_]+)/#\1#' | sort -u | while read -r to; do
      [ "$to" != "$from" ] && echo "$to $from"
    done
done)
if [ -n "$edges" ]; then
  loop=$(echo "$edges" | tsort 2>&1 >/dev/null)
  [ -n "$loop" ] && report "kvlib folders include each other in a cycle:
$loop"
fi

hits=$(grep -rnE '#include[[:space:]]*<(QtWidgets/|QApplication|QWidget|QDialog|QMainWindow|QLabel|QPushButton|QMessageBox)' kvlib 2>/dev/null)
[ -n "$hits" ] && report "widgets in kvlib:
$hits"

hits=$(grep -rnE '\bSIGNAL\(|\bSLOT\(|Q_FOREACH|\bforeach[[:space:]]*\(|QScopedPointer|void[[:space:]]+on_[A-Za-z0-9]+_[A-Za-z0-9]+[[:space:]]*\(' \
  kvlib core navigation userdata exchange mainwindow app tools --include='*.h' --include='*.cpp' 2>/dev/null)
[ -n "$hits" ] && report "banned Qt idioms:
$hits"

[ $fail -eq 0 ] && echo "layout: ok"
exit $fail
