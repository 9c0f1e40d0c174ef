"""The gateway end to end: endless forms, clients that join late, are slow or go away, the interface, the signs of life."""

import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.request

from gateway import API_TOKEN, SERVE, Gateway, free_port, make_certificate, make_clip, missing, numbers, packets

FORMS = ('ts', 'flv', 'mp4', 'mkv')
FOLDER = tempfile.mkdtemp(prefix='gateway-test-')
CLIP = make_clip(os.path.join(FOLDER, 'clip.mp4'))
PICTURES = 150  # of a clip
CLIP_B = make_clip(os.path.join(FOLDER, 'clip_b.mkv'), video='h264b', audio='aac')


def tearDownModule():
    shutil.rmtree(FOLDER, ignore_errors=True)


def rises(values):
    return all(a < b for a, b in zip(values, values[1:]))


def boxes(data):
    """The boxes that are whole: their types and what is in them."""
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack_from('>I4s', data, at)
        if at + size > len(data):
            return
        yield kind, data[at + 8:at + size]
        at += size


class Serving(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gateway = Gateway(f'film={CLIP}', f'bees={CLIP_B}')
        cls.gateway.wait_for(lambda s: all(one['pictures'] > 30 for one in s.values()))

    @classmethod
    def tearDownClass(cls):
        code = cls.gateway.stop()
        assert code == 0, cls.gateway.log_text()

    def test_all_addresses_are_printed(self):
        for form in ('flv', 'ts', 'mp4', 'mkv'):
            self.assertIn(self.gateway.url(f'/film.{form}'), self.gateway.addresses)
        self.assertIn(self.gateway.url('/film.mp4', 'ws'), self.gateway.addresses)

    def check_form(self, form, name='film'):
        streams, found, errors = packets(self.gateway.url(f'/{name}.{form}'))
        self.assertEqual({one['codec_name'] for one in streams}, {'h264', 'aac'})
        video = [one for one in found if one['codec_type'] == 'video']
        audio = [one for one in found if one['codec_type'] == 'audio']
        # The first picture is a key frame: the client began with the current group of pictures.
        self.assertIn('K', video[0]['flags'])
        self.assertGreater(len(video), 25)
        self.assertGreater(len(audio), 40)
        for packet_list in (video, audio):
            times = [float(one['dts_time']) for one in packet_list if 'dts_time' in one]
            self.assertTrue(rises(times), f'{form}: {times}')
        self.assertEqual(errors, '')
        # Every picture is there, also where the clip comes round.
        shown = numbers(self.gateway.url(f'/{name}.{form}'))
        self.assertEqual(len(shown), 75)
        self.assertEqual(missing(shown, PICTURES), [])

    def test_every_form_begins_with_a_key_frame_and_keeps_both_times(self):
        for form in FORMS:
            for name in ('film', 'bees'):
                with self.subTest(f'{name}.{form}'):
                    self.check_form(form, name)

    # Players that find a fragment of one track behind one of the other lose frames of it.
    def test_fragments_hold_pictures_and_sound(self):
        with urllib.request.urlopen(self.gateway.url('/film.mp4'), timeout=60) as answer:
            data = answer.read(150000)
        fragments = [[kind for kind, _ in boxes(inside)].count(b'traf') for kind, inside in boxes(data) if kind == b'moof']
        self.assertGreater(len(fragments), 10)
        self.assertGreater(fragments.count(2), 0.8 * len(fragments))

    def test_unknown_addresses(self):
        for path in ('/none.flv', '/film.avi', '/film', '/film/', '/film/../film.flv', '/..%2f..%2fetc/passwd',
                     '/page/../../etc/passwd', '/api/streams/none', '/api', '/%2e%2e/x'):
            self.assertIn(self.gateway.ask('GET', path)[0], (404,), path)
        self.assertEqual(self.gateway.ask('POST', '/film.flv', body='x')[0], 405)

    def test_head_asks_for_no_media(self):
        status, headers, body = self.gateway.ask('HEAD', '/film.ts')
        self.assertEqual((status, headers['Content-Type'], body), (200, 'video/mp2t', b''))
        # Endless: no length, the less one of 0.
        self.assertNotIn('Content-Length', headers)
        self.assertEqual(headers['Transfer-Encoding'], 'chunked')
        # The connection goes on behind it.
        with socket.create_connection(('127.0.0.1', self.gateway.port), timeout=60) as client:
            client.sendall(b'HEAD /film.ts HTTP/1.1\r\nHost: x\r\n\r\nHEAD /page/page.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
            data = b''
            while more := client.recv(65536):
                data += more
        answers = data.split(b'\r\n\r\n')
        self.assertEqual((len(answers), answers[2]), (3, b''))
        size = len(self.gateway.get('/page/page.css'))
        self.assertIn(f'\r\nContent-Length: {size}\r\n'.encode(), answers[1])

    def test_health_metrics_and_list(self):
        self.assertEqual(self.gateway.get('/health'), b'ok, 2 of 2 streams live\n')
        film = self.gateway.streams()['film']
        self.assertEqual(film['video'], 'H.264 320x180')
        self.assertEqual(film['audio'], 'AAC 48000 Hz, 1 ch')
        self.assertEqual(film['state'], 'live')
        self.gateway.wait_for(lambda s: abs(s['film']['pictures_per_second'] - 25) < 8)
        text = self.gateway.get('/metrics').decode()
        self.assertIn('# TYPE muxora_stream_frames_total counter', text)
        self.assertRegex(text, r'muxora_stream_frames_total\{stream="film",kind="video"\} \d{2,}')

    def test_clients_are_counted_while_they_are_there(self):
        before = self.gateway.streams()['film']['clients'].get('ts', 0)
        self.assertEqual(before, 0)
        with socket.create_connection(('127.0.0.1', self.gateway.port)) as client:
            client.sendall(b'GET /film.ts HTTP/1.1\r\nHost: x\r\n\r\n')
            self.gateway.wait_for(lambda s: s['film']['clients'].get('ts') == 1)
        self.gateway.wait_for(lambda s: s['film']['clients'].get('ts') == 0)

    def test_two_requests_on_one_connection(self):
        with socket.create_connection(('127.0.0.1', self.gateway.port), timeout=20) as client:
            client.sendall(b'GET /health HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
            data = b''
            while more := client.recv(65536):
                data += more
        self.assertEqual(data.count(b'HTTP/1.1 200 OK'), 2)
        self.assertEqual(data.count(b'ok, '), 2)

    def test_a_request_names_one_host(self):
        for hosts, wanted in ((b'', b'400'), (b'Host: a\r\nHost: b\r\n', b'400'), (b'Host: a\r\n', b'200')):
            with socket.create_connection(('127.0.0.1', self.gateway.port), timeout=60) as client:
                client.sendall(b'GET /health HTTP/1.1\r\n' + hosts + b'\r\n')
                self.assertEqual(client.recv(12), b'HTTP/1.1 ' + wanted, hosts)

    def test_inputs_that_are_none(self):
        for name, given in (('x', 'rtsp://127.0.0.1:1/\0x'), ('x', 'rtsp://127.0.0.1:1/\nx'), ('x', 'file:///etc/passwd'), ('x', '/etc/passwd'),
                            ('x', 'concat:/etc/passwd'), ('x', 'srt,file:/etc/passwd'), ('x', 'http://127.0.0.1/'), ('x/y', 'rtsp://127.0.0.1:1/x'),
                            (1, 'rtsp://127.0.0.1:1/x'), ('x', None)):
            self.assertEqual(self.gateway.ask('POST', '/api/streams', body=json.dumps({'name': name, 'input': given}), token=API_TOKEN)[0], 400, given)
        self.assertEqual(set(self.gateway.streams()), {'film', 'bees'})

    def test_http_1_0_gets_bytes_without_chunks(self):
        with socket.create_connection(('127.0.0.1', self.gateway.port), timeout=20) as client:
            client.sendall(b'GET /film.ts HTTP/1.0\r\n\r\n')
            data = b''
            while len(data) < 30000:
                data += client.recv(65536)
        head, body = data.split(b'\r\n\r\n', 1)
        self.assertNotIn(b'chunked', head)
        self.assertEqual({body[i] for i in range(0, len(body) - 188, 188)}, {0x47})


class SlowClients(unittest.TestCase):
    def test_stalled_clients_do_not_slow_others_and_are_closed(self):
        clip = make_clip(os.path.join(FOLDER, 'fast.mp4'), seconds=4, size='640x360', bitrate='6M', gop=12)
        with Gateway(f'film={clip}', '--queue', 300000) as gateway:
            gateway.wait_for(lambda s: s['film']['pictures'] > 20)
            stalled = []
            for _ in range(20):
                client = socket.socket()
                self.addCleanup(client.close)
                client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                client.connect(('127.0.0.1', gateway.port))
                client.sendall(b'GET /film.ts HTTP/1.1\r\nHost: x\r\n\r\n')
                stalled.append(client)
            gateway.wait_for(lambda s: s['film']['clients'].get('ts') == 20)
            shown = numbers(gateway.url('/film.ts'), count=200)
            self.assertEqual(len(shown), 200)
            self.assertEqual(missing(shown, 100), [])
            gateway.wait_for(lambda s: s['film']['clients'].get('ts') == 0, seconds=60)
            text = gateway.get('/metrics').decode()
            self.assertGreaterEqual(int(re.search(r'muxora_stalled_clients_total (\d+)', text).group(1)), 20)


class Interface(unittest.TestCase):
    def test_streams_come_and_go(self):
        with Gateway(f'film={CLIP}') as gateway:
            add = json.dumps({'name': 'other', 'input': 'udp://127.0.0.1:1?timeout=1000000'})
            self.assertEqual(gateway.ask('POST', '/api/streams', add)[0], 401)
            self.assertEqual(gateway.ask('POST', '/api/streams', add, token='wrong')[0], 401)
            self.assertEqual(gateway.ask('POST', '/api/streams', add, token=API_TOKEN)[0], 201)
            self.assertEqual(gateway.ask('POST', '/api/streams', add, token=API_TOKEN)[0], 409)
            self.assertEqual(set(gateway.streams()), {'film', 'other'})
            for bad in ('', '[]', '{"name": "x"}', '{"name": "x", "input": 1}', '{"name": "a/b", "input": "udp://127.0.0.1:1"}',
                        '{"name": "x", "input": "/etc/passwd"}', '{"name": "x", "input": "file:///etc/passwd"}'):
                self.assertEqual(gateway.ask('POST', '/api/streams', bad, token=API_TOKEN)[0], 400, bad)
            gateway.wait_for(lambda s: s['film']['pictures'] > 5)
            with socket.create_connection(('127.0.0.1', gateway.port), timeout=20) as client:
                client.sendall(b'GET /film.ts HTTP/1.1\r\nHost: x\r\n\r\n')
                gateway.wait_for(lambda s: s['film']['clients'].get('ts') == 1)
                self.assertEqual(gateway.ask('DELETE', '/api/streams/film')[0], 401)
                self.assertEqual(gateway.ask('DELETE', '/api/streams/film', token=API_TOKEN)[0], 200)
                data = b''
                while more := client.recv(65536):
                    data += more
                self.assertTrue(data.endswith(b'0\r\n\r\n'))  # the client is told that this was all
            self.assertEqual(gateway.ask('DELETE', '/api/streams/film', token=API_TOKEN)[0], 404)
            self.assertEqual(gateway.ask('GET', '/film.ts')[0], 404)


class Inputs(unittest.TestCase):
    def test_an_input_that_is_not_there_is_tried_again(self):
        with Gateway(f'cam=rtsp://127.0.0.1:{free_port()}/x') as gateway:
            gateway.wait_for(lambda s: s['cam']['state'] == 'lost' and s['cam'].get('trouble'))
            gateway.wait_for(lambda s: 'input lost' in gateway.log_text())  # another thread writes it

    def test_a_sender_killed_and_back_goes_on_in_the_same_output(self):
        port = free_port(socket.SOCK_DGRAM)

        def sender():
            return subprocess.Popen(['ffmpeg', '-v', 'error', '-re', '-i', CLIP, '-c', 'copy', '-f', 'mpegts',
                                     f'udp://127.0.0.1:{port}?pkt_size=1316'], stdin=subprocess.DEVNULL)
        with Gateway(f'cam=udp://127.0.0.1:{port}') as gateway:
            first = sender()
            try:
                gateway.wait_for(lambda s: s['cam']['pictures'] > 30)
                reader = subprocess.Popen(['ffprobe', '-v', 'error', '-read_intervals', '%+12', '-show_entries',
                                           'packet=codec_type,dts_time', '-of', 'csv=p=0', gateway.url('/cam.ts')],
                                          stdout=subprocess.PIPE, text=True)
                gateway.wait_for(lambda s: s['cam']['pictures'] > 60)
            finally:
                first.send_signal(signal.SIGKILL)
                first.wait()
            again = sender()
            try:
                seen = gateway.streams()['cam']['pictures']
                gateway.wait_for(lambda s: s['cam']['pictures'] > seen + 110)
                gateway.ask('DELETE', '/api/streams/cam', token=API_TOKEN)
                lines = reader.communicate(timeout=60)[0].split()
            finally:
                again.kill()
                again.wait()
            times = [float(line.split(',')[1]) for line in lines if line.startswith('video')]
            self.assertGreater(len(times), 70)
            self.assertTrue(rises(times))
            self.assertLess(max(b - a for a, b in zip(times, times[1:])), 1.5)


class Security(unittest.TestCase):
    def test_tokens_and_signed_addresses(self):
        with Gateway(f'film={CLIP}', '--view-token', 'seen', '--sign-key', 'key') as gateway:
            import hashlib
            import hmac
            self.assertEqual(gateway.ask('GET', '/film.ts')[0], 401)
            self.assertEqual(gateway.ask('GET', '/metrics')[0], 401)
            self.assertEqual(gateway.ask('GET', '/api/streams')[0], 401)
            self.assertEqual(gateway.ask('GET', '/health')[0], 200)
            self.assertEqual(gateway.ask('GET', '/api/streams', token='seen')[0], 200)
            self.assertEqual(gateway.ask('HEAD', '/film.ts', token='seen')[0], 200)
            self.assertEqual(gateway.ask('HEAD', '/film.ts?token=seen')[0], 200)

            def signed(expires):
                mac = hmac.new(b'key', f'film\n{expires}'.encode(), hashlib.sha256).hexdigest()
                return gateway.ask('HEAD', f'/film.ts?expires={expires}&signature={mac}')[0]
            self.assertEqual(signed(int(time.time()) + 60), 200)
            self.assertEqual(signed(int(time.time()) - 60), 401)

    def test_limits(self):
        with Gateway(f'film={CLIP}', '--max-clients', 3) as gateway:
            held = [socket.create_connection(('127.0.0.1', gateway.port), timeout=30) for _ in range(3)]
            time.sleep(0.2)
            with socket.create_connection(('127.0.0.1', gateway.port), timeout=30) as more:
                self.assertIn(b' 503 ', more.recv(200))
            # Those who open and say nothing are closed.
            for client in held:
                self.assertEqual(client.recv(100), b'')
                client.close()
            self.assertEqual(gateway.ask('GET', '/health')[0], 200)
            with socket.create_connection(('127.0.0.1', gateway.port), timeout=30) as client:
                client.sendall(b'GET / HTTP/1.1\r\nX: ' + b'y' * 20000)
                self.assertIn(b' 431 ', client.recv(200))

    def test_tls(self):
        certificate, key = os.path.join(FOLDER, 'cert.pem'), os.path.join(FOLDER, 'key.pem')
        make_certificate(certificate, key)
        with Gateway(f'film={CLIP}', '--cert', certificate, '--key', key, tls=True) as gateway:
            gateway.wait_for(lambda s: s['film']['pictures'] > 0)
            streams, found, _ = packets(gateway.url('/film.ts', 'https'), more=('-tls_verify', '0'))
            self.assertEqual({one['codec_name'] for one in streams}, {'h264', 'aac'})
            self.assertGreater(len(found), 50)

    def test_rtsp_in_the_clear_beside_tls_is_asked_for(self):
        certificate, key = os.path.join(FOLDER, 'cert.pem'), os.path.join(FOLDER, 'key.pem')
        make_certificate(certificate, key)
        words = ('--cert', certificate, '--key', key, '--view-token', 'seen', '--address', '0.0.0.0')
        done = subprocess.run([SERVE, '--port', '0', '--rtsp-port', '0', *words], capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 2)
        self.assertIn('RTSP is not encrypted', done.stderr)
        for more in ('--plain-rtsp', '--no-rtsp'):
            with Gateway(*words, more, tls=True) as gateway:
                self.assertEqual(gateway.stop(), 0)

    def test_pages_of_other_origins_open_no_socket(self):
        own = '127.0.0.1:PORT'
        for cors, answers in ((None, {None: 101, f'http://{own}': 101, 'http://evil.example': 403, 'null': 403, 'http://127.0.0.1': 403}),
                              ('https://site.example', {'https://site.example': 101, f'http://{own}': 101, 'http://evil.example': 403}),
                              ('*', {'http://evil.example': 101})):
            with Gateway(f'film={CLIP}', *(('--cors', cors) if cors else ())) as gateway:
                for origin, expected in answers.items():
                    lines = ['GET /film.mp4 HTTP/1.1', f'Host: 127.0.0.1:{gateway.port}', 'Upgrade: websocket', 'Connection: Upgrade',
                             'Sec-WebSocket-Version: 13', 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==']
                    if origin:
                        lines.append('Origin: ' + origin.replace('PORT', str(gateway.port)))
                    with socket.create_connection(('127.0.0.1', gateway.port), timeout=60) as client:
                        client.sendall('\r\n'.join([*lines, '', '']).encode())
                        self.assertEqual(client.recv(12), f'HTTP/1.1 {expected}'.encode(), (cors, origin))

    def test_what_is_wrong_with_a_stream_is_said_without_its_secrets(self):
        done = subprocess.run([SERVE, 'a.b=rtsp://user:secret@camera/secret'], capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 2)
        self.assertIn('a.b=rtsp://camera/...: a stream is NAME=INPUT', done.stderr)

    def test_cors_only_when_asked_for(self):
        with Gateway(f'film={CLIP}') as gateway:
            self.assertNotIn('Access-Control-Allow-Origin', gateway.ask('GET', '/health')[1])
        with Gateway(f'film={CLIP}', '--cors', '*') as gateway:
            self.assertEqual(gateway.ask('GET', '/health')[1]['Access-Control-Allow-Origin'], '*')
            status, headers, _ = gateway.ask('OPTIONS', '/film.ts')
            self.assertEqual(status, 204)
            self.assertNotIn('Content-Length', headers)


class Faults(unittest.TestCase):
    def test_garbage_half_open_and_floods(self):
        import random
        count = int(os.environ.get('GARBAGE', '600'))
        rng = random.Random(7)
        good = b'GET /film.ts?a=b HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' \
               b'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n'
        with Gateway(f'film={CLIP}') as gateway:
            gateway.wait_for(lambda s: s['film']['pictures'] > 5)
            before = None
            for i in range(count):
                if i == count // 4:
                    before = gateway.memory_kib()
                with socket.create_connection(('127.0.0.1', gateway.port), timeout=30) as client:
                    kind = i % 4
                    if kind == 0:
                        data = rng.randbytes(rng.randrange(1, 3000))
                    elif kind == 1:
                        data = bytearray(good)
                        for _ in range(rng.randrange(1, 12)):
                            data[rng.randrange(len(data))] = rng.randrange(256)
                    elif kind == 2:
                        data = good[:rng.randrange(len(good))]
                    else:
                        data = b'GET / HTTP/1.1\r\n' + b'X-A: b\r\n' * rng.randrange(3000)
                    try:
                        client.sendall(bytes(data))
                    except OSError:
                        pass
            self.assertEqual(gateway.ask('GET', '/health')[0], 200)
            self.assertLess(gateway.memory_kib(), before + 20000)
            self.assertIsNone(gateway.process.poll())


if __name__ == '__main__':
    unittest.main(verbosity=2)
