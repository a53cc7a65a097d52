# The HTTP/1.0 side of the service: reads one request per connection, deciphers and answers
# the call document through the module table, applies the scenario's scripted faults, and
# records every exchange for the tests.
import json
import os
import re
import socket
import socketserver
import struct
import sys
import threading
import time
from http import HTTPStatus

from . import cipher
from .document import Elem, parse_call, render
from .modules import MODULES

MAX_HEAD = 16384
MAX_BODY = 1 << 20
INFO_HEADER = 'X-Ludnet-Info'
_INFO_RE = re.compile(r'(\d+)-(.*)')


class Request:
    def __init__(self):
        self.method = ''
        self.path = ''
        self.version = ''
        self.headers = []
        self.body = b''
        self.violations = []

    def header(self, name):
        """Values of a header, its name compared case-insensitively."""
        return [v for n, v in self.headers if n.lower() == name.lower()]


def read_request(conn):
    """The request read from the connection, or None when the peer closed before a whole
    request came. Oversized heads or bodies give a request with a violation and no body."""
    buf = b''
    while b'\r\n\r\n' not in buf:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        buf += chunk
        if len(buf) > MAX_HEAD:
            req = Request()
            req.violations.append('request head longer than %d bytes' % MAX_HEAD)
            return req
    head, rest = buf.split(b'\r\n\r\n', 1)
    req = Request()
    lines = head.decode('latin-1').split('\r\n')
    parts = lines[0].split(' ')
    if len(parts) != 3:
        req.violations.append('malformed request line')
        return req
    req.method, req.path, req.version = parts
    if req.version != 'HTTP/1.0':
        req.violations.append('request is %s, not HTTP/1.0' % req.version)
    for line in lines[1:]:
        name, sep, value = line.partition(':')
        if not sep or not name or name != name.strip():
            req.violations.append('malformed header line')
            continue
        req.headers.append((name, value.strip(' \t')))
    if not req.header('Host'):
        req.violations.append('no Host header')
    if req.method != 'POST':
        return req
    lengths = req.header('Content-length')
    if len(lengths) != 1 or not lengths[0].isdigit():
        req.violations.append('POST without one decimal Content-length')
        return req
    n = int(lengths[0])
    if n > MAX_BODY:
        req.violations.append('body of %d bytes is over the limit' % n)
        return req
    body = rest
    while len(body) < n:
        chunk = conn.recv(min(65536, n - len(body)))
        if not chunk:
            return None
        body += chunk
    if len(body) > n:
        req.violations.append('more body bytes than Content-length')
    req.body = body[:n]
    return req


class Answer:
    def __init__(self, status, body=b'', headers=None, reason=None):
        self.status = status
        self.reason = reason
        self.headers = headers or []
        self.body = body
        self.cipher = 0
        self.key_id = None
        self.status_line = None

    def head(self):
        if self.status_line is not None:
            lines = [self.status_line] + self.headers
            return ('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1')
        reason = self.reason
        if reason is None:
            try:
                reason = HTTPStatus(self.status).phrase
            except ValueError:
                reason = 'Status'
        lines = ['HTTP/1.0 %d %s' % (self.status, reason)] + self.headers
        return ('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1')


class Exchange:
    """The context request modules see: scenario data, the service's state, the caller."""

    def __init__(self, service, req):
        self.service = service
        self.scenario = service.scenario
        self.req = req
        self.violations = list(req.violations)
        self.srcid = None
        self.model = None
        self.directory = service.directory()

    def violation(self, text):
        self.violations.append(text)

    def data(self, module):
        return self.scenario.data.get(module) or {}

    def state(self, module, key, factory):
        per_module = self.service.module_state.setdefault(module, {})
        if key not in per_module:
            per_module[key] = factory()
        return per_module[key]

    def expand(self, text):
        return self.service.expand(text)


