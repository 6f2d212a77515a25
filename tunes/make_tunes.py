#!/usr/bin/env python3
"""Writes the five background tunes (assets/Sound/1.mid ... 5.mid) from the note lists below.

Each tune is an arrangement of a Japanese song whose melody is in the public domain: a melody,
a broken-chord accompaniment and a bass, on General MIDI instruments, played through twice or
more so that each lasts a minute or longer.

Note lists: "pitch:beats" separated by blanks, bars separated by "|". A pitch is a note name
with an octave (C4 is middle C), sharps as "#", flats as "b", or "r" for a rest. Chords: one
per bar, or several separated by blanks, each filling an equal part of the bar ("Am", "C7",
"Dm", "E", "F", "Bb", "G7", "E5" for a bare fifth).

Usage: tunes/make_tunes.py [output folder]   (default: assets/Sound beside this folder)
"""
import os
import struct
import sys

TICKS = 480  # per quarter note

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
CHORD_SHAPES = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10), "5": (0, 7), "sus4": (0, 5, 7)}

TUNES = [
    {
        "file": "1.mid", "title": "さくらさくら", "tempo": 66, "beats": 4, "rounds": 2,
        "melody_program": 77, "accomp_program": 107, "bass_program": 42,  # shakuhachi, koto, cello
        "melody": """
            A4:1 A4:1 B4:2 | A4:1 A4:1 B4:2 | A4:1 B4:1 C5:1 B4:1 | A4:1 B4:0.5 A4:0.5 F4:2 |
            E4:1 C4:1 E4:1 F4:1 | E4:1 E4:0.5 C4:0.5 B3:2 | A4:1 B4:1 C5:1 B4:1 | A4:1 B4:0.5 A4:0.5 F4:2 |
            E4:1 C4:1 E4:1 F4:1 | E4:1 E4:0.5 C4:0.5 B3:2 | A4:1 A4:1 B4:2 | A4:1 A4:1 B4:2 |
            E4:1 F4:1 B4:0.5 A4:0.5 F4:1 | E4:4
        """,
        "chords": "Am | Am | Am | Dm | Am | E5 | Am | Dm | Am | E5 | Am | Am | Dm E5 | E5",
    },
    {
        "file": "2.mid", "title": "故郷", "tempo": 84, "beats": 3, "rounds": 3,
        "melody_program": 71, "accomp_program": 0, "bass_program": 32,  # clarinet, piano, acoustic bass
        "melody": """
            F4:1 F4:1 F4:1 | G4:1.5 A4:0.5 G4:1 | A4:1 A4:1 Bb4:1 | C5:3 |
            Bb4:1 C5:1 D5:1 | A4:1.5 Bb4:0.5 A4:1 | G4:1 G4:1 E4:1 | F4:3 |
            A4:1 Bb4:1 C5:1 | D5:1.5 C5:0.5 A4:1 | Bb4:1 C5:1 D5:1 | C5:3 |
            F5:1 E5:1 D5:1 | C5:1.5 A4:0.5 G4:1 | A4:1 G4:1 G4:1 | F4:3
        """,
        "chords": "F | C7 | F | F | Bb | F | C7 | F | F | Bb | Bb | F | Dm | F | C7 | F",
    },
    {
        "file": "3.mid", "title": "荒城の月", "tempo": 60, "beats": 4, "rounds": 2,
        "melody_program": 73, "accomp_program": 46, "bass_program": 42,  # flute, harp, cello
        "melody": """
            E4:1 E4:1 A4:1 B4:1 | C5:1 B4:1 A4:2 | F4:1 F4:1 E4:1 D4:1 | E4:4 |
            E4:1 E4:1 A4:1 B4:1 | C5:1 B4:1 A4:2 | F4:1 D4:1 E4:1.5 E4:0.5 | A3:4 |
            C5:1 C5:1 B4:1 A4:1 | B4:1 G#4:1 E4:2 | C5:1 C5:1 B4:1 A4:1 | B4:1 E4:1 E4:2 |
            E4:1 E4:1 A4:1 B4:1 | C5:1 B4:1 A4:2 | F4:1 D4:1 E4:1.5 E4:0.5 | A3:4
        """,
        "chords": "Am | Am | Dm | E | Am | Am | Dm E | Am | Am | E | Am | E | Am | Am | Dm E | Am",
    },
    {
        "file": "4.mid", "title": "夕焼け小焼け", "tempo": 88, "beats": 4, "rounds": 3,
        "melody_program": 68, "accomp_program": 24, "bass_program": 32,  # oboe, nylon guitar, acoustic bass
        "melody": """
            G4:1 G4:1 G4:1 A4:1 | G4:1 G4:1 E4:2 | C4:1 C4:1 D4:1 E4:1 | D4:4 |
            E4:1 E4:1 G4:1 G4:1 | A4:1 C5:1 A4:1 G4:1 | E4:1 G4:1 A4:1 G4:1 | E4:4 |
            C5:1 C5:1 A4:1 G4:1 | A4:1 A4:1 C5:2 | G4:1 A4:1 G4:1 E4:1 | D4:4 |
            G4:1 E4:1 D4:1 C4:1 | D4:1 D4:1 E4:1 G4:1 | E4:1 D4:1 D4:1 E4:0.5 D4:0.5 | C4:4
        """,
        "chords": "C | C | Am | G | C | F | C | C | F | F | C | G | C | G | G7 | C",
    },
    {
        "file": "5.mid", "title": "紅葉", "tempo": 96, "beats": 4, "rounds": 3,
        "melody_program": 40, "accomp_program": 0, "bass_program": 43,  # violin, piano, contrabass
        "melody": """
            C5:1 C5:1 C5:1 D5:1 | C5:1 A4:1 F4:2 | G4:1 G4:1 A4:1 G4:1 | C5:4 |
            A4:1 A4:1 Bb4:1 C5:1 | D5:1 C5:1 A4:2 | G4:1 F4:1 G4:1 A4:1 | G4:4 |
            C5:1 C5:1 C5:1 D5:1 | C5:1 A4:1 F4:2 | Bb4:1 Bb4:1 A4:1 G4:1 | A4:4 |
            C5:1 D5:1 C5:1 A4:1 | G4:1 A4:1 Bb4:2 | A4:1 G4:1 E4:1 G4:1 | F4:4
        """,
        "chords": "F | F | C | C | F | Dm | C | C | F | F | Gm C7 | F | F | Bb | C7 | F",
    },
]


