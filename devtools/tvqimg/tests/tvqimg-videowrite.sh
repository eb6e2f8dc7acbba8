#!/usr/bin/env bash
# tvqimg video-write, extract-audio and capture: videos of pictures read by ffprobe (container,
# codec, tag, size, frames, sound), sound extracted and recorded read by soxi, and the failures'
# exit statuses. Capture records from a PulseAudio daemon of the check's own.
# usage: tvqimg-videowrite.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
if ! command -v ffprobe > /dev/null || ! command -v soxi > /dev/null || ! command -v convert > /dev/null; then
  echo "ffmpeg, sox or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work videowrite
cd "$work" || exit 1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

convert -size 160x120 gradient:red-blue a.png
convert -size 160x120 plasma:fractal -seed 3 b.png 2> /dev/null || convert -size 160x120 xc:green b.png
sox -n -r 44100 -c 2 -b 16 tone.wav synth 2 sine 440 vol 0.5

streams() { ffprobe -v error -count_frames -show_entries stream=codec_name,codec_tag_string,width,height,nb_read_frames \
  -of csv=p=0 "$1" 2> /dev/null; }

"$tool" video-write show.wmv a.png b.png || fail "video-write show.wmv failed"
[ "$(ffprobe -v error -show_entries format=format_name -of csv=p=0 show.wmv)" = asf ] || fail "show.wmv is no ASF file"
[ "$(streams show.wmv)" = "wmv1,WMV1,160,120,50" ] || fail "show.wmv: $(streams show.wmv)"

"$tool" video-write sound.wmv --preset 2 --codec 1 --sound tone.wav a.png b.png || fail "video-write --sound failed"
grep -q '^wmav2' <<< "$(streams sound.wmv)" || fail "sound.wmv has no wmav2 sound: $(streams sound.wmv)"
grep -q '^wmv2,WMV2,160,120,50' <<< "$(streams sound.wmv)" || fail "sound.wmv: $(streams sound.wmv)"

"$tool" video-write clip.avi --fourcc XVID --sound tone.wav a.png b.png || fail "video-write clip.avi failed"
kinds=$(ffprobe -v error -show_entries stream=codec_name,codec_tag_string -of csv=p=0 clip.avi)
[ "$kinds" = "$(printf 'mpeg4,XVID\npcm_s16le,[1][0][0][0]')" ] || fail "clip.avi streams: $kinds"
[ "$(streams clip.avi | head -1)" = "mpeg4,XVID,160,120,50" ] || fail "clip.avi: $(streams clip.avi)"

"$tool" video-write bad.avi --fourcc ABCD a.png 2> bad.err
[ $? -eq 1 ] || fail "an unknown compressor did not answer 1"
grep -q "Unable to Create Compressed Stream" bad.err || fail "no reason for the unknown compressor: $(cat bad.err)"
[ ! -e bad.avi ] || fail "an unknown compressor left bad.avi"
"$tool" video-write missing/out.wmv a.png 2> /dev/null
[ $? -eq 1 ] || fail "an unwritable WMV did not answer 1"

"$tool" extract-audio clip.avi back.wav > /dev/null || fail "extract-audio clip.avi failed"
[ "$(soxi -r back.wav)" = 44100 ] && [ "$(soxi -c back.wav)" = 2 ] || fail "back.wav: $(soxi back.wav 2>&1)"
[ "$(soxi -s back.wav)" = "$(soxi -s tone.wav)" ] || fail "back.wav has $(soxi -s back.wav) samples, not $(soxi -s tone.wav)"
"$tool" extract-audio show.wmv none.wav > /dev/null 2>&1
[ $? -eq 1 ] || fail "extract-audio of a video without sound did not answer 1"

# Capture: a daemon with a null sink whose monitor is the default source; none, and capture fails.
PULSE_SERVER="unix:$work/nowhere" "$tool" capture never.wav 1 2> /dev/null
[ $? -eq 1 ] || fail "capture without a sound server did not answer 1"
mkdir -p pulse/run
if env HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse/run" XDG_CONFIG_HOME="$work/pulse/config" \
  PULSE_RUNTIME_PATH="$work/pulse/run/pulse" PULSE_STATE_PATH="$work/pulse/state" PULSE_COOKIE="$work/pulse/cookie" \
  DBUS_SESSION_BUS_ADDRESS= DISPLAY= pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 \
  --disable-shm=yes --log-target=file:"$work/pulse/log" \
  -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=tvqnull rate=44100 channels=2 format=s16le" > /dev/null 2>&1; then
  daemon=$(cat pulse/run/pulse/pid)
  PULSE_SERVER="unix:$work/pulse/native" PULSE_COOKIE="$work/pulse/cookie" "$tool" capture rec.wav 1 \
    || fail "capture failed"
  [ "$(soxi -r rec.wav 2>&1)" = 44100 ] && [ "$(soxi -b rec.wav 2>&1)" = 16 ] || fail "rec.wav: $(soxi rec.wav 2>&1)"
  kill "$daemon"
else
  echo "no private PulseAudio daemon could start: capture not checked"
fi

exit $((failures > 0))
