#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a well-formed input the fuzzer can start from: a small SCP image, ADF file starts,
MFM tracks with real sectors, board conversations, flux streams, flux write tracks and IPF
track records. The formats are built here from their descriptions, independently of the core,
so a seed also says what the core is expected to take. Run it again after changing an input
format of a target; the fuzzer itself never writes into the tree.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# ---- SCP images -------------------------------------------------------------------------

def scp_image(revolutions, first, last, tracks, resolution=0):
    b = bytearray(688)
    b[0:3] = b"SCP"
    b[4], b[5], b[6], b[7], b[8], b[11] = 4, revolutions, first, last, 0x03, resolution
    for track, revs in tracks:
        block = len(b)
        struct.pack_into("<I", b, 16 + 4 * track, block)
        b += b"TRK" + bytes([track])
        offset = 4 + 12 * len(revs)
        for values in revs:
            b += struct.pack("<III", sum(values), len(values), offset)
            offset += 2 * len(values)
        for values in revs:
            for v in values:
                b += struct.pack(">H", v)
    return b


def scp_seeds():
    rng = random.Random(1)
    flux = lambda n: [rng.choice((160, 240, 320)) for _ in range(n)]
    write("fuzz_scp_reader", "three-revolutions", scp_image(3, 0, 1, [(0, [flux(40), flux(40), flux(40)]),
                                                                     (1, [flux(30), flux(30), flux(30)])]))
    write("fuzz_scp_reader", "carry-and-resolution", scp_image(1, 2, 2, [(2, [[0, 0, 10, 80, 0, 5]])], resolution=1))
    write("fuzz_scp_reader", "one-revolution-range", scp_image(1, 0, 3, [(t, [flux(64)]) for t in range(4)]))

    # The converter: a track of real sectors across the index, twice, and blocks whose many
    # revolutions all point at one area.
    mfm = b"".join(amiga_sector(0, n, bytes(rng.randrange(256) for _ in range(512))) for n in range(3))
    values = mfm_to_flux(mfm[1500:] + bytes([0xAA] * 200) + mfm[:1500])
    write("fuzz_scp_convert", "sectors-across-the-index", scp_image(2, 0, 1, [(0, [values, values])]))
    shared = scp_image(1, 0, 3, [(0, [flux(2000)])])
    struct.pack_into("<B", shared, 5, 40)
    block = struct.unpack_from("<I", shared, 16)[0]
    entry = shared[block + 4:block + 16]
    shared[block + 16:block + 16] = entry * 39
    for r in range(40):
        struct.pack_into("<I", shared, block + 4 + 12 * r + 8, 4 + 12 * 40)
    write("fuzz_scp_convert", "revolutions-sharing-one-area", shared)
    write("fuzz_scp_convert", "three-revolutions", scp_image(3, 0, 1, [(0, [flux(40), flux(40), flux(40)])]))


def odd_even(block):
    return bytes((b >> 1) & 0x55 for b in block) + bytes(b & 0x55 for b in block)


def checksum(encoded):
    total = 0
    for i in range(0, len(encoded), 4):
        total ^= struct.unpack_from(">I", encoded, i)[0]
    return total & 0x55555555


def amiga_sector(track, sector, data, sectors=11):
    head = odd_even(bytes([0xFF, track, sector, sectors - sector])) + odd_even(bytes(16))
    body = odd_even(data)
    raw = bytearray(b"\xAA\xAA\xAA\xAA\x44\x89\x44\x89" + head + odd_even(struct.pack(">I", checksum(head))) +
                    odd_even(struct.pack(">I", checksum(body))) + body)
    previous = 1
    for i in range(8, len(raw)):
        b = raw[i]
        for clock in (7, 5, 3, 1):
            following = (b >> (clock - 1)) & 1
            if previous == 0 and following == 0:
                b |= 1 << clock
            previous = following
        raw[i] = b
    return bytes(raw)


def mfm_to_flux(mfm, ticks_per_cell=80):
    values, cells = [], 0
    for byte in mfm:
        for bit in range(7, -1, -1):
            cells += 1
            if (byte >> bit) & 1:
                values.append(cells * ticks_per_cell)
                cells = 0
    return values


# ---- ADF files --------------------------------------------------------------------------

def adf_input(flags, cylinder, size, start):
    return bytes([flags | (cylinder & 15) << 4, cylinder >> 4]) + struct.pack("<I", size) + bytes(start)


