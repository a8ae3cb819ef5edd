#!/bin/sh
# Regenerates Tolvane's built-in sounds. Every sound is synthesised here with sox (tones, noise and
# envelopes only, no recordings or samples from elsewhere) and encoded to MP3 with ffmpeg.
#   audio/                      knock sounds (any MP3 in this folder is one)
#   "<Event folder>.bundle"/    charge-event sounds, one folder per event
# Usage: resources/sounds/make_sounds.sh   (needs sox and ffmpeg with libmp3lame)
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

encode() { # encode WAV MP3
    ffmpeg -hide_banner -loglevel error -y -i "$1" -map_metadata -1 -ac 1 -ar 44100 -c:a libmp3lame -b:a 64k "$2"
}
synth() { # synth OUT.wav SOX-SYNTH-ARGS... (mono 44.1 kHz)
    out=$1; shift
    sox -n -r 44100 -c 1 -b 16 "$out" "$@"
}

mkdir -p audio "Plugged in.bundle" "Low battery.bundle" "Unplugged.bundle" "Battery Milestone.bundle"

# Knocks: a low body thump with a short noise click on top.
knock() { # knock NAME BODY_HZ DECAY_S
    synth "$tmp/body.wav" synth "$3" sine "$2" fade q 0.003 "$3" "$3" gain -4
    synth "$tmp/click.wav" synth 0.03 brownnoise fade q 0.001 0.03 0.028 gain -10
    sox -m "$tmp/body.wav" "$tmp/click.wav" "$tmp/knock.wav" norm -3
    encode "$tmp/knock.wav" "audio/$1.mp3"
}
knock "Wood Knock" 180 0.22
knock "Soft Thud" 95 0.35
knock "Desk Tap" 320 0.15

# Charge events: short bell-like chimes.
chime() { # chime OUT.wav HZ LENGTH_S
    synth "$1" synth "$3" sine "$2" synth "$3" sine mix "$(awk "BEGIN{print $2 * 2}")" fade q 0.005 "$3" "$(awk "BEGIN{print $3 * 0.8}")" gain -8
}
chime "$tmp/c1.wav" 523.25 0.18
chime "$tmp/c2.wav" 783.99 0.35
sox "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/plug.wav" norm -3
encode "$tmp/plug.wav" "Plugged in.bundle/Charger Chime.mp3"

chime "$tmp/u1.wav" 783.99 0.18
chime "$tmp/u2.wav" 523.25 0.35
sox "$tmp/u1.wav" "$tmp/u2.wav" "$tmp/unplug.wav" norm -3
encode "$tmp/unplug.wav" "Unplugged.bundle/Unplug Chime.mp3"

chime "$tmp/l1.wav" 440 0.16
synth "$tmp/gap.wav" trim 0 0.08
sox "$tmp/l1.wav" "$tmp/gap.wav" "$tmp/l1.wav" "$tmp/gap.wav" "$tmp/l1.wav" "$tmp/low.wav" norm -3
encode "$tmp/low.wav" "Low battery.bundle/Low Battery Beeps.mp3"

chime "$tmp/m1.wav" 659.25 0.14
chime "$tmp/m2.wav" 587.33 0.14
chime "$tmp/m3.wav" 493.88 0.3
sox "$tmp/m1.wav" "$tmp/m2.wav" "$tmp/m3.wav" "$tmp/milestone.wav" norm -3
encode "$tmp/milestone.wav" "Battery Milestone.bundle/Milestone Bell.mp3"
