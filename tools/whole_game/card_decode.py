#!/usr/bin/env python3
"""Reads a 65-byte card image on its own (not with the game's coder): the header's flags and its
CRC-8, the data block's CRC-16 and the soldier fields the whole runs check.

  card_decode.py CARD.bin     prints the fields, one "name value" a line; status 1 if damaged
"""
import sys

CARD_SIZE = 65
# Soldier fields of the data block: name -> (first bit, width), bits counted from the block's
# first byte's most significant bit.
FIELDS = {"local_ver": (0, 4), "sex": (44, 2), "age": (46, 7), "area": (53, 6), "play_count": (76, 10),
          "rank": (96, 5), "total_score": (101, 27)}
NAME_AT = 4


def crc_reflected(data, poly, init):
    """A reflected CRC: `init` in, every bit shifted out to the right, the result inverted."""
    c = init
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ poly if c & 1 else c >> 1
    return c ^ init


def crc8(data):
    return crc_reflected(data, 0x8C, 0xFF)


def crc16(data):  # CRC-16/X-25
    return crc_reflected(data, 0x8408, 0xFFFF)


def bits(block, position, width):
    v = 0
    for p in range(position, position + width):
        v = v << 1 | (block[p // 8] >> (7 - p % 8)) & 1
    return v


class CardError(ValueError):
    pass


def decode(image):
    """The card's fields as a dict; CardError when the image is short or a CRC is wrong."""
    if len(image) < CARD_SIZE:
        raise CardError("a card image is %d bytes, not %d" % (len(image), CARD_SIZE))
    if crc8(image[:4]) != image[4]:
        raise CardError("the header's CRC is wrong")
    block = image[7:CARD_SIZE]
    if crc16(block) != image[5] | image[6] << 8:
        raise CardError("the data block's CRC is wrong")
    h = image[0]
    out = {"iduse": h >> 7 & 1, "data_area_use": h >> 6 & 1, "data_exist": h >> 5 & 1, "exhibition": h >> 4 & 1,
           "death": h >> 2 & 1, "card_area": (h & 1) << 2 | image[1] >> 6,
           "gcode": "".join(chr(32 + c) for c in (image[1] & 63, image[2] >> 2, (image[2] & 3) << 4 | image[3] >> 4)),
           "ver": image[3] & 15}
    for name, (at, width) in FIELDS.items():
        out[name] = bits(block, at, width)
    out["name"] = [bits(block, NAME_AT + 8 * i, 8) for i in range(5)]
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    try:
        with open(sys.argv[1], "rb") as f:
            card = decode(f.read())
    except (OSError, CardError) as e:
        print("card_decode: %s: %s" % (sys.argv[1], e), file=sys.stderr)
        sys.exit(1)
    for k, v in card.items():
        print(k, " ".join(str(x) for x in v) if isinstance(v, list) else v)


if __name__ == "__main__":
    main()
