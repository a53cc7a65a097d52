# Documents of the RPC exchange: the cabinet's "call" document in, the "response" document out.
import xml.etree.ElementTree as ET


class Elem:
    """One element: name, ordered attributes (text values), children and direct text."""

    __slots__ = ('name', 'attrs', 'children', 'text')

    def __init__(self, name, attrs=None, children=None, text=''):
        self.name = name
        self.attrs = dict(attrs or {})
        self.children = list(children or [])
        self.text = text

    def to_json(self):
        out = {'name': self.name, 'attrs': dict(self.attrs)}
        if self.children:
            out['children'] = [c.to_json() for c in self.children]
        if self.text:
            out['text'] = self.text
        return out


def elem_from_json(raw, where):
    """An element from its scenario form {"name", "attrs", "children", "text"}."""
    if not isinstance(raw, dict) or not isinstance(raw.get('name'), str) or not raw['name']:
        raise ValueError('%s: an element needs a "name"' % where)
    unknown = set(raw) - {'name', 'attrs', 'children', 'text'}
    if unknown:
        raise ValueError('%s: unknown element keys %s' % (where, sorted(unknown)))
    attrs = raw.get('attrs') or {}
    if not isinstance(attrs, dict):
        raise ValueError('%s: "attrs" must be an object' % where)
    children = [elem_from_json(c, '%s/%s' % (where, raw['name'])) for c in raw.get('children') or []]
    return Elem(raw['name'], {k: attr_text(v) for k, v in attrs.items() if v is not None},
                children, str(raw.get('text') or ''))


def attr_text(value):
    if isinstance(value, bool):
        return '1' if value else '0'
    return str(value)


def _from_et(e):
    text = (e.text or '') + ''.join(c.tail or '' for c in e)
    return Elem(e.tag, e.attrib, [_from_et(c) for c in e], text)


def parse_call(body):
    """The call document as an Elem, or raises ValueError. Bytes are read one to one
    (latin-1), so attribute values keep the wire's own bytes (EUC-JP texts)."""
    try:
        root = ET.fromstring(body.decode('latin-1'))
    except ET.ParseError as e:
        raise ValueError('call document is not well-formed XML (%s)' % e) from None
    return _from_et(root)


def wire_text(s):
    """Wire bytes of a parsed value (kept as latin-1 code points) as text, EUC-JP decoded."""
    return s.encode('latin-1', 'replace').decode('euc-jp', 'replace')


def _escape(s):
    return (s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
            .replace('"', '&quot;'))


def _escape_bytes(b):
    return (b.replace(b'&', b'&amp;').replace(b'<', b'&lt;').replace(b'>', b'&gt;')
            .replace(b'"', b'&quot;'))


def _render(e, out):
    out.append('<' + e.name)
    for k, v in e.attrs.items():
        if isinstance(v, (bytes, bytearray)):
            # A text kept as the wire's bytes goes back as those bytes.
            out.append(' %s="' % k)
            out.append(_escape_bytes(bytes(v)))
            out.append('"')
            continue
        out.append(' %s="%s"' % (k, _escape(v)))
    if not e.children and not e.text:
        out.append('/>')
        return
    out.append('>')
    out.append(_escape(e.text))
    for c in e.children:
        _render(c, out)
    out.append('</%s>' % e.name)


def render(root, declaration, encoding):
    """The document's bytes: the declaration line (or none) and the element tree."""
    out = []
    if declaration:
        out.append(declaration + '\n')
    _render(root, out)
    return b''.join(p if isinstance(p, bytes) else p.encode(encoding) for p in out)
