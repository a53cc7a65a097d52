# The service against a cabinet-like client on loopback: directory, batching, modules,
# protocol checks, scripted faults and the record of requests.
import base64
import io
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

import simclient
from simclient import post, exchange, request_bytes, call_document
from olsim.scenario import Scenario
from olsim.server import Service

KEY = simclient.fixture_key()
SERVICES_GET = '<services method="get"/>'
INCOME = '<posevent method="income" slot1="0000000a" sync="1"/>'
SALES = ('<posevent method="sales" play="00000003" coin="00000003" service="00000000" '
         'article="0" sync="1"/>')


class ServiceTest(unittest.TestCase):
    scenario = {}

    def start(self, scenario=None, **kw):
        raw = self.scenario if scenario is None else scenario
        self.out = io.StringIO()
        self.service = Service(Scenario(raw), KEY, out=self.out, **kw)
        self.port = self.service.bind()
        self.service.serve_in_thread()
        self.addCleanup(self.service.shutdown)
        return self.service

    def setUp(self):
        self.start()

    def post(self, path, elements, crypt=True, **kw):
        return post(self.port, path, elements, KEY if crypt else None, **kw)

    def last(self):
        return self.service.records[-1]


class Directory(ServiceTest):
    def test_directory_is_answered_enciphered_and_recorded(self):
        r = self.post('/', [SERVICES_GET])
        self.assertEqual(r.status, 200)
        self.assertIsNotNone(r.key_id)
        self.assertRegex(r.headers['X-Ludnet-Info'], r'^1-[0-9a-f]{8}-[0-9a-f]{4}$')
        self.assertTrue(r.body.startswith(b'<?xml version="1.0" encoding="EUC-JP"?>'))
        doc = r.document()
        self.assertEqual(doc.tag, 'response')
        self.assertEqual(len(doc), 1)
        services = doc[0]
        self.assertEqual((services.tag, services.get('expire')), ('services', '259200'))
        items = {i.get('name'): i.get('url') for i in services}
        self.assertEqual(items['posevent'], 'http://127.0.0.1:%d/posevent/' % self.port)
        self.assertEqual(items['local'], 'http://127.0.0.1:%d/game/+' % self.port)
        rec = self.last()
        self.assertEqual((rec['cipher'], rec['key_id'], rec['srcid'], rec['model']),
                         (1, '12345678-9abc', simclient.SRCID, simclient.MODEL))
        self.assertEqual(rec['body'], call_document([SERVICES_GET]).decode('latin-1'))
        self.assertEqual(rec['violations'], [])
        self.assertEqual(rec['answer_key_id'], r.key_id)

    def test_scenario_directory_and_expiry(self):
        self.start({'services': {'posevent': '{base}/p/', 'ntp': 'http://192.0.2.1/'},
                    'expire': 600})
        doc = self.post('/', [SERVICES_GET]).document()
        self.assertEqual(doc[0].get('expire'), '600')
        self.assertEqual([(i.get('name'), i.get('url')) for i in doc[0]],
                         [('posevent', 'http://127.0.0.1:%d/p/' % self.port),
                          ('ntp', 'http://192.0.2.1/')])
        self.start({'expire': None})
        self.assertIsNone(self.post('/', [SERVICES_GET]).document()[0].get('expire'))


