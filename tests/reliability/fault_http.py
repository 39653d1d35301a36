#!/usr/bin/env python3
"""The more-games picture downloaded from a loopback server that misbehaves in every way we know:
404, 500, garbage, a truncated PNG, a picture over the size limits, a 50 MiB body, a 1 byte/s
trickle, a redirect loop, a redirect to file://, a refused connection.

Each run of the real game (string table pointing at the server) must end normally, show no
more-games button, report the failure, and stay within a few MiB of the resident memory of a run
whose download succeeds. A headless run waits in real time for each transfer (so its outcome
lands on a fixed frame), but never longer than the transfer's time-out: only the trickle may take
that long. The run whose download succeeds must show the button, so the check means something.

usage: fault_http.py HOST ASSETS
"""
import argparse
import concurrent.futures
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import gamehost as gh

SIZE = (683, 384)
# Frame time. The download starts when the play scene is made (~3 s) and its outcome arrives on
# the next frame, however long the transfer takes in real time.
SESSION_SECONDS = 10.0
MEMORY_SLACK = 24 << 20
TIME_SLACK = 4.0
# The client's whole-transfer time-out: the longest a headless frame waits for a download.
TRANSFER_TIMEOUT = 30.0
# How long /late.png keeps the game waiting: far longer than a headless session's first seconds
# of frames take in real time, so a download that did not hold its frame would land later.
LATE_SECONDS = 1.5
# Frame times at which the prompt and the late download's runs are compared.
DUMP_TIMES = (2.5, 3.0, 3.25, 3.5, 4.0, 5.0)


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\x30\x80\xc0\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PICTURE = png(64, 64)
# A valid header for 9000 x 9000 pixels, then a stream that would decode to 324 MB.
OVERSIZE = png(1, 1)[:16] + struct.pack(">II", 9000, 9000) + png(1, 1)[24:]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    file_target = ""

    def log_message(self, *args):
        pass

    def send(self, status, body, kind="image/png", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        try:
            if path == "/ok.png":
                self.send(200, PICTURE)
            elif path == "/not_found.png":
                self.send(404, b"not found", "text/plain")
            elif path == "/server_error.png":
                self.send(500, PICTURE)  # a picture, but the status says it failed
            elif path == "/garbage.png":
                self.send(200, os.urandom(4096), "application/octet-stream")
            elif path == "/truncated.png":
                self.send(200, PICTURE[: len(PICTURE) // 2])
            elif path == "/oversize.png":
                self.send(200, OVERSIZE)
            elif path == "/fifty_mib.png":
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(50 << 20))
                self.end_headers()
                block = PICTURE + b"\0" * (65536 - len(PICTURE))
                for _ in range(50 * 16):
                    self.wfile.write(block)
            elif path == "/trickle.png":
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(PICTURE)))
                self.end_headers()
                for byte in PICTURE:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(1.0)
            elif path == "/late.png":
                time.sleep(LATE_SECONDS)
                self.send(200, PICTURE)
            elif path == "/redirect_loop.png":
                self.send(302, b"", "text/plain", [("Location", "/redirect_loop.png")])
            elif path == "/redirect_file.png":
                self.send(302, b"", "text/plain", [("Location", "file://" + Handler.file_target)])
            else:
                self.send(404, b"", "text/plain")
        except (BrokenPipeError, ConnectionResetError):
            pass


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # the game hanging up on a body it refused is the point, not an error


def refused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]  # closed again: nothing listens there


def reported(name, stderr):
    return any(line[:2] in ("W/", "E/") and name in line for line in stderr.splitlines())


def run_case(args, url, session_seconds=SESSION_SECONDS, dumps=None):
    """(exit status, real seconds, peak resident bytes, final state, standard error). With `dumps`
    (a dict), its keys are frame times and each is given the state at that time."""
    with tempfile.TemporaryDirectory(prefix="dotgame-http-") as work:
        root = gh.table_pointing_at(args.assets, work, url)
        host = gh.Host(args.host, root, os.path.join(work, "data"), size=SIZE)
        final = os.path.join(work, "final.json")
        script = os.path.join(work, "run.script")
        with open(script, "w") as f:
            for at in sorted(dumps or {}):
                f.write("%.3f state %s\n" % (at, os.path.join(work, "at-%.3f.json" % at)))
            f.write("%.3f state %s\n%.3f quit\n" % (session_seconds, final, session_seconds))
        with open(os.path.join(work, "stderr"), "wb") as err:
            started = time.monotonic()
            process = subprocess.Popen(host.command(script), stdout=subprocess.DEVNULL, stderr=err)
            _, status, usage = os.wait4(process.pid, 0)
            seconds = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        with open(os.path.join(work, "stderr"), encoding="utf-8", errors="replace") as f:
            stderr = f.read()
        for at in dumps or {}:
            dumps[at] = gh.load_state(os.path.join(work, "at-%.3f.json" % at))
        return process.returncode, seconds, usage.ru_maxrss * 1024, gh.load_state(final), stderr


