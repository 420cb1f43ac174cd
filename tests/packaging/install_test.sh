#!/usr/bin/env bash
# The installed game, checked the way a player's machine meets it:
#   install_test.sh CASE BUILD_DIR PREFIX
# `install` puts the build into PREFIX; the other cases look at PREFIX.
set -euo pipefail
case_name=$1
build=$2
prefix=$3
app_id=com.stuntrun.game

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A scratch folder outside the build and source trees, removed on exit.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/stuntrun-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data
unset STUNTRUN_ASSETS STUNTRUN_DATA_DIR

# Width and height from a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

case $case_name in
  install)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for f in bin/stuntrun share/stuntrun/vehicles.json share/stuntrun/levels/level_1.json \
      share/stuntrun/scenarios/demo.txt "share/applications/$app_id.desktop" \
      "share/icons/hicolor/scalable/apps/$app_id.svg" \
      "share/icons/hicolor/256x256/apps/$app_id.png" "share/metainfo/$app_id.metainfo.xml" \
      share/man/man6/stuntrun.6.gz; do
      [ -s "$prefix/$f" ] || fail "$f is not installed"
    done
    [ -x "$prefix/bin/stuntrun" ] || fail "bin/stuntrun is not executable"
    size=$(png_size "$prefix/share/icons/hicolor/256x256/apps/$app_id.png")
    [ "$size" = 256x256 ] || fail "the PNG icon is $size"
    grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ||
      fail "the scalable icon is no SVG"
    ;;

  play)
    # From a folder that has nothing to do with the game.
    cd "$scratch"
    out=$("$prefix/bin/stuntrun" --headless --autopilot --level 1) || fail "exit $?: $out"
    [[ $out == *completed* ]] || fail "level 1 not completed: $out"
    [ ! -e "$scratch/home/data" ] || fail "the autopilot run wrote saved data"
    ;;

  desktop)
    desktop-file-validate "$prefix/share/applications/$app_id.desktop"
    grep -qx 'Categories=Game;ArcadeGame;' "$prefix/share/applications/$app_id.desktop" ||
      fail "the desktop entry is not in Game;ArcadeGame;"
    grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" ||
      fail "the desktop entry does not name the installed icon"
    ;;

  metainfo)
    appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml"
    ;;

  man)
    # Every option the game takes is in its man page.
    page=$(gzip -dc "$prefix/share/man/man6/stuntrun.6.gz" | sed 's/\\-/-/g')
    options=$("$prefix/bin/stuntrun" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || fail "--help names no option"
    for o in $options; do
      grep -qF -- "$o" <<<"$page" || fail "the man page does not describe $o"
    done
    ;;

  data-lookup)
    # The binary alone, without its data, then told where the data is. Each
    # row: variable value, extra arguments, exit status, text the error names.
    mkdir -p "$scratch/bare/bin" "$scratch/empty"
    cp "$prefix/bin/stuntrun" "$scratch/bare/bin/"
    data=$prefix/share/stuntrun
    cd "$scratch"
    while IFS='|' read -r env args want_exit want_text; do
      set +e
      # shellcheck disable=SC2086
      err=$(STUNTRUN_ASSETS=$env "$scratch/bare/bin/stuntrun" --headless --autopilot --level 1 \
        $args 2>&1 >/dev/null)
      got=$?
      set -e
      [ "$got" = "$want_exit" ] || fail "STUNTRUN_ASSETS='$env' $args: exit $got, not $want_exit: $err"
      [ -z "$want_text" ] || [[ $err == *"$want_text"* ]] ||
        fail "STUNTRUN_ASSETS='$env' $args: '$err' does not name $want_text"
      [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || [ -z "$err" ] ||
        fail "STUNTRUN_ASSETS='$env' $args: more than one line: $err"
    done <<ROWS
||2|$scratch/bare/share/stuntrun, $scratch/bare/bin/data
$data||0|
$scratch/empty||2|$scratch/empty (from STUNTRUN_ASSETS)
$scratch/empty|--assets $data|0|
|--assets $scratch/empty|2|$scratch/empty (from --assets)
$data|--assets $scratch/nowhere|2|$scratch/nowhere (from --assets)
ROWS
    ;;

  deb)
    # The Debian package from the same install rules, with what it needs
    # declared: the libraries the binary links, OpenGL and the UI's font.
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >/dev/null
    debs=("$scratch"/pkg/stuntrun_*_"$(dpkg --print-architecture)".deb)
    [ -f "${debs[0]}" ] || fail "no stuntrun_<version>_<arch>.deb: $(ls "$scratch/pkg")"
    depends=$(dpkg-deb -f "${debs[0]}" Depends)
    for p in libsdl2-2.0-0 libepoxy0 libbullet libsqlite3-0 libstdc++6 libgl1 fonts-dejavu-core; do
      [[ ", $depends" == *", $p"* ]] || fail "Depends lacks $p: $depends"
    done
    contents=$(dpkg-deb -c "${debs[0]}" | awk '{ print $NF }')
    for f in ./usr/bin/stuntrun ./usr/share/stuntrun/vehicles.json \
      "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
      "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
      "./usr/share/icons/hicolor/256x256/apps/$app_id.png" ./usr/share/man/man6/stuntrun.6.gz; do
      grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
    done
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
