#!/usr/bin/python3
"""Stand-in servers on 127.0.0.1 for the report senders' tests.

  smtp   a real SMTP server (aiosmtpd); --auth user:password, --no-plain
  script an SMTP server that answers from a list of replies (--replies, "|"-separated;
         "stall" never answers, "close" hangs up)
  dns    a UDP name server answering MX queries with --mx name=exchange, other names with
         "no such name" (--reply: good, strays, stray-flood, loop, outside, wrong-id,
         wrong-question, or a failure for every name: nxdomain, servfail, refused); name-server queries get --referrals
         referrals to 127.0.0.1 (authority and additional records), then the answer 127.0.0.1
  http   an upload server (--reply: 200, 302=url, 500, 100+200, 100/200, stall)

script and http take what they are sent at --read-rate bytes a second (0: at once), as over a
slow link: with a small receive buffer, so that the bytes wait on the sender's side.

Each prints "PORT n" once it listens, writes what it saw as JSON lines to --record and stops
itself after --deadline seconds.
"""
import argparse
import base64
import email
import email.header
import email.parser
import email.policy
import email.utils
import json
import os
import socket
import socketserver
import struct
import sys
import threading
import time


def record(path, entry):
    with open(path, "a") as out:
        out.write(json.dumps(entry) + "\n")


def announce(port):
    print("PORT %d" % port, flush=True)


