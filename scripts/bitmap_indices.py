"""Palette indices of an 8-bit bitmap, from its header fields: uncompressed or RLE8, any
info header that keeps the classic fields, bottom-up or top-down. The fixture test's
reader of sources (cross-checked there against Pillow) and the demo's preview share it.
Standard library only."""
import struct


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def read_indices(data):
    """(width, height, rows of indices top first, has a delta) of an 8-bit bitmap, from
    its header fields. Pixels an RLE8 stream leaves unset, or a short file lacks, are 0."""
    offset, info_size = u32(data, 10), u32(data, 14)
    width, height = struct.unpack_from("<ii", data, 18)
    compression = u32(data, 30) if info_size >= 20 else 0
    rows = abs(height)
    grid = [[0] * width for _ in range(rows)]  # in stored order
    has_delta = False
    if compression == 0:
        stride = (width + 3) // 4 * 4
        for r in range(rows):
            stored = data[offset + r * stride : offset + r * stride + width]
            grid[r][: len(stored)] = stored
    else:
        x = y = 0
        i = offset

        def put(value):
            if x < width and y < rows:
                grid[y][x] = value

        while i + 1 < len(data) and y < rows:
            count, code = data[i], data[i + 1]
            i += 2
            if count:
                for _ in range(count):
                    put(code)
                    x += 1
            elif code == 0:
                x, y = 0, y + 1
            elif code == 1:
                break
            elif code == 2:
                has_delta = True
                if i + 1 >= len(data):
                    break
                x, y = x + data[i], y + data[i + 1]
                i += 2
            else:
                for value in data[i : i + code]:
                    put(value)
                    x += 1
                i += code + code % 2
    if height > 0:
        grid.reverse()
    return width, rows, grid, has_delta
