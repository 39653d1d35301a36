#!/usr/bin/env python3
"""How long a headless run takes to end after a stop signal while its download stalls.

For each way a loopback server stalls (never answers, a byte a second, an endless body, a
connect that never completes) the game is started with its more-games address pointing at that
server and sent the signal the moment it holds a connection (or a handshake) to it; the time is
from the signal to the process's end, with whether the state was written and the store closed.
Run the same command with an older host binary for the baseline.

usage: stop_latency.py HOST ASSETS [SIGNAL] [RUNS]     e.g. build/dotgame build/assets SIGINT 3
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import gamehost as gh  # noqa: E402  (the shared helpers of the whole-process tests)

KINDS = ("never answers", "a byte a second", "endless body", "connect never completes")


def stalling_server(kind, stop):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0 if kind == "connect never completes" else 16)
    keep = [listener]
    if kind == "connect never completes":
        # The queue of a socket that never accepts holds one connection; then handshakes are dropped.
        for _ in range(2):
            filler = socket.socket()
            filler.setblocking(False)
            try:
                filler.connect(listener.getsockname())
            except BlockingIOError:
                pass
            keep.append(filler)
        time.sleep(0.1)
    elif kind != "never answers":
        trickle = kind == "a byte a second"

        def serve():
            listener.settimeout(0.02)
            clients, last = [], 0.0
            while not stop.is_set():
                try:
                    client, _ = listener.accept()
                    clients.append(client)
                    client.send(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" +
                                (b"Content-Length: 100000\r\n\r\n" if trickle else b"Connection: close\r\n\r\n"))
                except socket.timeout:
                    pass
                except OSError:
                    break
                if trickle and time.time() - last < 1:
                    continue
                last = time.time()
                for client in clients:
                    try:
                        client.send(b"x" if trickle else b"x" * 4096, socket.MSG_DONTWAIT)
                    except OSError:
                        pass
            for client in clients:
                client.close()

        threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1], keep


def connects_to(pid, port):
    sockets = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                sockets.add(target[8:-1])
    except OSError:
        return False
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if int(fields[2].split(":")[1], 16) == port and fields[9] in sockets:
                return True
    return False


def main():
    host, assets = sys.argv[1], sys.argv[2]
    stop_signal = getattr(signal, sys.argv[3]) if len(sys.argv) > 3 else signal.SIGINT
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    env = {k: v for k, v in os.environ.items() if k.lower() not in ("http_proxy", "all_proxy")}
    for _ in range(runs):
        for kind in KINDS:
            stop = threading.Event()
            port, keep = stalling_server(kind, stop)
            work = tempfile.mkdtemp()
            try:
                gh.table_pointing_at(assets, work, "http://127.0.0.1:%d/icon.png" % port)
                game = subprocess.Popen([host, "--headless", "--assets", os.path.join(work, "assets"), "--data-dir",
                                         os.path.join(work, "data"), "--epoch", "1700000000", "--size", "640x384",
                                         "--state", os.path.join(work, "state.json")],
                                        stderr=subprocess.DEVNULL, env=env)
                while not connects_to(game.pid, port) and game.poll() is None:
                    time.sleep(0.01)
                start = time.monotonic()
                game.send_signal(stop_signal)
                game.wait()
                seconds = time.monotonic() - start
                print("%-24s %7.3f s  exit %-4d state %-5s -wal left %s" % (
                    kind, seconds, game.returncode, os.path.exists(os.path.join(work, "state.json")),
                    os.path.exists(os.path.join(work, "data", "store.sqlite3-wal"))), flush=True)
            finally:
                stop.set()
                for s in keep:
                    s.close()
                shutil.rmtree(work)


if __name__ == "__main__":
    main()
