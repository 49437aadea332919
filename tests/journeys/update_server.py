#!/usr/bin/python3
"""The update server of the update journey, run in the receiver's network
namespace: HTTPS on --address:--port with a certificate for the update
host's name. It answers the update check with what the file --reply holds
at that moment ({"version": "1.0.1.0", "sha1": "<hex>", "package":
"Vazedu-1.0.1-win64.zip"}) and serves the packages of --packages.

  update_server.py --address 10.77.0.2 --cert server.pem --key server.key
      --packages DIR --reply reply.json --log requests.txt

It writes one line per request to --log ("GET <path>") and ends after
--lifetime seconds or when the process that started it is gone."""
import argparse
import http.server
import json
import os
import ssl
import threading
import time
import urllib.parse

HOST = 'update.vazedu.com'
CHECK_PATH = '/zedizora/getversion'


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--address', required=True)
    p.add_argument('--port', type=int, default=8502)
    p.add_argument('--cert', required=True)
    p.add_argument('--key', required=True)
    p.add_argument('--packages', required=True)
    p.add_argument('--reply', required=True)
    p.add_argument('--log', required=True)
    p.add_argument('--lifetime', type=int, default=900)
    args = p.parse_args()
    log = open(args.log, 'a', buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        timeout = 30  # a stalled connection does not hold the server

        def do_GET(self):
            log.write('GET %s\n' % self.path)
            path = urllib.parse.urlsplit(self.path).path
            name = path[len('/packages/'):] if path.startswith('/packages/') else ''
            if path == CHECK_PATH:
                with open(args.reply) as f:
                    offer = json.load(f)
                body = json.dumps({'code': 0, 'version_name': offer['version'], 'version': offer['version'],
                                   'sha1': offer['sha1'], 'url': 'https://%s:%d/packages/%s'
                                   % (HOST, args.port, offer['package'])}).encode()
                kind = 'application/json'
            elif name and '/' not in name and os.path.isfile(os.path.join(args.packages, name)):
                with open(os.path.join(args.packages, name), 'rb') as f:
                    body = f.read()
                kind = 'application/zip'
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header('Content-Type', kind)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer((args.address, args.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    log.write('listening\n')

    parent = os.getppid()
    end = time.monotonic() + args.lifetime

    def watch():
        while time.monotonic() < end and os.getppid() == parent:
            time.sleep(0.5)
        server.shutdown()
    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever(poll_interval=0.5)


if __name__ == '__main__':
    main()
