"""Writers for the Windows resource file formats the viewer embeds: 24-bit bitmaps, icons with
32-bit images, rectangle-list region data and uncompressed 8-bit AVI clips. Every field is packed
explicitly in little-endian order."""

import struct


def _row_bytes_24(image, y):
    row = bytearray()
    for x in range(image.width):
        r, g, b = image.getpixel((x, y))[:3]
        row += bytes((b, g, r))
    while len(row) % 4:
        row.append(0)
    return bytes(row)


def write_bmp(path, image):
    """A bottom-up 24-bit BI_RGB bitmap file, as LoadBitmap takes it."""
    image = image.convert("RGB")
    pixels = b"".join(_row_bytes_24(image, y) for y in reversed(range(image.height)))
    info = struct.pack("<IiiHHIIiiII", 40, image.width, image.height, 1, 24, 0, len(pixels),
                       2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def _icon_image(image):
    """One icon entry: BITMAPINFOHEADER (double height), 32-bit BGRA rows, then the AND mask."""
    image = image.convert("RGBA")
    w, h = image.size
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    for y in reversed(range(h)):
        bits = bytearray(mask_stride)
        for x in range(w):
            r, g, b, a = image.getpixel((x, y))
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def write_ico(path, images):
    """An icon file holding the given square RGBA images (DIB entries, no PNG)."""
    entries = [_icon_image(image) for image in images]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for image, data in zip(images, entries):
        size = image.width if image.width < 256 else 0
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(directory + b"".join(entries))


def region_rectangles(inside, width, height):
    """Rectangles covering the pixels for which inside(x, y) holds, as the system stores regions:
    rows with identical runs merged into bands, sorted by top edge and then left edge."""
    bands = []
    for y in range(height):
        runs = []
        x = 0
        while x < width:
            if inside(x, y):
                start = x
                while x < width and inside(x, y):
                    x += 1
                runs.append((start, x))
            else:
                x += 1
        if bands and bands[-1][2] == runs and bands[-1][1] == y:
            bands[-1][1] = y + 1
        elif runs:
            bands.append([y, y + 1, runs])
    rects = []
    for top, bottom, runs in bands:
        for left, right in runs:
            rects.append((left, top, right, bottom))
    return rects


def write_region(path, rects):
    """RGNDATA as ExtCreateRegion takes it: a 32-byte RDH_RECTANGLES header with the bounds, then
    the rectangles (left, top, right, bottom as 32-bit integers)."""
    left = min(r[0] for r in rects)
    top = min(r[1] for r in rects)
    right = max(r[2] for r in rects)
    bottom = max(r[3] for r in rects)
    header = struct.pack("<IIIIiiii", 32, 1, len(rects), 16 * len(rects), left, top, right, bottom)
    body = b"".join(struct.pack("<iiii", *r) for r in rects)
    with open(path, "wb") as f:
        f.write(header + body)


def _chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def _list(kind, data):
    return b"LIST" + struct.pack("<I", 4 + len(data)) + kind + data


def write_avi(path, frames, fps):
    """An uncompressed 8-bit palette AVI without sound, as the animation control plays it. All
    frames are "P" images sharing the palette of the first."""
    w, h = frames[0].size
    palette = frames[0].getpalette()[: 256 * 3]
    palette += [0] * (256 * 3 - len(palette))
    stride = (w + 3) // 4 * 4
    frame_size = stride * h
    micro = 1000000 // fps
    avih = struct.pack("<IIIIIIIIII4I", micro, frame_size * fps, 0, 0x10, len(frames), 0, 1,
                       frame_size, w, h, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0,
                       len(frames), frame_size, 0xFFFFFFFF, 0, 0, 0, w, h)
    rgbquads = b"".join(bytes((palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0))
                        for i in range(256))
    strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, frame_size, 0, 0, 256, 0) + rgbquads
    hdrl = _list(b"hdrl", _chunk(b"avih", avih) +
                 _list(b"strl", _chunk(b"strh", strh) + _chunk(b"strf", strf)))
    movi_data = b""
    index = b""
    offset = 4
    for frame in frames:
        rows = []
        for y in reversed(range(h)):
            row = bytes(frame.getpixel((x, y)) for x in range(w))
            rows.append(row + b"\0" * (stride - w))
        data = b"".join(rows)
        index += struct.pack("<4sIII", b"00db", 0x10, offset, len(data))
        chunk = _chunk(b"00db", data)
        movi_data += chunk
        offset += len(chunk)
    movi = _list(b"movi", movi_data)
    body = b"AVI " + hdrl + movi + _chunk(b"idx1", index)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
