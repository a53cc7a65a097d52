# Request modules the service answers: one table row per module, one routine per method.
# A new module is a new row here plus its canned answers or data in the scenario.
import base64
import binascii
import hashlib
import re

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
    totals = _totals(ctx)
    totals['coins'].update(_hex_attrs(ctx, el, 'slot'))
    return Elem('posevent', _dummy(ctx, {}))


def _totals(ctx):
    return ctx.state('posevent', ctx.srcid,
                     lambda: {'coins': {}, 'articles': {}, 'payments': {}, 'sales': {}})


def posevent_sale(ctx, el):
    totals = _totals(ctx)
    totals['articles'].update(_hex_attrs(ctx, el, 'article'))
    totals['payments'].update(_hex_attrs(ctx, el, 'payment'))
    return _approve(ctx)


def posevent_sales(ctx, el):
    """The totals form: play (all articles), coin and service (payment kinds 1 and 2)."""
    sales = _totals(ctx)['sales']
    for k in ('play', 'coin', 'service'):
        v = el.attrs.get(k)
        if v is None:
            ctx.violation('posevent.sales without "%s"' % k)
            continue
        try:
            sales[k] = int(v, 16)
        except ValueError:
            ctx.violation('posevent.sales: %s="%s" is not hex' % (k, v))
    if 'article' in el.attrs:
        sales['article'] = el.attrs['article']
    return _approve(ctx)


def _approve(ctx):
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


def _userid_store(ctx):
    """users: name -> {pass, active}; cards: card -> user. `data.userid.users` preloads users
    ({"name": {"pass": "...", "active": 1, "cards": ["..."]}})."""
    def preload():
        store = {'users': {}, 'cards': {}}
        for name, rec in (ctx.data('userid').get('users') or {}).items():
            store['users'][name] = {'pass': str(rec.get('pass', '')),
                                    'active': int(rec.get('active', 1))}
            for card in rec.get('cards') or []:
                store['cards'][card] = name
        return store
    return ctx.state('userid', '', preload)


def userid_ctou(ctx, el):
    card = el.attrs.get('card')
    if not card:
        ctx.violation('userid.ctou without "card"')
        return Elem('userid', {'status': '1'})
    store = _userid_store(ctx)
    user = store['cards'].get(card)
    if user is None:
        return Elem('userid', {'status': str(ctx.data('userid').get('missing_status', 110))})
    return Elem('userid', {'user': user, 'active': str(store['users'][user]['active'])})


def userid_adduser(ctx, el):
    """A new user; a name already taken is registered with a number after it, given back as
    "alter". Without a user name the service makes one up."""
    store = _userid_store(ctx)
    user = el.attrs.get('user')
    if (user is None) != (el.attrs.get('pass') is None):
        ctx.violation('userid.adduser with only one of "user" and "pass"')
    base = user or 'user'
    name, n = base, 1
    while name in store['users'] or (user is None and n == 1):
        n += 1
        name = '%s%d' % (base, n)
    aflag = el.attrs.get('aflag', '1')
    if not aflag.lstrip('-').isdigit():
        ctx.violation('userid.adduser: aflag="%s" is not decimal' % aflag)
        aflag = '1'
    store['users'][name] = {'pass': el.attrs.get('pass', ''), 'active': int(aflag)}
    card = el.attrs.get('card')
    if card:
        store['cards'][card] = name
    return Elem('userid', {'alter': name} if name != user else {})


def userid_addcard(ctx, el):
    store = _userid_store(ctx)
    user, card = el.attrs.get('user'), el.attrs.get('card')
    if not user or not card or el.attrs.get('pass') is None:
        ctx.violation('userid.addcard needs "user", "pass" and "card"')
        return Elem('userid', {'status': '1'})
    rec = store['users'].get(user)
    if rec is None or rec['pass'] != el.attrs['pass']:
        return Elem('userid', {'status': str(ctx.data('userid').get('denied_status', 120))})
    store['cards'][card] = user
    return Elem('userid')


def package_intend(ctx, el):
    url = el.attrs.get('url')
    if not url:
        ctx.violation('package.intend without "url"')
        return Elem('package', {'status': '1'})
    ctx.state('package', 'intended', list).append(url)
    return Elem('package')


_FILE_FACT = re.compile(r'\{(size|md5):(/[^}]*)\}')


def _file_facts(ctx, text):
    """Fills {size:/path} and {md5:/path} from the file served at that path ("" when none)."""
    def fact(m):
        data, _ = ctx.scenario.file_bytes(m.group(2))
        if data is None:
            return ''
        return str(len(data)) if m.group(1) == 'size' else hashlib.md5(data).hexdigest()
    return _FILE_FACT.sub(fact, text)


def package_list(ctx, el):
    items = []
    rows = ctx.data('package').get('items') or []
    rows = (ctx.data('package').get('by_srcid') or {}).get(ctx.srcid, rows)
    for row in rows:
        items.append(Elem('item', {k: _file_facts(ctx, ctx.expand(str(v))) for k, v in row.items()}))
    return Elem('package', {}, items)


MODULES = {
    'services': Module(None, 1, {'get': services_get}),
    'posevent': Module('posevent', 1, {'income': posevent_income, 'sale': posevent_sale,
                                       'sales': posevent_sales}),
    'numbering': Module('numbering', 0, {'assign': numbering_assign}),
    'userdata': Module('userdata', 0, {'read': userdata_read, 'write': userdata_write}),
    'userid': Module('userid', 1, {'ctou': userid_ctou, 'adduser': userid_adduser,
                                     'addcard': userid_addcard}),
    'package': Module('package', 0, {'intend': package_intend, 'list': package_list}),
    'LocaInfo': Module('local', 0, {'regist': canned}),
    'EventSchdl': Module('local', 0, {'get': canned}),
    'ServMainte': Module('local', 0, {'get': canned}),
    'PersoRank': Module('local', 0, {'get': canned, 'regist': canned, 'rank': canned,
                                     'grade': canned, 'general': canned}),
    'StgTarget': Module('local', 0, {'get': canned, 'regist': canned}),
}
