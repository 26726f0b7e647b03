#!/usr/bin/python3
"""A stand-in for the web service on 127.0.0.1, for the tests.

It checks what the real service checks (single-use time tokens, the request signatures, the
order of the form parts, Basic authentication on the updater), logs every request as one JSON
line (GET /log) and takes failure knobs through GET /control?name=value: upload_reply (a text,
or 500), settings_reply ("type,text"), stall ("path prefix,seconds"), corrupt (an updater file
served with other bytes), files_folder (in place of --files), save_to (a folder for the
uploaded pictures) and help_reply (500 fails the help pages). It prints
"PORT n" once it listens and stops itself after --deadline seconds.
"""
import argparse
import base64
import email.parser
import email.policy
import hashlib
import html
import http.server
import itertools
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse

ROOT = "/software/tm/"
# A 1 x 1 PNG for the help pages' picture.
HELP_PICTURE = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC")
UPLOAD_FORMS = {
    "custom": ["custom1", "time", "hash", "layername", "frames", "subImgCountX", "subImgCountY"],
    "tile": ["tile1", "tile2", "time", "hash", "layername"],
    "image": ["image1", "image2", "image3", "time", "hash", "layername"],
}
SETTINGS_FORMS = {
    "0": ["settings_file", "settings_id", "time", "username", "pw", "checksum", "download"],
    "1": ["settings_id", "time", "username", "pw", "checksum", "download"],
}
STATISTICS_FORM = ["time", "projTime", "projID", "checksum"]


def sha256_upper(text):
    return hashlib.sha256(text).hexdigest().upper().encode()


class Service:
    def __init__(self, args):
        self.args = args
        self.api_key = args.api_key.encode()
        self.prefix = args.prefix.encode()
        self.lock = threading.Lock()
        self.log = []
        self.tokens = {}  # token -> used
        self.uploads = itertools.count(12345)
        self.settings = {}  # (user, slot) -> bytes
        self.knobs = {}

    def knob(self, name, default=None):
        with self.lock:
            return self.knobs.get(name, default)

    def new_token(self):
        token = "%d-%s" % (int(time.time()), secrets.token_hex(6))
        with self.lock:
            self.tokens[token.encode()] = False
        return token

    def take_token(self, token):
        """True when the token was issued and not used before; it is used from now on."""
        with self.lock:
            if self.tokens.get(token) is False:
                self.tokens[token] = True
                return True
            return False


def parse_form(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "type": part.get_content_type() if part.get("content-type") else None,
            "bytes": payload,
        })
    return parts