class Modules(ServiceTest):
    scenario = {
        'data': {'posevent': {'approve': '1a2b', 'margin': 250},
                 'package': {'items': [{'url': '{base}/pkg/a.bin', 'name': 'a', 'size': 10}]}},
        'answers': {'EventSchdl.get': {'attrs': {'count': 2}, 'children': [
            {'name': 'event', 'attrs': {'dc': 1, 'rs': 3600}},
            {'name': 'event', 'attrs': {'dc': 2, 'rs': 60}}]},
            'LocaInfo.regist': {'attrs': {'miss': 1}}},
    }

    def test_one_call_is_answered_element_by_element_in_order(self):
        r = self.post('/posevent/', [INCOME, SALES,
                                     SALES.replace('sales"', 'sale"', 1)])
        doc = r.document()
        self.assertEqual([c.tag for c in doc], ['posevent'] * 3)
        self.assertEqual(doc[0].attrib, {})
        self.assertEqual(doc[1].attrib, {'approve': '1a2b', 'margin': '250'})
        self.assertEqual(len(self.last()['elements']), 3)
        self.assertEqual(self.service.module_state['posevent'][simclient.SRCID]['coins'], {1: 10})

    def test_game_modules_are_plain_and_posted_to_the_local_url_plus_module(self):
        r = self.post('/game/EventSchdl', ['<EventSchdl method="get"/>'], crypt=False)
        self.assertEqual(r.status, 200)
        self.assertNotIn('X-Ludnet-Info', r.headers)
        ev = r.document()[0]
        self.assertEqual((ev.tag, ev.get('count'), [e.get('rs') for e in ev]),
                         ('EventSchdl', '2', ['3600', '60']))
        doc = self.post('/game/LocaInfo', ['<LocaInfo method="regist" lc="\xa4\xa2" id="X" '
                                           'pf="13" ar="2" ud="0"/>'], crypt=False).document()
        self.assertEqual(doc[0].get('miss'), '1')
        self.assertEqual(self.last()['elements'][0]['attrs']['lc'], '\xa4\xa2')

    def test_numbering_hands_out_distinct_checked_card_numbers(self):
        assign = '<numbering method="assign" label="cardv1" model="M" format="card16m10"/>'
        doc = self.post('/numbering/', [assign, assign], crypt=False).document()
        numbers = [c.get('number') for c in doc]
        self.assertEqual(len(set(numbers)), 2)
        for n in numbers:
            self.assertRegex(n, r'^\d{16}$')
            digits = [int(d) for d in n]
            total = sum(d if i % 2 else (d * 2 - 9 if d * 2 > 9 else d * 2)
                        for i, d in enumerate(digits[:-1][::-1]))
            self.assertEqual((total + digits[-1]) % 10, 0)

    def test_userdata_written_is_read_back_in_512_byte_pieces(self):
        data = bytes(range(256)) * 5
        pieces = ''.join('<b>%s</b>' % base64.b64encode(data[i:i + 512]).decode()
                         for i in range(0, len(data), 512))
        write = ('<userdata method="write" card="1234567890123456" time="2004/01/13 10:00:00">'
                 + pieces + '</userdata>')
        self.assertEqual(self.post('/userdata/', [write], crypt=False).status, 200)
        doc = self.post('/userdata/', ['<userdata method="read" card="1234567890123456"/>',
                                       '<userdata method="read" card="0000000000000000"/>'],
                        crypt=False).document()
        got = doc[0]
        self.assertEqual(got.get('time'), '2004/01/13 10:00:00')
        self.assertEqual([len(b.text) for b in got], [684, 684, 344])
        self.assertEqual(b''.join(base64.b64decode(b.text) for b in got), data)
        self.assertEqual(doc[1].get('status'), '110')

    def test_package_list_expands_the_base_url(self):
        doc = self.post('/package/', ['<package method="list" pkgtype="auto"/>'], crypt=False).document()
        self.assertEqual(doc[0][0].get('url'), 'http://127.0.0.1:%d/pkg/a.bin' % self.port)


