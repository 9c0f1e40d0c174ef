#!/usr/bin/env python3
"""What the gateway costs a gigabyte and a client, beside nginx that sends a file of the same bytes to as many, and beside Icecast.

    bench/gateway_load.py [--over http|tls|websocket] BUILD [SECONDS] [MEGABITS] [CLIENTS...]

BUILD holds bin/muxora-serve; nginx must be installed (Debian: nginx-light), Icecast (icecast2) is left out where it is
not. Over TLS nginx encrypts as well; beside WebSockets it sends the same bytes over HTTP, as it has none. Everything stays
on the loopback and ends by itself. The figures are CPU seconds of the server's own processes, so that what else the machine does
matters less; compare the ratios. nginx is measured twice: as fast as the clients read, which is the price of the bytes alone, and at the pace of the stream
(limit_rate: the same bytes to as many in the same time, a write a second and client). Icecast relays the same stream, live. What the
stream costs that nobody watches (reading the input, packaging, the clock) stands by itself: a file has nothing like it.
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'gateway'))
WORDS = argparse.ArgumentParser(description=__doc__.splitlines()[0])
WORDS.add_argument('--over', choices=('http', 'tls', 'websocket'), default='http')
WORDS.add_argument('build')
WORDS.add_argument('seconds', type=float, nargs='?', default=10)
WORDS.add_argument('megabits', type=float, nargs='?', default=6)
WORDS.add_argument('clients', type=int, nargs='*', default=[100, 500, 2000])
ARGUMENTS = WORDS.parse_args()
OVER, BUILD, SECONDS, MEGABITS = ARGUMENTS.over, ARGUMENTS.build, ARGUMENTS.seconds, ARGUMENTS.megabits
STALLED = 200
os.environ.setdefault('MUXORA_SERVE', os.path.join(BUILD, 'bin', 'muxora-serve'))
import gateway  # noqa: E402

NGINX = """
user root; daemon off; worker_processes 2; error_log stderr error; pid {folder}/pid;
events {{ worker_connections 8192; }}
http {{ access_log off; sendfile on; tcp_nopush on; client_body_temp_path {folder}/a; proxy_temp_path {folder}/b;
  fastcgi_temp_path {folder}/c; uwsgi_temp_path {folder}/d; scgi_temp_path {folder}/e;
  server {{ listen 127.0.0.1:{port}{tls}; root {folder}/www; {rate} }} }}
"""

ICECAST = """
<icecast><hostname>localhost</hostname>
<limits><clients>8192</clients><sources>2</sources><queue-size>8388608</queue-size><burst-size>65536</burst-size></limits>
<authentication><source-password>bench</source-password><admin-user>a</admin-user><admin-password>bench</admin-password></authentication>
<listen-socket><port>{port}</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>{folder}</basedir><logdir>{folder}</logdir><webroot>{folder}</webroot><adminroot>{folder}</adminroot></paths>
<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>1</loglevel></logging>
<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security></icecast>
"""


def clients(port, path, count, stalled, seconds, over):
    return subprocess.Popen([os.path.join(FOLDER, 'http_clients'), over, str(port), path, str(count), str(stalled), str(seconds)],
                            stdout=subprocess.PIPE, text=True)


def seen_by(process):
    seen = json.loads(process.communicate()[0])
    assert process.returncode == 0
    return seen


def cpu_of(pids):
    """Seconds on a processor, of all threads; to the nanosecond, where ticks would show nothing of a server that does little."""
    total = 0
    for pid in pids:
        for task in os.listdir(f'/proc/{pid}/task'):
            with open(f'/proc/{pid}/task/{task}/schedstat', encoding='ascii') as stat:
                total += int(stat.read().split()[0])
    return total / 1e9


def wait_for_port(port):
    for _ in range(100):
        try:
            socket.create_connection(('127.0.0.1', port)).close()
            return
        except OSError:
            time.sleep(0.1)
    raise AssertionError('nobody listens')


def settled(server):
    """KiB, once they grow no more: what a stream keeps for itself is no client's."""
    before = 0
    for _ in range(20):
        now = server.memory_kib()
        if now - before < 1024:
            break
        before = now
        time.sleep(4)
    return now


def serve(clip, count, stalled):
    tls = ['--cert', CERTIFICATE, '--key', KEY] if OVER == 'tls' else []
    with gateway.Gateway(f'film={clip}', '--threads', '2', *tls, tls=bool(tls)) as server:
        server.wait_for(lambda s: s['film']['pictures'] > 50)
        seen_by(clients(server.port, '/film.flv', 1, 0, 1, OVER))  # the output exists from here on
        pids = [server.process.pid]
        memory, cpu = settled(server), cpu_of(pids)
        time.sleep(SECONDS)
        alone, cpu = (cpu_of(pids) - cpu) / SECONDS, cpu_of(pids)
        begun = time.monotonic()
        process = clients(server.port, '/film.flv', count, stalled, SECONDS, OVER)
        time.sleep(SECONDS * 0.8)
        most = server.memory_kib()
        seen = seen_by(process)
        cpu, alone = cpu_of(pids) - cpu, alone * (time.monotonic() - begun)
        skips = sum(float(line.split()[-1]) for line in server.get('/metrics').decode().splitlines()
                    if line.startswith('muxora_skips_total'))
        return seen, cpu, alone, (most - memory) / (count + stalled), skips


