#!/usr/bin/env python3
"""A loopback stand-in for the image edits service, for the render client's
tests and the demo. Nothing here reaches beyond this machine.

  render_standin.py serve --dir DIR [--bind 127.0.0.1] [--answer ok|redirect|status:N]
                          [--redirect-to URL] [--requests N] [--timeout S]
      Serves HTTPS on a free port of the loopback address. DIR/cert.pem and
      DIR/key.pem are made by openssl when missing: a self-signed certificate
      for localhost and 127.0.0.1 (subjectAltName), trusted by nobody unless a
      client is pointed at it (MORVEL_RENDER_CA). DIR/port holds the port once
      the server listens. Each request is kept whole as DIR/request-<n>.bin
      (its header lines, an empty line, its body). `ok` answers a base64 PNG
      with a usage block; `redirect` answers 307 to --redirect-to; status:N
      answers N with an error message. Stops by itself after N requests or S
      seconds, whichever comes first. The hostile answers (HOSTILE below:
      notimage, emptyimage, badbase64, lyingpng, jpeg_as_png, truncated,
      truncated_json, html, badjson, keyecho, hugeerror, ctrlerror,
      redirect301, huge [--huge-mb M], slow, silent [--silent-s S], garbage,
      close, nan_usage, data_obj, gzip) are named by --answer too.

  render_standin.py frames DIR N
      Writes N Photo Shoot frames (PNG, named like a shoot's files) into DIR
      and prints their paths.

  render_standin.py check-request FILE --frame PATH [--ref PATH]...
      Reads a kept request with Python's email parser and checks it as the
      service would: the three headers (the expected key comes from the
      environment variable RENDER_STANDIN_KEY, never from the command line),
      the form fields in order, then one image part per file, in order, with
      the file's name and bytes. Prints what is wrong; exits 1 then.

  render_standin.py run --dir DIR [--answer A] [--requests N] [--timeout S] -- COMMAND...
      Serves as `serve --answer A` (ok unless named) in the background while COMMAND runs with
      MORVEL_RENDER_ENDPOINT and MORVEL_RENDER_CA pointed at the stand-in;
      keeps no request (they carry the key); exits with COMMAND's status.
"""

import argparse
import base64
import email
import email.policy
import http.server
import io
import json
import os
import ssl
import struct
import subprocess
import sys
import threading
import time
import zlib

FIELDS = ["model", "prompt", "n", "quality", "size", "output_format"]


def make_cert(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
             "-days", "2", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def png_bytes(width=96, height=64, colour=(180, 150, 110)):
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, format="PNG")
    return out.getvalue()


def write_whole(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def image_doc(image, usage=None):
    return json.dumps({"data": [{"b64_json": base64.b64encode(image).decode(), "revised_prompt": "k"}],
                       "usage": usage or {"input_tokens": 1000, "output_tokens": 6000}}).encode()


def lying_png(width, height):
    """A PNG signature and an IHDR chunk that claims width x height, and nothing after it."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", len(ihdr)) + b"IHDR" + ihdr +
            struct.pack(">I", zlib.crc32(b"IHDR" + ihdr)))


def streamed(handler, head, blocks, tail, length):
    """Headers promising `length` bytes, then head, the blocks (a generator) and tail, until the client goes."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(length))
    handler.send_header("Connection", "close")
    handler.end_headers()
    try:
        handler.wfile.write(head)
        handler.wfile.flush()
        for block in blocks:
            handler.wfile.write(block)
            handler.wfile.flush()
        handler.wfile.write(tail)
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError) as e:
        # The client gave up, as it should: said on the stand-in's stderr.
        print("render_standin: the client closed the answer early (%s)" % type(e).__name__, file=sys.stderr)
    handler.close_connection = True


def huge_blocks(mb):
    block = b"A" * (1024 * 1024)
    for _ in range(mb):
        yield block


def slow_blocks():
    while True:  # two bytes a second, for ever
        yield b"AA"
        time.sleep(1.0)