def accidental(text):
    """The semitone shift of leading sharps or flats, and the text after them."""
    shift = 0
    while text and text[0] in "#b":
        shift += 1 if text[0] == "#" else -1
        text = text[1:]
    return shift, text


def pitch(name):
    shift, octave = accidental(name[1:])
    return 12 * (int(octave) + 1) + NOTE[name[0]] + shift


def parse_melody(text):
    bars = []
    for bar in text.split("|"):
        notes = []
        for item in bar.split():
            name, beats = item.split(":")
            notes.append((None if name == "r" else pitch(name), float(beats)))
        bars.append(notes)
    return bars


def chord_notes(symbol):
    shift, shape = accidental(symbol[1:2])
    shape += symbol[2:]
    return (NOTE[symbol[0]] + shift) % 12, CHORD_SHAPES[shape]


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, order, bytes); returns an MTrk chunk."""
    events.sort(key=lambda e: (e[0], e[1]))
    data = bytearray()
    now = 0
    for tick, _, payload in events:
        data += var_len(tick - now) + payload
        now = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def note(events, channel, start, length, key, velocity):
    events.append((start, 1, bytes([0x90 | channel, key, velocity])))
    events.append((start + length, 0, bytes([0x80 | channel, key, 0])))


def build(tune):
    beats = tune["beats"]
    bar_ticks = beats * TICKS
    melody = parse_melody(tune["melody"])
    chords = [bar.split() for bar in tune["chords"].split("|")]
    if len(chords) != len(melody):
        raise SystemExit(f"{tune['file']}: {len(melody)} bars of melody but {len(chords)} of chords")
    for i, bar in enumerate(melody):
        if abs(sum(b for _, b in bar) - beats) > 1e-6:
            raise SystemExit(f"{tune['file']}: bar {i + 1} does not hold {beats} beats")

    tempo = [(0, 0, b"\xff\x51\x03" + struct.pack(">I", 60_000_000 // tune["tempo"])[1:]),
             (0, 0, b"\xff\x58\x04" + bytes([beats, 2, 24, 8])),
             (0, 0, b"\xff\x03" + var_len(len(tune["title"].encode())) + tune["title"].encode())]
    mel, acc, bass = [], [], []
    for channel, events, program, volume in ((0, mel, tune["melody_program"], 110), (1, acc, tune["accomp_program"], 80),
                                             (2, bass, tune["bass_program"], 95)):
        events.append((0, 0, bytes([0xC0 | channel, program])))
        events.append((0, 0, bytes([0xB0 | channel, 7, volume])))
        events.append((0, 0, bytes([0xB0 | channel, 91, 50])))  # a little reverb

    start = 0
    rounds = tune["rounds"]
    for r in range(rounds):
        for bar_index, (bar, bar_chords) in enumerate(zip(melody, chords)):
            # Melody: an octave higher on the middle rounds, for variety.
            lift = 12 if (rounds > 2 and r == 1) else 0
            t = start
            for key, length in bar:
                ticks = int(round(length * TICKS))
                if key is not None:
                    note(mel, 0, t, max(ticks - 20, 30), key + lift, 96 if t % bar_ticks == 0 else 84)
                t += ticks
            # Accompaniment and bass: each chord of the bar fills an equal share of it.
            share = bar_ticks // len(bar_chords)
            for c, symbol in enumerate(bar_chords):
                root, shape = chord_notes(symbol)
                chord_start = start + c * share
                base = 48 + root  # around C3
                tones = [base + s for s in shape] + [base + 12]
                step = TICKS // 2
                for k in range(share // step):
                    key = tones[[0, 1, 2, 1, 3, 2][k % 6] % len(tones)]
                    note(acc, 1, chord_start + k * step, step, key, 62 if k % 2 else 70)
                bass_key = 36 + root
                note(bass, 2, chord_start, share - 40, bass_key, 90)
                if share >= 3 * TICKS and 7 in shape:
                    half = (share // TICKS // 2) * TICKS
                    note(bass, 2, chord_start + half, share - half - 40, bass_key + 7, 80)
            start += bar_ticks
    # A held final chord.
    root, shape = chord_notes(chords[-1][-1])
    for s in shape:
        note(acc, 1, start, 2 * bar_ticks, 48 + root + s, 60)
    note(bass, 2, start, 2 * bar_ticks, 36 + root, 80)
    note(mel, 0, start, 2 * bar_ticks, melody[-1][-1][0] or 60 + root, 70)

    tracks = [track(tempo), track(mel), track(acc), track(bass)]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS)
    seconds = (start + 2 * bar_ticks) / TICKS * 60 / tune["tempo"]
    return header + b"".join(tracks), seconds


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "Sound")
    os.makedirs(out, exist_ok=True)
    for tune in TUNES:
        data, seconds = build(tune)
        with open(os.path.join(out, tune["file"]), "wb") as f:
            f.write(data)
        print(f"{tune['file']}: {tune['title']}, {seconds:.0f} s, {len(data)} bytes")


if __name__ == "__main__":
    main()
