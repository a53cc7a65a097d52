# A cabinet-like client for the service's own tests: writes requests the way the cabinet's
# HTTP client does and reads the answers back, deciphering them.
import os
import re
import socket
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tools', 'onlinesim'))

from olsim import cipher  # noqa: E402

KEY_FILE = os.path.join(HERE, 'cipher_key.hex')
SCENARIOS = os.path.join(HERE, 'scenarios')
SRCID = 'TESTCAB0000000000001'
MODEL = 'J42:J:A:A:20040113'


def fixture_key():
    with open(KEY_FILE, encoding='ascii') as fh:
        return cipher.load_key_text(fh.read(), KEY_FILE)


class Reply:
    def __init__(self, raw, key):
        self.raw = raw
        head, sep, body = raw.partition(b'\r\n\r\n')
        self.complete_head = bool(sep)
        lines = head.decode('latin-1').split('\r\n')
        self.status_line = lines[0]
        parts = lines[0].split(' ', 2)
        self.status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(': ')
            self.headers[name] = value
        self.body = body
        info = self.headers.get('X-Ludnet-Info')
        self.key_id = None
        if info and key is not None:
            m = re.fullmatch(r'1-(.*)', info)
            if m and cipher.stream(key, m.group(1)) is not None:
                self.key_id = m.group(1)
                self.body = cipher.stream(key, self.key_id).process(body)

    def document(self):
        """The response root as an ElementTree element (bytes taken one to one)."""
        text = self.body.decode('latin-1')
        text = re.sub(r'^<\?xml[^>]*\?>\s*', '', text)
        return ET.fromstring(text)


def exchange(port, raw, key=None, timeout=5.0):
    """Sends raw request bytes, reads until the service closes; a Reply."""
    with socket.create_connection(('127.0.0.1', port), timeout=timeout) as s:
        s.sendall(raw)
        chunks = []
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            chunks.append(chunk)
    return Reply(b''.join(chunks), key)


def call_document(elements, srcid=SRCID, model=MODEL):
    return ('<call srcid="%s" model="%s">%s</call>' % (srcid, model, ''.join(elements))).encode('latin-1')


def request_bytes(path, body, key=None, key_id='12345678-9abc', headers=None, host='127.0.0.1'):
    """The cabinet's request: enciphered when a key is given."""
    extra = list(headers or [])
    if key is not None:
        body = cipher.stream(key, key_id).process(body)
        extra.append('X-Ludnet-Info: 1-%s' % key_id)
    head = ('POST %s HTTP/1.0\r\nHost: %s\r\nUser-Agent:LUDNET.Httpac/1.0\r\n'
            'Content-length: %d\r\n' % (path, host, len(body)))
    head += ''.join(h + '\r\n' for h in extra) + '\r\n'
    return head.encode('latin-1') + body


def post(port, path, elements, key=None, timeout=5.0, **kw):
    return exchange(port, request_bytes(path, call_document(elements), key, **kw), key, timeout)
