#!/usr/bin/env python3
"""Makes the seed corpora of the call sequences out of real, tiny clips: fuzz/make_seeds.py [FAMILY...]

Each seed is a short recording in the grammar that call_sequence.cpp reads: head, pictures and sound as an encoder made
them, a snapshot, a tail. Needs ffmpeg. The result is committed; run it again when the grammar changes.
"""

import functools
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Numbers of formats in a family's list, and the codecs of its recordings.
FAMILIES = {
    "ovx": (2, [("h264", "aac"), ("hevc", "alaw"), ("mpeg2", "mp2")]),
    "iso": (5, [("h264", "aac"), ("hevc", "aac"), ("mpeg4", "mp2"), ("mjpeg", "aac")]),
    "avi": (1, [("h264", "alaw"), ("hevc", "aac"), ("mpeg4", "pcm"), ("mjpeg", "alaw")]),
    "asf": (2, [("h264", "alaw"), ("mpeg4", "aac"), ("mjpeg", "pcm")]),
    "flv": (2, [("h264", "aac"), ("h264", "pcm")]),
    "wav": (1, [(None, "alaw"), (None, "pcm")]),
    "mkv": (1, [("h264", "aac"), ("mpeg4", "aac")]),
    "ps": (4, [("h264", "aac"), ("hevc", "alaw"), ("mpeg4", "mp2"), ("mpeg2", "mp2")]),
    "ts": (1, [("h264", "aac"), ("hevc", "mp2"), ("mpeg4", "aac"), ("mpeg2", "mp2")]),
    "rtp": (1, [("h264", "aac"), ("hevc", "alaw"), ("mpeg4", "mp2"), ("mjpeg", "pcm")]),
    "exact_mp4": (2, [("h264", "aac"), ("hevc", "mp2"), ("mpeg4", "alaw"), ("mpeg2", "pcm"), ("mjpeg", "aac")]),
    "xts": (1, [("h264", "aac"), ("hevc", "mp2"), ("mpeg4", "aac"), ("mpeg2", "mp2")]),
    "xmkv": (1, [("h264", "aac"), ("hevc", "mp2"), ("mpeg4", "alaw"), ("mjpeg", "pcm")]),
    "xflv": (1, [("h264", "aac"), ("hevc", "aac"), ("h264", "mp2"), ("h264", "alaw"), ("h264", "pcm")]),
}
EXACT = ("exact_mp4", "xts", "xmkv", "xflv")
# Places in kVideoCodecs and kAudioCodecs.
VIDEO = {"h264": 0, "hevc": 2, "mpeg4": 3, "mjpeg": 4, "mpeg2": 6}
AUDIO = {"aac": 0, "mp2": 1, "alaw": 2, "pcm": 4}
ENCODERS = {
    "h264": ["-c:v", "libx264", "-g", "4", "-bf", "0", "-x264-params", "slices=2", "-f", "h264"],
    "hevc": ["-c:v", "libx265", "-x265-params", "keyint=4:bframes=0:log-level=none:info=0", "-f", "hevc"],
    "mpeg4": ["-c:v", "mpeg4", "-g", "4", "-f", "m4v"],
    "mpeg2": ["-c:v", "mpeg2video", "-g", "4", "-f", "mpeg2video"],
    "mjpeg": ["-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default", "-f", "mjpeg"],
    "aac": ["-c:a", "aac", "-f", "adts"],
    "mp2": ["-c:a", "mp2", "-f", "mp2"],
    "alaw": ["-c:a", "pcm_alaw", "-ar", "8000", "-f", "alaw"],
    "pcm": ["-c:a", "pcm_s16le", "-ar", "8000", "-f", "s16le"],
}


