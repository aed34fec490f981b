#!/usr/bin/env python3
"""A loopback update feed for the scenarios: serves a manifest and packages from a folder.

    update_feed.py FOLDER [LOG]

Listens on 127.0.0.1 on a free port and prints the port on the first line of its output.
GET /<name> answers FOLDER/<name> (manifest.json, packages); every request path is appended to
LOG when given, so a scenario can tell whether the feed was asked at all.
"""
import http.server
import os
import sys

folder = sys.argv[1]
log = sys.argv[2] if len(sys.argv) > 2 else None


class Feed(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if log:
            with open(log, "a", encoding="utf-8") as out:
                out.write(self.path + "\n")
        name = os.path.basename(self.path.split("?", 1)[0])
        path = os.path.join(folder, name)
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json" if name.endswith(".json") else "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed)
print(server.server_address[1], flush=True)
server.serve_forever()
