# Scenario files: the directory the service publishes, canned answers and data per module,
# files for GET, and the rules that script faults into chosen exchanges.
import json
import os

from . import cipher
from .document import Elem, elem_from_json

DEFAULT_SERVICES = {
    'posevent': '{base}/posevent/',
    'numbering': '{base}/numbering/',
    'userdata': '{base}/userdata/',
    'userid': '{base}/userid/',
    'package': '{base}/package/',
    'local': '{base}/game/+',
    'keepalive': 'http://{host}/keepalive?pa={host}&ga={host}',
    'ntp': 'http://{host}/',
}
DEFAULT_EXPIRE = 259200
DEFAULT_DECLARATION = '<?xml version="1.0" encoding="EUC-JP"?>'

TOP_KEYS = {'comment', 'services', 'expire', 'directory_path', 'answers', 'data', 'rules',
            'files', 'strict', 'check_paths', 'declaration', 'encoding'}
MATCH_KEYS = {'module', 'method', 'path', 'srcid', 'http_method'}
EXCHANGE_ACTIONS = {'http_status', 'reason', 'delay', 'delay_body', 'drip', 'drop', 'reset',
                    'cut', 'cut_body', 'fault', 'root', 'extra_children', 'declaration',
                    'encoding', 'body', 'headers', 'cipher_header', 'plain', 'wrong_key',
                    'key_id', 'status_line', 'omit_headers'}
ELEMENT_ACTIONS = {'omit', 'name', 'status', 'fault', 'attrs', 'remove_attrs', 'children',
                   'extra_children', 'text'}
EXPECT_KEYS = {'body', 'contains', 'headers'}
RULE_KEYS = {'comment', 'match', 'skip', 'times', 'element', 'expect'} | EXCHANGE_ACTIONS


def _check_keys(obj, allowed, where):
    if not isinstance(obj, dict):
        raise ValueError('%s must be an object' % where)
    unknown = set(obj) - allowed
    if unknown:
        raise ValueError('%s: unknown keys %s' % (where, sorted(unknown)))


def _number(obj, key, where, minimum=0):
    v = obj.get(key)
    if v is not None and (isinstance(v, bool) or not isinstance(v, (int, float)) or v < minimum):
        raise ValueError('%s: "%s" must be a number >= %s' % (where, key, minimum))
    return v


class Rule:
    """One scripted fault: which exchanges it hits (match, skip, times) and what it does."""

    def __init__(self, raw, index):
        where = 'rules[%d]' % index
        _check_keys(raw, RULE_KEYS, where)
        self.index = index
        self.match = raw.get('match') or {}
        _check_keys(self.match, MATCH_KEYS, where + '.match')
        self.skip = int(_number(raw, 'skip', where) or 0)
        times = raw.get('times', 1)
        if isinstance(times, bool) or not isinstance(times, int) or times < -1:
            raise ValueError('%s: "times" must be -1 (always) or a count' % where)
        self.times = times
        self.seen = 0
        self.applied = 0
        self.actions = {k: v for k, v in raw.items() if k in EXCHANGE_ACTIONS}
        for key in ('delay', 'delay_body', 'cut', 'cut_body', 'http_status', 'fault'):
            _number(raw, key, where, minimum=-(2 ** 31) if key == 'fault' else 0)
        if 'key_id' in raw and cipher.parse_key_id(str(raw['key_id'])) is None:
            raise ValueError('%s: "key_id" must be "hhhhhhhh-hhhh"' % where)
        drip = raw.get('drip')
        if drip is not None:
            _check_keys(drip, {'bytes', 'interval'}, where + '.drip')
            if not isinstance(drip.get('bytes'), int) or drip['bytes'] < 1:
                raise ValueError('%s.drip: "bytes" must be a count >= 1' % where)
            _number(drip, 'interval', where + '.drip')
        if 'omit_headers' in raw and not (isinstance(raw['omit_headers'], list)
                                           and all(isinstance(h, str) for h in raw['omit_headers'])):
            raise ValueError('%s: "omit_headers" must be a list of header names' % where)
        if 'headers' in raw and not (isinstance(raw['headers'], list)
                                      and all(isinstance(h, str) for h in raw['headers'])):
            raise ValueError('%s: "headers" must be a list of header lines' % where)
        self.extra_children = [elem_from_json(c, where + '.extra_children')
                               for c in raw.get('extra_children') or []]
        self.expect = raw.get('expect') or {}
        _check_keys(self.expect, EXPECT_KEYS, where + '.expect')
        if not isinstance(self.expect.get('contains', []), list):
            raise ValueError('%s.expect: "contains" must be a list of texts' % where)
        if not isinstance(self.expect.get('headers', {}), dict):
            raise ValueError('%s.expect: "headers" must map names to values' % where)
        self.element = raw.get('element') or {}
        _check_keys(self.element, ELEMENT_ACTIONS, where + '.element')
        self.element_children = None
        if 'children' in self.element:
            self.element_children = [elem_from_json(c, where + '.element.children')
                                     for c in self.element['children']]
        self.element_extra = [elem_from_json(c, where + '.element.extra_children')
                              for c in self.element.get('extra_children') or []]

    def matches_element(self, el):
        m = self.match
        return (('module' not in m or el.name == m['module'])
                and ('method' not in m or el.attrs.get('method') == m['method']))

    def matches_exchange(self, http_method, path, srcid, elements):
        m = self.match
        if 'http_method' in m and m['http_method'] != http_method:
            return False
        if 'path' in m and m['path'] != path:
            return False
        if 'srcid' in m and m['srcid'] != srcid:
            return False
        if 'module' in m or 'method' in m:
            return any(self.matches_element(el) for el in elements)
        return True

    def check_request(self, headers, body):
        """What the hit request lacks of this rule's expectations, as violation texts."""
        out = []
        text = body.decode('latin-1') if body is not None else None
        if 'body' in self.expect and text != self.expect['body']:
            out.append('rule %d: the request body is not the expected one' % self.index)
        for piece in self.expect.get('contains', []):
            if text is None or piece not in text:
                out.append('rule %d: the request body lacks %s' % (self.index, piece))
        for name, value in self.expect.get('headers', {}).items():
            got = [v for n, v in headers if n.lower() == name.lower()]
            if value is None and got:
                out.append('rule %d: unexpected header %s' % (self.index, name))
            elif value is not None and got != [value]:
                out.append('rule %d: header %s is %s, not %s' % (self.index, name, got, value))
        return out

    def apply_to_element(self, ans):
        """The answer element changed by this rule, or None when the rule omits it."""
        e = self.element
        if e.get('omit'):
            return None
        if 'name' in e:
            ans.name = str(e['name'])
        for key in ('status', 'fault'):
            if key in e:
                ans.attrs[key] = str(e[key])
        for k, v in (e.get('attrs') or {}).items():
            if v is None:
                ans.attrs.pop(k, None)
            else:
                ans.attrs[k] = str(v)
        for k in e.get('remove_attrs') or []:
            ans.attrs.pop(k, None)
        if self.element_children is not None:
            ans.children = [Elem(c.name, c.attrs, c.children, c.text) for c in self.element_children]
        ans.children.extend(self.element_extra)
        if 'text' in e:
            ans.text = str(e['text'])
        return ans