class ProtocolChecks(ServiceTest):
    def test_broken_requests_get_400_and_are_recorded(self):
        good = call_document([SERVICES_GET])
        cases = [
            ('no Content-length',
             b'POST / HTTP/1.0\r\nHost: h\r\n\r\n', 'Content-length'),
            ('not HTTP/1.0',
             request_bytes('/', good, KEY).replace(b'HTTP/1.0', b'HTTP/1.1', 1), 'HTTP/1.0'),
            ('no Host',
             request_bytes('/', good, KEY).replace(b'Host: 127.0.0.1\r\n', b''), 'Host'),
            ('directory sent plain', request_bytes('/', good), 'must come enciphered'),
            ('game module sent enciphered',
             request_bytes('/game/ServMainte', call_document(['<ServMainte method="get"/>']), KEY),
             'must come plain'),
            ('malformed key id', request_bytes('/', good, headers=['X-Ludnet-Info: 1-1234567-9abc']),
             'key id'),
            ('other cipher id', request_bytes('/', good, headers=['X-Ludnet-Info: 2-12345678-9abc']),
             'cipher 2'),
            ('wrong key material',
             request_bytes('/', good, bytes(26)), 'not well-formed'),
            ('unknown module', request_bytes('/x', call_document(['<nosuch method="a"/>'])),
             'unknown module'),
            ('unknown method', request_bytes('/', call_document(['<services method="put"/>']), KEY),
             'no method'),
            ('wrong path', request_bytes('/posevent', call_document([INCOME]), KEY), 'posted to'),
            ('root not call', request_bytes('/', b'<calls srcid="a" model="b">' + SERVICES_GET.encode()
                                            + b'</calls>', KEY), 'not "call"'),
            ('empty call', request_bytes('/', call_document([]), KEY), 'without request'),
        ]
        for name, raw, text in cases:
            with self.subTest(name):
                r = exchange(self.port, raw, KEY)
                self.assertEqual(r.status, 400)
                self.assertTrue(any(text in v for v in self.last()['violations']),
                                self.last()['violations'])

    def test_non_strict_service_answers_despite_violations(self):
        self.start({'strict': False, 'check_paths': False})
        r = self.post('/anywhere', [SERVICES_GET, '<services method="put"/>', '<nosuch method="a"/>'])
        self.assertEqual((r.status, [c.tag for c in r.document()]), (200, ['services'] * 2 + ['nosuch']))
        self.assertEqual(len(self.last()['violations']), 2)

    def test_an_oversized_head_is_refused(self):
        r = exchange(self.port, b'POST / HTTP/1.0\r\nHost: h\r\nX: ' + b'a' * 20000 + b'\r\n\r\n')
        self.assertEqual(r.status, 400)
        self.assertIn('request head longer', self.last()['violations'][0])

    def test_files_are_served_by_get(self):
        self.start({'files': {'/pkg/a.bin': {'hex': '00ff10'}}})
        r = exchange(self.port, b'GET /pkg/a.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n')
        self.assertEqual((r.status, r.headers['Content-Length'], r.body), (200, '3', b'\x00\xff\x10'))
        r = exchange(self.port, b'GET /pkg/b.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n')
        self.assertEqual(r.status, 404)
        self.start({'files': {'/a': {'text': 'x'}},
                    'rules': [{'omit_headers': ['content-length'], 'headers': ['Content-Length: 9']}]})
        r = exchange(self.port, b'GET /a HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n')
        self.assertEqual((r.headers['Content-Length'], r.body), ('9', b'x'))


class Faults(ServiceTest):
    def fault(self, rule, elements=(SERVICES_GET,), path='/', crypt=True, timeout=5.0):
        self.start({'rules': [rule]})
        return self.post(path, list(elements), crypt=crypt, timeout=timeout)

    def test_answer_faults(self):
        cases = [
            ('http status', {'http_status': 404},
             lambda r: self.assertEqual(r.status_line, 'HTTP/1.0 404 Not Found')),
            ('root fault', {'fault': 5},
             lambda r: self.assertEqual(r.document().get('fault'), '5')),
            ('element status', {'element': {'status': 100}},
             lambda r: self.assertEqual(r.document()[0].get('status'), '100')),
            ('element fault', {'element': {'fault': 201}},
             lambda r: self.assertEqual(r.document()[0].get('fault'), '201')),
            ('missing child', {'element': {'omit': True}},
             lambda r: self.assertEqual(len(r.document()), 0)),
            ('extra children', {'extra_children': [{'name': 'extra'}]},
             lambda r: self.assertEqual([c.tag for c in r.document()], ['services', 'extra'])),
            ('item without url', {'element': {'children': [{'name': 'item', 'attrs': {'name': 'a'}}]}},
             lambda r: self.assertEqual(r.document()[0][0].attrib, {'name': 'a'})),
            ('other root', {'root': 'answer'},
             lambda r: self.assertEqual(r.document().tag, 'answer')),
            ('wrong encoding declaration', {'declaration': '<?xml version="1.0" encoding="Shift_JIS"?>'},
             lambda r: self.assertTrue(r.body.startswith(b'<?xml version="1.0" encoding="Shift_JIS"?>'))),
            ('no declaration', {'declaration': None},
             lambda r: self.assertTrue(r.body.startswith(b'<response>'))),
            ('raw body', {'body': '<response><services'},
             lambda r: self.assertEqual(r.body, b'<response><services')),
            ('cipher header missing', {'cipher_header': 'omit'},
             lambda r: self.assertNotIn('X-Ludnet-Info', r.headers)),
            ('cipher header of another cipher', {'cipher_header': '2-12345678-9abc'},
             lambda r: self.assertEqual(r.headers['X-Ludnet-Info'], '2-12345678-9abc')),
            ('fixed answer key id', {'key_id': 'deadbeef-0001'},
             lambda r: self.assertEqual((r.key_id, r.document()[0].tag), ('deadbeef-0001', 'services'))),
            ('plain answer', {'plain': True},
             lambda r: (self.assertNotIn('X-Ludnet-Info', r.headers),
                        self.assertTrue(r.body.startswith(b'<?xml')))),
            ('wrong key', {'wrong_key': True},
             lambda r: self.assertFalse(r.body.startswith(b'<?xml'))),
            ('empty status line', {'status_line': ''},
             lambda r: self.assertTrue(r.raw.startswith(b'\r\nContent-Type: text/xml\r\n'))),
            ('extra header', {'headers': ['X-Other: 1']},
             lambda r: self.assertEqual(r.headers['X-Other'], '1')),
        ]
        for name, rule, check in cases:
            with self.subTest(name):
                r = self.fault(rule)
                check(r)
                self.assertEqual(self.last()['rule'], 0)

    def test_cut_dropped_and_reset_answers(self):
        r = self.fault({'cut': 10})
        self.assertEqual(r.raw, b'HTTP/1.0 2')
        r = self.fault({'cut_body': 20})
        self.assertTrue(r.complete_head)
        self.assertEqual(len(r.raw.partition(b'\r\n\r\n')[2]), 20)
        self.assertEqual(self.fault({'drop': True}).raw, b'')
        self.assertEqual(self.fault({'reset': True}).raw, b'')

    def test_dripped_answer_arrives_whole(self):
        r = self.fault({'drip': {'bytes': 64, 'interval': 0.001}})
        self.assertEqual(r.document()[0].tag, 'services')

    def test_delayed_answer_outlasts_a_short_client_timeout(self):
        self.start({'rules': [{'delay': 2}]})
        with self.assertRaises(socket.timeout):
            self.post('/', [SERVICES_GET], timeout=0.2)

    def test_rules_match_skip_and_count(self):
        self.start({'rules': [
            {'match': {'module': 'posevent', 'method': 'sales'}, 'skip': 1, 'times': 2,
             'element': {'status': 7}},
            {'match': {'path': '/'}, 'times': -1, 'fault': 9},
        ]})
        statuses = []
        for _ in range(4):
            doc = self.post('/posevent/', [INCOME, SALES]).document()
            self.assertIsNone(doc[0].get('status'))   # the income element is not matched
            statuses.append(doc[1].get('status'))
        self.assertEqual(statuses, [None, '7', '7', None])
        self.assertEqual([(rec['rule'], rec['actions']) for rec in self.service.records],
                         [(None, []), (0, []), (0, []), (None, [])])
        for _ in range(2):
            self.assertEqual(self.post('/', [SERVICES_GET]).document().get('fault'), '9')
        self.assertEqual(self.last()['actions'], ['fault'])


