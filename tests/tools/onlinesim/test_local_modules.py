# The game's own modules of the double ("local"): what they keep and how they answer. Texts are
# the wire's bytes both ways, so row-13 symbols survive a round trip.
import unittest

from test_service import ServiceTest

LC = '\xad\xa1\xb0\xa1'  # EUC-JP row-13 symbol and a kanji, as latin-1 code points


def regist(lc=LC, pf=13):
    return '<LocaInfo method="regist" lc="%s" id="MID" pf="%d" ar="2" ud="0"/>' % (lc, pf)


def rank(ci, sc, nm='\xa4\xa2'):
    return ('<PersoRank method="regist" nm="%s" sc="%d" de="1" ed="1" cb="1" kp="1" kt="1" kh="1" '
            'kv="1" gi="MID" ct="1" ci="%s"/>' % (nm, sc, ci))


def target(sk, v1, st=4):
    return ('<StgTarget method="regist" st="%d" rt="1" v1="%d" v2="0" v3="0" v4="0" nm="\xa4\xa2" '
            'sk="%d" gi="MID" dc="5"/>' % (st, v1, sk))


class LocalModules(ServiceTest):
    scenario = {'data': {'EventSchdl': {'events': [{'dc': 3, 'rs': 10}]},
                         'ServMainte': {'mainte': 1}}}

    def local(self, module, elements):
        return self.post('/game/' + module, elements, crypt=False).document()

    def test_location_is_kept_as_bytes_and_counted(self):
        self.local('LocaInfo', [regist()])
        self.local('LocaInfo', [regist()])
        kept = self.service.module_state['LocaInfo']
        (rec,) = kept.values()
        self.assertEqual((rec['lc'], rec['pf'], rec['count']), (b'\xad\xa1\xb0\xa1', '13', 2))
        self.assertIn('LocaInfo/%s/lc ada1b0a1' % list(kept)[0], self.service.state_lines())

    def test_events_and_maintenance_come_from_the_scenario(self):
        ev = self.local('EventSchdl', ['<EventSchdl method="get"/>'])[0]
        self.assertEqual((ev.get('count'), [(e.get('dc'), e.get('rs')) for e in ev]), ('1', [('3', '10')]))
        self.assertEqual(self.local('ServMainte', ['<ServMainte method="get"/>'])[0].get('mainte'), '1')

    def test_rankings_keep_the_best_result_per_card(self):
        self.local('LocaInfo', [regist()])
        nrs = [self.local('PersoRank', [rank(c, s)])[0].get('nr')
               for c, s in (('C1', 50), ('C2', 70), ('C1', 10), ('C1', 90))]
        self.assertEqual(nrs, ['1', '1', '2', '1'])
        grade = self.local('PersoRank', ['<PersoRank method="grade" ci="C2"/>'])[0]
        self.assertEqual(grade[0].get('gr'), '1')
        self.assertEqual(self.local('PersoRank', ['<PersoRank method="rank" ci="C2"/>'])[0][0].get('rk'), '2')
        got = self.local('PersoRank', ['<PersoRank method="get" opt="0" nr="1"/>'])[0]
        self.assertEqual((got.get('nr'), [r.get('sc') for r in got]), ('1', ['90']))
        gen = self.post('/game/PersoRank', ['<PersoRank method="general" ar="2" pr="13" nr="1"/>'], crypt=False)
        top = gen.document()[0]
        self.assertEqual((top.get('sc'), top.get('pr')), ('90', '13'))
        self.assertEqual([c.tag for c in top], ['gnrl', 'lute', 'lute', 'majr'])
        self.assertIn(b'lo="\xad\xa1\xb0\xa1"', gen.body)  # the location's bytes as registered

    def test_general_error_code(self):
        self.start({'data': {'PersoRank': {'general_ec': 105}}})
        top = self.local('PersoRank', ['<PersoRank method="general" ar="2" pr="13" nr="30"/>'])[0]
        self.assertEqual((top.get('ec'), len(top)), ('105', 0))

    def test_stage_targets_insert_update_and_answer(self):
        miss = self.local('StgTarget', ['<StgTarget method="get" st="4" rt="1" sk="6" up="0"/>'])[0]
        self.assertEqual([t.get('miss') for t in miss], ['1'])
        answers = [self.local('StgTarget', [target(sk, v1)])[0].attrib
                   for sk, v1 in ((1, 10), (2, 30), (1, 20), (3, 5), (4, 40))]
        self.assertEqual([(a['ins'], a['upd']) for a in answers],
                         [('1', '0'), ('1', '0'), ('0', '1'), ('1', '0'), ('1', '0')])
        got = self.local('StgTarget', ['<StgTarget method="get" st="4" rt="1" sk="6" up="0"/>'])[0]
        self.assertEqual((got.get('st'), got.get('sk')), ('4', '6'))
        self.assertEqual([t.get('v1') for t in got], ['40', '30', '20'])


if __name__ == '__main__':
    unittest.main()
