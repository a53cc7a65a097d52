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
            store[card] = {'data': bytes.fromhex(rec.get('hex', '')), 'time': rec.get('time'),
                           'status': rec.get('status')}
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
    if rec.get('status') is not None:
        return Elem('userdata', {'status': str(rec['status'])})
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


# ---- the game's own modules (service "local"); texts are kept as the wire's bytes ----

def _wire_bytes(v):
    return v.encode('latin-1', 'replace') if v is not None else None


def _int_attr(ctx, el, name, default=0):
    v = el.attrs.get(name)
    if v is None:
        return default
    try:
        return int(v)
    except ValueError:
        ctx.violation('%s.%s: %s="%s" is not decimal' % (el.name, el.attrs.get('method'), name, v))
        return default


def locainfo_regist(ctx, el):
    """Keeps the last registration per srcid (texts as bytes) and counts them."""
    for k in ('lc', 'id', 'pf', 'ar', 'ud'):
        if k not in el.attrs:
            ctx.violation('LocaInfo.regist without "%s"' % k)
    rec = ctx.state('LocaInfo', ctx.srcid or '', lambda: {'count': 0})
    rec['count'] += 1
    for k, v in el.attrs.items():
        if k != 'method':
            rec[k] = _wire_bytes(v) if k == 'lc' else v
    attrs = {}
    if 'miss' in ctx.data('LocaInfo'):
        attrs['miss'] = str(ctx.data('LocaInfo')['miss'])
    return Elem('LocaInfo', attrs)


def eventschdl_get(ctx, el):
    """The scenario's events: `data.EventSchdl.events` = [{"dc": .., "rs": ..}]."""
    events = ctx.data('EventSchdl').get('events') or []
    items = [Elem('event', {k: str(v) for k, v in e.items()}) for e in events]
    return Elem('EventSchdl', {'count': str(len(items))}, items)


def servmainte_get(ctx, el):
    return Elem('ServMainte', {'mainte': str(ctx.data('ServMainte').get('mainte', 0))})


RANK_NUMBERS = ('sc', 'de', 'ed', 'cb', 'kp', 'kt', 'kh', 'kv', 'ct')


def _rank_store(ctx):
    """results: card -> the best registered result (numbers, name bytes, gi, pf, lo, ud)."""
    return ctx.state('PersoRank', 'results', dict)


def _location_of(ctx, srcid):
    return ctx.state('LocaInfo', srcid or '', lambda: {'count': 0})


def _ranked(ctx):
    return sorted(_rank_store(ctx).items(), key=lambda kv: -kv[1]['sc'])


def _rank_of(ctx, card):
    for n, (c, _) in enumerate(_ranked(ctx), 1):
        if c == card:
            return n
    return 0


def persorank_regist(ctx, el):
    card = el.attrs.get('ci')
    if not card:
        ctx.violation('PersoRank.regist without "ci"')
        return Elem('PersoRank', {'status': '1'})
    rec = {k: _int_attr(ctx, el, k) for k in RANK_NUMBERS}
    rec['nm'] = _wire_bytes(el.attrs.get('nm', ''))
    rec['gi'] = el.attrs.get('gi', '')
    loc = _location_of(ctx, ctx.srcid)
    rec['pf'] = int(loc.get('pf', 0) or 0)
    rec['lo'] = loc.get('lc', b'')
    rec['ud'] = int(loc.get('ud', 0) or 0)
    store = _rank_store(ctx)
    if card not in store or store[card]['sc'] < rec['sc']:
        store[card] = rec
    return Elem('PersoRank', {'nr': str(_rank_of(ctx, card))})


def persorank_grade(ctx, el):
    grades = ctx.data('PersoRank').get('grades') or {}
    card = el.attrs.get('ci', '')
    gr = grades.get(card, 1 if card in _rank_store(ctx) else 0)
    return Elem('PersoRank', {}, [Elem('grade', {'gr': str(gr)})])


def persorank_rank(ctx, el):
    return Elem('PersoRank', {}, [Elem('rank', {'rk': str(_rank_of(ctx, el.attrs.get('ci', '')))})])


def _rank_row(name, rec):
    return Elem(name, {'nm': rec['nm'], 'sc': str(rec['sc']), 'pr': str(rec['pf']),
                       'lo': rec['lo'], 'ud': str(rec['ud'])})