def download_seen(state):
    """What the game has seen of its download: each request's state and status, and the button."""
    if state is None:
        return None
    return [(r["state"], r["status"], r["success"]) for r in state["http"]], has_button(state)


def has_button(state):
    if state is None:
        return False
    return any((n.get("texture") or "").endswith("img.png") for n in gh.walk(state["scene"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("assets")
    args = parser.parse_args()
    if not os.path.exists(args.host) or not os.path.exists(os.path.join(args.assets, "json/en.json")):
        print("fault_http: no host or no assets; skipped")
        return 77

    with tempfile.TemporaryDirectory(prefix="dotgame-http-file-") as files:
        Handler.file_target = os.path.join(files, "local.png")
        with open(Handler.file_target, "wb") as f:
            f.write(PICTURE)
        server = QuietServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = "http://127.0.0.1:%d" % server.server_address[1]
        cases = {name: base + "/" + name + ".png" for name in
                 ("not_found", "server_error", "garbage", "truncated", "oversize", "fifty_mib", "trickle",
                  "redirect_loop", "redirect_file")}
        cases["refused"] = "http://127.0.0.1:%d/refused.png" % refused_port()

        with concurrent.futures.ThreadPoolExecutor(len(cases) + 1) as pool:
            control_future = pool.submit(run_case, args, base + "/ok.png")
            prompt_seen, late_seen = dict.fromkeys(DUMP_TIMES), dict.fromkeys(DUMP_TIMES)
            prompt_future = pool.submit(run_case, args, base + "/ok.png", dumps=prompt_seen)
            late_future = pool.submit(run_case, args, base + "/late.png", dumps=late_seen)
            futures = {name: pool.submit(run_case, args, url) for name, url in cases.items()}
            control = control_future.result()
            results = {name: future.result() for name, future in futures.items()}
            prompt, late = prompt_future.result(), late_future.result()
        server.shutdown()

    failures = []
    rc, control_seconds, control_rss, control_state, control_err = control
    if rc != 0 or not has_button(control_state):
        failures.append("the download that succeeds shows no button (status %s): %s" % (rc, control_err[-400:]))
    print("fault_http: control run %.1f s, %.1f MiB peak" % (control_seconds, control_rss / 2**20))
    for name, (rc, seconds, rss, state, stderr) in sorted(results.items()):
        print("fault_http: %-14s status %s, %.1f s, %.1f MiB peak" % (name, rc, seconds, rss / 2**20))
        if rc != 0 or state is None:
            failures.append("%s: the run ended with status %s: %s" % (name, rc, stderr[-400:]))
        elif has_button(state):
            failures.append("%s: a failed download made a button" % name)
        elif not reported(name, stderr):
            failures.append("%s: the session ended before the download failed (no line names it)" % name)
        if rss > control_rss + MEMORY_SLACK:
            failures.append("%s: peak memory %.1f MiB, %.1f MiB over the control run" %
                            (name, rss / 2**20, (rss - control_rss) / 2**20))
        # Only the trickle runs into the time-out; nothing may wait beyond it.
        allowed = 2 * control_seconds + TIME_SLACK + (TRANSFER_TIMEOUT if name == "trickle" else 0)
        if seconds > allowed:
            failures.append("%s: the run took %.1f s, the control %.1f s: something waited on the network" %
                            (name, seconds, control_seconds))
    # A headless run is the same whatever the server's speed: the outcome lands on the frame
    # after the send, however long the transfer takes in real time.
    if prompt[0] != 0 or late[0] != 0:
        failures.append("a prompt or a late download's run ended with status %s / %s" % (prompt[0], late[0]))
    for at in DUMP_TIMES:
        if download_seen(prompt_seen[at]) != download_seen(late_seen[at]):
            failures.append("at %.2f s a prompt download shows %s, one %.1f s late %s" %
                            (at, download_seen(prompt_seen[at]), LATE_SECONDS, download_seen(late_seen[at])))
    print("fault_http: a download %.1f s late, as the game saw it: %s" %
          (LATE_SECONDS, ", ".join("%.2f s %s" % (at, download_seen(late_seen[at])) for at in DUMP_TIMES)))
    if not has_button(late[3]):
        failures.append("the late download shows no button")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