def adf_seeds():
    rng = random.Random(2)
    track = bytes(rng.randrange(256) for _ in range(11 * 512))
    hd_track = bytes(rng.randrange(256) for _ in range(22 * 512))
    write("fuzz_adf_file", "dd-80-cylinders", adf_input(4, 0, 901120, track))
    write("fuzz_adf_file", "dd-82-cylinders-upper", adf_input(4 | 8, 81, 923648, track))
    write("fuzz_adf_file", "hd-disk", adf_input(1 | 6, 40, 1802240, hd_track))
    write("fuzz_adf_file", "hd-file-old-firmware", adf_input(2, 0, 1802240, b"DOS\0" + bytes(60)))
    write("fuzz_adf_file", "extended", adf_input(4, 0, 901120, b"UAE--ADF" + bytes(24)))
    write("fuzz_adf_file", "short-file", adf_input(4, 3, 5, b"DOS\0\0"))


# ---- MFM tracks -------------------------------------------------------------------------

def odd_even(block):
    return bytes((b >> 1) & 0x55 for b in block) + bytes(b & 0x55 for b in block)


def checksum(encoded):
    s = 0
    for i in range(0, len(encoded), 4):
        s ^= struct.unpack(">I", encoded[i:i + 4])[0]
    return s & 0x55555555


def mfm_sector(cylinder, head, hd, number, data, previous):
    per_track = 22 if hd else 11
    out = bytearray([0x2A if previous & 1 else 0xAA, 0xAA, 0xAA, 0xAA, 0x44, 0x89, 0x44, 0x89])
    header = odd_even(bytes([0xFF, cylinder * 2 + head, number, per_track - number]))
    label = odd_even(bytes(16))
    out += header + label
    out += odd_even(struct.pack(">I", checksum(header + label)))
    encoded = odd_even(data)
    out += odd_even(struct.pack(">I", checksum(encoded))) + encoded
    previous_bit = 1  # the last bit of the sync
    for i in range(8, len(out)):
        b = out[i]
        for clock in (7, 5, 3, 1):
            next_bit = (b >> (clock - 1)) & 1
            if previous_bit == 0 and next_bit == 0:
                b |= 1 << clock
            previous_bit = next_bit
        out[i] = b
    return bytes(out)


