#!/usr/bin/env python3
"""Detection quality report: a labelled drum track, and scores of detected onsets against its labels.

    quality-report.py generate FOLDER [--seed N] [--seconds S]
        Writes FOLDER/track.wav (48 kHz, 24-bit, stereo with equal channels), FOLDER/track-labels.txt
        (the true hits) and FOLDER/track-bleed.txt (the kick and hi-hat bleed, which are no hits).

    quality-report.py impulses OUTPUT.wav LATENCY ONSETS.txt
        Reads the plug-in's fully wet output, where every detected hit is one non-zero sample at its onset
        plus the latency, and writes the onsets in seconds, one a line.

    quality-report.py score FOLDER NAME=ONSETS.txt...
        Scores every onset list against the labels and prints the tables.

Python 3 standard library only. The track is a snare microphone's channel: the snare is the instrument to
detect; the kick and the hi-hat reach the microphone only as quieter bleed and must not be detected.

The track, at 96 BPM in 4/4 (one bar is 2.5 s, a sixteenth 156.25 ms), with every hit moved by a random
-4 ... +4 ms from the grid:
  - snare backbeats on 2 and 4, peaks 0.55-0.85 (bars 1-8 and 17-24) and 0.30-0.50 (bars 9-16, a soft verse);
  - ghost notes: quiet snare strokes on sixteenths between the backbeats, peaks 0.05-0.12 (-26 to -18
    dBFS); they are hits and labelled;
  - flams: a quiet grace stroke (0.3-0.5 of the main stroke) 15-30 ms before a backbeat. A flam is ONE
    labelled hit, as a drummer plays and hears it, at the onset of its grace stroke, where its sound starts.
    A second onset reported on the main stroke is an extra onset (a false positive);
  - fills: four sixteenths on beat 4 of every fourth bar, rising from 0.30 to 0.80;
  - kick bleed on 1 and 3 (and on some off-beats), peaks 0.05-0.08: a falling 110-45 Hz thump with a soft
    beater click and a little sympathetic snare-wire buzz;
  - hi-hat bleed on every eighth (sixteenths in some bars, an open hi-hat now and then), peaks 0.02-0.04;
  - background noise (white, about -60 dBFS RMS) and a faint 50 Hz hum.
A label is the first sample of a hit's sound.
"""

import array
import bisect
import math
import random
import struct
import sys
import wave

RATE = 48000
BPM = 96.0
BAR_SECONDS = 4 * 60.0 / BPM
SIXTEENTH = BAR_SECONDS / 16.0
START_SECONDS = 0.25
TOLERANCES_MS = (5.0, 10.0, 50.0)


# ----------------------------------------------------------------------------------------------------------
# Synthesis

def one_pole_highpass(signal, cutoff_hz):
    a = math.exp(-2.0 * math.pi * cutoff_hz / RATE)
    out = [0.0] * len(signal)
    previous_in = 0.0
    previous_out = 0.0
    for i, x in enumerate(signal):
        previous_out = a * (previous_out + x - previous_in)
        previous_in = x
        out[i] = previous_out
    return out


def one_pole_lowpass(signal, cutoff_hz):
    a = math.exp(-2.0 * math.pi * cutoff_hz / RATE)
    out = [0.0] * len(signal)
    y = 0.0
    for i, x in enumerate(signal):
        y = (1.0 - a) * x + a * y
        out[i] = y
    return out


def normalised(signal, peak):
    largest = max(abs(x) for x in signal) or 1.0
    return [x * peak / largest for x in signal]


def attack(i, ramp_samples):
    return min(1.0, (i + 1) / ramp_samples)


def snare_stroke(rng, peak):
    """A snare stroke: two drum-head modes, bright wire noise and a short stick click."""
    n = int(0.30 * RATE)
    f1 = rng.uniform(175.0, 195.0)
    f2 = f1 * rng.uniform(1.55, 1.65)
    body_decay = rng.uniform(0.035, 0.05)
    wire_decay = rng.uniform(0.07, 0.11)
    noise = one_pole_highpass([rng.gauss(0.0, 1.0) for _ in range(n)], 900.0)
    ramp = 0.0005 * RATE  # 0.5 ms
    out = []
    for i in range(n):
        t = i / RATE
        body = (math.sin(2.0 * math.pi * f1 * t) + 0.5 * math.sin(2.0 * math.pi * f2 * t)) * math.exp(-t / body_decay)
        wires = 0.9 * noise[i] * math.exp(-t / wire_decay)
        click = 1.5 * noise[i] * math.exp(-t / 0.002)
        out.append((body + wires + click) * attack(i, ramp))
    return normalised(out, peak)


