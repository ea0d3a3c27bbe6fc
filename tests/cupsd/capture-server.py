#!/usr/bin/env python3
"""A capture printer for tests: records the bytes of every job that reaches it.

The socket backend of CUPS opens one TCP connection per job, writes the job's bytes and
closes its side. Each connection is read to its end and saved as DIR/NNNNNN.job (numbered
from 000001 in the order of arrival); a job becomes visible only once it is complete, as the
file is written under a temporary name first and then renamed.

Usage: capture-server.py DIR PORTFILE [DELAY]
  Listens on 127.0.0.1 on a free port and writes that port number to PORTFILE.
  DELAY (seconds, default 0) is spent before each connection is accepted, so that the
  printer is slow and jobs pile up in the spooler. Connections are served one at a time.
"""
import os
import socket
import sys
import time


def main():
    out_dir, port_file = sys.argv[1], sys.argv[2]
    delay = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    os.makedirs(out_dir, exist_ok=True)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(tmp, port_file)

    count = 0
    while True:
        if delay > 0:
            time.sleep(delay)
        conn, _ = server.accept()
        chunks = []
        with conn:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                chunks.append(data)
            # Saved before the connection closes: the backend waits for that close, so a job
            # that the scheduler calls completed is already on disk.
            count += 1
            name = os.path.join(out_dir, "%06d.job" % count)
            with open(name + ".tmp", "wb") as f:
                f.write(b"".join(chunks))
            os.rename(name + ".tmp", name)


if __name__ == "__main__":
    main()