class Scenario:
    def __init__(self, raw, origin='scenario', base_dir='.'):
        _check_keys(raw, TOP_KEYS, origin)
        self.origin = origin
        self.base_dir = base_dir
        services = raw.get('services', DEFAULT_SERVICES)
        if not isinstance(services, dict) or not all(isinstance(v, str) for v in services.values()):
            raise ValueError('%s: "services" must map names to URL texts' % origin)
        self.services = dict(services)
        self.expire = raw.get('expire', DEFAULT_EXPIRE)
        if self.expire is not None and (isinstance(self.expire, bool) or not isinstance(self.expire, int)):
            raise ValueError('%s: "expire" must be an integer or null' % origin)
        self.directory_path = raw.get('directory_path', '/')
        self.strict = bool(raw.get('strict', True))
        self.check_paths = bool(raw.get('check_paths', True))
        self.declaration = raw.get('declaration', DEFAULT_DECLARATION)
        self.encoding = raw.get('encoding', 'euc-jp')
        self.data = raw.get('data') or {}
        _check_keys(self.data, set(self.data), origin + '.data')
        self.answers = {}
        for key, ans in (raw.get('answers') or {}).items():
            if '.' not in key:
                raise ValueError('%s.answers: "%s" must be "module.method"' % (origin, key))
            ans = dict(ans)
            ans.setdefault('name', key.split('.', 1)[0])
            self.answers[key] = elem_from_json(ans, '%s.answers.%s' % (origin, key))
        self.files = raw.get('files') or {}
        for path, f in self.files.items():
            _check_keys(f, {'text', 'hex', 'file', 'content_type'}, '%s.files.%s' % (origin, path))
        rules = raw.get('rules') or []
        if not isinstance(rules, list):
            raise ValueError('%s: "rules" must be a list' % origin)
        self.rules = [Rule(r, i) for i, r in enumerate(rules)]

    def pick_rule(self, http_method, path, srcid, elements):
        """The first rule that hits this exchange, counting skips and uses; the caller
        holds the service's lock."""
        for rule in self.rules:
            if not rule.matches_exchange(http_method, path, srcid, elements):
                continue
            rule.seen += 1
            if rule.seen <= rule.skip:
                continue
            if rule.times != -1 and rule.applied >= rule.times:
                continue
            rule.applied += 1
            return rule
        return None

    def file_bytes(self, path):
        f = self.files.get(path)
        if f is None:
            return None, None
        ctype = f.get('content_type', 'application/octet-stream')
        if 'text' in f:
            return f['text'].encode('utf-8'), ctype
        if 'hex' in f:
            return bytes.fromhex(f['hex']), ctype
        with open(os.path.join(self.base_dir, f['file']), 'rb') as fh:
            return fh.read(), ctype


def load_scenario(path):
    with open(path, 'r', encoding='utf-8') as fh:
        try:
            raw = json.load(fh)
        except json.JSONDecodeError as e:
            raise ValueError('%s: not valid JSON (%s)' % (path, e)) from None
    return Scenario(raw, path, os.path.dirname(os.path.abspath(path)))
