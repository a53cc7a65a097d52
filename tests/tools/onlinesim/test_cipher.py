# The message cipher's primitives against published vectors, and the vector shared with the
# cabinet's client tests.
import hashlib
import os
import unittest

import simclient  # noqa: F401  (puts the service on the import path)
from olsim import cipher

# Shared with the client's tests (cipher_vector.txt, "name=value" lines): the fixture key
# material (cipher_key.hex) and the key id give the session key and keystream, and encipher
# the plain call document into the cipher bytes.
VECTOR_FILE = os.path.join(simclient.HERE, 'cipher_vector.txt')


def shared_vector():
    with open(VECTOR_FILE, encoding='ascii') as fh:
        return dict(line.rstrip('\n').split('=', 1) for line in fh if '=' in line)


class Rc4Vectors(unittest.TestCase):
    def test_published_keystreams(self):
        cases = [
            # RFC 6229, 40-bit key, keystream offsets 0 and 16
            (bytes([1, 2, 3, 4, 5]), bytes(32),
             'b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919'),
            # RFC 6229, 128-bit key, keystream offsets 0 and 16
            (bytes(range(1, 17)), bytes(32),
             '9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c'),
            # The classic plaintext examples
            (b'Key', b'Plaintext', 'bbf316e8d940af0ad3'),
            (b'Wiki', b'pedia', '1021bf0420'),
            (b'Secret', b'Attack at dawn', '45a01f645fc35b383552544b9bf5'),
        ]
        for key, plain, expect in cases:
            with self.subTest(key=key):
                self.assertEqual(cipher.Rc4(key).process(plain).hex(), expect)

    def test_keystream_continues_across_calls(self):
        whole = cipher.Rc4(b'Secret').process(b'Attack at dawn')
        rc4 = cipher.Rc4(b'Secret')
        self.assertEqual(rc4.process(b'Attack') + rc4.process(b' at dawn'), whole)


class Md5Vectors(unittest.TestCase):
    def test_rfc1321_digests(self):
        for text, expect in [(b'', 'd41d8cd98f00b204e9800998ecf8427e'),
                             (b'abc', '900150983cd24fb0d6963f7d28e17f72'),
                             (b'message digest', 'f96b697d7cb7938d525a2f31aaf161d0')]:
            self.assertEqual(hashlib.md5(text).hexdigest(), expect)


class KeyIds(unittest.TestCase):
    def test_parsing(self):
        cases = [
            ('12345678-9abc', '123456789abc'),
            ('ABCDEF01-23CD', 'abcdef0123cd'),
            ('1234567-9abc', None),      # 7 digits before the dash
            ('123456789-abc', None),
            ('12345678-9abcd', None),    # characters after the 4 digits
            ('12345678-9ab', None),
            ('12345678_9abc', None),
            ('+1234567-9abc', None),
            (' 2345678-9abc', None),
            ('1234567g-9abc', None),
            ('12345678-9abc\n', None),
            ('', None),
        ]
        for text, expect in cases:
            with self.subTest(text=text):
                raw = cipher.parse_key_id(text)
                self.assertEqual(raw.hex() if raw is not None else None, expect)

    def test_made_key_ids_are_time_and_16_random_bits(self):
        self.assertEqual(cipher.make_key_id(0x5fe1a2b3, 0x101c7), '5fe1a2b3-01c7')
        kid = cipher.make_key_id()
        self.assertRegex(kid, r'^[0-9a-f]{8}-[0-9a-f]{4}$')

    def test_same_key_id_same_keystream_other_half_other_keystream(self):
        key = simclient.fixture_key()
        a = cipher.stream(key, '5fe1a2b3-0001').process(bytes(16))
        self.assertEqual(cipher.stream(key, '5fe1a2b3-0001').process(bytes(16)), a)
        self.assertNotEqual(cipher.stream(key, '5fe1a2b3-0002').process(bytes(16)), a)
        self.assertIsNone(cipher.stream(key, '5fe1a2b3-001'))


class SharedVector(unittest.TestCase):
    def test_fixture_key_and_key_id_encipher_the_shared_document(self):
        key = simclient.fixture_key()
        v = shared_vector()
        plain = v['plain'].encode('ascii')
        self.assertEqual(cipher.session_key(key, v['key_id']).hex(), v['session_key'])
        self.assertEqual(cipher.stream(key, v['key_id']).process(bytes(16)).hex(), v['keystream16'])
        self.assertEqual(cipher.stream(key, v['key_id']).process(plain).hex(), v['cipher'])
        self.assertEqual(cipher.stream(key, v['key_id']).process(bytes.fromhex(v['cipher'])), plain)


class KeyMaterial(unittest.TestCase):
    def test_key_text_must_be_26_bytes_of_hex(self):
        self.assertEqual(len(cipher.load_key_text('00' * 26 + '\n', 'k')), 26)
        for bad in ['00' * 25, '00' * 27, 'zz' * 26, '']:
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                cipher.load_key_text(bad, 'k')


if __name__ == '__main__':
    unittest.main()