class Concurrency(ServiceTest):
    def test_many_cabinets_at_once_are_each_answered_and_recorded(self):
        failures = []

        def cabinet():
            for i in range(5):
                try:
                    r = post(self.port, '/posevent/', [INCOME.replace('0000000a', '%08x' % i)], KEY)
                    if r.document()[0].tag != 'posevent':
                        failures.append(r.raw)
                except Exception as e:  # collected and reported below
                    failures.append(e)
        threads = [threading.Thread(target=cabinet) for _ in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        self.assertEqual(sorted(r['seq'] for r in self.service.records), list(range(1, 81)))


class Expectations(ServiceTest):
    def test_a_rule_checks_the_request_it_hits(self):
        doc = call_document([INCOME, SALES]).decode('latin-1')
        cases = [
            ({'body': doc}, 200, None),
            ({'body': doc + ' '}, 400, 'not the expected one'),
            ({'contains': [INCOME, 'sync="1"']}, 200, None),
            ({'contains': ['slot2=']}, 400, 'lacks slot2='),
            ({'headers': {'X-Ludnet-Info': '1-12345678-9abc', 'content-length': str(len(doc))}}, 200, None),
            ({'headers': {'User-Agent': 'other'}}, 400, 'User-Agent'),
            ({'headers': {'X-Other': None}}, 200, None),
            ({'headers': {'Host': None}}, 400, 'unexpected header Host'),
        ]
        for expect, status, text in cases:
            with self.subTest(expect=expect):
                self.start({'rules': [{'match': {'module': 'posevent'}, 'expect': expect}]})
                r = self.post('/posevent/', [INCOME, SALES])
                self.assertEqual(r.status, status)
                if text:
                    self.assertTrue(any(text in v for v in self.last()['violations']),
                                    self.last()['violations'])


class Scenarios(unittest.TestCase):
    def test_mistakes_in_a_scenario_are_named(self):
        cases = [
            ({'rulez': []}, 'rulez'),
            ({'rules': [{'dealy': 1}]}, 'dealy'),
            ({'rules': [{'match': {'modul': 'x'}}]}, 'modul'),
            ({'rules': [{'element': {'stat': 1}}]}, 'stat'),
            ({'rules': [{'times': 'x'}]}, 'times'),
            ({'rules': [{'drip': {'bytes': 0}}]}, 'bytes'),
            ({'rules': [{'extra_children': [{'attrs': {}}]}]}, 'name'),
            ({'answers': {'posevent': {}}}, 'module.method'),
            ({'expire': '600'}, 'expire'),
            ({'rules': [{'key_id': '1234-5678'}]}, 'key_id'),
        ]
        for raw, text in cases:
            with self.subTest(text), self.assertRaisesRegex(ValueError, text):
                Scenario(raw)

    def test_shipped_scenarios_load(self):
        from olsim.scenario import load_scenario
        names = sorted(os.listdir(simclient.SCENARIOS))
        self.assertTrue(names)
        for name in names:
            with self.subTest(name):
                load_scenario(os.path.join(simclient.SCENARIOS, name))


class CommandLine(unittest.TestCase):
    SCRIPT = os.path.join(simclient.HERE, '..', '..', '..', 'tools', 'onlinesim', 'onlinesim.py')

    def spawn(self, *args):
        p = subprocess.Popen([sys.executable, '-B', self.SCRIPT, '--key-file', simclient.KEY_FILE]
                             + list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (p.poll() is None and p.kill(), p.wait(), p.stdin.close(),
                                 p.stdout.close()))
        line = p.stdout.readline()
        self.assertRegex(line, r'^onlinesim: listening on 127\.0\.0\.1:\d+$')
        return p, int(line.rsplit(':', 1)[1])

    def test_prints_its_port_records_requests_and_never_logs_the_key(self):
        with tempfile.TemporaryDirectory() as tmp:
            record = os.path.join(tmp, 'requests.jsonl')
            p, port = self.spawn('--record', record)
            r = post(port, '/', [SERVICES_GET], KEY)
            self.assertEqual(r.document()[0].tag, 'services')
            p.terminate()
            out = p.stdout.read()
            self.assertEqual(p.wait(timeout=5), 0)
            with open(record) as fh:
                lines = [json.loads(line) for line in fh]
            self.assertEqual([(x['seq'], x['path'], x['answer_status']) for x in lines], [(1, '/', 200)])
            self.assertIn('#1 POST / services.get -> 200', out)
            self.assertNotIn(KEY.hex(), out)
            self.assertNotIn('<call', out)

    def test_exits_when_its_parent_closes_stdin(self):
        p, _ = self.spawn('--watch-stdin')
        p.stdin.close()
        self.assertEqual(p.wait(timeout=5), 0)

    def test_bad_scenario_is_reported_and_exits_2(self):
        with tempfile.NamedTemporaryFile('w', suffix='.json', delete=False) as fh:
            fh.write('{"rules": [{"cutt": 1}]}')
        self.addCleanup(os.unlink, fh.name)
        p = subprocess.run([sys.executable, '-B', self.SCRIPT, '--scenario', fh.name],
                           capture_output=True, text=True, timeout=10)
        self.assertEqual(p.returncode, 2)
        self.assertIn('cutt', p.stdout)


class PackageFileFacts(ServiceTest):
    scenario = {
        'files': {'/pkg/p.bin': {'text': 'package bytes'}},
        'data': {'package': {'items': [
            {'url': '{base}/pkg/p.bin', 'size': '{size:/pkg/p.bin}', 'sumtype': 'md5',
             'sum': '{md5:/pkg/p.bin}'},
            {'url': '{base}/pkg/none.bin', 'size': '{size:/pkg/none.bin}'}],
            'by_srcid': {'OTHER': [{'url': '{base}/pkg/other.bin'}]}}},
    }

    def test_size_and_md5_come_from_the_served_file(self):
        import hashlib
        doc = self.post('/package/', ['<package method="list" pkgtype="auto"/>'], crypt=False).document()
        self.assertEqual(doc[0][0].get('size'), '13')
        self.assertEqual(doc[0][0].get('sum'), hashlib.md5(b'package bytes').hexdigest())
        self.assertEqual(doc[0][1].get('size'), '')

    def test_a_cabinet_can_be_listed_other_rows(self):
        body = call_document(['<package method="list" pkgtype="auto"/>'], srcid='OTHER')
        doc = exchange(self.port, request_bytes('/package/', body), None, 5.0).document()
        self.assertEqual([i.get('url') for i in doc[0]], ['http://127.0.0.1:%d/pkg/other.bin' % self.port])


if __name__ == '__main__':
    unittest.main()