def persorank_get(ctx, el):
    nr = _int_attr(ctx, el, 'nr', 10)
    rows = [_rank_row('rkr', rec) for _, rec in _ranked(ctx)[:max(nr, 0)]]
    return Elem('PersoRank', {'nr': str(len(rows))}, rows)


def persorank_general(ctx, el):
    """The top element is the best result of the asking cabinet's prefecture; one "gnrl" per
    prefecture that has results (its best); "lute" the asked prefecture's results (10 at most);
    "majr" the national list (nr at most). `data.PersoRank.general_ec` answers with "ec"."""
    ec = ctx.data('PersoRank').get('general_ec')
    if ec is not None:
        return Elem('PersoRank', {'ec': str(ec)})
    pr = _int_attr(ctx, el, 'pr')
    nr = _int_attr(ctx, el, 'nr', 30)
    ranked = [rec for _, rec in _ranked(ctx)]
    local = [rec for rec in ranked if rec['pf'] == pr]
    top = _rank_row('PersoRank', local[0]) if local else Elem('PersoRank')
    best = {}
    for rec in ranked:
        best.setdefault(rec['pf'], rec)
    top.children = ([_rank_row('gnrl', rec) for _, rec in sorted(best.items())]
                    + [_rank_row('lute', rec) for rec in local[:10]]
                    + [_rank_row('majr', rec) for rec in ranked[:max(nr, 0)]])
    return top


def _target_store(ctx, st):
    """Per stage: entries keyed by gi and sk, in the order registered."""
    return ctx.state('StgTarget', str(st), dict)


def stgtarget_regist(ctx, el):
    st = _int_attr(ctx, el, 'st')
    key = '%s-%s' % (el.attrs.get('gi', ''), el.attrs.get('sk', ''))
    store = _target_store(ctx, st)
    new = key not in store
    rec = {k: _int_attr(ctx, el, k) for k in ('rt', 'v1', 'v2', 'v3', 'v4', 'sk', 'dc')}
    rec['nm'] = _wire_bytes(el.attrs.get('nm', ''))
    loc = _location_of(ctx, ctx.srcid)
    rec['pf'] = int(loc.get('pf', 0) or 0)
    rec['lc'] = loc.get('lc', b'')
    rec['ud'] = int(loc.get('ud', 0) or 0)
    store[key] = rec
    return Elem('StgTarget', {'ins': '1' if new else '0', 'upd': '0' if new else '1'})


def stgtarget_get(ctx, el):
    """The stage's kept results as "target" rows (best v1 first); a stage without results
    answers one "target" with "miss"."""
    st = _int_attr(ctx, el, 'st')
    rows = sorted(_target_store(ctx, st).values(), key=lambda r: -r['v1'])
    items = []
    for r in rows[:3]:
        attrs = {k: str(r[k]) for k in ('rt', 'v1', 'v2', 'v3', 'v4', 'pf', 'dc', 'ud')}
        attrs['nm'] = r['nm']
        attrs['lc'] = r['lc']
        items.append(Elem('target', attrs))
    if not items:
        items.append(Elem('target', {'miss': '1'}))
    return Elem('StgTarget', {'st': str(st), 'sk': el.attrs.get('sk', '0')}, items)


MODULES = {
    'services': Module(None, 1, {'get': services_get}),
    'posevent': Module('posevent', 1, {'income': posevent_income, 'sale': posevent_sale,
                                       'sales': posevent_sales}),
    'numbering': Module('numbering', 0, {'assign': numbering_assign}),
    'userdata': Module('userdata', 0, {'read': userdata_read, 'write': userdata_write}),
    'userid': Module('userid', 1, {'ctou': userid_ctou, 'adduser': userid_adduser,
                                     'addcard': userid_addcard}),
    'package': Module('package', 0, {'intend': package_intend, 'list': package_list}),
    'LocaInfo': Module('local', 0, {'regist': locainfo_regist}),
    'EventSchdl': Module('local', 0, {'get': eventschdl_get}),
    'ServMainte': Module('local', 0, {'get': servmainte_get}),
    'PersoRank': Module('local', 0, {'get': persorank_get, 'regist': persorank_regist,
                                     'rank': persorank_rank, 'grade': persorank_grade,
                                     'general': persorank_general}),
    'StgTarget': Module('local', 0, {'get': stgtarget_get, 'regist': stgtarget_regist}),
}
