#!/usr/bin/env bash
# Makes the GRIB fixtures that ecCodes' own tools write (libeccodes-tools), from ecCodes' samples,
# into the folder given. Run by the build before the engine's tests; see README.md for the values.
set -euo pipefail
out=$1
samples=$(codes_info -s)
mkdir -p "$out"
# grib_filter appends to files that exist: start afresh.
rm -f "$out"/*.grb "$out"/*.grb2 "$out"/*.points
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The layout field: 100000 Pa + 100 Pa per degree of latitude + 10 Pa per degree of longitude
# (east positive), sea-level pressure (discipline 0, category 3, number 1), 2023-11-14 00:00 UTC.
field() { awk -v lat="$1" -v lon="$2" 'BEGIN { printf "%.3f", 100000 + 100 * lat + 10 * lon }'; }

# Values in the order of a grid's points: rows of latitudes $1, each the longitudes $2; "rev" as
# $3 turns every second row round, "cols" walks down the columns instead.
values() {
  local lats=($1) lons=($2) mode=${3:-} list=() row=0
  if [ "$mode" = cols ]; then
    for lon in "${lons[@]}"; do for lat in "${lats[@]}"; do list+=("$(field "$lat" "$lon")"); done; done
  else
    for lat in "${lats[@]}"; do
      local line=()
      for lon in "${lons[@]}"; do line+=("$(field "$lat" "$lon")"); done
      if [ "$mode" = rev ] && ((row % 2 == 1)); then
        local reversed=()
        for ((k = ${#line[@]} - 1; k >= 0; k--)); do reversed+=("${line[k]}"); done
        line=("${reversed[@]}")
      fi
      list+=("${line[@]}")
      row=$((row + 1))
    done
  fi
  local IFS=,
  echo "${list[*]}"
}

# layout NAME SETTINGS LATS LONS [MODE]: a 5 x 4 sea-level pressure field on a regular grid.
layout() {
  cat >"$work/$1.rules" <<RULES
set centre = 7; set dataDate = 20231114; set dataTime = 0;
set discipline = 0; set parameterCategory = 3; set parameterNumber = 1; set typeOfFirstFixedSurface = 101;
set Ni = 5; set Nj = 4; set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
$2
set bitsPerValue = 24;
set values = { $(values "$3" "$4" "${5:-}") };
write "$out/layout-$1.grb2";
RULES
  grib_filter "$work/$1.rules" "$samples/regular_ll_sfc_grib2.tmpl"
}

ns="53 52 51 50"
sn="50 51 52 53"
we="0 1 2 3 4"
ew="4 3 2 1 0"
standard="set latitudeOfFirstGridPointInDegrees = 53; set latitudeOfLastGridPointInDegrees = 50;
set longitudeOfFirstGridPointInDegrees = 0; set longitudeOfLastGridPointInDegrees = 4;"
layout north-to-south "$standard" "$ns" "$we"
layout south-to-north "set jScansPositively = 1; set latitudeOfFirstGridPointInDegrees = 50;
set latitudeOfLastGridPointInDegrees = 53; set longitudeOfFirstGridPointInDegrees = 0;
set longitudeOfLastGridPointInDegrees = 4;" "$sn" "$we"
layout east-to-west "set iScansNegatively = 1; set latitudeOfFirstGridPointInDegrees = 53;
set latitudeOfLastGridPointInDegrees = 50; set longitudeOfFirstGridPointInDegrees = 4;
set longitudeOfLastGridPointInDegrees = 0;" "$ns" "$ew"
layout alternating-rows "$standard set alternativeRowScanning = 1;" "$ns" "$we" rev
layout columns-first "$standard set jPointsAreConsecutive = 1;" "$ns" "$we" cols
layout jpeg2000 "$standard set packingType = \"grid_jpeg\";" "$ns" "$we"
layout inconsistent-increment "$standard set iDirectionIncrementInDegrees = 1.1;" "$ns" "$we"
layout west-longitudes "set latitudeOfFirstGridPointInDegrees = 53; set latitudeOfLastGridPointInDegrees = 50;
set longitudeOfFirstGridPointInDegrees = -2; set longitudeOfLastGridPointInDegrees = 2;" "$ns" "-2 -1 0 1 2"

# The Gaussian grid of the sample (N 32, 128 x 64 points), its values from ecCodes' own positions.
grib_set -s centre=7,dataDate=20231114,dataTime=0,discipline=0,parameterCategory=3,parameterNumber=1,typeOfFirstFixedSurface=101,bitsPerValue=24 \
  "$samples/regular_gg_sfc_grib2.tmpl" "$work/gg.grb2"
grib_get_data "$work/gg.grb2" | awk 'NR > 1 { lon = $2 > 180 ? $2 - 360 : $2; printf "%s%.3f", (NR > 2 ? "," : ""), 100000 + 100 * $1 + 10 * lon }' >"$work/gg.values"
printf 'set values = { %s };\nwrite "%s";\n' "$(cat "$work/gg.values")" "$out/layout-gaussian.grb2" >"$work/gg.rules"
grib_filter "$work/gg.rules" "$work/gg.grb2"

# Grids of other shapes, written from ecCodes' samples with their grid set here. The field on them
# is smooth over the whole sphere (across 180° and the pole): 100000 Pa + 100 Pa per degree north
# + 300 Pa × cos(latitude) × sin(longitude), at ecCodes' own position of every point. ecCodes'
# iterator walks some grids in an order of its own, whatever their scanning mode: which value goes
# with which position is asked of grib_get_data on a copy whose values are their own indices. Beside
# each file, layout-NAME.points lists "latitude longitude" of some of its points away from its
# edges, and layout-NAME.data is grib_get_data's list of every point with its value.
pressure="centre=7,dataDate=20231114,dataTime=0,discipline=0,parameterCategory=3,parameterNumber=1,typeOfFirstFixedSurface=101"
# shaped NAME TEMPLATE COUNT LINE "GRID RULES": COUNT points, LINE of them a line (0: rows of
# their own, then points between 80 °S and 80 °N are listed).
shaped() {
  local indices
  indices=$(awk -v n="$3" 'BEGIN { for (i = 0; i < n; i++) printf "%s%d", (i ? "," : ""), i }')
  printf '%s\nset bitsPerValue = 24;\nset values = { %s };\nwrite "%s";\n' "$5" "$indices" "$work/$1.grid.grb2" >"$work/$1.grid.rules"
  grib_filter "$work/$1.grid.rules" "$2"
  grib_set -s "$pressure,bitsPerValue=24" "$work/$1.grid.grb2" "$work/$1.grb2"
  grib_get_data -L "%.9f %.9f" -F "%.0f" "$work/$1.grid.grb2" | awk -v n="$3" 'NR > 1 { pi = atan2(0, -1)
      v[$3] = 100000 + 100 * $1 + 300 * cos($1 * pi / 180) * sin($2 * pi / 180) }
      END { for (i = 0; i < n; i++) printf "%s%.3f", (i ? "," : ""), v[i] }' >"$work/$1.values"
  printf 'set values = { %s };\nwrite "%s";\n' "$(cat "$work/$1.values")" "$out/layout-$1.grb2" >"$work/$1.rules"
  grib_filter "$work/$1.rules" "$work/$1.grb2"
  grib_get_data -L "%.9f %.9f" -F "%.4f" "$out/layout-$1.grb2" | awk 'NR > 1' >"$out/layout-$1.data"
  awk -v line="$4" -v count="$3" '{
      k = NR - 1; lon = $2 > 180 ? $2 - 360 : $2
      if (line > 0) { i = k % line; j = int(k / line); inside = i > 0 && i < line - 1 && j > 0 && j < count / line - 1 }
      else inside = $1 > -80 && $1 < 80
      if (inside && $1 < 85 && k % 37 == 5) printf "%.3f %.3f\n", $1, lon }' "$out/layout-$1.data" >"$out/layout-$1.points"
}
regular2="$samples/regular_ll_sfc_grib2.tmpl"
lambert='set gridType = "lambert"; set Nx = 45; set Ny = 40;
set latitudeOfFirstGridPointInDegrees = 40; set longitudeOfFirstGridPointInDegrees = 350;
set LaDInDegrees = 50; set LoVInDegrees = 5; set Latin1InDegrees = 50; set Latin2InDegrees = 50;
set DxInMetres = 40000; set DyInMetres = 40000;'
polar='set gridType = "polar_stereographic"; set Nx = 40; set Ny = 40;
set latitudeOfFirstGridPointInDegrees = 71; set longitudeOfFirstGridPointInDegrees = 315;
set LaDInDegrees = 60; set orientationOfTheGridInDegrees = 0; set projectionCentreFlag = 0;
set DxInMetres = 100000; set DyInMetres = 100000;'
rotated='set gridType = "rotated_ll"; set Ni = 61; set Nj = 41;
set latitudeOfSouthernPoleInDegrees = -40; set longitudeOfSouthernPoleInDegrees = 10; set angleOfRotationInDegrees = 0;
set iDirectionIncrementInDegrees = 0.5; set jDirectionIncrementInDegrees = 0.5;
set longitudeOfFirstGridPointInDegrees = -15; set longitudeOfLastGridPointInDegrees = 15;'
# Mercator: 40 × 30 points of 50 km from 40 °N 10 °W, true at 50 °N (its last point as ecCodes
# places it).
mercator='set gridType = "mercator"; set Ni = 40; set Nj = 30;
set latitudeOfFirstGridPointInDegrees = 40; set longitudeOfFirstGridPointInDegrees = 350;
set latitudeOfLastGridPointInDegrees = 53.757; set longitudeOfLastGridPointInDegrees = 17.281;
set LaDInDegrees = 50; set orientationOfTheGridInDegrees = 0; set DiInMetres = 50000; set DjInMetres = 50000;'
# Rows north to south is the samples' scanning mode (0); south to north sets jScansPositively.
shaped lambert "$regular2" 1800 45 "$lambert"
shaped lambert-south-to-north "$regular2" 1800 45 "$lambert set jScansPositively = 1;"
shaped polar "$regular2" 1600 40 "$polar"
shaped polar-south-to-north "$regular2" 1600 40 "$polar set jScansPositively = 1;"
shaped rotated "$regular2" 2501 61 "$rotated set jScansPositively = 1;
set latitudeOfFirstGridPointInDegrees = -10; set latitudeOfLastGridPointInDegrees = 10;"
shaped rotated-north-to-south "$regular2" 2501 61 "$rotated set jScansPositively = 0;
set latitudeOfFirstGridPointInDegrees = 10; set latitudeOfLastGridPointInDegrees = -10;"
shaped reduced "$samples/reduced_gg_sfc_grib2.tmpl" 6114 0 ''
shaped mercator "$regular2" 1200 40 "$mercator"
# A rotated grid of 0.0225° (2.5 km) around the North Pole, 178 × 178 points: its south pole on the
# equator at 0° E puts its own centre at the pole, and every cell near the pole spans longitudes.
shaped rotated-pole "$regular2" 31684 178 'set gridType = "rotated_ll"; set Ni = 178; set Nj = 178;
set latitudeOfSouthernPoleInDegrees = 0; set longitudeOfSouthernPoleInDegrees = 0; set angleOfRotationInDegrees = 0;
set iDirectionIncrementInDegrees = 0.0225; set jDirectionIncrementInDegrees = 0.0225; set jScansPositively = 1;
set latitudeOfFirstGridPointInDegrees = -1.99125; set latitudeOfLastGridPointInDegrees = 1.99125;
set longitudeOfFirstGridPointInDegrees = -1.99125; set longitudeOfLastGridPointInDegrees = 1.99125;'
# Space views (GRIB 2 template 3.90) of a geostationary satellite (6.6107 earth radii from the
# earth's centre), the whole disk 36 points across on 40 × 40 points, lines from north to south:
# over 0° E with the sub-satellite point at a grid point (20, 20), and over 75° W with it between
# four. ecCodes puts the points off the disk at 0° N 0° E.
spaceview='set gridDefinitionTemplateNumber = 90; set Nx = 40; set Ny = 40; set dx = 36; set dy = 36; set Nr = 6610700;'
shaped space-view "$regular2" 1600 40 "$spaceview set Xp = 20000; set Yp = 20000;"
shaped space-view-west "$regular2" 1600 40 "$spaceview set Xp = 19500; set Yp = 19500; set longitudeOfSubSatellitePoint = -75000000;"
# The first of them on an odd number of lines and points a line, 41 × 41, its middle point at the
# sub-satellite point.
shaped space-view-odd "$regular2" 1681 41 "$spaceview set Nx = 41; set Ny = 41; set Xp = 20000; set Yp = 20000;"
# Its lines from south to north, which ecCodes 2.28 places a line off.
grib_set -s jScansPositively=1 "$out/layout-space-view.grb2" "$out/space-view-south-to-north.grb2"
# The regular layouts' own lists of every point, for the same comparison.
for name in north-to-south south-to-north east-to-west alternating-rows columns-first gaussian; do
  grib_get_data -L "%.9f %.9f" -F "%.4f" "$out/layout-$name.grb2" | awk 'NR > 1' >"$out/layout-$name.data"
done

# Grids of every kind placed by rows and columns, of an odd and of an even number of rows, narrower
# and wider than half a turn of longitude, all across 180° (the wide ones across 0° too, as NCEP's
# wave forecasts on a Mercator grid from 130 °E to 10 °E are): 100000 Pa + 1 Pa × the value's index
# in the message, every seventh point from the fourth missing (a bitmap). seam-NAME.data is
# grib_get_data's list of every point, MISSING where it gives no value.
# seam NAME TEMPLATE COUNT "GRID RULES"
seam() {
  local list
  list=$(awk -v n="$3" 'BEGIN { for (i = 0; i < n; i++) printf "%s%d", (i ? "," : ""), i % 7 == 3 ? 9999 : 100000 + i }')
  printf 'set %s;\n%s\nset bitsPerValue = 24; set bitmapPresent = 1; set missingValue = 9999;\nset values = { %s };\nwrite "%s";\n' \
    "$(echo "$pressure" | sed 's/,/; set /g')" "$4" "$list" "$out/seam-$1.grb2" >"$work/seam-$1.rules"
  grib_filter "$work/seam-$1.rules" "$2"
  grib_get_data -m MISSING -L "%.9f %.9f" -F "%.4f" "$out/seam-$1.grb2" | awk 'NR > 1' >"$out/seam-$1.data"
}
gaussian2="$samples/regular_gg_sfc_grib2.tmpl"
reduced_ll2="$samples/reduced_ll_sfc_grib2.tmpl"
for rows in odd even; do
  if [ $rows = odd ]; then nj=5; else nj=6; fi
  # Latitude/longitude: 5° steps over 60° from 150 °E, 10° steps over 240° from 130 °E; rows 5°
  # apart from 10 °N.
  seam regular-narrow-$rows "$regular2" $((13 * nj)) "set Ni = 13; set Nj = $nj;
set latitudeOfFirstGridPointInDegrees = 10; set latitudeOfLastGridPointInDegrees = $((10 - 5 * (nj - 1)));
set longitudeOfFirstGridPointInDegrees = 150; set longitudeOfLastGridPointInDegrees = 210;
set iDirectionIncrementInDegrees = 5; set jDirectionIncrementInDegrees = 5;"
  seam regular-wide-$rows "$regular2" $((25 * nj)) "set Ni = 25; set Nj = $nj;
set latitudeOfFirstGridPointInDegrees = 10; set latitudeOfLastGridPointInDegrees = $((10 - 5 * (nj - 1)));
set longitudeOfFirstGridPointInDegrees = 130; set longitudeOfLastGridPointInDegrees = 10;
set iDirectionIncrementInDegrees = 10; set jDirectionIncrementInDegrees = 5;"
  # Gaussian (N 32, columns 2.8125° apart): 59° from 151.875 °E, 239° from 129.375 °E; rows from
  # 12.56 °N.
  last=$([ $rows = odd ] && echo 1.395307 || echo -1.395307)
  seam gaussian-narrow-$rows "$gaussian2" $((22 * nj)) "set Ni = 22; set Nj = $nj; set N = 32; set iDirectionIncrementInDegrees = 2.8125;
set latitudeOfFirstGridPointInDegrees = 12.557756; set latitudeOfLastGridPointInDegrees = $last;
set longitudeOfFirstGridPointInDegrees = 151.875; set longitudeOfLastGridPointInDegrees = 210.9375;"
  seam gaussian-wide-$rows "$gaussian2" $((86 * nj)) "set Ni = 86; set Nj = $nj; set N = 32; set iDirectionIncrementInDegrees = 2.8125;
set latitudeOfFirstGridPointInDegrees = 12.557756; set latitudeOfLastGridPointInDegrees = $last;
set longitudeOfFirstGridPointInDegrees = 129.375; set longitudeOfLastGridPointInDegrees = 8.4375;"
  # Reduced latitude/longitude: rows of their own lengths over the same longitudes, 5° apart from
  # 40 °N.
  if [ $rows = odd ]; then narrow="4, 5, 7, 7, 7" wide="13, 17, 25, 25, 25"; else narrow="4, 5, 7, 7, 7, 7" wide="13, 17, 25, 25, 25, 25"; fi
  seam reduced-ll-narrow-$rows "$reduced_ll2" $(($(echo "$narrow" | tr , +))) "set Nj = $nj; set pl = { $narrow };
set latitudeOfFirstGridPointInDegrees = 40; set latitudeOfLastGridPointInDegrees = $((40 - 5 * (nj - 1)));
set jDirectionIncrementInDegrees = 5; set longitudeOfFirstGridPointInDegrees = 150; set longitudeOfLastGridPointInDegrees = 210;"
  seam reduced-ll-wide-$rows "$reduced_ll2" $(($(echo "$wide" | tr , +))) "set Nj = $nj; set pl = { $wide };
set latitudeOfFirstGridPointInDegrees = 40; set latitudeOfLastGridPointInDegrees = $((40 - 5 * (nj - 1)));
set jDirectionIncrementInDegrees = 5; set longitudeOfFirstGridPointInDegrees = 130; set longitudeOfLastGridPointInDegrees = 10;"
  # Rotated (south pole at 40 °S 10 °E): 2.5° steps over 30°, 10° steps over 240° of the rotated
  # longitude; rows 5° apart from 10 °S, from the south.
  rotated_rows="set latitudeOfSouthernPoleInDegrees = -40; set longitudeOfSouthernPoleInDegrees = 10; set angleOfRotationInDegrees = 0;
set jDirectionIncrementInDegrees = 5; set jScansPositively = 1;
set latitudeOfFirstGridPointInDegrees = -10; set latitudeOfLastGridPointInDegrees = $((-10 + 5 * (nj - 1)));"
  seam rotated-narrow-$rows "$regular2" $((13 * nj)) "set gridType = \"rotated_ll\"; set Ni = 13; set Nj = $nj; $rotated_rows
set iDirectionIncrementInDegrees = 2.5; set longitudeOfFirstGridPointInDegrees = -15; set longitudeOfLastGridPointInDegrees = 15;"
  seam rotated-wide-$rows "$regular2" $((25 * nj)) "set gridType = \"rotated_ll\"; set Ni = 25; set Nj = $nj; $rotated_rows
set iDirectionIncrementInDegrees = 10; set longitudeOfFirstGridPointInDegrees = -120; set longitudeOfLastGridPointInDegrees = 120;"
  # Mercator, true at 20 °N, rows from the south from 10 °S: steps of 5° of longitude over 60° from
  # 150 °E, of 10° over 240° from 130 °E (the last point as ecCodes places it).
  mercator_rows="set gridType = \"mercator\"; set Nj = $nj; set LaDInDegrees = 20; set orientationOfTheGridInDegrees = 0;
set jScansPositively = 1; set latitudeOfFirstGridPointInDegrees = -10;
set latitudeOfLastGridPointInDegrees = $([ $rows = odd ] && echo 9.899 || echo 14.782);"
  seam mercator-narrow-$rows "$regular2" $((13 * nj)) "$mercator_rows set Ni = 13;
set longitudeOfFirstGridPointInDegrees = 150; set longitudeOfLastGridPointInDegrees = 210;
set DiInMetres = 522464.039; set DjInMetres = 522464.039;"
  seam mercator-wide-$rows "$regular2" $((25 * nj)) "$mercator_rows set Ni = 25;
set longitudeOfFirstGridPointInDegrees = 130; set longitudeOfLastGridPointInDegrees = 10;
set latitudeOfLastGridPointInDegrees = $([ $rows = odd ] && echo 28.671 || echo 37.057);
set DiInMetres = 1044928.078; set DjInMetres = 1044928.078;"
  # Lambert: 12 points of 100 km a row around 5 °E 50 °N; NCEP's North American grid 221 at ten
  # times its step (35 points of 324.63 km a row, true at 50 °N, meridian 107 °W, from 1 °N
  # 145.5 °W): 195° to 203° of longitude from the Pacific to the Atlantic, the pole beyond its
  # northern edge.
  seam lambert-narrow-$rows "$regular2" $((12 * (nj + 4))) "set gridType = \"lambert\"; set Nx = 12; set Ny = $((nj + 4));
set latitudeOfFirstGridPointInDegrees = 40; set longitudeOfFirstGridPointInDegrees = 350;
set LaDInDegrees = 50; set LoVInDegrees = 5; set Latin1InDegrees = 50; set Latin2InDegrees = 50;
set DxInMetres = 100000; set DyInMetres = 100000; set jScansPositively = 1;"
  seam lambert-wide-$rows "$regular2" $((35 * (nj + 22))) "set gridType = \"lambert\"; set Nx = 35; set Ny = $((nj + 22));
set latitudeOfFirstGridPointInDegrees = 1; set longitudeOfFirstGridPointInDegrees = 214.5;
set LaDInDegrees = 50; set LoVInDegrees = 253; set Latin1InDegrees = 50; set Latin2InDegrees = 50;
set DxInMetres = 324630; set DyInMetres = 324630; set jScansPositively = 1;"
  # North polar stereographic, true at 60 °N: 10 points of 100 km a row from 50 °N 10 °W; 15
  # points of 300 km a row from 64 °N 45 °W, which hold the pole.
  seam polar-narrow-$rows "$regular2" $((10 * (nj + 4))) "set gridType = \"polar_stereographic\"; set Nx = 10; set Ny = $((nj + 4));
set latitudeOfFirstGridPointInDegrees = 50; set longitudeOfFirstGridPointInDegrees = 350;
set LaDInDegrees = 60; set orientationOfTheGridInDegrees = 0; set projectionCentreFlag = 0;
set DxInMetres = 100000; set DyInMetres = 100000; set jScansPositively = 1;"
  seam polar-wide-$rows "$regular2" $((15 * (nj + 10))) "set gridType = \"polar_stereographic\"; set Nx = 15; set Ny = $((nj + 10));
set latitudeOfFirstGridPointInDegrees = 64; set longitudeOfFirstGridPointInDegrees = 315;
set LaDInDegrees = 60; set orientationOfTheGridInDegrees = 0; set projectionCentreFlag = 0;
set DxInMetres = 300000; set DyInMetres = 300000; set jScansPositively = 1;"
done
# Mercator grids of columns 10° apart round the earth: 36, a full turn but for one step; 37, whose
# last column repeats its first.
for ni in 36 37; do
  seam mercator-$([ $ni = 36 ] && echo round || echo repeated)-odd "$regular2" $((ni * 5)) "set gridType = \"mercator\"; set Ni = $ni; set Nj = 5;
set LaDInDegrees = 20; set orientationOfTheGridInDegrees = 0; set jScansPositively = 1;
set latitudeOfFirstGridPointInDegrees = -10; set longitudeOfFirstGridPointInDegrees = 130;
set latitudeOfLastGridPointInDegrees = 28.671; set longitudeOfLastGridPointInDegrees = $([ $ni = 36 ] && echo 120 || echo 130);
set DiInMetres = 1044928.078; set DjInMetres = 1044928.078;"
done

# Wind at 10 m on the Lambert grid, given along the grid's own axes (as regional models give it):
# 10 m/s along the grid's rows everywhere, 2023-11-14 00:00 UTC (with the field at the same time).
wind_rows() { awk -v n=1800 -v v="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%s%s", (i ? "," : ""), v }'; }
cat >"$work/lambert-wind.rules" <<RULES
set centre = 7; set dataDate = 20231114; set dataTime = 0; set stepRange = "0";
set discipline = 0; set parameterCategory = 2; set typeOfFirstFixedSurface = 103;
set scaleFactorOfFirstFixedSurface = 0; set scaledValueOfFirstFixedSurface = 10; set uvRelativeToGrid = 1;
set parameterNumber = 2; set values = { $(wind_rows 10) }; write "$out/lambert-wind.grb2";
set parameterNumber = 3; set values = { $(wind_rows 0) }; write "$out/lambert-wind.grb2";
RULES
grib_filter "$work/lambert-wind.rules" "$out/layout-lambert.grb2"

# Grids of the southern hemisphere whose positions ecCodes 2.28's iterator gets wrong. Values are
# 100000 Pa + 1 Pa × the value's index in the message, so that every point tells which it is.
indexed() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%s%d", (i ? "," : ""), 100000 + i }'; }
# NCEP's grid 211 (Lambert, 93 × 65 points of 81.271 km, true at 25 °N, rows from the south),
# moved to a cone of the southern hemisphere as grib_set moves it: the first point at 55 °S
# 133.459 °W, true at 25 °S (tangent) or at 30 °S and 60 °S (secant), south pole on the plane.
cat >"$work/nam211.rules" <<RULES
set gridType = "lambert"; set Nx = 93; set Ny = 65;
set latitudeOfFirstGridPointInDegrees = 12.19; set longitudeOfFirstGridPointInDegrees = 226.541;
set LaDInDegrees = 25; set LoVInDegrees = 265; set Latin1InDegrees = 25; set Latin2InDegrees = 25;
set DxInMetres = 81271; set DyInMetres = 81271; set jScansPositively = 1;
set $(echo "$pressure" | sed 's/,/; set /g');
set bitsPerValue = 24; set values = { $(indexed 6045) }; write "$work/nam211.grb2";
RULES
grib_filter "$work/nam211.rules" "$regular2"
grib_set -s latitudeOfFirstGridPoint=-55000000,LaD=-25000000,Latin1=-25000000,Latin2=-25000000,projectionCentreFlag=128 \
  "$work/nam211.grb2" "$out/south-lambert.grb2"
grib_set -s latitudeOfFirstGridPoint=-55000000,LaD=-30000000,Latin1=-30000000,Latin2=-60000000,projectionCentreFlag=128 \
  "$work/nam211.grb2" "$out/south-lambert-secant.grb2"
# Edition 1: a Lambert grid of 45 × 40 points of 40 km from 48.379 °S 120 °E, true at 54 °S, its
# meridian 135 °E; and a polar stereographic grid around the South Pole, 41 × 41 points of 100 km
# (true at 60 °S, the grid's meridian 0°) from its south-west corner, the pole at its middle point.
cat >"$work/south1.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102;
set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 24;
set gridType = "lambert"; set Nx = 45; set Ny = 40;
set latitudeOfFirstGridPointInDegrees = -48.379; set longitudeOfFirstGridPointInDegrees = 120;
set LoVInDegrees = 135; set Latin1InDegrees = -54; set Latin2InDegrees = -54; set projectionCentreFlag = 128;
set DxInMetres = 40000; set DyInMetres = 40000; set jScansPositively = 1;
set values = { $(indexed 1800) }; write "$out/south-lambert.grb";
RULES
grib_filter "$work/south1.rules" "$samples/regular_ll_sfc_grib1.tmpl"
cat >"$work/southpolar.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102;
set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 24;
set gridType = "polar_stereographic"; set Nx = 41; set Ny = 41;
set latitudeOfFirstGridPointInDegrees = -63.22; set longitudeOfFirstGridPointInDegrees = 225;
set orientationOfTheGridInDegrees = 0; set projectionCentreFlag = 128;
set DxInMetres = 100000; set DyInMetres = 100000; set jScansPositively = 1;
set values = { $(indexed 1681) }; write "$out/south-polar.grb";
RULES
grib_filter "$work/southpolar.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# Packings with a decimal scale factor, as NCEP's flux files are: the precipitation rate over
# 0–6 h first, 0.0001 kg/(m²·s) × (1 + cos(latitude)), with decimal scale factor 6, then sea-level
# pressure at +6 h (factor 1, the layout field), at ecCodes' own positions. On an edition 1
# Gaussian grid as NCEP's T62 (N 47, 192 × 94 points), and on ecCodes' sample of a reduced
# latitude/longitude grid (313362 points in 501 rows) with the rate's factor 8. Beside each,
# grib_get_data's list of the pressure (.data).
scaled() {
  grib_get_data -L "%.9f %.9f" "$work/$1.grb" | awk -v rate="$work/$1.rate" -v msl="$work/$1.msl" 'NR > 1 {
      lon = $2 > 180 ? $2 - 360 : $2; pi = atan2(0, -1)
      printf "%s%.6f", (NR > 2 ? "," : ""), 0.0001 * (1 + cos($1 * pi / 180)) >rate
      printf "%s%.3f", (NR > 2 ? "," : ""), 100000 + 100 * $1 + 10 * lon >msl }'
  cat >"$work/$1.rules" <<RULES
set centre = 7; set table2Version = 2; set dataDate = 20231114; set dataTime = 0;
set decimalScaleFactor = $2; set timeRangeIndicator = 3; set stepRange = "0-6";
set indicatorOfParameter = 59; set indicatorOfTypeOfLevel = 1; set bitsPerValue = 16;
set values = { $(cat "$work/$1.rate") }; write "$out/$1-scaled.grb";
set timeRangeIndicator = 0; set stepRange = "6";
set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102; set decimalScaleFactor = 1; set bitsPerValue = 24;
set values = { $(cat "$work/$1.msl") }; write "$out/$1-scaled.grb";
RULES
  grib_filter "$work/$1.rules" "$work/$1.grb"
  grib_get_data -w indicatorOfParameter=2 -L "%.9f %.9f" -F "%.4f" "$out/$1-scaled.grb" | awk 'NR > 1' >"$out/$1-scaled.data"
}
grib_set -s N=47,Ni=192,Nj=94,latitudeOfFirstGridPointInDegrees=88.542,latitudeOfLastGridPointInDegrees=-88.542,longitudeOfFirstGridPointInDegrees=0,longitudeOfLastGridPointInDegrees=358.125,iDirectionIncrementInDegrees=1.875 \
  "$samples/regular_gg_sfc_grib1.tmpl" "$work/gaussian.grb"
scaled gaussian 6
grib_set -d 0 "$samples/reduced_ll_sfc_grib1.tmpl" "$work/reduced-ll.grb"
scaled reduced-ll 8

# Regular grids placed from their corners and counts. Edition 1 at 1/12° (its increment stored as
# 0.083°): 60–50 °N, 5 °W–5 °E, 121 × 121 points of the layout field at their true positions.
twelfth_values=$(awk 'BEGIN { for (j = 0; j <= 120; j++) for (i = 0; i <= 120; i++)
  printf "%s%.3f", (i + j ? "," : ""), 100000 + 100 * (60 - j / 12) + 10 * (-5 + i / 12) }')
cat >"$work/twelfth.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102;
set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 24;
set Ni = 121; set Nj = 121;
set latitudeOfFirstGridPointInDegrees = 60; set latitudeOfLastGridPointInDegrees = 50;
set longitudeOfFirstGridPointInDegrees = -5; set longitudeOfLastGridPointInDegrees = 5;
set iDirectionIncrementInDegrees = 0.083; set jDirectionIncrementInDegrees = 0.083;
set values = { $twelfth_values };
write "$out/layout-twelfth.grb";
RULES
grib_filter "$work/twelfth.rules" "$samples/regular_ll_sfc_grib1.tmpl"
# A row increment (1.1°) that disagrees with the first and last row.
layout inconsistent-row-increment "$standard set jDirectionIncrementInDegrees = 1.1;" "$ns" "$we"
# A global 10° grid from 180 °W to 180 °E: its last column repeats its first. The smooth field.
seam_values=$(awk 'BEGIN { pi = atan2(0, -1); for (j = 0; j <= 18; j++) for (i = 0; i <= 36; i++) {
  lat = 90 - 10 * j; lon = -180 + 10 * i
  printf "%s%.3f", (i + j ? "," : ""), 100000 + 100 * lat + 300 * cos(lat * pi / 180) * sin(lon * pi / 180) } }')
cat >"$work/seam.rules" <<RULES
set centre = 7; set dataDate = 20231114; set dataTime = 0;
set discipline = 0; set parameterCategory = 3; set parameterNumber = 1; set typeOfFirstFixedSurface = 101;
set Ni = 37; set Nj = 19; set bitsPerValue = 24;
set latitudeOfFirstGridPointInDegrees = 90; set latitudeOfLastGridPointInDegrees = -90;
set longitudeOfFirstGridPointInDegrees = -180; set longitudeOfLastGridPointInDegrees = 180;
set iDirectionIncrementInDegrees = 10; set jDirectionIncrementInDegrees = 10;
set values = { $seam_values };
write "$out/layout-seam.grb2";
RULES
grib_filter "$work/seam.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# Packings whose damage makes ecCodes crash or abort (JPEG 2000, complex packing with spatial
# differencing: second-order groups); the tests damage copies of these.
grib_set -r -s packingType=grid_jpeg "$out/layout-gaussian.grb2" "$out/damage-jpeg.grb2"
grib_set -r -s packingType=grid_complex "$out/layout-gaussian.grb2" "$out/damage-complex.grb2"

# ECMWF's edition 1 codes (table 128): 10 m wind 165/166, sea-level pressure 151, surface pressure
# 134, total precipitation 228 in metres accumulated from the start (0-3 h, 0-6 h).
cat >"$work/ecmwf1.rules" <<RULES
set centre = 98; set table2Version = 128; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set bitsPerValue = 16;
set stepRange = "6";
set indicatorOfParameter = 165; set values = { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 }; write "$out/ecmwf.grb";
set indicatorOfParameter = 166; set values = { -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3 }; write "$out/ecmwf.grb";
set indicatorOfParameter = 134; set values = { 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000, 98000 }; write "$out/ecmwf.grb";
set indicatorOfParameter = 151; set values = { 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000 }; write "$out/ecmwf.grb";
set indicatorOfParameter = 228; set timeRangeIndicator = 4; set bitsPerValue = 24;
set stepRange = "0-3"; set values = { 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003 }; write "$out/ecmwf.grb";
set stepRange = "0-6"; set values = { 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009 }; write "$out/ecmwf.grb";
RULES
grib_filter "$work/ecmwf1.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# Surface pressure with wind and nothing at sea level (edition 1, ECMWF's table).
cat >"$work/surface.rules" <<RULES
set centre = 98; set table2Version = 128; set dataDate = 20231114; set dataTime = 0; set stepRange = "6";
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set indicatorOfParameter = 134; write "$out/surface-pressure.grb";
set indicatorOfParameter = 165; write "$out/surface-pressure.grb";
set indicatorOfParameter = 166; write "$out/surface-pressure.grb";
RULES
grib_filter "$work/surface.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# ECMWF's edition 2 codes with CCSDS packing: wind (0/2/2, 0/2/3 at 10 m), pressure at mean sea
# level (0/3/0) and total precipitation in metres (0/1/193, ECMWF's local number), 0-3 h and 0-6 h.
cat >"$work/ecmwf2.rules" <<RULES
set centre = 98; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set packingType = "grid_ccsds"; set bitsPerValue = 16;
set stepRange = "6";
set discipline = 0; set parameterCategory = 2; set parameterNumber = 2;
set typeOfFirstFixedSurface = 103; set scaleFactorOfFirstFixedSurface = 0; set scaledValueOfFirstFixedSurface = 10;
set values = { 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5 }; write "$out/ecmwf.grb2";
set parameterNumber = 3;
set values = { -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3 }; write "$out/ecmwf.grb2";
set parameterCategory = 3; set parameterNumber = 0; set typeOfFirstFixedSurface = 101;
set values = { 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000, 101000 }; write "$out/ecmwf.grb2";
set productDefinitionTemplateNumber = 8; set typeOfStatisticalProcessing = 1; set localTablesVersion = 1;
set parameterCategory = 1; set parameterNumber = 193; set typeOfFirstFixedSurface = 1; set bitsPerValue = 24;
set stepRange = "0-3"; set values = { 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003 }; write "$out/ecmwf.grb2";
set stepRange = "0-6"; set values = { 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009 }; write "$out/ecmwf.grb2";
RULES
grib_filter "$work/ecmwf2.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# A masked current at the surface (discipline 10, category 1): land at 50 °N 0 °E. East component
# 0.1 m/s per degree east, north component 0.2 m/s.
cat >"$work/masked.rules" <<RULES
set centre = 7; set dataDate = 20231114; set dataTime = 0; set stepRange = "3";
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set discipline = 10; set parameterCategory = 1; set typeOfFirstFixedSurface = 1; set bitsPerValue = 16;
set bitmapPresent = 1; set missingValue = 9999;
set parameterNumber = 2; set values = { 0, 0.1, 0.2, 0.3, 0.4, 0, 0.1, 0.2, 0.3, 0.4, 0, 0.1, 0.2, 0.3, 0.4, 9999, 0.1, 0.2, 0.3, 0.4 }; write "$out/masked-current.grb2";
set parameterNumber = 3; set values = { 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 9999, 0.2, 0.2, 0.2, 0.2 }; write "$out/masked-current.grb2";
RULES
grib_filter "$work/masked.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# ECMWF's precipitation coded by its step only (time range indicator 0): 3 mm at +3 h, 9 mm at +6 h.
cat >"$work/steps.rules" <<RULES
set centre = 98; set table2Version = 128; set indicatorOfParameter = 228; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1; set bitsPerValue = 24;
set timeRangeIndicator = 0; set P2 = 0;
set P1 = 3; set values = { 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003, 0.003 }; write "$out/ecmwf-steps.grb";
set P1 = 6; set values = { 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009, 0.009 }; write "$out/ecmwf-steps.grb";
RULES
grib_filter "$work/steps.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# Precipitation over no period: ECMWF's total precipitation (edition 2) at the analysis step
# (0-0 h), 2 mm; a rate cannot be given for it.
cat >"$work/period0.rules" <<RULES
set centre = 98; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1; set bitsPerValue = 24;
set productDefinitionTemplateNumber = 8; set typeOfStatisticalProcessing = 1; set localTablesVersion = 1;
set discipline = 0; set parameterCategory = 1; set parameterNumber = 193; set typeOfFirstFixedSurface = 1;
set stepRange = "0-0"; set values = { 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002, 0.002 }; write "$out/precipitation-period0.grb2";
RULES
grib_filter "$work/period0.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# Precipitation rates over windows (their means, kg/(m²·s)), as forecasts give them in steps that
# restart every 6 h: 0.0001 over 0–3 h (0.36 mm/h) and 0.0002 over 0–6 h, so 0.0003 (1.08 mm/h) over
# 3–6 h. As the WMO's precipitation rate (0/1/7, NCEP's PRATE) and total precipitation rate
# (0/1/52), and as ECMWF's mean total precipitation rate (edition 1, table 235, 55).
filled() { awk -v v="$1" 'BEGIN { for (i = 0; i < 20; i++) printf "%s%s", (i ? "," : ""), v }'; }
for number in 7 52; do
  cat >"$work/rate$number.rules" <<RULES
set centre = 34; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1; set bitsPerValue = 24;
set productDefinitionTemplateNumber = 8; set typeOfStatisticalProcessing = 0;
set discipline = 0; set parameterCategory = 1; set parameterNumber = $number; set typeOfFirstFixedSurface = 1;
set stepRange = "0-3"; set values = { $(filled 0.0001) }; write "$out/rate-$number.grb2";
set stepRange = "0-6"; set values = { $(filled 0.0002) }; write "$out/rate-$number.grb2";
RULES
  grib_filter "$work/rate$number.rules" "$samples/regular_ll_sfc_grib2.tmpl"
done
cat >"$work/ratemean.rules" <<RULES
set centre = 98; set table2Version = 235; set indicatorOfParameter = 55; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1; set bitsPerValue = 24;
set timeRangeIndicator = 3;
set stepRange = "0-3"; set values = { $(filled 0.0001) }; write "$out/rate-ecmwf.grb";
set stepRange = "0-6"; set values = { $(filled 0.0002) }; write "$out/rate-ecmwf.grb";
RULES
grib_filter "$work/ratemean.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# Wind at 10 m along the axes of a 60 km north polar stereographic grid (edition 2, template 3.20,
# bit 3 of the resolution and component flags: 8), the grid's meridian 249 °E as on Canada's
# polar grids: 6 m/s along the grid's x axis and 8 m/s along its y axis everywhere.
polar_wind_values() { awk -v n=2500 -v v="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%s%s", (i ? "," : ""), v }'; }
cat >"$work/polar-wind.rules" <<RULES
set gridType = "polar_stereographic"; set Nx = 50; set Ny = 50;
set latitudeOfFirstGridPointInDegrees = 45; set longitudeOfFirstGridPointInDegrees = 220;
set LaDInDegrees = 60; set orientationOfTheGridInDegrees = 249; set projectionCentreFlag = 0;
set DxInMetres = 60000; set DyInMetres = 60000; set jScansPositively = 1;
set resolutionAndComponentFlags = 8;
set centre = 54; set dataDate = 20231114; set dataTime = 0; set stepRange = "0";
set discipline = 0; set parameterCategory = 2; set typeOfFirstFixedSurface = 103;
set scaleFactorOfFirstFixedSurface = 0; set scaledValueOfFirstFixedSurface = 10; set bitsPerValue = 16;
set parameterNumber = 2; set values = { $(polar_wind_values 6) }; write "$out/polar-wind.grb2";
set parameterNumber = 3; set values = { $(polar_wind_values 8) }; write "$out/polar-wind.grb2";
RULES
grib_filter "$work/polar-wind.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# Total precipitation rate's number (0/1/52) accumulated over its window, as ecCodes' own total
# precipitation and the JMA's MSM write it: 2.375 kg/m² over 0–3 h, an amount, not a rate.
cat >"$work/rate52accum.rules" <<RULES
set centre = 34; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1; set bitsPerValue = 24;
set productDefinitionTemplateNumber = 8; set typeOfStatisticalProcessing = 1;
set discipline = 0; set parameterCategory = 1; set parameterNumber = 52; set typeOfFirstFixedSurface = 1;
set stepRange = "0-3"; set values = { $(filled 2.375) }; write "$out/accumulated-52.grb2";
RULES
grib_filter "$work/rate52accum.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# A day's precipitation (0–24 h, 12 mm) whose window length is written as 2^32 - 24 hours; the end
# of its window (the day after) is right, and ecCodes takes its valid time from there.
cat >"$work/oddrange.rules" <<RULES
set centre = 7; set dataDate = 20231114; set dataTime = 0;
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1; set bitsPerValue = 24;
set productDefinitionTemplateNumber = 8; set typeOfStatisticalProcessing = 1;
set discipline = 0; set parameterCategory = 1; set parameterNumber = 8; set typeOfFirstFixedSurface = 1;
set stepRange = "0-24"; set values = { $(filled 12) };
set lengthOfTimeRange = 4294967272; write "$out/odd-time-range.grb2";
RULES
grib_filter "$work/oddrange.rules" "$samples/regular_ll_sfc_grib2.tmpl"

# A day's precipitation analysis shaped as Canada's (RDPA): the window of 24 h ending at the
# analysis time, 2023-12-18 06:00 UTC, written as the end of the overall interval with a length of
# 2^32 - 24 hours at step 0. Made from the first message of precipitation.grb2 (its amounts: 0,
# 1.5, 3, 4.5, 6 mm from 0 to 4 °E). The same with the length in months (a unit of no fixed
# length): a window that cannot be read.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
grib_copy -w count=1 "$here/precipitation.grb2" "$work/apcp.grb2"
day_end="yearOfEndOfOverallTimeInterval=2023,monthOfEndOfOverallTimeInterval=12,dayOfEndOfOverallTimeInterval=18,hourOfEndOfOverallTimeInterval=6,minuteOfEndOfOverallTimeInterval=0,secondOfEndOfOverallTimeInterval=0"
grib_set -s "centre=54,dataDate=20231218,dataTime=600,forecastTime=0,$day_end,indicatorOfUnitForTimeRange=1,lengthOfTimeRange=4294967272" \
  "$work/apcp.grb2" "$out/analysis-day.grb2"
grib_set -s indicatorOfUnitForTimeRange=3 "$out/analysis-day.grb2" "$out/analysis-months.grb2"

# An edition 1 message of 13.6 MB (8 to 16 MB: its length's top bit set, the length itself plain,
# section 4 longer than 120 bytes): 2000 × 1700 points at 0.01°, 60–43.01 °N, 10 °W–9.99 °E, the
# layout field, 32 bits a value.
awk -v out="$out/large.grb" 'BEGIN { printf "set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102;\n"
  printf "set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 32; set Ni = 2000; set Nj = 1700;\n"
  printf "set latitudeOfFirstGridPointInDegrees = 60; set latitudeOfLastGridPointInDegrees = 43.01;\n"
  printf "set longitudeOfFirstGridPointInDegrees = -10; set longitudeOfLastGridPointInDegrees = 9.99;\n"
  printf "set iDirectionIncrementInDegrees = 0.01; set jDirectionIncrementInDegrees = 0.01;\nset values = {"
  for (j = 0; j < 1700; j++) for (i = 0; i < 2000; i++) printf "%s%.2f", (i + j ? "," : ""), 100000 + 100 * (60 - j / 100) + 10 * (-10 + i / 100)
  printf "};\nwrite \"%s\";\n", out }' >"$work/large.rules"
grib_filter "$work/large.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# Edition 1 Lambert and polar stereographic grids whose rows run from north to south (scanning mode
# 0), and the Lambert one in edition 2: La1/Lo1 is the first grid point, the west end of the
# northernmost row in edition 1 (as the WMO defines it and GDAL reads it), and the west end of the
# southernmost row in edition 2 (as ecCodes and GDAL read that edition). Values are 100000 Pa + 1 Pa
# × the value's index in the message. The Lambert grid: 45 × 40 points of 40 km from 60 °N 10 °W,
# true at 50 °N, meridian 5 °E; the polar grid: 40 × 40 points of 100 km from 60 °N 45 °W, meridian 0°.
north_lambert="set gridType = \"lambert\"; set Nx = 45; set Ny = 40;
set latitudeOfFirstGridPointInDegrees = 60; set longitudeOfFirstGridPointInDegrees = 350;
set LoVInDegrees = 5; set Latin1InDegrees = 50; set Latin2InDegrees = 50;
set DxInMetres = 40000; set DyInMetres = 40000; set jScansPositively = 0; set bitsPerValue = 24;"
cat >"$work/northlambert1.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102;
set dataDate = 20231114; set dataTime = 0;
$north_lambert
set values = { $(indexed 1800) }; write "$out/north-lambert.grb";
RULES
grib_filter "$work/northlambert1.rules" "$samples/regular_ll_sfc_grib1.tmpl"
cat >"$work/northlambert2.rules" <<RULES
set $(echo "$pressure" | sed 's/,/; set /g');
$north_lambert set LaDInDegrees = 50;
set values = { $(indexed 1800) }; write "$out/north-lambert.grb2";
RULES
grib_filter "$work/northlambert2.rules" "$regular2"
cat >"$work/northpolar1.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102;
set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 24;
set gridType = "polar_stereographic"; set Nx = 40; set Ny = 40;
set latitudeOfFirstGridPointInDegrees = 60; set longitudeOfFirstGridPointInDegrees = 315;
set orientationOfTheGridInDegrees = 0; set projectionCentreFlag = 0;
set DxInMetres = 100000; set DyInMetres = 100000; set jScansPositively = 0;
set values = { $(indexed 1600) }; write "$out/north-polar.grb";
RULES
grib_filter "$work/northpolar1.rules" "$samples/regular_ll_sfc_grib1.tmpl"

# Projected grids that no forecast can lie on, each a sound fixture with one key set by grib_set:
# no step (0), a step whose top bit is set (a writer's sign for −40 km or −100 km; ecCodes reads
# 2,187 km or 8,429 km), a cone touching the earth at the North Pole (Latin1 90°), a latitude of
# true scale beyond a pole (100°, −95°), the first point at the pole opposite the projection's,
# steps of 2,000 km that take the grid round the earth, and a Lambert grid of 70 km steps over the
# pole of its cone (its first point at 78.0493 °N 58.2436 °W, the pole at its middle), which lies
# over itself: the cone's plane shows the earth in a sector of 276° around the pole.
degenerate() { grib_set -s "$3" "$out/$2" "$out/degenerate-$1"; }
degenerate lambert-dx0.grb2 layout-lambert.grb2 DxInMetres=0
degenerate polar-dy0.grb north-polar.grb DyInMetres=0
degenerate lambert-dx-sign.grb2 layout-lambert.grb2 Dx=2187483648
degenerate lambert-dy-sign.grb north-lambert.grb Dy=8428608
degenerate lambert-latin90.grb2 layout-lambert.grb2 Latin1=90000000
degenerate polar-lad100.grb2 layout-polar.grb2 LaD=100000000
degenerate lambert-lad-95.grb2 layout-lambert.grb2 LaD=-95000000
degenerate lambert-opposite-pole.grb2 layout-lambert.grb2 latitudeOfFirstGridPoint=-90000000
degenerate polar-opposite-pole.grb north-polar.grb latitudeOfFirstGridPoint=-90000
degenerate lambert-wide.grb2 layout-lambert.grb2 DxInMetres=2000000
degenerate polar-wide.grb2 layout-polar.grb2 DxInMetres=2000000,DyInMetres=2000000
degenerate lambert-over-pole.grb2 layout-lambert.grb2 latitudeOfFirstGridPoint=78049301,longitudeOfFirstGridPoint=301756428,DxInMetres=70000,DyInMetres=70000

# Grids of the other kinds the engine places, made as unsound by one or two keys: steps of nothing,
# a first or last point or a pole beyond a pole, a Mercator grid true beyond a pole (its points
# spread over the earth by ecCodes) or at a pole, one whose rows wrap round the earth, one with
# its first point at a pole (no place on the projection), rows at one latitude, sizes that the
# points do not fill, Gaussian rows of nothing or fewer than the grid's.
degenerate mercator-lad100.grb2 layout-mercator.grb2 LaD=100000000
degenerate mercator-lad90.grb2 layout-mercator.grb2 LaD=90000000
degenerate mercator-di0.grb2 layout-mercator.grb2 DiInMetres=0
degenerate mercator-dj0.grb2 layout-mercator.grb2 DjInMetres=0
degenerate mercator-beyond-pole.grb2 layout-mercator.grb2 latitudeOfFirstGridPoint=95000000
degenerate mercator-at-pole.grb2 layout-mercator.grb2 latitudeOfFirstGridPoint=90000000
degenerate mercator-wide.grb2 layout-mercator.grb2 DiInMetres=2000000
degenerate mercator-size.grb2 layout-mercator.grb2 Nj=31
degenerate rotated-di0.grb2 layout-rotated.grb2 iDirectionIncrement=0
degenerate rotated-beyond-pole.grb2 layout-rotated.grb2 latitudeOfFirstGridPoint=-95000000
degenerate rotated-pole-beyond-pole.grb2 layout-rotated.grb2 latitudeOfSouthernPole=-100000000
degenerate rotated-one-latitude.grb2 layout-rotated.grb2 latitudeOfLastGridPoint=-10000000
degenerate regular-di0.grb2 layout-north-to-south.grb2 iDirectionIncrement=0
degenerate regular-dj0.grb layout-twelfth.grb jDirectionIncrement=0
degenerate regular-beyond-pole.grb2 layout-north-to-south.grb2 latitudeOfFirstGridPoint=95000000
degenerate regular-size.grb2 layout-north-to-south.grb2 Ni=6
degenerate gaussian-di0.grb2 layout-gaussian.grb2 iDirectionIncrement=0
degenerate gaussian-n0.grb2 layout-gaussian.grb2 N=0
degenerate gaussian-rows.grb2 layout-gaussian.grb2 N=16
degenerate reduced-beyond-pole.grb2 layout-reduced.grb2 latitudeOfLastGridPoint=-95000000
# Kinds of grid the engine does not place at all: spherical harmonics (ecCodes' sample), and a
# rotated Gaussian grid (ecCodes' sample, its south pole moved to 40 °S 10 °E), whose points ecCodes
# 2.28 gives where they would lie unrotated.
grib_set -s "$pressure" "$samples/sh_sfc_grib2.tmpl" "$out/spectral.grb2"
grib_set -s "$pressure,latitudeOfSouthernPoleInDegrees=-40,longitudeOfSouthernPoleInDegrees=10" \
  "$samples/rotated_gg_sfc_grib2.tmpl" "$out/rotated-gaussian.grb2"

# Missing points marked inside complex packing (missing value management), with no bitmap, as
# NCEP's wave model marks land: ecCodes' writer packs every value as it is, so that a point is
# marked missing by a value at the top of its group's width (the field's range packed into exactly
# as many bits, one group). Land at 53 °N and 52 °N, 0 °E and 1 °E (every corner of the cell
# between them). The current at +3 h: east 0.1 m/s per degree east (template 5.2, primary missing
# values; land 25.5 m/s), north 0.2 m/s (template 5.3, primary and secondary missing values; land
# 25.5 and 25.4 m/s). Sea-level pressure at +3 h (template 5.3, primary): 10000 Pa + 1 Pa per degree
# east, and 9999 Pa (ecCodes' own mark for a missing value) as a value of its own along 50 °N
# (9990 Pa at 3 °E); land 10021 Pa; the same at +6 h. packed-missing.data lists ecCodes' values of
# each message in turn, MISSING where it has none.
# packed NAME PACKING MANAGEMENT BITS SCALE "PARAMETER" VALUES: one message.
packed() {
  cat >"$work/packed.rules" <<RULES
set centre = 7; set dataDate = 20231114; set dataTime = 0; set stepRange = "3";
set Ni = 5; set Nj = 4; $standard
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
$6
set values = { $7 };
set packingType = "$2"; set bitsPerValue = $4; set decimalScaleFactor = $5; set missingValueManagementUsed = $3;
set values = { $7 };
write "$work/$1.grb2";
RULES
  grib_filter "$work/packed.rules" "$samples/regular_ll_sfc_grib2.tmpl"
}
current="set discipline = 10; set parameterCategory = 1; set typeOfFirstFixedSurface = 1;"
packed east grid_complex 1 8 1 "$current set parameterNumber = 2;" \
  "25.5, 25.5, 0.2, 0.3, 0.4, 25.5, 25.5, 0.2, 0.3, 0.4, 0, 0.1, 0.2, 0.3, 0.4, 0, 0.1, 0.2, 0.3, 0.4"
packed north grid_complex_spatial_differencing 2 8 1 "$current set parameterNumber = 3;" \
  "25.5, 25.4, 0.2, 0.2, 0.2, 25.4, 25.5, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0, 0.2, 0.2, 0.2, 0.2"
msl="set discipline = 0; set parameterCategory = 3; set parameterNumber = 1; set typeOfFirstFixedSurface = 101;"
msl_values="10021, 10021, 10002, 10003, 10004, 10021, 10021, 10002, 10003, 10004, 10000, 10001, 10002, 10003, 10004, 9999, 9999, 9999, 9990, 9999"
packed msl grid_complex_spatial_differencing 1 5 0 "$msl" "$msl_values"
packed msl6 grid_complex_spatial_differencing 1 5 0 "$msl set stepRange = \"6\";" "$msl_values"
cat "$work/east.grb2" "$work/north.grb2" "$work/msl.grb2" "$work/msl6.grb2" >"$out/packed-missing.grb2"
# grib_get_data takes every value of 9999 for missing (its own mark): the pressure's values are
# listed by grib_filter with a missing value that none of them is.
{
  grib_get_data -m MISSING -F "%.4f" "$work/east.grb2" | awk 'NR > 1 { print $3 }'
  grib_get_data -m MISSING -F "%.4f" "$work/north.grb2" | awk 'NR > 1 { print $3 }'
  printf 'set missingValue = 1000000.0;\nprint "[values!1%%.4f]";\n' >"$work/listed.rules"
  grib_filter "$work/listed.rules" "$work/msl.grb2" "$work/msl6.grb2" | sed 's/ *$//; /^$/d; s/^1000000.0000$/MISSING/'
} >"$out/packed-missing.data"

# A rotated grid in edition 1 (ecCodes' sample: 16 × 31 points of 2°, its south pole moved to 40 °S
# 10 °E; 100000 Pa + 1 Pa × the value's index), and grids whose angle of rotation no writer means:
# 1e30° in edition 2, the largest number edition 1 holds (7.237e75) in edition 1; ecCodes turns
# every longitude by it.
cat >"$work/rotated1.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102; set level = 0;
set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 24;
set latitudeOfSouthernPoleInDegrees = -40; set longitudeOfSouthernPoleInDegrees = 10;
set values = { $(indexed 496) };
write "$out/rotated.grb";
RULES
grib_filter "$work/rotated1.rules" "$samples/rotated_ll_sfc_grib1.tmpl"
degenerate rotated-angle.grb2 layout-rotated.grb2 angleOfRotationInDegrees=1e30
degenerate rotated-angle.grb rotated.grb angleOfRotationInDegrees=7.237005e75

# A reduced Gaussian grid in edition 1 (ecCodes' sample, N 32: 6114 points in 64 rows) with
# 100000 Pa + 1 Pa × the value's index, and the same grid with rows of no points, which ecCodes
# 2.28 cannot count (it loops for ever where no row has a point, and aborts at one without): every
# row, and the first row (its points given to the second).
cat >"$work/reduced1.rules" <<RULES
set centre = 7; set table2Version = 2; set indicatorOfParameter = 2; set indicatorOfTypeOfLevel = 102; set level = 0;
set dataDate = 20231114; set dataTime = 0; set bitsPerValue = 24;
set values = { $(indexed 6114) };
write "$out/reduced.grb";
RULES
grib_filter "$work/reduced1.rules" "$samples/reduced_gg_sfc_grib1.tmpl"
rows=$(printf 'print "[pl]";\n' >"$work/pl.rules" && grib_filter "$work/pl.rules" "$out/reduced.grb" | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
cat >"$work/rows0.rules" <<RULES
set pl = { $(echo "$rows" | sed 's/[0-9][0-9]*/0/g') }; write "$out/degenerate-reduced-rows0.grb";
RULES
grib_filter "$work/rows0.rules" "$out/reduced.grb"
cat >"$work/row0.rules" <<RULES
set pl = { $(echo "$rows" | awk -F, -v OFS=, '{ $2 += $1; $1 = 0; print }') }; write "$out/degenerate-reduced-row0.grb";
RULES
grib_filter "$work/row0.rules" "$out/reduced.grb"
