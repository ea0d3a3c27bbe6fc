#!/usr/bin/env python3
"""A capture printer for tests: records the bytes of every job that reaches it.

The socket backend of CUPS opens one TCP connection per job, writes the job's bytes and
closes its side. Each connection is read to its end and saved as DIR/NNNNNN.job (numbered
from 000001 in the order of arrival); a job becomes visible only once it is complete, as the
file is written under a temporary name first and then renamed.

Usage: capture-server.py DIR PORTFILE [DELAY] [--port PORT] [--drop-first-after BYTES]
  Listens on 127.0.0.1 on a free port (or PORT) and writes that port number to PORTFILE.
  DELAY (seconds, default 0) is spent before each connection is accepted, so that the
  printer is slow and jobs pile up in the spooler. Connections are served one at a time.
  With --drop-first-after, the first connection is reset once BYTES arrived, as a printer
  that is switched off in the middle of a job; it is kept as DIR/dropped, not as a job.
"""
import argparse
import struct
import os
import socket
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("port_file")
    parser.add_argument("delay", nargs="?", type=float, default=0.0)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--drop-first-after", type=int, default=0)
    args = parser.parse_args()
    out_dir, port_file, delay = args.out_dir, args.port_file, args.delay
    drop = args.drop_first_after
    os.makedirs(out_dir, exist_ok=True)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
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
            received = 0
            while True:
                data = conn.recv(65536 if not drop else min(65536, drop - received))
                if not data:
                    break
                chunks.append(data)
                received += len(data)
                if drop and received >= drop:
                    break
            if drop:
                # SO_LINGER of 0: the close resets the connection.
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                with open(os.path.join(os.path.dirname(out_dir), "dropped"), "wb") as f:
                    f.write(b"".join(chunks))
                drop = 0
                continue
            # Saved before the connection closes: the backend waits for that close, so a job
            # that the scheduler calls completed is already on disk.
            count += 1
            name = os.path.join(out_dir, "%06d.job" % count)
            with open(name + ".tmp", "wb") as f:
                f.write(b"".join(chunks))
            os.rename(name + ".tmp", name)


if __name__ == "__main__":
    main()