def floor(size, count, paced):
    """nginx with a file of so many bytes: as fast as the clients read, or in the time that the live stream takes."""
    os.makedirs(os.path.join(FOLDER, 'www'), exist_ok=True)
    with open(os.path.join(FOLDER, 'www', 'film.flv'), 'wb') as out:
        out.write(os.urandom(min(size, 1 << 20)) * (size // (1 << 20) + 1))
        out.truncate(size)
    port = gateway.free_port()
    over = 'tls' if OVER == 'tls' else 'http'
    tls = f' ssl; ssl_certificate {CERTIFICATE}; ssl_certificate_key {KEY}' if over == 'tls' else ''
    with open(os.path.join(FOLDER, 'nginx.conf'), 'w', encoding='ascii') as conf:
        conf.write(NGINX.format(folder=FOLDER, port=port, tls=tls, rate=f'limit_rate {int(size / SECONDS)};' if paced else ''))
    process = subprocess.Popen(['nginx', '-p', FOLDER, '-c', os.path.join(FOLDER, 'nginx.conf')])
    try:
        wait_for_port(port)
        with open(f'/proc/{process.pid}/task/{process.pid}/children', encoding='ascii') as children:
            pids = [process.pid, *map(int, children.read().split())]
        cpu = cpu_of(pids)
        seen = seen_by(clients(port, '/film.flv', count, 0, 4 * SECONDS + 60, over))
        return (cpu_of(pids) - cpu) / (seen['bytes'] / 1e9)
    finally:
        process.terminate()
        process.wait()


def icecast(clip, count):
    """Seconds a gigabyte, and the least of a client against the most; nothing without Icecast."""
    if OVER != 'http' or shutil.which('icecast2') is None:
        return None
    port = gateway.free_port()
    folder = os.path.join(FOLDER, 'icecast')
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o777)
    with open(os.path.join(folder, 'icecast.xml'), 'w', encoding='ascii') as conf:
        conf.write(ICECAST.format(folder=folder, port=port))
    server = subprocess.Popen(['icecast2', '-c', os.path.join(folder, 'icecast.xml')], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    source = None
    try:
        wait_for_port(port)
        source = subprocess.Popen(['ffmpeg', '-v', 'error', '-re', '-stream_loop', '-1', '-i', clip, '-c', 'copy', '-f', 'flv', '-content_type',
                                   'video/x-flv', f'icecast://source:bench@127.0.0.1:{port}/film.flv'], stdin=subprocess.DEVNULL)
        time.sleep(3)
        cpu = cpu_of([server.pid])
        seen = seen_by(clients(port, '/film.flv', count, 0, SECONDS, 'http'))
        return (cpu_of([server.pid]) - cpu) / (seen['bytes'] / 1e9), seen['least'] / max(seen['most'], 1)
    finally:
        for process in (source, server):
            if process is not None:
                process.terminate()
                process.wait()


with tempfile.TemporaryDirectory(prefix='gateway-load-') as FOLDER:
    os.chmod(FOLDER, 0o755)
    subprocess.run(['g++', '-std=c++20', '-O2', '-o', os.path.join(FOLDER, 'http_clients'),
                    os.path.join(ROOT, 'bench', 'http_clients.cpp'), '-lssl', '-lcrypto'], check=True)
    CERTIFICATE, KEY = os.path.join(FOLDER, 'certificate'), os.path.join(FOLDER, 'key')
    gateway.make_certificate(CERTIFICATE, KEY)
    clip = gateway.make_clip(os.path.join(FOLDER, 'clip.mp4'), seconds=10, size='1920x1080' if MEGABITS > 2 else '640x360',
                             bitrate=f'{MEGABITS}M')
    print(f'{os.path.getsize(clip) * 8 / 10e6:.1f} Mbit/s; seconds of processor a gigabyte')
    print('clients stalled   MB sent  gateway  unwatched  nginx: fast  paced  ratio to paced  KiB/client  skips  least/most  icecast  least/most')
    for count in ARGUMENTS.clients:
        for stalled in (0, STALLED):
            seen, cpu, alone, memory, skips = serve(clip, count, stalled)
            gigabytes = seen['bytes'] / 1e9
            ours = cpu / gigabytes
            fast, paced = (floor(int(seen['bytes'] / count), count, paced) for paced in (False, True))
            other = None if stalled else icecast(clip, count)
            print(f"{count:7} {stalled:7} {gigabytes * 1000:9.0f} {ours:8.3f} {alone / gigabytes:10.3f} {fast:12.3f} {paced:6.3f} {ours / paced:15.2f} "
                  f"{memory:11.1f} {'-' if stalled else int(skips):>6} {seen['least'] / max(seen['most'], 1):11.2f} "
                  + ('      -           -' if other is None else f'{other[0]:8.3f} {other[1]:11.2f}'), flush=True)
