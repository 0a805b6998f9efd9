#!/usr/bin/env python3
"""A loopback HTTPS crash collector for the crash reports' tests.

    collector.py --cert PEM --key PEM --state DIR     serve until stopped
    collector.py -h | --help                          this text

It takes POSTs of multipart/form-data to /index.php/crashReport/uploadExternal
as the crash collector's protocol lays them out: the fields appname,
appversion, crashguid, emailfrom, emailsubject, description and md5, and the
zipped report as the file field crashrpt. A report whose MD5 matches and
whose zip unpacks is kept as DIR/received/N-GUID/ (fields.json and the
unpacked files) and answered "200 Success"; anything else is answered with a
4xx status and kept nowhere. It listens on 127.0.0.1 only: on one port with
TLS (written to DIR/port), and on a second one (DIR/down-port) that closes
every connection at once, a collector that is down. Exit codes: 0 stopped by
SIGTERM or SIGINT, 2 wrong arguments.
"""
import argparse
import hashlib
import io
import json
import os
import signal
import socket
import ssl
import sys
import threading
import zipfile
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

UPLOAD_PATH = "/index.php/crashReport/uploadExternal"
FIELDS = ("appname", "appversion", "crashguid", "emailfrom", "emailsubject", "description", "md5")
FILE_FIELD = "crashrpt"
MAX_BODY = 1 << 30


def parse_form(content_type, body):
    """The form's text fields and its one file (name, bytes)."""
    message = BytesParser(policy=HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        raise ValueError("not multipart")
    fields, files = {}, {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if not name or name in fields or name in files:
            raise ValueError("a part without name, or twice: %r" % name)
        payload = part.get_payload(decode=True)
        if part.get_filename() is not None:
            files[name] = (part.get_filename(), payload)
        else:
            fields[name] = payload.decode("utf-8")
    return fields, files


class Collector(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None
    lock = threading.Lock()

    def log_message(self, format, *args):
        sys.stderr.write("collector: " + format % args + "\n")

    def answer(self, status, text):
        body = text.encode("ascii")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.path != UPLOAD_PATH:
            return self.answer(404, "404 Not Found")
        length = int(self.headers.get("Content-Length", "0"))
        if length <= 0 or length > MAX_BODY:
            return self.answer(411, "411 Length Required")
        body = self.rfile.read(length)
        try:
            fields, files = parse_form(self.headers.get("Content-Type", ""), body)
        except (ValueError, UnicodeDecodeError) as error:
            return self.answer(400, "400 Bad form: %s" % error)
        missing = [name for name in FIELDS if name not in fields]
        if missing or set(files) != {FILE_FIELD}:
            return self.answer(400, "400 Missing fields %s or the file" % missing)
        file_name, zipped = files[FILE_FIELD]
        if hashlib.md5(zipped).hexdigest() != fields["md5"]:
            return self.answer(450, "450 Invalid MD5 hash")
        try:
            archive = zipfile.ZipFile(io.BytesIO(zipped))
            if archive.testzip() is not None:
                raise zipfile.BadZipFile("a file's CRC is wrong")
        except zipfile.BadZipFile as error:
            return self.answer(451, "451 Bad zip: %s" % error)
        with Collector.lock:
            received = os.path.join(Collector.state, "received")
            os.makedirs(received, exist_ok=True)
            folder = os.path.join(received, "%d-%s" % (len(os.listdir(received)) + 1, fields["crashguid"]))
            os.makedirs(os.path.join(folder, "files"))
            for name in archive.namelist():
                if "/" in name or "\\" in name or name in (".", ".."):
                    return self.answer(452, "452 A file name leaves the report: %r" % name)
                with open(os.path.join(folder, "files", name), "wb") as out:
                    out.write(archive.read(name))
            record = dict(fields, fileName=file_name, files=sorted(archive.namelist()))
            with open(os.path.join(folder, "fields.json.part"), "w") as out:
                json.dump(record, out, indent=1, sort_keys=True)
            os.rename(os.path.join(folder, "fields.json.part"), os.path.join(folder, "fields.json"))
        self.answer(200, "200 Success")


def serve_down(listener):
    while True:
        connection, _ = listener.accept()
        connection.close()


def main():
    parser = argparse.ArgumentParser(prog="collector.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--state", required=True)
    arguments = parser.parse_args()
    Collector.state = arguments.state
    server = ThreadingHTTPServer(("127.0.0.1", 0), Collector)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    down = socket.socket()
    down.bind(("127.0.0.1", 0))
    down.listen(8)
    threading.Thread(target=serve_down, args=(down,), daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    for name, port in (("down-port", down.getsockname()[1]), ("port", server.server_address[1])):
        with open(os.path.join(arguments.state, name + ".part"), "w") as out:
            out.write("%d\n" % port)
        os.rename(os.path.join(arguments.state, name + ".part"), os.path.join(arguments.state, name))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