class Service:
    def __init__(self, scenario, key=None, record_path=None, out=None, read_timeout=30.0,
                 state_path=None):
        self.scenario = scenario
        self.key = key
        self.record_path = record_path
        self.out = out if out is not None else sys.stdout
        self.read_timeout = read_timeout
        self.lock = threading.Lock()
        self.out_lock = threading.Lock()
        self.seq = 0
        self.module_state = {}
        self.records = []
        self.state_path = state_path
        self.server = None
        self.host = '127.0.0.1'
        self.port = 0
        self._thread = None
        if record_path:
            open(record_path, 'w').close()

    # --- set-up

    def bind(self, host='127.0.0.1', port=0):
        service = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                service.handle_connection(self.request)

        class Server(socketserver.ThreadingTCPServer):
            daemon_threads = True
            allow_reuse_address = True
            request_queue_size = 128

        self.server = Server((host, port), Handler)
        self.host, self.port = self.server.server_address[:2]
        return self.port

    def serve_in_thread(self):
        self._thread = threading.Thread(target=self.server.serve_forever, args=(0.05,),
                                        name='onlinesim', daemon=True)
        self._thread.start()

    def shutdown(self):
        if self.server is not None:
            if self._thread is not None:
                self.server.shutdown()
                self._thread.join()
            self.server.server_close()

    def log(self, text):
        with self.out_lock:
            print('onlinesim: ' + text, file=self.out, flush=True)

    # --- the modules' state, for tests

    def state_lines(self):
        """The modules' state flattened: one "module/key/.../leaf value" line per value
        (bytes in hex, lists joined with spaces), sorted."""
        lines = []

        def walk(path, v):
            if isinstance(v, dict):
                for k, sub in v.items():
                    walk(path + [str(k)], sub)
            elif isinstance(v, (bytes, bytearray)):
                lines.append('%s %s' % ('/'.join(path), v.hex()))
            elif isinstance(v, list):
                lines.append('%s %s' % ('/'.join(path), ' '.join(str(x) for x in v)))
            else:
                lines.append('%s %s' % ('/'.join(path), v))
        walk([], self.module_state)
        return sorted(lines)

    def write_state(self):
        tmp = self.state_path + '.new'
        with open(tmp, 'w', encoding='latin-1') as fh:
            fh.write(''.join(line + '\n' for line in self.state_lines()))
        os.replace(tmp, self.state_path)

    # --- directory

    def expand(self, text):
        return (text.replace('{base}', 'http://%s:%d' % (self.host, self.port))
                .replace('{host}', self.host).replace('{port}', str(self.port)))

    def directory(self):
        return [(name, self.expand(url)) for name, url in self.scenario.services.items()]

    def expected_path(self, module_name, module, directory):
        """The path a module's requests must be posted to, '' when the directory names
        another server, or None when its service is not in the directory."""
        if module.service is None:
            return self.scenario.directory_path
        url = dict(directory).get(module.service)
        if url is None:
            return None
        base = 'http://%s:%d' % (self.host, self.port)
        if not url.startswith(base + '/'):
            return ''
        path = url[len(base):].split('?', 1)[0]
        if path.endswith('+'):
            path = path[:-1] + module_name
        return path

    # --- one connection

    def handle_connection(self, conn):
        conn.settimeout(self.read_timeout)
        try:
            req = read_request(conn)
        except (OSError, socket.timeout):
            req = None
        if req is None:
            self.log('connection closed before a whole request')
            conn.close()
            return
        with self.lock:
            self.seq += 1
            seq = self.seq
            try:
                answer, rule, record = self.process(req, seq)
            except Exception as e:  # a fault of the service or its scenario, not of the peer
                answer, rule = Answer(500, b'service fault\n', ['Content-Type: text/plain']), None
                record = {'seq': seq, 'http_method': req.method, 'path': req.path,
                          'answer_status': 500, 'violations': [],
                          'fault': '%s: %s' % (e.__class__.__name__, e), 'elements': []}
                self.log('#%d service fault: %s: %s' % (seq, e.__class__.__name__, e))
            self.records.append(record)
            if self.state_path:
                self.write_state()
            if self.record_path:
                with open(self.record_path, 'a', encoding='ascii') as fh:
                    fh.write(json.dumps(record, separators=(',', ':')) + '\n')
        modules = ','.join('%s.%s' % (e['name'], e['attrs'].get('method', '?'))
                           for e in record['elements'])
        self.log('#%d %s %s %s -> %d%s%s' % (
            seq, req.method, req.path, modules or '-', answer.status,
            '' if rule is None else ' (rule %d%s)' % (
                rule.index, ': ' + ', '.join(sorted(rule.actions)) if rule.actions else ''),
            '' if not record['violations'] else ' violations: ' + '; '.join(record['violations'])))
        self.send(conn, answer, rule.actions if rule is not None else {})

    def process(self, req, seq):
        """The answer, the rule applied and the record of one exchange; under the lock."""
        ex = Exchange(self, req)
        elements = []
        key_id = None
        plain_body = None
        ciphered = 0
        if req.method == 'POST' and not ex.violations:
            infos = req.header(INFO_HEADER)
            body = req.body
            if infos:
                m = _INFO_RE.fullmatch(infos[0])
                if len(infos) > 1 or not m:
                    ex.violation('malformed %s header' % INFO_HEADER)
                elif int(m.group(1)) != cipher.CIPHER_ID:
                    ex.violation('%s names cipher %s' % (INFO_HEADER, m.group(1)))
                elif self.key is None:
                    ex.violation('enciphered request but no key material is set')
                else:
                    key_id = m.group(2)
                    ks = cipher.stream(self.key, key_id)
                    if ks is None:
                        ex.violation('malformed key id in %s' % INFO_HEADER)
                    else:
                        body = ks.process(body)
                        ciphered = cipher.CIPHER_ID
            if not ex.violations:
                plain_body = body
                self._read_call(ex, body, ciphered, elements)

        rule = self.scenario.pick_rule(req.method, req.path, ex.srcid, elements)
        actions = rule.actions if rule is not None else {}
        if rule is not None:
            ex.violations.extend(rule.check_request(req.headers, plain_body))

        if ex.violations and self.scenario.strict:
            answer = Answer(400, ('\n'.join(ex.violations) + '\n').encode('utf-8'),
                            ['Content-Type: text/plain'])
        elif req.method == 'GET':
            data, ctype = self.scenario.file_bytes(req.path)
            if data is None:
                answer = Answer(404, b'not found\n', ['Content-Type: text/plain'])
            else:
                answer = Answer(200, data, ['Content-Type: ' + ctype,
                                            'Content-Length: %d' % len(data)])
        elif req.method != 'POST':
            answer = Answer(405, b'method not allowed\n', ['Content-Type: text/plain'])
        else:
            answer = self._respond(ex, elements, ciphered, rule)

        if 'http_status' in actions:
            answer.status = int(actions['http_status'])
        if 'reason' in actions:
            answer.reason = str(actions['reason'])
        if 'status_line' in actions:
            answer.status_line = str(actions['status_line'])
        omit = {h.lower() for h in actions.get('omit_headers') or []}
        answer.headers = [h for h in answer.headers if h.split(':', 1)[0].lower() not in omit]
        answer.headers.extend(actions.get('headers') or [])

        record = {
            'seq': seq,
            'http_method': req.method,
            'path': req.path,
            'version': req.version,
            'cipher': ciphered,
            'key_id': key_id,
            'srcid': ex.srcid,
            'model': ex.model,
            'rule': rule.index if rule is not None else None,
            'actions': sorted(actions),
            'answer_status': answer.status,
            'answer_cipher': answer.cipher,
            'answer_key_id': answer.key_id,
            'violations': ex.violations,
            'length': len(req.body),
            'body': plain_body.decode('latin-1') if plain_body is not None else None,
            'headers': [list(h) for h in req.headers],
            'elements': [e.to_json() for e in elements],
        }
        return answer, rule, record

    def _read_call(self, ex, body, ciphered, elements):
        try:
            call = parse_call(body)
        except ValueError as e:
            ex.violation(str(e))
            return
        if call.name != 'call':
            ex.violation('root element is "%s", not "call"' % call.name)
            return
        ex.srcid = call.attrs.get('srcid')
        ex.model = call.attrs.get('model')
        if ex.srcid is None or ex.model is None:
            ex.violation('call element without srcid and model')
        if call.text.strip():
            ex.violation('text inside the call element')
        if not call.children:
            ex.violation('call document without request elements')
        for el in call.children:
            elements.append(el)
            module = MODULES.get(el.name)
            method = el.attrs.get('method')
            if module is None:
                ex.violation('unknown module "%s"' % el.name)
                continue
            if method not in module.methods:
                ex.violation('module "%s" has no method "%s"' % (el.name, method))
            if module.crypt != ciphered:
                ex.violation('module "%s" must come %s' % (
                    el.name, 'enciphered' if module.crypt else 'plain'))
            if self.scenario.check_paths:
                want = self.expected_path(el.name, module, ex.directory)
                if want is None:
                    ex.violation('service "%s" of module "%s" is not in the directory'
                                 % (module.service, el.name))
                elif want and want != ex.req.path:
                    ex.violation('module "%s" posted to %s, not %s' % (el.name, ex.req.path, want))

    def _respond(self, ex, elements, ciphered, rule):
        actions = rule.actions if rule is not None else {}
        children = []
        for el in elements:
            module = MODULES.get(el.name)
            routine = module.methods.get(el.attrs.get('method')) if module is not None else None
            ans = routine(ex, el) if routine is not None else Elem(el.name)
            canned = self.scenario.answers.get('%s.%s' % (el.name, el.attrs['method']))
            if canned is not None:
                ans.attrs.update(canned.attrs)
                if canned.children:
                    ans.children = list(canned.children)
                if canned.text:
                    ans.text = canned.text
            if rule is not None and rule.matches_element(el):
                ans = rule.apply_to_element(ans)
            if ans is not None:
                children.append(ans)
        root = Elem(str(actions.get('root', 'response')))
        if 'fault' in actions:
            root.attrs['fault'] = str(actions['fault'])
        root.children = children + (rule.extra_children if rule is not None else [])
        declaration = actions.get('declaration', self.scenario.declaration)
        encoding = actions.get('encoding', self.scenario.encoding)
        if 'body' in actions:
            body = str(actions['body']).encode(encoding)
        else:
            body = render(root, declaration, encoding)
        answer = Answer(200, headers=['Content-Type: text/xml'])
        if ciphered and not actions.get('plain'):
            key_id = actions.get('key_id') or cipher.make_key_id()
            material = self.key
            if actions.get('wrong_key'):
                material = bytes(b ^ 0x5A for b in material)
            ks = cipher.stream(material, key_id)
            if ks is None:
                raise ValueError('rule key_id "%s" is malformed' % key_id)
            body = ks.process(body)
            answer.cipher = ciphered
            answer.key_id = key_id
            answer.headers.append('%s: %d-%s' % (INFO_HEADER, ciphered, key_id))
        header = actions.get('cipher_header')
        if header is not None:
            answer.headers = [h for h in answer.headers if not h.startswith(INFO_HEADER + ':')]
            if header != 'omit':
                answer.headers.append('%s: %s' % (INFO_HEADER, header))
        answer.headers.append('Content-Length: %d' % len(body))
        answer.body = body
        return answer

    # --- sending with the scripted timing

    def send(self, conn, answer, actions):
        try:
            if actions.get('delay'):
                time.sleep(float(actions['delay']))
            if actions.get('reset'):
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                return
            if actions.get('drop'):
                return
            head = answer.head()
            body = answer.body
            if actions.get('cut') is not None:
                data = (head + body)[:int(actions['cut'])]
                head, body = data[:len(head)], data[len(head):]
            elif actions.get('cut_body') is not None:
                body = body[:int(actions['cut_body'])]
            drip = actions.get('drip')
            if drip:
                data = head + body
                step = int(drip['bytes'])
                for i in range(0, len(data), step):
                    conn.sendall(data[i:i + step])
                    time.sleep(float(drip.get('interval', 0.1)))
            else:
                conn.sendall(head)
                if actions.get('delay_body'):
                    time.sleep(float(actions['delay_body']))
                conn.sendall(body)
            conn.shutdown(socket.SHUT_WR)
        except OSError as e:
            self.log('answer not delivered (%s)' % e.__class__.__name__)
        finally:
            conn.close()