@functools.cache
def encode(codec):
    """The frames of a clip of six pictures, or of as much sound."""
    source = "sine=frequency=440:sample_rate=48000" if codec in AUDIO else "testsrc=size=64x48:rate=10"
    stream = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-t", "0.6" if codec in VIDEO else "0.12",
                             *ENCODERS[codec], "-"], check=True, capture_output=True).stdout
    if codec in ("alaw", "pcm"):
        size = 160 if codec == "alaw" else 320
        return [stream[i:i + size] for i in range(0, len(stream), size)]
    starts = {
        "h264": lambda i: stream[i:i + 3] == b"\0\0\1" and (stream[i + 3] & 31 == 9 or stream[i + 3] & 31 in (7, 1, 5)),
        "hevc": lambda i: stream[i:i + 3] == b"\0\0\1",
        "mpeg4": lambda i: stream[i:i + 4] in (b"\0\0\1\xb6", b"\0\0\1\xb0"),
        "mpeg2": lambda i: stream[i:i + 4] in (b"\0\0\1\x00", b"\0\0\1\xb3"),
        "mjpeg": lambda i: stream[i:i + 2] == b"\xff\xd8",
        "aac": lambda i: stream[i:i + 2] == b"\xff\xf1",
        "mp2": lambda i: stream[i:i + 2] == b"\xff\xfd",
    }[codec]
    if codec == "hevc":
        return units(stream, lambda kind: kind >> 1 & 63, {32}, set(range(32)))
    if codec == "h264":
        return units(stream, lambda kind: kind & 31, {7}, {1, 5})
    if codec in ("mpeg4", "mpeg2"):
        picture = b"\0\0\1\xb6" if codec == "mpeg4" else b"\0\0\1\x00"
        head = b"\0\0\1\xb0" if codec == "mpeg4" else b"\0\0\1\xb3"
        places, headed = [], False
        for i in range(len(stream) - 3):
            if stream[i:i + 4] == head:
                places.append(i)
                headed = True
            elif stream[i:i + 4] == picture:
                if not headed:
                    places.append(i)
                headed = False
        return cut(stream, places)
    return cut(stream, [i for i in range(len(stream) - 3) if starts(i)])


def cut(stream, places):
    return [stream[a:b] for a, b in zip(places, places[1:] + [len(stream)])]


def units(stream, kind_of, heads, slices):
    """Pictures of one or two slices: a picture begins with its parameter sets, or with a slice whose first bit is set."""
    places, in_head = [], False
    for i in range(len(stream) - 5):
        if stream[i:i + 3] != b"\0\0\1":
            continue
        begin = i - 1 if i > 0 and stream[i - 1] == 0 else i
        kind = kind_of(stream[i + 3])
        first = stream[i + 4] if len(heads & {7}) else stream[i + 5]
        if kind in heads:
            if not in_head:
                places.append(begin)
            in_head = True
        elif kind in slices:
            if not in_head and first & 0x80:
                places.append(begin)
            in_head = False
    return cut(stream, places)


def frame(data, is_video, sub_type, codec, time, exact):
    """The call that gives a frame: a byte that says so, and what harness/frames.cpp reads."""
    pieces = [data[i:i + 4095] for i in range(0, len(data), 4095)][:7]
    out = bytes([10, len(pieces)])
    for piece in pieces:
        out += bytes([244]) + len(piece).to_bytes(2, "little") + piece
    out += bytes([0, 0, 0 if is_video else 3, sub_type, codec])
    out += bytes([130]) + (time & 0xFFFF).to_bytes(2, "little")  # timestamp
    out += bytes([10, 0 if codec in (2, 4) and not is_video else 1, 16, 1, 0])  # rate, samples, bits, channels, extras
    if exact:
        out += bytes([0, 20, 0, 0, 1, 0, 0])  # times: 20 ms on, presented then, in milliseconds
    return out + bytes([0])


def frames(video, audio, exact):
    """Pictures and sound in turn."""
    pictures = encode(video) if video else []
    sound = encode(audio)
    for i in range(max(len(pictures), len(sound))):
        if i < len(pictures):
            yield frame(pictures[i], True, 0 if i % 4 == 0 else 1, VIDEO[video], 1000 + 100 * i, exact)
        if i < len(sound):
            yield frame(sound[i], False, 0, AUDIO[audio], 1000 + 21 * i, exact)


def sequence(form, video, audio, kind, family):
    exact = family in EXACT
    out = bytes([form, kind, 0])
    if exact:
        out += bytes([0, form, 0, 0, 7, 0])  # the shape of fragments
    out += bytes([0, 3, VIDEO.get(video, 0), 10, AUDIO[audio], 1, 16, 1, 0, 2, 0, 0])  # the header
    if family == "rtp":
        out += bytes([215, 4, 1, 2, 3, 4, 2, 5, 6, 130, 0x78, 5]) + bytes(8) + bytes([130, 0x40, 0x1F, 96, 0, 0])
    for i, call in enumerate(frames(video, audio, exact)):
        out += call
        if i == 6:
            out += bytes([205])  # a snapshot
    return out + bytes([246])  # the tail


def other_forms(form, video, audio):
    """Kind 13: a gap, then frames and nothing else."""
    return bytes([form, 13, 0, 16]) + b"".join(call[1:] for call in frames(video, audio, False))