def part_log(part):
    entry = {"name": part["name"], "size": len(part["bytes"])}
    if part["filename"] is None:
        entry["value"] = part["bytes"].decode("latin-1")
    else:
        entry.update(filename=part["filename"], type=part["type"],
                     sha256=hashlib.sha256(part["bytes"]).hexdigest())
    return entry


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    service = None

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="text/plain", headers=()):
        stall = self.service.knob("stall")
        if stall and self.path.startswith(stall.split(",")[0]):
            time.sleep(float(stall.split(",")[1]))
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def record(self, entry):
        entry.update(method=self.command, path=self.url.path, query=self.url.query,
                     authorization=self.headers.get("Authorization"))
        with self.service.lock:
            self.service.log.append(entry)

    def do_GET(self):
        self.url = urllib.parse.urlsplit(self.path)
        path = self.url.path
        if path == "/control":
            with self.service.lock:
                for name, value in urllib.parse.parse_qsl(self.url.query, keep_blank_values=True):
                    self.service.knobs[name] = value
            return self.reply(200, b"ok")
        if path == "/log":
            with self.service.lock:
                lines = "".join(json.dumps(e) + "\n" for e in self.service.log)
            return self.reply(200, lines.encode(), "application/x-ndjson")
        if path == ROOT + "api/time.php":
            token = self.service.new_token()
            self.record({"token": token})
            return self.reply(200, b" " + token.encode() + b"\r\n")
        if path.startswith(ROOT + "updater/"):
            return self.updater(path[len(ROOT + "updater/"):])
        if path.startswith(ROOT + "help/"):
            return self.help(path[len(ROOT + "help/"):])
        self.record({})
        return self.reply(404, b"not found")

    def help(self, name):
        self.record({})
        if self.service.knob("help_reply") == "500":
            return self.reply(500, b"server error")
        if name == "pic.png":
            return self.reply(200, HELP_PICTURE, "image/png")
        page = "<html><body><h1>Help %s</h1><img src=\"pic.png\"><img src=\"file:///etc/passwd\">" \
               "<script>document.write('script ran')</script></body></html>" % html.escape(
                   self.url.query or "start")
        return self.reply(200, page.encode(), "text/html; charset=utf-8")

    def updater(self, name):
        expected = "Basic " + base64.b64encode(
            b"updater:" + self.service.args.updater_password.encode()).decode()
        self.record({"file": name})
        if self.headers.get("Authorization") != expected:
            return self.reply(401, b"", headers=[("WWW-Authenticate", 'Basic realm="updater"')])
        folder = self.service.knob("files_folder", self.service.args.files)
        if name == "files.php":
            with open(os.path.join(folder, "files.list"), "rb") as f:
                return self.reply(200, f.read())
        name = urllib.parse.unquote(name)
        if self.service.knob("corrupt") == name:
            return self.reply(200, b"not what the list says")
        path = os.path.realpath(os.path.join(folder, "files", name))
        if not path.startswith(os.path.realpath(folder) + "/") or not os.path.isfile(path):
            return self.reply(404, b"missing")
        with open(path, "rb") as f:
            return self.reply(200, f.read(), "application/octet-stream")

    def do_POST(self):
        self.url = urllib.parse.urlsplit(self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            parts = parse_form(self.headers.get("Content-Type", ""), body)
        except Exception as error:  # a body that is no form is a test failure to see
            self.record({"error": str(error)})
            return self.reply(400, b"bad form")
        fields = {p["name"]: p["bytes"] for p in parts}
        names = [p["name"] for p in parts]
        entry = {"parts": [part_log(p) for p in parts]}
        route = self.url.path[len(ROOT):] if self.url.path.startswith(ROOT) else ""
        handler = {"uploads/upload.php": self.upload, "api/settings.php": self.settings,
                   "api/runTimes.php": self.run_times}.get(route)
        if handler is None:
            self.record(entry)
            return self.reply(404, b"not found")
        handler(entry, names, fields, parts)

    def judge(self, entry, problems):
        entry["accepted"] = not problems
        entry["problems"] = problems
        self.record(entry)
        return not problems

    def upload(self, entry, names, fields, parts):
        prefix = names[0][:-1] if names else ""
        problems = []
        if names != UPLOAD_FORMS.get(prefix):
            problems.append("parts %s" % names)
        token = fields.get("time", b"")
        if fields.get("hash") != hashlib.sha256(token + self.service.api_key).hexdigest().encode():
            problems.append("hash")
        if not self.service.take_token(token):
            problems.append("token")
        for p in parts:
            if p["filename"] is not None and p["type"] != "image/png":
                problems.append("type of " + p["name"])
        query = urllib.parse.parse_qs(self.url.query)
        if not query.get("id") or not query.get("md5"):
            problems.append("query")
        if not self.judge(entry, problems):
            return self.reply(200, b"0")
        save_to = self.service.knob("save_to")
        for p in parts:
            if save_to and p["filename"] is not None:
                with open(os.path.join(save_to, os.path.basename(p["filename"])), "wb") as f:
                    f.write(p["bytes"])
        knob = self.service.knob("upload_reply")
        if knob == "500":
            return self.reply(500, b"server error")
        if knob is not None:
            return self.reply(200, knob.encode())
        return self.reply(200, b"%d\n" % next(self.service.uploads))

    def settings(self, entry, names, fields, parts):
        download = fields.get("download", b"").decode()
        token = fields.get("time", b"")
        user = fields.get("username", b"")
        problems = []
        if names != SETTINGS_FORMS.get(download):
            problems.append("parts %s" % names)
        if fields.get("checksum") != sha256_upper(
                token + user + fields.get("pw", b"") + self.service.api_key):
            problems.append("checksum")
        if not self.service.take_token(token):
            problems.append("token")
        if download == "0" and parts and parts[0]["type"] != "text/plain":
            problems.append("type")
        if not self.judge(entry, problems):
            return self.reply(200, b"<p>refused</p>", "text/html")
        key = (user, fields.get("settings_id", b""))
        knob = self.service.knob("settings_reply")
        if knob is not None:
            content_type, _, text = knob.partition(",")
            return self.reply(200, text.encode(), content_type)
        if download == "0":
            with self.service.lock:
                self.service.settings[key] = fields["settings_file"]
            return self.reply(200, b" ok \n")
        with self.service.lock:
            stored = self.service.settings.get(key)
        if stored is None:
            return self.reply(200, b"<p>no such settings</p>", "text/html")
        return self.reply(200, stored, "text/plain")

    def run_times(self, entry, names, fields, parts):
        token = fields.get("time", b"")
        problems = []
        if names != STATISTICS_FORM:
            problems.append("parts %s" % names)
        expected = sha256_upper(self.service.prefix + self.service.api_key + token +
                                fields.get("projTime", b"") + fields.get("projID", b""))
        if fields.get("checksum") != expected:
            problems.append("checksum")
        if not self.service.take_token(token):
            problems.append("token")
        self.judge(entry, problems)
        self.reply(200, b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--api-key", required=True)
    parser.add_argument("--prefix", default="xy")
    parser.add_argument("--updater-password", required=True)
    parser.add_argument("--files", default=".", help="folder with files.list and files/")
    parser.add_argument("--deadline", type=float, default=120)
    args = parser.parse_args()

    Handler.service = Service(args)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Timer(args.deadline, lambda: os._exit(0)).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