def place(track, bit_offset, data):
    bits = len(track) * 8
    for k in range(len(data) * 8):
        bit = (bit_offset + k) % bits
        mask = 0x80 >> (bit % 8)
        if (data[k // 8] >> (7 - k % 8)) & 1:
            track[bit // 8] |= mask
        else:
            track[bit // 8] &= ~mask & 0xFF


def mfm_track(cylinder, head, hd, length, start_bit, rng, damage=None):
    track = bytearray([0xAA] * length)
    previous = 0xAA
    for n in range(22 if hd else 11):
        data = bytes(rng.randrange(256) for _ in range(512))
        sector = bytearray(mfm_sector(cylinder, head, hd, n, data, previous))
        previous = sector[-1]
        if damage == n:
            sector[700] ^= 0x10
        place(track, start_bit + n * 1088 * 8, sector)
    return track


def sector_seeds():
    rng = random.Random(3)
    write("fuzz_sector_finder", "dd-track", bytes([0, 12]) + mfm_track(12, 0, False, 13888, 800 * 8 + 3, rng))
    write("fuzz_sector_finder", "hd-track-upper", bytes([1 | 2, 70]) + mfm_track(70, 1, True, 27776, 100 * 8, rng))
    write("fuzz_sector_finder", "dd-bad-sector", bytes([0, 1]) + mfm_track(1, 0, False, 13888, 5, rng, damage=4))
    # A short ring: the sector begins near its end and goes on at its start.
    ring = bytearray([0xAA] * 1200)
    place(ring, 1150 * 8 + 5, mfm_sector(0, 0, False, 3, bytes(rng.randrange(256) for _ in range(512)), 0xAA))
    write("fuzz_sector_finder", "wrapping-sector", bytes([4, 0]) + ring)


# ---- Board conversations ----------------------------------------------------------------

def delivery(data):
    data = bytes(data)
    out = bytearray()
    for i in range(0, len(data), 239):
        part = data[i:i + 239]
        out += bytes([len(part)]) + part
    return out


def repeated(byte, kib):
    return bytes([239 + kib, byte])


def link_input(operations, script, handshake=3, features=0x0F, build=21, cts=0, failing=0xFF):
    """operations: (code, a, b, data) in order; the set-up and operations are read from the end."""
    tail = [handshake | cts << 3, features, 0, build, failing, len(operations) - 1]
    blobs = bytearray()
    for code, a, b, data in operations:
        tail += [code, a, b >> 8, b & 0xFF, len(data) >> 8, len(data) & 0xFF]
        blobs += bytes(data)
    return bytes(blobs) + bytes(script) + bytes(reversed(tail))


def link_seeds():
    ok = delivery(b"1")
    rng = random.Random(4)
    seeds = {
        "motor-rewind": ([(0, 3, 0, b"")], ok * 3),
        "seek-with-disk-state": ([(3, 40, 1, b"")], delivery(b"11#")),
        "disk-check": ([(5, 0, 0, b""), (6, 0, 0, b"")], delivery(b"1#") + delivery(b"11")),
        "density": ([(7, 0, 0, b"")], delivery(b"1H")),
        "rpm": ([(9, 0, 0, b"")], ok + delivery(b"300.52\n")),
        "erase": ([(10, 0, 0, b"")], delivery(b"1Y1")),
        "speed-test": ([(14, 0, 0, b"")], ok + delivery(bytes(range(256)) * 11)),
        "cts-test": ([(15, 0, 0, b"")], ok * 20),
        "eeprom": ([(16, 3, 0, b""), (17, 3, 1, b""), (19, 2, 1, b"")], ok * 12),
        "board-type": ([(13, 0, 0, b"")], delivery(b"0")),
        "dd-track-read": ([(8, 0, 0, b""), (23, 1, 0, b"")], ok * 2 + repeated(0x55, 14) + delivery(b"\0")),
        "hd-track-read": ([(8, 1, 0, b""), (24, 1, 0, b"")],
                          ok * 2 + repeated(0xA6, 16) + repeated(0x5A, 12) + delivery(b"XYZx1")),
        "dd-track-write": ([(26, 1, 1, b"\xAA\x92\x49\x24" * 250)], delivery(b"1Y") + delivery(b"!") + ok),
        "hd-track-write": ([(8, 1, 0, b""), (25, 0, 0, b"\x92\x49\x24\xAA" * 300)],
                           ok * 2 + delivery(b"Y!") + ok),
        "flux-erase": ([(28, 0, 0, b"")], delivery(b"1Y1")),
        "flux-write": ([(29, 1, 0, bytes(rng.choice((62, 62, 125, 187)) for _ in range(1800)))],
                       delivery(b"1Y") + delivery(b"I")),
        "old-firmware": ([(3, 5, 0, b""), (5, 0, 0, b"")], delivery(b"1")),
        "stop-and-reopen": ([(30, 0, 0, b""), (31, 1, 0, b"")],
                            ok + delivery(b"1V1.9") + delivery(b"1\x0f\x00\x15")),
        "raw-command": ([(22, ord("?"), 0x100, b"")], delivery(b"#")),
    }
    for name, (operations, script) in seeds.items():
        write("fuzz_link_replies", name, link_input(operations, script, handshake=1 if name == "old-firmware" else 3))
    write("fuzz_link_replies", "handshake-after-noise",
          link_input([(2, 0, 0, b"")], delivery(b"\x00\xffjunk1V2") + delivery(b"1V1,9") + delivery(b"1\x05\x00\x12") +
                     delivery(b"#"), handshake=6))


# ---- Flux streams -----------------------------------------------------------------------

def flux_seeds():
    rng = random.Random(5)
    dd = bytes([0x80 | 0x29]) + bytes(rng.choice((1, 1, 2, 3)) << 5 | rng.choice((1, 1, 2, 3)) << 3 | rng.randrange(8)
                                     for _ in range(3500))
    write("fuzz_flux_stream", "dd", bytes([1 | 3 << 4, 0]) + dd)
    pairs = bytearray([0xC3])
    for i in range(1800):
        fields = 0
        for _ in range(4):
            fields = fields << 2 | rng.choice((1, 1, 2, 3))
        pairs += bytes([fields, (0x80 if i == 0 else 0) | rng.randrange(128)])
    write("fuzz_flux_stream", "high-accuracy", bytes([2 | 0 << 4, 0]) + pairs)
    hd = bytearray([0xC0])
    for _ in range(1800):
        fields = 0
        for _ in range(4):
            fields = fields << 2 | rng.choice((0, 0, 1, 2))
        hd.append(fields)
    write("fuzz_flux_stream", "hd-small-array", bytes([0 | 3 << 4, 8]) + hd)


# ---- Flux write tracks ------------------------------------------------------------------

def flux_write_input(rpm, index_offset, flags, intervals, wide=False):
    head = struct.pack("<fI", rpm, index_offset) + bytes([flags | (2 if wide else 0), 0])
    return head + b"".join(struct.pack("<I" if wide else "<H", v) for v in intervals)


def flux_write_seeds():
    rng = random.Random(6)
    dd = [rng.choice((4000, 4000, 6000, 8000)) + rng.randrange(-150, 150) for _ in range(12000)]
    write("fuzz_flux_write", "dd-fit-300", flux_write_input(300.0, 0, 1, dd))
    write("fuzz_flux_write", "dd-fit-fast-drive", flux_write_input(750.0, 0, 1, dd + [12000, 30000] * 20))
    write("fuzz_flux_write", "ipf-style-index", flux_write_input(299.5, 123456, 4 | 0, dd[:3000]))
    write("fuzz_flux_write", "high-density", flux_write_input(300.0, 0, 1, [rng.choice((2000, 3000)) for _ in range(2000)]))
    write("fuzz_flux_write", "long-gaps", flux_write_input(300.0, 0, 1, [4000, 250000, 6000, 8000, 40000000] * 50, wide=True))


# ---- IPF track records ------------------------------------------------------------------

def ipf_input(track_bits, timing_count, overlap, weak_count, flags, areas, timing, cells):
    head = struct.pack("<IIiIB", track_bits, timing_count, overlap, weak_count, flags) + bytes(3) + bytes([len(areas)])
    body = b"".join(struct.pack("<II", s, n) for s, n in areas)
    return head + body + b"".join(struct.pack("<H", t) for t in timing) + bytes(cells)


def ipf_seeds():
    rng = random.Random(7)
    cells = bytes(rng.choice((0x92, 0x49, 0x24, 0x44, 0x89, 0xAA)) for _ in range(1500))
    timing = [1000 + rng.randrange(-40, 40) for _ in range(1500)]
    write("fuzz_ipf_track", "spliced-with-weak-area",
          ipf_input(1500 * 8, 1500, 4000, 1, 0, [(6000, 64)], timing, cells))
    write("fuzz_ipf_track", "no-splice-no-timing", ipf_input(1500 * 8 - 3, 0, -1, 0, 2, [], [], cells))
    write("fuzz_ipf_track", "splice-at-index", ipf_input(1500 * 8, 1500, 2, 0, 0, [], timing, cells))
    gap = bytes(100) + cells[:400]
    write("fuzz_ipf_track", "weak-after-long-gap", ipf_input(len(gap) * 8, 0, 3000, 2, 0, [(700, 40), (3990, 30)], [], gap))

# ---- AmigaDOS volumes -------------------------------------------------------------------
# Input of fuzz_amiga_volume: a flags byte (bit 0 HD, bit 1 82 cylinders), then blocks of the
# image: block number (2 bytes, big-endian), length (2 bytes, up to 512), the bytes; the rest of
# the image is zeros.

def amiga_block(longs):
    b = bytearray(512)
    for index, value in longs.items():
        struct.pack_into(">I", b, index * 4, value & 0xFFFFFFFF)
    return b


def amiga_summed(b, at=5):
    struct.pack_into(">I", b, at * 4, 0)
    total = sum(struct.unpack(">128I", b)) & 0xFFFFFFFF
    struct.pack_into(">I", b, at * 4, (-total) & 0xFFFFFFFF)
    return b


def amiga_name(b, name):
    b[432] = len(name)
    b[433:433 + len(name)] = name
    return b


def amiga_hash(name):
    h = len(name)
    for c in name.upper():
        h = (h * 13 + c) & 0x7FF
    return h % 72


def amiga_volume(ffs, dircache=False):
    root, bitmap, directory, file, data = 880, 881, 882, 883, [884, 885]
    blocks = {}
    boot = bytearray(1024)
    boot[0:4] = b"DOS" + bytes([(1 if ffs else 0) | (4 if dircache else 0)])
    blocks[0], blocks[1] = boot[:512], boot[512:]
    r = amiga_block({0: 2, 3: 72, 78: -1, 79: bitmap, 127: 1, 6 + amiga_hash(b"Work"): directory})
    blocks[root] = amiga_summed(amiga_name(r, b"Fuzz"))
    d = amiga_block({0: 2, 1: directory, 125: root, 127: 2, 6 + amiga_hash(b"file"): file})
    blocks[directory] = amiga_summed(amiga_name(d, b"Work"))
    size = 700
    f = amiga_block({0: 2, 1: file, 2: 2, 4: data[0], 6 + 71: data[0], 6 + 70: data[1], 81: size, 125: directory,
                     127: -3})
    blocks[file] = amiga_summed(amiga_name(f, b"file"))
    for k, n in enumerate(data):
        if ffs:
            blocks[n] = bytearray([k + 1] * 512)
        else:
            length = min(488, size - 488 * k)
            blocks[n] = amiga_summed(amiga_block({0: 8, 1: file, 2: k + 1, 3: length,
                                                  4: data[k + 1] if k + 1 < len(data) else 0}))
    used = {0, 1, root, bitmap, directory, file, *data}
    words = [0] * 128
    for n in range(2, 1760):
        if n not in used:
            words[1 + (n - 2) // 32] |= 1 << ((n - 2) % 32)
    bm = bytearray(struct.pack(">128I", *words))
    blocks[bitmap] = amiga_summed(bm, 0)
    out = bytearray([0])
    for n, b in sorted(blocks.items()):
        out += struct.pack(">HH", n, len(b)) + b
    return out


def amiga_seeds():
    write("fuzz_amiga_volume", "ofs", amiga_volume(False))
    write("fuzz_amiga_volume", "ffs-dircache", amiga_volume(True, True))
    # fuzz_volume_rescue: the same volumes; a block given with length 0 is damaged.
    write("fuzz_volume_rescue", "ofs", amiga_volume(False))
    write("fuzz_volume_rescue", "ffs-dircache", amiga_volume(True, True))
    write("fuzz_volume_rescue", "ofs-root-damaged", amiga_volume(False) + struct.pack(">HH", 880, 0))
    lost = bytearray(amiga_volume(True))
    lost[0] = 4 | 8
    write("fuzz_volume_rescue", "ffs-data-damaged-undelete-filler", bytes(lost) + struct.pack(">HH", 884, 0))


# ---- .adz files (gzip) -------------------------------------------------------------------

def gzip_member(data, name=None, comment=None, extra=None):
    """One gzip member (RFC 1952) with the optional header fields asked for."""
    import zlib
    flags = (8 if name else 0) | (16 if comment else 0) | (4 if extra else 0)
    header = bytearray(b"\x1f\x8b\x08" + bytes([flags]) + b"\0\0\0\0\x02\x03")
    if extra:
        header += struct.pack("<H", len(extra)) + extra
    if name:
        header += name + b"\0"
    if comment:
        header += comment + b"\0"
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = packer.compress(bytes(data)) + packer.flush()
    return bytes(header) + body + struct.pack("<II", zlib.crc32(bytes(data)), len(data) & 0xFFFFFFFF)


def gzip_seeds():
    # The first byte of an input chooses the limit: 64 << (byte % 12) bytes.
    track = bytes(range(256)) * 22
    write("fuzz_gzip_image", "plain", bytes([11]) + gzip_member(track))
    write("fuzz_gzip_image", "fields", bytes([11]) + gzip_member(track[:700], b"disk.adf", b"Workbench", b"AP\x02\0xy"))
    write("fuzz_gzip_image", "two-members", bytes([11]) + gzip_member(track[:300]) + gzip_member(track[300:900]))
    write("fuzz_gzip_image", "over-limit", bytes([0]) + gzip_member(bytes(4096)))
    cut = gzip_member(track)
    write("fuzz_gzip_image", "cut-off", bytes([11]) + cut[: len(cut) // 2])


if __name__ == "__main__":
    scp_seeds()
    adf_seeds()
    sector_seeds()
    link_seeds()
    flux_seeds()
    flux_write_seeds()
    ipf_seeds()
    amiga_seeds()
    gzip_seeds()