def with_attributes(video, audio):
    """Frames as harness/component_frames.cpp reads them: attributes, a length, bytes."""
    numbers = {"h264": 0, "hevc": 1, "aac": 0, "alaw": 1}
    time = 0
    for pictures in zip(encode(video), encode(audio)):
        for data, kind, codec in ((pictures[0], 0, numbers[video]), (pictures[1], 2, numbers[audio])):
            attributes = bytes([0, kind, 0, codec, 130]) + (1024 + time).to_bytes(2, "little") + bytes([4])
            for name, value in ((16, 10), (18, None), (2, 1), (1, 16)):
                attributes += bytes([name, 0]) + (bytes([150, 0x40, 0x1F]) if value is None else bytes([value]))
            yield attributes + min(len(data), 2999).to_bytes(2, "little") + data[:2999]
        time += 40


def component(mode, key, video, audio):
    """What components.cpp reads: frames with attributes."""
    call = bytes([10 if mode == 1 else 60]) if mode < 2 else b""
    return bytes([mode, key]) + b"".join(call + each + bytes([0] * (mode < 2)) for each in with_attributes(video, audio))


def on_disk(key, answers, video, audio):
    """What basalt.cpp reads of a file component: how the disk answers, then frames, and a snapshot."""
    gentle = all(answer < 3 for answer in answers)
    calls = b"".join(bytes([10]) + each for each in with_attributes(video, audio))
    pipe = bytes([1] * (key in (7, 13)))
    return bytes([5, 0 if gentle else 1, 0, len(answers), *answers, key]) + pipe + calls + bytes([230])


def codec_seeds():
    """What codec.cpp reads: which use, which kernels, and what that use wants."""
    for name in ("h264", "hevc", "mpeg4"):
        frame = encode(name)[0][:1500]
        yield f"start_codes_{name}", bytes([0, 0, 0, 0, 5]) + frame
        yield f"convert_{name}", bytes([1, 1, 200, 0xFF, 0x3F, 0, 3]) + frame
    yield "bits", bytes([2, 0, 12, 1, 33, 99, 110, 170, 180, 220, 230, 7, 32, 140, 200, 1, 2, 3, 4, 0]) + encode("h264")[0][:200]
    yield "numbers", bytes([3, 0]) + b"".join(bytes([255] * 8 + [shift]) for shift in (0, 20, 30, 40, 46, 56, 63))
    yield "fields", bytes([4, 0, 60, 0]) + b"".join(bytes([1, 2, 3, 4, 5, 6, 7, 8, 0, what]) for what in range(10))
    keys = b"".join(bytes([kind, *range(length)]) + bytes([100, 50, *range(50), 255, 40, *range(40), 9])
                    for kind, length in ((0, 16), (1, 24), (2, 32)))
    yield "cipher", bytes([5, 0]) + keys + bytes([60, 7, *range(7)])
    for name in ("aac", "mp2"):
        yield f"sound_{name}", bytes([6, 0, 130, 0x80, 0xBB, 26 if name == "aac" else 31, 16, 2, 70, 1]) + b"".join(encode(name)[:3])
    for how, name in ((0, "h264"), (1, "hevc"), (2, "h264"), (3, "hevc")):
        frame = encode(name)[0]
        parts = [frame[:700]] if how < 2 else [unit for unit in frame.replace(b"\0\0\0\1", b"\0\0\1").split(b"\0\0\1")[1:4]]
        calls = b"".join(bytes([240 + i % 3]) + len(part[:900]).to_bytes(2, "little") + part[:900] for i, part in enumerate(parts * 2))
        yield f"sets_{name}_{how}", bytes([7, 0, how]) + calls
        yield f"sps_{name}_{how}", bytes([8, 0, 0]) + next(
            unit for unit in frame.split(b"\0\0\1") if unit and (unit[0] & 31 == 7 if name == "h264" else unit[0] >> 1 == 33))


def relayed(since_key, number, payload=b"", piece=None, origin="660da85573019bd4", step=1, more=""):
    """What relay.cpp reads of one message."""
    lines = (f"Muxora-Origin: {origin}\nMuxora-Number: {number}\nMuxora-Since-Key: {since_key}\nMuxora-Time-Scale: 90000\n"
             f"Muxora-Dts: {number * 3600}\nMuxora-Pts: {number * 3600}\nMuxora-Duration: 3600\n"
             f"Muxora-Arrival: 1795341517202000\n{more}")
    if piece:
        lines += f"Muxora-Piece: {piece}\n"
    return lines.encode() + b"\n" + bytes([step]) + len(payload).to_bytes(2, "little") + payload


