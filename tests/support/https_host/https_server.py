#!/usr/bin/env python3
"""A small HTTPS file server for the HTTPS and update-check tests, on 127.0.0.1 only.

    https_server.py ROOT CERT KEY

Serves the files under ROOT (GET only); a missing file is a 404. A path under /slow/ is served
from the rest of the path after half a second. Prints the port it listens on as its first line,
then one line per request ("GET /path STATUS"). Runs until it is stopped.
"""
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/slow/"):
            time.sleep(0.5)
            path = path[len("/slow"):]
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") for p in parts):
            self.send_error(404)
            return
        try:
            with open(os.path.join(self.root, *parts), "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_request(self, code="-", size="-"):
        print("GET", self.path, code, flush=True)

    def log_message(self, format, *args):
        pass


def main():
    root, cert, key = sys.argv[1:4]
    Handler.root = root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