def paced_recv(connection, size, rate):
    chunk = connection.recv(min(size, max(1, rate // 10)) if rate else size)
    if rate:
        time.sleep(len(chunk) / rate)
    return chunk


def slow_link(listener, rate):
    if rate:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse_mail(content):
    message = email.message_from_bytes(content)
    subject = str(email.header.make_header(email.header.decode_header(message["Subject"])))
    entry = {"to": message["To"], "from": message["From"], "subject": subject,
             "date": email.utils.parsedate_to_datetime(message["Date"]).isoformat(),
             "message_id": message["Message-ID"], "attachments": []}
    if message.is_multipart():
        parts = message.get_payload()
        entry["text"] = parts[0].get_payload(decode=True).decode("latin-1")
        entry["charset"] = parts[0].get_content_charset()
        for part in parts[1:]:
            entry["attachments"].append({"name": part.get_filename(),
                                         "type": part.get_content_type(),
                                         "hex": part.get_payload(decode=True).hex()})
    else:
        entry["text"] = message.get_payload(decode=True).decode("latin-1")
    return entry


def run_smtp(args):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            entry = parse_mail(envelope.original_content)
            entry["mail_from"] = envelope.mail_from
            entry["rcpt"] = envelope.rcpt_tos
            entry["login"] = session.auth_data.decode() if isinstance(session.auth_data, bytes) else None
            record(args.record, entry)
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, data):
        user, password = args.auth.split(":", 1)
        ok = data.login.decode() == user and data.password.decode() == password
        return AuthResult(success=ok, auth_data=data.login if ok else None)

    options = {}
    if args.auth:
        options = {"authenticator": authenticator, "auth_require_tls": False,
                   "auth_exclude_mechanism": ["PLAIN"] if args.no_plain else []}
    port = free_port()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, **options)
    controller.start()
    announce(port)
    time.sleep(args.deadline)
    controller.stop()


def run_script(args):
    replies = args.replies.split("|")
    server = socket.socket()
    slow_link(server, args.read_rate)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(args.deadline)
    announce(server.getsockname()[1])
    connection, _ = server.accept()
    connection.settimeout(args.deadline)
    commands = []
    buffered = b""

    def reply(text):
        if text == "stall":
            time.sleep(args.deadline)
        if text in ("stall", "close"):
            return False
        connection.sendall(text.replace("\\n", "\r\n").encode() + b"\r\n")
        return True

    try:
        if not reply(replies.pop(0)):
            return
        in_data = False
        while replies:
            terminator = b"\r\n.\r\n" if in_data else b"\r\n"
            while terminator not in buffered:
                chunk = paced_recv(connection, 4096, args.read_rate)
                if not chunk:
                    return
                buffered += chunk
            line, buffered = buffered.split(terminator, 1)
            commands.append("<data>" if in_data else line.decode("latin-1"))
            in_data = not in_data and line == b"DATA" and replies[0].startswith("354")
            if not reply(replies.pop(0)):
                return
        while True:
            chunk = connection.recv(4096)
            if not chunk:
                break
            buffered += chunk
        commands.extend(line.decode("latin-1") for line in buffered.split(b"\r\n") if line)
    finally:
        record(args.record, {"commands": commands})
        connection.close()


# Answer codes of the failures the name server can give for every name.
FAILURES = {"nxdomain": 3, "servfail": 2, "refused": 5}


def flood_strays(server, peer, stray, end):
    """Datagrams with a wrong id, never the answer, until the time is over: from a few
    processes, so that the client's receive queue never runs dry."""
    parent = os.getpid()
    senders = []
    for _ in range(3):
        pid = os.fork()
        if pid == 0:
            # The senders end with the stand-in, however it is stopped.
            while time.time() < end and os.getppid() == parent:
                for _ in range(256):
                    try:
                        server.sendto(stray, peer)
                    except OSError:
                        pass
            os._exit(0)
        senders.append(pid)
    for pid in senders:
        os.waitpid(pid, 0)


def run_dns(args):
    exchanges = dict(item.split("=", 1) for item in args.mx)
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    announce(server.getsockname()[1])
    server.settimeout(args.deadline)
    end = time.time() + args.deadline
    referrals = args.referrals
    while time.time() < end:
        try:
            query, peer = server.recvfrom(512)
        except socket.timeout:
            break
        ident, flags, qd = struct.unpack(">HHH", query[:6])
        at, labels = 12, []
        while query[at]:
            labels.append(query[at + 1:at + 1 + query[at]].decode())
            at += 1 + query[at]
        name = ".".join(labels)
        qtype = struct.unpack(">H", query[at + 1:at + 3])[0]
        question = query[12:at + 5]
        record(args.record, {"id": ident, "flags": flags, "name": name, "type": qtype})
        exchange = exchanges.get(name.lower())
        failure = FAILURES.get(args.reply, 0 if exchange else 3)
        if failure:
            exchange = None
        if args.reply == "stray-flood":
            flood_strays(server, peer, struct.pack(">H", ident ^ 0x5555) + query[2:], end)
            continue
        if args.reply == "wrong-id":
            ident ^= 0x5555
        if args.reply == "wrong-question":
            question = b"\x05other\x07invalid\x00" + question[-4:]
        answers = b""
        count = 0
        if qtype == 2:
            loopback = b"\x03127\x010\x010\x011\x00"
            if referrals > 0:
                referrals -= 1
                # "localhost" resolves from the hosts file, so no query leaves the loopback.
                ns = b"\xc0\x0c" + struct.pack(">HHIH", 2, 1, 60, 11) + b"\x09localhost\x00"
                glue = b"\x09localhost\x00" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([127, 0, 0, 1])
                header = struct.pack(">HHHHHH", ident, 0x8100, 1, 0, 1, 1)
                server.sendto(header + question + ns + glue, peer)
            else:
                answer = b"\xc0\x0c" + struct.pack(">HHIH", 2, 1, 60, len(loopback)) + loopback
                header = struct.pack(">HHHHHH", ident, 0x8180, 1, 1, 0, 0)
                server.sendto(header + question + answer, peer)
            continue
        if exchange:
            count = 1
            if args.reply == "loop":
                target = b"\x04mail\xc0" + bytes([12 + len(question) + 12 + 2 + 1 + 4])
            elif args.reply == "outside":
                target = b"\x04mail\xc1\xff"
            else:
                target = b"".join(bytes([len(p)]) + p.encode() for p in exchange.split(".")) + b"\x00"
            data = struct.pack(">H", 10) + target
            answers = b"\xc0\x0c" + struct.pack(">HHIH", 15, 1, 60, len(data)) + data
        header = struct.pack(">HHHHHH", ident, 0x8180 | failure, 1, count, 0, 0)
        if args.reply == "strays":
            # Ahead of the answer: forgeries and failures from another port or with a wrong
            # id, and garbage.
            failed = struct.pack(">HHHHHH", ident, 0x8183, 1, 0, 0, 0) + question
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
                other.bind(("127.0.0.1", 0))
                forged = struct.pack(">H", 10) + b"\x04evil\x04test\x00"
                other.sendto(header + question + b"\xc0\x0c" +
                             struct.pack(">HHIH", 15, 1, 60, len(forged)) + forged, peer)
                other.sendto(failed, peer)
            server.sendto(struct.pack(">H", ident ^ 0x5555) + header[2:] + question + answers, peer)
            server.sendto(struct.pack(">H", ident ^ 0x5555) + failed[2:], peer)
            server.sendto(b"garbage", peer)
        server.sendto(header + question + answers, peer)


def flood_interim_heads(connection, seconds):
    """Interim heads without pause, until the client hangs up or the time is over."""
    head = b"HTTP/1.1 100 Continue\r\n\r\n" * 64
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            connection.sendall(head)
    except OSError:
        pass


class HttpHandler(socketserver.BaseRequestHandler):
    def handle(self):
        args = self.server.args
        data = b""
        self.request.settimeout(5)
        while b"\r\n\r\n" not in data:
            chunk = paced_recv(self.request, 4096, args.read_rate)
            if not chunk:
                return
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = [line.split(": ", 1) for line in lines[1:]]
        length = int(dict(headers).get("Content-Length", "0"))
        while len(body) < length:
            chunk = paced_recv(self.request, 65536, args.read_rate)
            if not chunk:
                break
            body += chunk
        self.request.settimeout(0.2)
        try:
            extra = self.request.recv(65536)
        except socket.timeout:
            extra = b""
        content_type = dict(headers).get("Content-Type", "")
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body[:length])
        fields, files = [], []
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            payload = part.get_payload(decode=True)
            if part.get_filename() is None:
                fields.append([name, payload.decode("latin-1")])
            else:
                files.append({"name": name, "filename": part.get_filename(), "hex": payload.hex()})
        record(args.record, {"request_line": lines[0], "headers": headers,
                             "body_length": len(body) + len(extra), "length": length,
                             "body_starts": body[:2].decode("latin-1"), "fields": fields,
                             "files": files})
        reply = args.reply
        if reply == "stall":
            time.sleep(args.deadline)
        elif reply == "100+200":
            self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n")
        elif reply == "100/200":
            self.request.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            time.sleep(1)
            self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
        elif reply == "100-flood":
            flood_interim_heads(self.request, args.deadline)
        elif reply.startswith("302="):
            self.request.sendall(b"HTTP/1.1 302 Found\r\nLocation: " + reply[4:].encode() +
                                 b"\r\nContent-Length: 0\r\n\r\n")
        else:
            self.request.sendall(b"HTTP/1.1 " + reply.encode() + b" Status\r\n\r\n")


def run_http(args):
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), HttpHandler)
    server.args = args
    slow_link(server.socket, args.read_rate)
    announce(server.server_address[1])
    threading.Timer(args.deadline, server.shutdown).start()
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["smtp", "script", "dns", "http"])
    parser.add_argument("--record", required=True)
    parser.add_argument("--deadline", type=float, default=30)
    parser.add_argument("--auth", default="")
    parser.add_argument("--no-plain", action="store_true")
    parser.add_argument("--replies", default="")
    parser.add_argument("--mx", action="append", default=[])
    parser.add_argument("--reply", default="200")
    parser.add_argument("--referrals", type=int, default=0)
    parser.add_argument("--read-rate", type=int, default=0)
    args = parser.parse_args()
    {"smtp": run_smtp, "script": run_script, "dns": run_dns, "http": run_http}[args.mode](args)


if __name__ == "__main__":
    main()