def truncated(handler, _body):
    full = image_doc(png_bytes())
    handler.send_response(200)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(full)))
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.wfile.write(full[: len(full) // 2])
    handler.wfile.flush()
    handler.close_connection = True


def silent(handler, _body):
    time.sleep(handler.server.silent_s)
    handler.close_connection = True


def garbage(handler, _body):
    handler.wfile.write(b"\x00\x01\x02 this is not HTTP\r\n\r\n")
    handler.close_connection = True


def close(handler, _body):
    handler.close_connection = True


# Answers meant to break a client: each must fail its frame with a one-line
# reason, and nothing may be kept as a render (nan_usage alone is a render,
# priced at nothing).
HOSTILE = {
    "notimage": lambda h, b: h.reply(200, image_doc(b"<html>this is no image</html>")),
    "emptyimage": lambda h, b: h.reply(200, json.dumps({"data": [{"b64_json": "===="}]}).encode()),
    "badbase64": lambda h, b: h.reply(200, json.dumps({"data": [{"b64_json": "iVBORw0KGgo!!!!A"}]}).encode()),
    "lyingpng": lambda h, b: h.reply(200, image_doc(lying_png(100000, 100000))),
    "jpeg_as_png": lambda h, b: h.reply(200, image_doc(b"\xff\xd8\xff\xe0" + b"\x00" * 64)),
    "truncated": truncated,
    "truncated_json": lambda h, b: h.reply(200, image_doc(png_bytes())[: len(image_doc(png_bytes())) // 2]),
    "html": lambda h, b: h.reply(200, b"<html><body><h1>502 Bad Gateway</h1>\n\x1b[31mproxy\x1b[0m</body></html>",
                                 ctype="text/html"),
    "badjson": lambda h, b: h.reply(200, b'{"data": [{"b64_json": "iVBORw0KGgo=", }]'),
    "keyecho": lambda h, b: h.reply(401, json.dumps({"error": {"message": "bad key " + h.headers.get(
        "Authorization", "") + " / " + h.headers.get("Authorization", "x").split()[-1]}}).encode()),
    "hugeerror": lambda h, b: h.reply(400, json.dumps({"error": {"message": "x" * (20 * 1024 * 1024)}}).encode()),
    "ctrlerror": lambda h, b: h.reply(400, json.dumps(
        {"error": {"message": "line1\nline2\r\x1b[2Jcleared\u2028sep"}}).encode()),
    "redirect301": lambda h, b: h.reply(301, b"moved", [("Location", "https://127.0.0.1:1/")]),
    "huge": lambda h, b: streamed(h, b'{"data": [{"b64_json": "', huge_blocks(h.server.huge_mb), b'"}]}',
                                  h.server.huge_mb * 1024 * 1024 + 29),
    "slow": lambda h, b: streamed(h, b'{"data": [{"b64_json": "', slow_blocks(), b"", 10 ** 9),
    "silent": silent,
    "garbage": garbage,
    "close": close,
    "nan_usage": lambda h, b: h.reply(200, image_doc(png_bytes(), usage={
        "input_tokens": 1e308, "output_tokens": 1e308, "input_tokens_details": {"text_tokens": -5}})),
    "data_obj": lambda h, b: h.reply(200, json.dumps(
        {"data": {"b64_json": base64.b64encode(png_bytes()).decode()}}).encode()),
    "gzip": lambda h, b: h.reply(200, zlib.compress(image_doc(png_bytes())), [("Content-Encoding", "deflate")]),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # keep the test output quiet
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        server = self.server
        server.count += 1
        if server.keep:
            head = "".join(f"{k}: {v}\r\n" for k, v in self.headers.items()).encode("latin-1")
            write_whole(os.path.join(server.folder, f"request-{server.count}.bin"), head + b"\r\n" + body)
        answer = server.answer
        if answer in HOSTILE:
            HOSTILE[answer](self, body)
        elif answer == "redirect":
            self.reply(307, b"", [("Location", server.redirect_to)])
        elif answer.startswith("status:"):
            status = int(answer.split(":", 1)[1])
            self.reply(status, json.dumps({"error": {"message": "stand-in answer " + str(status)}}).encode())
        else:
            doc = {
                "data": [{"b64_json": base64.b64encode(png_bytes()).decode(), "revised_prompt": "a kitchen"}],
                "usage": {"input_tokens": 1000, "output_tokens": 6000,
                          "input_tokens_details": {"text_tokens": 200, "image_tokens": 800}},
            }
            self.reply(200, json.dumps(doc).encode())

    def reply(self, status, body, extra=(), ctype="application/json"):
        self.send_response(status)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


def make_server(folder, bind, answer, redirect_to, keep=True, huge_mb=80, silent_s=60.0):
    cert, key = make_cert(folder)
    server = http.server.HTTPServer((bind, 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    server.folder, server.answer, server.redirect_to, server.count = folder, answer, redirect_to, 0
    server.keep = keep
    server.huge_mb, server.silent_s = huge_mb, silent_s
    return server, cert


def serve(args):
    server, _ = make_server(args.dir, args.bind, args.answer, args.redirect_to, huge_mb=args.huge_mb,
                            silent_s=args.silent_s)
    write_whole(os.path.join(args.dir, "port"), str(server.server_address[1]).encode())
    deadline = time.monotonic() + args.timeout
    while server.count < args.requests:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        server.timeout = left
        server.handle_request()
    server.server_close()
    return 0


def frames(args):
    from PIL import Image
    os.makedirs(args.dir, exist_ok=True)
    labels = ["Hero_Center", "P1_24mm_Wide", "Sink_Run", "Ext_Front_Elevation"]
    for i in range(args.n):
        name = f"20250303_090500_{i + 1:02d}_{labels[i % len(labels)]}.png"
        path = os.path.join(args.dir, name)
        img = Image.new("RGB", (320, 180), (40 + 50 * i % 200, 90, 140))
        for x in range(40, 280):
            for y in range(60 + 10 * i, 150):
                img.putpixel((x, y), (230, 225, 215))
        img.save(path, format="PNG")
        print(path)
    return 0


def check_request(args):
    problems = []
    raw = open(args.file, "rb").read()
    head, _, body = raw.partition(b"\r\n\r\n")
    headers = email.message_from_bytes(head + b"\r\n\r\n", policy=email.policy.HTTP)
    key = os.environ.get("RENDER_STANDIN_KEY", "")
    if headers.get("Authorization") != "Bearer " + key:
        problems.append("Authorization is not the bearer of the expected key")
    if headers.get("User-Agent") != "Morvel-render/1":
        problems.append("User-Agent: " + str(headers.get("User-Agent")))
    ctype = headers.get("Content-Type", "")
    if not ctype.startswith("multipart/form-data; boundary="):
        problems.append("Content-Type: " + ctype)
    msg = email.message_from_bytes(b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body,
                                   policy=email.policy.HTTP)
    if not msg.is_multipart():
        problems.append("the body is not multipart")
        parts = []
    else:
        parts = list(msg.iter_parts())
    names = [p.get_param("name", header="content-disposition") for p in parts]
    files = [args.frame] + list(args.ref or [])
    expected = FIELDS + ["image[]"] * len(files)
    if names != expected:
        problems.append("part names %r, expected %r" % (names, expected))
    for p, field in zip(parts, FIELDS):
        if p.get_filename() is not None or p.get_content_type() != "text/plain":
            problems.append("field %s carries a file name or a type of its own" % field)
    for p, path in zip(parts[len(FIELDS):], files):
        if p.get_filename() != os.path.basename(path):
            problems.append("image part file name %r" % p.get_filename())
        if p.get_payload(decode=True) != open(path, "rb").read():
            problems.append("image part %s: bytes differ" % os.path.basename(path))
        if p.get_content_type() not in ("image/png", "image/jpeg", "image/webp"):
            problems.append("image part type " + p.get_content_type())
    for p in problems:
        print(p)
    return 1 if problems else 0


def run(args):
    if not args.command:
        print("run: no command given", file=sys.stderr)
        return 2
    server, cert = make_server(args.dir, "127.0.0.1", args.answer, "", keep=False, huge_mb=args.huge_mb,
                               silent_s=args.silent_s)
    stop = threading.Event()

    def loop():
        deadline = time.monotonic() + args.timeout
        while not stop.is_set() and server.count < args.requests and time.monotonic() < deadline:
            server.timeout = 0.2
            server.handle_request()

    worker = threading.Thread(target=loop, daemon=True)
    worker.start()
    env = dict(os.environ)
    env["MORVEL_RENDER_ENDPOINT"] = "https://127.0.0.1:%d/v1/images/edits" % server.server_address[1]
    env["MORVEL_RENDER_CA"] = cert
    try:
        status = subprocess.run(args.command, env=env).returncode
    finally:
        stop.set()
        worker.join(timeout=5)
        server.server_close()
    return status


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="what", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--dir", required=True)
    s.add_argument("--bind", default="127.0.0.1")
    s.add_argument("--answer", default="ok")
    s.add_argument("--redirect-to", default="")
    s.add_argument("--requests", type=int, default=16)
    s.add_argument("--timeout", type=float, default=120.0)
    f = sub.add_parser("frames")
    f.add_argument("dir")
    f.add_argument("n", type=int)
    c = sub.add_parser("check-request")
    c.add_argument("file")
    c.add_argument("--frame", required=True)
    c.add_argument("--ref", action="append")
    r = sub.add_parser("run")
    r.add_argument("--dir", required=True)
    r.add_argument("--requests", type=int, default=16)
    r.add_argument("--timeout", type=float, default=300.0)
    r.add_argument("--answer", default="ok")
    r.add_argument("command", nargs=argparse.REMAINDER)
    for p in (s, r):
        p.add_argument("--huge-mb", type=int, default=80)
        p.add_argument("--silent-s", type=float, default=60.0)
    args = ap.parse_args()
    if getattr(args, "command", None) and args.command[:1] == ["--"]:
        args.command = args.command[1:]
    if args.what in ("serve", "run") and not args.dir.startswith("/"):
        args.dir = os.path.abspath(args.dir)
    return {"serve": serve, "frames": frames, "check-request": check_request, "run": run}[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