def relay_seeds():
    """Messages with units of the OVX reader's seeds in them."""
    folder = os.path.join(HERE, "corpus", "ovx_reader")
    for name in sorted(os.listdir(folder))[:4]:
        with open(os.path.join(folder, name), "rb") as source:
            data = source.read()[:3000]
        places = [i for i in range(len(data)) if data[i:i + 4] == data[:4]]
        units_of = cut(data, places)
        yield name, b"\1" + b"".join(relayed(i, i, unit, more="Muxora-Sample-Rate: 12000\n") for i, unit in enumerate(units_of))
        yield name + "_pieces", b"\1" + relayed(0, 0, data[:40], "1/2") + relayed(1, 1, data[40:], "2/2")
    late = [relayed(n % 3, n, b"unit") for n in (0, 2, 1, 3)]
    other = [relayed(0, n, b"unit", origin="760da85573019bd4", step=30) for n in (5, 6)]
    yield "order", b"\1" + b"".join(late + other + late[:1])
    yield "address", b"\0nats://user:word@one:4222,tls://two:4222/door-1"
    yield "store", b"\0muxora-door"


def far_matroska(time):
    """Sound in Matroska whose second cluster states this time in milliseconds."""
    def element(number, data):
        return bytes.fromhex(number) + (1 << 56 | len(data)).to_bytes(8, "big") + data

    def cluster(at):
        return element("1F43B675", element("E7", at.to_bytes(8, "big")) + element("A3", b"\x81\0\0\x80" + bytes(320)))

    sound = element("B5", b"\x45\xfa\0\0") + element("9F", b"\x01") + element("6264", b"\x10")
    track = element("D7", b"\x01") + element("73C5", b"\x01") + element("83", b"\x02") + element("86", b"A_PCM/INT/LIT")
    return element("1A45DFA3", element("4282", b"matroska")) + element(
        "18538067", element("1549A966", element("2AD7B1", (1000000).to_bytes(3, "big"))) +
        element("1654AE6B", element("AE", track + element("E1", sound))) + cluster(0) + cluster(time))


def write(family, name, data):
    folder = os.path.join(HERE, "corpus", family)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as target:
        target.write(data)


def main():
    wanted = sys.argv[1:]
    for family, (formats, recordings) in FAMILIES.items():
        if wanted and family not in wanted:
            continue
        for number, (video, audio) in enumerate(recordings):
            name = f"{video or 'sound'}_{audio}"
            for form in range(formats) if number == 0 else [number % formats]:
                write(family, f"{name}_{form}", sequence(form, video, audio, 14 if form == 0 and number == 0 else 1, family))
            if family == "iso":
                write(family, f"{name}_forms", other_forms(number % 2, video, audio))
    if not wanted or "components" in wanted:
        for mode in range(4):
            for key in (0, 2, 3, 4, 5, 9):
                if mode in (0, 2) or key in (0, 5):
                    write("components", f"mode{mode}_key{key}", component(mode, key, "h264", "aac"))
    if not wanted or "basalt" in wanted:
        for key, answers in ((0, [1, 2, 2, 0, 1]), (7, [2, 1, 0, 1]), (5, [0, 3, 4, 5]), (12, [0, 0, 0, 6])):
            write("basalt", f"key{key}", on_disk(key, answers, "h264", "aac"))
        write("basalt", "lfs_file", bytes([2, 0, 4, 1, 2, 4, 5, 200, 0, 5, 5]) + b"words" + bytes([130, 140, 1, 10, 4]) + b"more")
        write("basalt", "registry", bytes([0, 1, 0, 2, 1, 1, 2, 129, 0, 130, 1]))
        write("basalt", "packet", bytes([1, 129, 9, 0, 1, 40, 0, 250, 3, 0, 161, 0, 0, 8, 99, 0]))
    if not wanted or "codec" in wanted:
        for name, data in codec_seeds():
            write("codec", name, data)
    if not wanted or "relay" in wanted:
        for name, data in relay_seeds():
            write("relay", name, data)
    if not wanted or "media_input" in wanted:
        for ending, codec in ((1, "h264"), (2, "hevc"), (4, "aac"), (5, "mpeg4"), (6, "mjpeg"), (10, "mpeg2")):
            data = b"".join(encode(codec)[:4])
            write("media_input", codec, bytes([ending]) + data)
        for bits in (53, 60, 63):
            write("media_input", f"matroska_time_{bits}", bytes([7]) + far_matroska(1 << bits))
    if not wanted or "repair" in wanted:
        recording = b"\0\0\0\x10ftypisom\0\0\0\0" + b"\0\0\0\x08free" + b"\0\0\0\0mdat" + bytes(range(40))
        index = b"\0\0\0\x10moov\0\0\0\x08trak"
        for kind, at in ((1, 50), (0, 50), (3, 60)):
            position = at.to_bytes(8 if kind & 2 else 2, "little")
            write("repair", f"kind{kind}", bytes([kind]) + len(recording).to_bytes(2, "little") + position + index + b"\0")


if __name__ == "__main__":
    main()
