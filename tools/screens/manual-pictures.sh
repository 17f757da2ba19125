#!/bin/sh
# Copies the screens the manual shows from the acceptance run's screenshots into docs/, under the
# manual's picture names, so that its pictures are the window as it is. Run the acceptance run
# first (ctest -R AcceptanceRun in the build folder), then:
#   tools/screens/manual-pictures.sh build-test
set -eu
screens="$1/acceptance-screens"
docs="$(dirname "$0")/../../docs"
# The acceptance run's screen (its name without the number) and the manual's picture.
while read -r kept picture; do
    found=
    for file in "$screens"/[0-9][0-9]-"$kept".png; do
        [ -f "$file" ] && found=$file
    done
    if [ -z "$found" ]; then
        echo "the acceptance run kept no screen \"$kept\" in $screens" >&2
        exit 1
    fi
    cp "$found" "$docs/manual-$picture.png"
done <<'LIST'
front-with-job front-page
select-target select-target
further further
place-the-grid place-the-grid
save-profile save-profile
quality-control quality-control
LIST
