#!/bin/sh
# Starts the built program under a virtual X server with a private home (intro off, the job
# files given as arguments copied into its jobs folder) and saves the window as a PNG.
#   tools/screens/window-shot.sh build/velmorix /tmp/front.png [job.xml ...]
# Needs xvfb-run, xwd and ImageMagick's convert. File-manager opens are written to
# <home>/opened.txt instead of starting a program.
set -eu
program=$(realpath "$1")
picture=$2
shift 2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/bin" "$home/.config/Tolvenaris" "$home/Documents/Tolvenaris Jobs/Jobs Velmorix/Jobs"
printf '#!/bin/sh\necho "$@" >> "%s/opened.txt"\n' "$home" > "$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"
printf '[General]\nshowIntro=false\n' > "$home/.config/Tolvenaris/Velmorix.conf"
for job in "$@"; do
    cp "$job" "$home/Documents/Tolvenaris Jobs/Jobs Velmorix/Jobs/"
done
cat > "$home/run.sh" <<'RUN'
#!/bin/sh
home=$SHOT_HOME
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" TMPDIR="$home" PATH="$home/bin:$PATH"
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_AUTO_SCREEN_SCALE_FACTOR=0
export ASAN_OPTIONS=detect_leaks=0
"$SHOT_PROGRAM" -noSplash > "$home/program.log" 2>&1 &
program=$!
# The shot waits for the program, not for a time: its window is mapped, and for four looks in a
# row it has used no processor time and the screen has not changed (its loaders, timers and
# drawing are done). However busy the machine, that is when the front page stands; a program
# that never gets there ends the wait after five minutes.
cpu() { cut -d' ' -f14,15 "/proc/$program/stat"; }
looks=0
still=0
used=
while [ "$still" -lt 4 ] && [ "$looks" -lt 600 ]; do
    sleep 0.5
    looks=$((looks + 1))
    now=$(cpu)
    xwd -root -silent > "$home/screen.xwd"
    if xwininfo -root -tree | grep -q 'Select your Job' && [ "$now" = "$used" ] &&
        cmp -s "$home/screen.xwd" "$home/previous.xwd"; then
        still=$((still + 1))
    else
        still=0
    fi
    used=$now
    mv "$home/screen.xwd" "$home/previous.xwd"
done
mv "$home/previous.xwd" "$home/screen.xwd"
kill "$program"
RUN
chmod +x "$home/run.sh"
SHOT_HOME=$home SHOT_PROGRAM=$program xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" "$home/run.sh"
convert "$home/screen.xwd" -crop 1200x800+0+0 "$picture"
grep 'qrc:/qml/' "$home/program.log" || true
