# Message cipher of the RPC documents: RC4 keyed with the MD5 digest of a key id and the
# shared key material. The same keystream serves both directions.
import hashlib
import os
import re
import time

KEY_MATERIAL_LEN = 26
CIPHER_ID = 1

_KEY_ID_RE = re.compile(r'([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})')


class Rc4:
    """RC4 keystream; process() XORs bytes with the next keystream bytes."""

    def __init__(self, key):
        if not 1 <= len(key) <= 256:
            raise ValueError('RC4 key must be 1..256 bytes')
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 0xFF
            s[i], s[j] = s[j], s[i]
        self._s = s
        self._i = 0
        self._j = 0

    def process(self, data):
        s, i, j = self._s, self._i, self._j
        out = bytearray(len(data))
        for n, b in enumerate(data):
            i = (i + 1) & 0xFF
            j = (j + s[i]) & 0xFF
            s[i], s[j] = s[j], s[i]
            out[n] = b ^ s[(s[i] + s[j]) & 0xFF]
        self._i, self._j = i, j
        return bytes(out)


def parse_key_id(text):
    """The 6 bytes of a key id "hhhhhhhh-hhhh" (either case), or None when malformed."""
    m = _KEY_ID_RE.fullmatch(text)
    if not m:
        return None
    return bytes.fromhex(m.group(1)) + bytes.fromhex(m.group(2))


def make_key_id(seconds=None, rnd=None):
    """A fresh key id: the time in seconds and 16 random bits, lower-case hex."""
    if seconds is None:
        seconds = int(time.time())
    if rnd is None:
        rnd = int.from_bytes(os.urandom(2), 'little')
    return '%08x-%04x' % (seconds & 0xFFFFFFFF, rnd & 0xFFFF)


def session_key(material, key_id):
    """The 16-byte RC4 key for a key id, or None when the key id is malformed."""
    raw = parse_key_id(key_id)
    if raw is None:
        return None
    return hashlib.md5(raw + material).digest()


def stream(material, key_id):
    """A keystream keyed from key id and material, or None for a malformed key id."""
    key = session_key(material, key_id)
    return Rc4(key) if key is not None else None


def load_key_text(text, origin):
    """Key material from its hex text (52 hex digits, white space ignored)."""
    digits = ''.join(text.split())
    try:
        key = bytes.fromhex(digits)
    except ValueError:
        raise ValueError('%s: key material is not hex text' % origin) from None
    if len(key) != KEY_MATERIAL_LEN:
        raise ValueError('%s: key material must be %d bytes, got %d'
                         % (origin, KEY_MATERIAL_LEN, len(key)))
    return key
