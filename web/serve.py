#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1 only, with the types the page needs.

    python3 web/serve.py --dir build-web --port 8765 [--isolate]

--isolate adds the cross-origin headers a threaded build would need. Files are served from the
folder only: the standard handler refuses paths that leave it.
"""
import argparse
import functools
import http.server


class Handler(http.server.SimpleHTTPRequestHandler):
    isolate = False
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        if self.isolate:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default="build-web")
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--isolate", action="store_true")
    args = parser.parse_args()
    Handler.isolate = args.isolate
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), functools.partial(Handler, directory=args.dir))
    print(f"serving {args.dir} on http://127.0.0.1:{server.server_port}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
