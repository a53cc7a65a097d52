# Command line of the service: scenario, key material, bound port on stdout.
import argparse
import os
import signal
import sys
import threading

from . import cipher
from .scenario import Scenario, load_scenario
from .server import Service


def _key_material(args):
    """Key material from --key-file, HB_LUDNET_KEY (hex) or HB_LUDNET_KEY_FILE; None if unset."""
    if args.key_file:
        with open(args.key_file, 'r', encoding='ascii') as fh:
            return cipher.load_key_text(fh.read(), args.key_file)
    text = os.environ.get('HB_LUDNET_KEY')
    if text:
        return cipher.load_key_text(text, 'HB_LUDNET_KEY')
    path = os.environ.get('HB_LUDNET_KEY_FILE')
    if path:
        with open(path, 'r', encoding='ascii') as fh:
            return cipher.load_key_text(fh.read(), path)
    return None


def main(argv=None):
    p = argparse.ArgumentParser(prog='onlinesim', description='The online service on loopback.')
    p.add_argument('--scenario', help='scenario file (JSON); the defaults when omitted')
    p.add_argument('--key-file', help='file with the 26 bytes of key material as hex text')
    p.add_argument('--host', default='127.0.0.1', help='address to listen on (127.0.0.1)')
    p.add_argument('--port', type=int, default=0, help='port to listen on (0: any free port)')
    p.add_argument('--record', help='file receiving one JSON line per exchange')
    p.add_argument('--state', help='file rewritten after every exchange with the modules\' '
                   'state (totals, stored data), one "module/key/... value" line each')
    p.add_argument('--read-timeout', type=float, default=30.0,
                   help='seconds to wait for a whole request (30)')
    p.add_argument('--watch-stdin', action='store_true',
                   help='exit when standard input reaches its end (the parent went away)')
    args = p.parse_args(argv)

    try:
        scenario = load_scenario(args.scenario) if args.scenario else Scenario({})
        key = _key_material(args)
    except (OSError, ValueError) as e:
        print('onlinesim: %s' % e, flush=True)
        return 2
    try:
        service = Service(scenario, key, args.record, read_timeout=args.read_timeout,
                          state_path=args.state)
    except OSError as e:
        print('onlinesim: cannot write the record (%s)' % e, flush=True)
        return 2
    try:
        port = service.bind(args.host, args.port)
    except OSError as e:
        print('onlinesim: cannot listen on %s:%d (%s)' % (args.host, args.port, e), flush=True)
        return 2

    def stop(signum, frame):
        raise SystemExit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.watch_stdin:
        def watch():
            # A raw read: a buffered reader's lock held at interpreter exit aborts the exit.
            while os.read(sys.stdin.fileno(), 4096):
                pass
            os.kill(os.getpid(), signal.SIGTERM)
        threading.Thread(target=watch, name='stdin-watch', daemon=True).start()

    if key is None:
        service.log('no key material set: enciphered requests are refused')
    print('onlinesim: listening on %s:%d' % (service.host, port), flush=True)
    try:
        service.server.serve_forever()
    except SystemExit:
        pass
    finally:
        service.server.server_close()
    return 0
