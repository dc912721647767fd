"""Reads the screen as xwd dumps it (an X window dump in Z format, 24 or 32
bits a pixel), for the end-to-end tests: ImageMagick took a quarter of a
second for every picture it grabbed or read.

  screen.py pixel FILE X Y       srgb(R,G,B) of one pixel
  screen.py sum FILE X Y W H     a signature of that part of the screen (the
                                 part outside the screen left out); two equal
                                 signatures are the same picture
"""
import hashlib
import struct
import sys


class Dump:
    def __init__(self, path):
        data = open(path, 'rb').read()
        if len(data) < 100:
            raise SystemExit(f'{path}: not an X window dump')
        # The header is 25 numbers of 32 bits, most significant byte first.
        (header_size, version, form, _depth, self.width, self.height, _xoffset, byte_order,
         _unit, _bit_order, _pad, bits, self.stride, _visual, *masks, _bits_rgb, _entries,
         colours) = struct.unpack('>25I', data[:100])[:20]
        if version != 7 or form != 2 or bits not in (24, 32):
            raise SystemExit(f'{path}: not a 24 or 32 bit Z format dump')
        self.data = data
        self.start = header_size + 12 * colours
        self.size = bits // 8
        self.order = 'little' if byte_order == 0 else 'big'
        self.masks = masks
        if len(data) < self.start + self.stride * self.height:
            raise SystemExit(f'{path}: cut short')

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise SystemExit(f'({x}, {y}) is outside the {self.width}x{self.height} screen')
        at = self.start + y * self.stride + x * self.size
        value = int.from_bytes(self.data[at:at + self.size], self.order)
        out = []
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            out.append(((value & mask) >> shift) * 255 // top if top else 0)
        return out

    def signature(self, x, y, w, h):
        left, right = max(x, 0), min(x + w, self.width)
        top, bottom = max(y, 0), min(y + h, self.height)
        digest = hashlib.sha256(f'{right - left}x{bottom - top}'.encode())
        for row in range(top, bottom):
            at = self.start + row * self.stride
            digest.update(self.data[at + left * self.size:at + right * self.size])
        return digest.hexdigest()


def main(argv):
    if len(argv) == 5 and argv[1] == 'pixel':
        print('srgb({},{},{})'.format(*Dump(argv[2]).rgb(int(argv[3]), int(argv[4]))))
    elif len(argv) == 7 and argv[1] == 'sum':
        print(Dump(argv[2]).signature(*map(int, argv[3:7])))
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
