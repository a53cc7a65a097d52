# Request modules the service answers: one table row per module, one routine per method.
# A new module is a new row here plus its canned answers or data in the scenario.
import base64
import binascii

from .document import Elem


class Module:
    """service: the directory's service name the module is posted to (None: the directory
    itself); crypt: 1 when its documents are enciphered; methods: name -> routine(ctx, el)."""

    def __init__(self, service, crypt, methods):
        self.service = service
        self.crypt = crypt
        self.methods = methods


def canned(ctx, el):
    """An empty answer element; the scenario's "answers" fill it."""
    return Elem(el.name)


def services_get(ctx, el):
    attrs = {}
    if ctx.scenario.expire is not None:
        attrs['expire'] = str(ctx.scenario.expire)
    items = [Elem('item', {'name': n, 'url': u}) for n, u in ctx.directory]
    return Elem('services', attrs, items)


def _hex_attrs(ctx, el, prefix):
    """{number: value} of the attributes prefixN="hex"."""
    out = {}
    for k, v in el.attrs.items():
        if k.startswith(prefix) and k[len(prefix):].isdigit():
            try:
                out[int(k[len(prefix):])] = int(v, 16)
            except ValueError:
                ctx.violation('%s.%s: %s="%s" is not hex' % (el.name, el.attrs.get('method'), k, v))
    return out


def _dummy(ctx, attrs):
    dummy = ctx.data('posevent').get('dummy')
    if dummy:
        attrs['dummy'] = str(dummy)
    return attrs


def posevent_income(ctx, el):
    totals = ctx.state('posevent', ctx.srcid, lambda: {'coins': {}, 'articles': {}, 'payments': {}})
    totals['coins'].update(_hex_attrs(ctx, el, 'slot'))
    return Elem('posevent', _dummy(ctx, {}))


def posevent_sale(ctx, el):
    totals = ctx.state('posevent', ctx.srcid, lambda: {'coins': {}, 'articles': {}, 'payments': {}})
    totals['articles'].update(_hex_attrs(ctx, el, 'article'))
    totals['payments'].update(_hex_attrs(ctx, el, 'payment'))
    data = ctx.data('posevent')
    attrs = {'approve': str(data.get('approve', '1')), 'margin': str(data.get('margin', 0))}
    return Elem('posevent', _dummy(ctx, attrs))


def _luhn_digit(digits):
    total = 0
    for n, ch in enumerate(reversed(digits)):
        d = int(ch)
        if n % 2 == 0:
            d *= 2
            if d > 9:
                d -= 9
        total += d
    return str((10 - total % 10) % 10)


def numbering_assign(ctx, el):
    label = el.attrs.get('label')
    if label is None:
        ctx.violation('numbering.assign without "label"')
        return Elem('numbering', {'status': '1'})
    data = ctx.data('numbering')
    counter = ctx.state('numbering', label, lambda: {'next': int(data.get('first', 1))})
    n = counter['next']
    counter['next'] = n + 1
    if el.attrs.get('format') == 'card16m10':
        body = (str(data.get('prefix', '')) + '%015d' % n)[-15:]
        number = body + _luhn_digit(body)
    else:
        number = str(n)
    return Elem('numbering', {'number': number})


def _userdata_store(ctx):
    def preload():
        store = {}
        for card, rec in (ctx.data('userdata').get('records') or {}).items():
            store[card] = {'data': bytes.fromhex(rec.get('hex', '')), 'time': rec.get('time')}
        return store
    return ctx.state('userdata', '', preload)


def userdata_write(ctx, el):
    card = el.attrs.get('card')
    if not card:
        ctx.violation('userdata.write without "card"')
        return Elem('userdata', {'status': '1'})
    data = b''
    for c in el.children:
        if c.name != 'b':
            ctx.violation('userdata.write: unexpected child "%s"' % c.name)
            continue
        try:
            data += base64.b64decode(c.text, validate=True)
        except (binascii.Error, ValueError):
            ctx.violation('userdata.write: a "b" piece is not Base64')
    _userdata_store(ctx)[card] = {'data': data, 'time': el.attrs.get('time')}
    return Elem('userdata')


def userdata_read(ctx, el):
    card = el.attrs.get('card')
    rec = _userdata_store(ctx).get(card or '')
    if rec is None:
        return Elem('userdata', {'status': str(ctx.data('userdata').get('missing_status', 110))})
    attrs = {'time': rec['time']} if rec.get('time') else {}
    data = rec['data']
    pieces = [Elem('b', text=base64.b64encode(data[i:i + 512]).decode('ascii'))
              for i in range(0, len(data), 512)]
    return Elem('userdata', attrs, pieces)


def package_list(ctx, el):
    items = []
    for row in ctx.data('package').get('items') or []:
        items.append(Elem('item', {k: ctx.expand(str(v)) for k, v in row.items()}))
    return Elem('package', {}, items)


MODULES = {
    'services': Module(None, 1, {'get': services_get}),
    'posevent': Module('posevent', 1, {'income': posevent_income, 'sale': posevent_sale,
                                       'sales': posevent_sale}),
    'numbering': Module('numbering', 0, {'assign': numbering_assign}),
    'userdata': Module('userdata', 0, {'read': userdata_read, 'write': userdata_write}),
    'userid': Module('userid', 1, {'ctou': canned, 'adduser': canned, 'addcard': canned}),
    'package': Module('package', 0, {'intend': canned, 'list': package_list}),
    'LocaInfo': Module('local', 0, {'regist': canned}),
    'EventSchdl': Module('local', 0, {'get': canned}),
    'ServMainte': Module('local', 0, {'get': canned}),
    'PersoRank': Module('local', 0, {'get': canned, 'regist': canned, 'rank': canned,
                                     'grade': canned, 'general': canned}),
    'StgTarget': Module('local', 0, {'get': canned, 'regist': canned}),
}
