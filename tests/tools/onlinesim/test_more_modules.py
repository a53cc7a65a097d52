# The service's sales totals, user ids, intended packages and its state file.
import os
import tempfile
import unittest

import simclient
from olsim.scenario import Scenario
from olsim.server import Service
from test_service import KEY, ServiceTest


class Sales(ServiceTest):
    scenario = {'data': {'posevent': {'approve': '1a2b', 'margin': 250, 'dummy': 3}}}

    def test_totals_of_every_form_are_kept_per_cabinet(self):
        doc = self.post('/posevent/', [
            '<posevent method="income" slot1="0000000a" slot2="00000003"/>',
            '<posevent method="sale" article2="00000004" payment1="000000c8"/>',
            '<posevent method="sales" play="00000005" coin="000000c8" service="00000001" '
            'article="2"/>']).document()
        self.assertEqual([c.get('dummy') for c in doc], ['3'] * 3)
        self.assertEqual(doc[2].get('approve'), '1a2b')
        totals = self.service.module_state['posevent'][simclient.SRCID]
        self.assertEqual(totals['coins'], {1: 10, 2: 3})
        self.assertEqual((totals['articles'], totals['payments']), ({2: 4}, {1: 200}))
        self.assertEqual(totals['sales'], {'play': 5, 'coin': 200, 'service': 1, 'article': '2'})
        self.assertEqual(self.last()['violations'], [])

    def test_malformed_figures_are_recorded_as_violations(self):
        self.post('/posevent/', ['<posevent method="sales" play="xyz" coin="1"/>'])
        self.assertEqual(sorted(self.last()['violations']),
                         ['posevent.sales without "service"', 'posevent.sales: play="xyz" is not hex'])


class UserIds(ServiceTest):
    scenario = {'data': {'userid': {'users': {'old': {'pass': 'p', 'active': 0, 'cards': ['C0']}}}}}

    def test_users_and_cards(self):
        doc = self.post('/userid/', [
            '<userid method="adduser" user="hero" pass="pw" card="C1" aflag="1"/>',
            '<userid method="adduser" user="hero" pass="x"/>',
            '<userid method="adduser" card="C9"/>',
            '<userid method="addcard" user="hero" pass="pw" card="C2"/>',
            '<userid method="addcard" user="hero" pass="bad" card="C3"/>',
            '<userid method="ctou" card="C2"/>',
            '<userid method="ctou" card="C0"/>',
            '<userid method="ctou" card="C3"/>']).document()
        self.assertEqual([c.attrib for c in doc], [
            {}, {'alter': 'hero2'}, {'alter': 'user2'}, {}, {'status': '120'},
            {'user': 'hero', 'active': '1'}, {'user': 'old', 'active': '0'}, {'status': '110'}])


class Packages(ServiceTest):
    def test_intended_packages_are_kept(self):
        self.post('/package/', ['<package method="intend" url="http://x/a.bin"/>'], crypt=False)
        self.assertEqual(self.service.module_state['package']['intended'], ['http://x/a.bin'])
        doc = self.post('/package/', ['<package method="intend"/>'], crypt=False).document()
        self.assertEqual(doc[0].get('status'), '1')
        self.assertEqual(self.last()['violations'], ['package.intend without "url"'])


class StateFile(unittest.TestCase):
    def test_state_is_written_after_every_exchange(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'state.txt')
            service = Service(Scenario({}), KEY, state_path=path)
            port = service.bind()
            service.serve_in_thread()
            self.addCleanup(service.shutdown)
            simclient.post(port, '/posevent/', ['<posevent method="income" slot1="00000010"/>'], KEY)
            simclient.post(port, '/userdata/', ['<userdata method="write" card="K"><b>YWJj</b></userdata>'])
            with open(path, encoding='latin-1') as fh:
                lines = fh.read().splitlines()
            self.assertIn('posevent/%s/coins/1 16' % simclient.SRCID, lines)
            self.assertIn('userdata//K/data 616263', lines)


if __name__ == '__main__':
    unittest.main()