def kick_bleed(rng, peak):
    """A kick heard through a snare microphone: a falling thump, a soft beater click and sympathetic wire buzz."""
    n = int(0.35 * RATE)
    noise = one_pole_highpass([rng.gauss(0.0, 1.0) for _ in range(n)], 1500.0)
    phase = 0.0
    out = []
    for i in range(n):
        t = i / RATE
        frequency = 45.0 + 65.0 * math.exp(-t / 0.03)
        phase += 2.0 * math.pi * frequency / RATE
        thump = math.sin(phase) * math.exp(-t / 0.12)
        click = 0.25 * noise[i] * math.exp(-t / 0.003)
        buzz = 0.08 * noise[i] * math.exp(-t / 0.06)
        out.append((thump + click + buzz) * attack(i, 0.001 * RATE))
    return normalised(out, peak)


def hihat_bleed(rng, peak, open_hat):
    n = int((0.45 if open_hat else 0.12) * RATE)
    decay = 0.18 if open_hat else rng.uniform(0.02, 0.035)
    noise = one_pole_highpass(one_pole_highpass([rng.gauss(0.0, 1.0) for _ in range(n)], 6000.0), 6000.0)
    out = [noise[i] * math.exp(-(i / RATE) / decay) * attack(i, 0.0003 * RATE) for i in range(n)]
    return normalised(out, peak)


def add_at(track, start, sound):
    end = min(len(track), start + len(sound))
    for i in range(start, end):
        track[i] += sound[i - start]


def generate(folder, seed, seconds):
    rng = random.Random(seed)
    bars = max(1, int(round((seconds - START_SECONDS - 0.75) / BAR_SECONDS)))
    total = int(round((START_SECONDS + bars * BAR_SECONDS + 1.0) * RATE))

    def jittered(bar, sixteenth):
        t = START_SECONDS + bar * BAR_SECONDS + sixteenth * SIXTEENTH + rng.uniform(-0.004, 0.004)
        return int(round(t * RATE))

    labels = []  # (sample, kind, peak)
    bleed = []   # (sample, kind, peak)
    track = [0.0] * total

    for bar in range(bars):
        soft = 8 <= bar < 16
        fill_bar = bar % 4 == 3
        flam_bar = bar % 4 == 1 or bar % 8 == 6

        # Kick bleed: 1 and 3, sometimes the "and" of 2 or the "a" of 3.
        kicks = [0, 8] + ([6] if rng.random() < 0.4 else []) + ([11] if rng.random() < 0.3 else [])
        for position in kicks:
            peak = rng.uniform(0.05, 0.08)
            start = jittered(bar, position)
            add_at(track, start, kick_bleed(rng, peak))
            bleed.append((start, "kick", peak))

        # Hi-hat bleed: eighths, sixteenths in every third bar, an open hi-hat on the last "and" now and then.
        step = 1 if bar % 3 == 2 else 2
        for position in range(0, 16, step):
            open_hat = position == 14 and rng.random() < 0.3
            peak = rng.uniform(0.02, 0.04) * (0.7 if position % 4 else 1.0)
            start = jittered(bar, position)
            add_at(track, start, hihat_bleed(rng, peak, open_hat))
            bleed.append((start, "hihat-open" if open_hat else "hihat", peak))

        # Snare: backbeats on 2 and 4 (beat 4 of a fill bar is the fill), flams on some backbeats.
        for position in (4, 12):
            if fill_bar and position == 12:
                continue
            peak = rng.uniform(0.30, 0.50) if soft else rng.uniform(0.55, 0.85)
            start = jittered(bar, position)
            if flam_bar and position == 12:
                gap = int(round(rng.uniform(0.015, 0.030) * RATE))
                grace_peak = peak * rng.uniform(0.3, 0.5)
                add_at(track, start - gap, snare_stroke(rng, grace_peak))
                add_at(track, start, snare_stroke(rng, peak))
                labels.append((start - gap, "flam", peak))
            else:
                add_at(track, start, snare_stroke(rng, peak))
                labels.append((start, "backbeat", peak))

        if fill_bar:
            for k, position in enumerate((12, 13, 14, 15)):
                peak = 0.30 + (0.80 - 0.30) * k / 3.0
                start = jittered(bar, position)
                add_at(track, start, snare_stroke(rng, peak))
                labels.append((start, "fill", peak))

        # Ghost notes on sixteenths that are neither backbeats nor next to a fill.
        for position in (2, 3, 6, 7, 9, 10, 14, 15):
            if fill_bar and position >= 11:
                continue
            if rng.random() < 0.3:
                peak = rng.uniform(0.05, 0.12)
                start = jittered(bar, position)
                add_at(track, start, snare_stroke(rng, peak))
                labels.append((start, "ghost", peak))

    # Background: white noise (about -60 dBFS RMS) and a faint 50 Hz hum.
    noise_rng = random.Random(seed + 1)
    hum = 0.0007
    for i in range(total):
        track[i] += noise_rng.gauss(0.0, 0.001) + hum * math.sin(2.0 * math.pi * 50.0 * i / RATE)

    # Overlapping tails may add up: a track that would reach full scale is turned down as a whole.
    largest = max(abs(x) for x in track)
    if largest > 0.98:
        scale = 0.98 / largest
        track = [x * scale for x in track]
        labels = [(start, kind, peak * scale) for start, kind, peak in labels]
        bleed = [(start, kind, peak * scale) for start, kind, peak in bleed]

    labels.sort()
    bleed.sort()
    write_wav24_stereo(folder + "/track.wav", track)
    with open(folder + "/track-labels.txt", "w") as f:
        f.write("# sample\tseconds\tkind\tpeak (one line per labelled snare hit; a flam is one hit at its grace stroke)\n")
        for start, kind, peak in labels:
            f.write("%d\t%.6f\t%s\t%.3f\n" % (start, start / RATE, kind, peak))
    with open(folder + "/track-bleed.txt", "w") as f:
        f.write("# sample\tseconds\tkind\tpeak (bleed from other drums: no hits)\n")
        for start, kind, peak in bleed:
            f.write("%d\t%.6f\t%s\t%.3f\n" % (start, start / RATE, kind, peak))

    counts = {}
    for _, kind, _ in labels:
        counts[kind] = counts.get(kind, 0) + 1
    print("track: %.1f s at %d Hz, %d labelled hits (%s), %d bleed events, seed %d"
          % (total / RATE, RATE, len(labels), ", ".join("%d %s" % (counts[k], k) for k in sorted(counts)),
             len(bleed), seed))


def write_wav24_stereo(path, samples):
    peak = max(abs(x) for x in samples)
    if peak >= 1.0:
        raise SystemExit("the generated track clips (peak %.3f)" % peak)
    scale = 8388607.0
    mono = array.array("i", (int(round(x * scale)) for x in samples))
    frames = array.array("i", bytes(8 * len(mono)))
    frames[0::2] = mono
    frames[1::2] = mono
    if sys.byteorder != "little":
        frames.byteswap()
    raw = frames.tobytes()
    packed = bytearray(3 * len(frames))
    packed[0::3] = raw[0::4]
    packed[1::3] = raw[1::4]
    packed[2::3] = raw[2::4]
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(bytes(packed))


# ----------------------------------------------------------------------------------------------------------
# Reading the plug-in's output

def read_float_wav(path):
    """Channels of a 32-bit float WAV (plain or extensible format), as arrays of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(path + " is no WAV file")
    position = 12
    channels = bits = tag = None
    samples = None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body, 0)
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if tag != 3 or bits != 32 or samples is None:
        raise SystemExit(path + " is no 32-bit float WAV file")
    values = array.array("f")
    values.frombytes(samples[:len(samples) - len(samples) % 4])
    if sys.byteorder != "little":
        values.byteswap()
    return [values[c::channels] for c in range(channels)]


def impulses(output_wav, latency, onsets_path):
    """Every non-zero sample that follows a zero sample (in any channel) is one detected onset."""
    channels = read_float_wav(output_wav)
    n = len(channels[0])
    onsets = []
    previous_zero = True
    for i in range(n):
        zero = all(channel[i] == 0.0 for channel in channels)
        if not zero and previous_zero:
            onsets.append(i - latency)
        previous_zero = zero
    with open(onsets_path, "w") as f:
        for sample in onsets:
            f.write("%.6f\n" % (sample / RATE))
    print("plug-in: %d onsets (latency %d samples compensated)" % (len(onsets), latency))


# ----------------------------------------------------------------------------------------------------------
# Scoring

def read_events(path):
    events = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            events.append((int(fields[0]) / RATE, fields[2], float(fields[3])))
    return events


def read_onsets(path):
    with open(path) as f:
        return sorted(float(line.split()[0]) for line in f if line.strip() and not line.startswith("#"))


def match(labels, detections, tolerance):
    """Greedy one-to-one matching in time order: walks both sorted lists; a detection within the tolerance
    of the current label matches it, an earlier one is extra, and a label with no detection left near it is
    missed. Returns the matched pairs (label index, detection index)."""
    pairs = []
    i = j = 0
    while i < len(labels) and j < len(detections):
        difference = detections[j] - labels[i]
        if abs(difference) <= tolerance:
            pairs.append((i, j))
            i += 1
            j += 1
        elif difference < 0:
            j += 1
        else:
            i += 1
    return pairs


def median(values):
    if not values:
        return float("nan")
    s = sorted(values)
    m = len(s) // 2
    return s[m] if len(s) % 2 else 0.5 * (s[m - 1] + s[m])


def score(folder, named_lists):
    labels = read_events(folder + "/track-labels.txt")
    bleed = read_events(folder + "/track-bleed.txt")
    label_times = [t for t, _, _ in labels]
    kinds = sorted(set(kind for _, kind, _ in labels))

    rows = []
    breakdown = []
    for name, path in named_lists:
        detections = read_onsets(path)
        for tolerance_ms in TOLERANCES_MS:
            pairs = match(label_times, detections, tolerance_ms / 1000.0)
            tp = len(pairs)
            precision = tp / len(detections) if detections else 0.0
            recall = tp / len(labels) if labels else 0.0
            f_measure = 2 * precision * recall / (precision + recall) if precision + recall > 0 else 0.0
            errors = [1000.0 * (detections[j] - label_times[i]) for i, j in pairs]
            rows.append((name, tolerance_ms, len(detections), tp, precision, recall, f_measure,
                         median([abs(e) for e in errors]), median(errors)))
            if tolerance_ms == TOLERANCES_MS[-1]:
                breakdown.append((name, detections, pairs))

    print()
    print("%d labelled hits; tolerance is the largest allowed |detected - labelled| onset time" % len(labels))
    print()
    print("| detector | tolerance | onsets | matched | precision | recall | F-measure | median abs error | median error |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, tolerance_ms, count, tp, p, r, f, abs_error, error in rows:
        print("| %s | ±%g ms | %d | %d | %.3f | %.3f | %.3f | %.2f ms | %+.2f ms |"
              % (name, tolerance_ms, count, tp, p, r, f, abs_error, error))

    # Where the misses and the extra onsets are, at the widest tolerance.
    bleed_times = [t for t, _, _ in bleed]
    print()
    print("At ±%g ms: recall by kind of hit; extra onsets by the nearest event within 50 ms" % TOLERANCES_MS[-1])
    print()
    header = ["detector"] + ["%s (%d)" % (kind, sum(1 for _, k, _ in labels if k == kind)) for kind in kinds]
    header += ["extra: flam main stroke", "extra: kick", "extra: hi-hat", "extra: other"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name, detections, pairs in breakdown:
        matched_labels = set(i for i, _ in pairs)
        matched_detections = set(j for _, j in pairs)
        cells = [name]
        for kind in kinds:
            members = [i for i, (_, k, _) in enumerate(labels) if k == kind]
            cells.append("%.3f" % (sum(1 for i in members if i in matched_labels) / len(members)))
        extra = {"flam": 0, "kick": 0, "hihat": 0, "other": 0}
        for j, t in enumerate(detections):
            if j in matched_detections:
                continue
            k = bisect.bisect_left(label_times, t)
            previous_flam = k > 0 and labels[k - 1][1] == "flam" and 0.0 <= t - label_times[k - 1] <= 0.05
            if previous_flam:
                extra["flam"] += 1
                continue
            nearest = None
            b = bisect.bisect_left(bleed_times, t)
            for c in (b - 1, b):
                if 0 <= c < len(bleed) and abs(bleed_times[c] - t) <= 0.05:
                    if nearest is None or abs(bleed_times[c] - t) < abs(bleed_times[nearest] - t):
                        nearest = c
            if nearest is None:
                extra["other"] += 1
            else:
                extra["kick" if bleed[nearest][1] == "kick" else "hihat"] += 1
        cells += [str(extra["flam"]), str(extra["kick"]), str(extra["hihat"]), str(extra["other"])]
        print("| " + " | ".join(cells) + " |")


def main(argv):
    if len(argv) >= 2 and argv[1] == "generate":
        seed, seconds = 20261212, 60.0
        rest = argv[3:]
        for k in range(0, len(rest) - 1, 2):
            if rest[k] == "--seed":
                seed = int(rest[k + 1])
            elif rest[k] == "--seconds":
                seconds = float(rest[k + 1])
        generate(argv[2], seed, seconds)
    elif len(argv) == 5 and argv[1] == "impulses":
        impulses(argv[2], int(argv[3]), argv[4])
    elif len(argv) >= 4 and argv[1] == "score":
        score(argv[2], [tuple(item.split("=", 1)) for item in argv[3:]])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
