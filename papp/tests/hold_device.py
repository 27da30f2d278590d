#!/usr/bin/env python3
"""Printers on socket:// device URIs for the Printer Application's tests,
each able to stop reading part of the way through a job's stream.

    hold_device.py DIR NAME:HOLD ...

Each NAME listens on a free loopback port (written to DIR/NAME.port), takes
one connection and writes every byte it receives to DIR/NAME.prn. With a
HOLD above 0 it stops reading once it has HOLD bytes, creates DIR/NAME.held
and reads on only when DIR/NAME.go exists; the printer's small receive
buffer then stops the job's writes until then. At the end of the stream it
creates DIR/NAME.done. DIR/ready appears when every port is listening; the
program ends when every stream has ended.
"""
import os
import socket
import sys
import threading
import time

RECEIVE_BUFFER = 32 * 1024


def serve(directory, name, hold, listener):
    connection, _ = listener.accept()
    listener.close()
    received = 0
    with open(os.path.join(directory, name + ".prn"), "wb") as out:
        while True:
            want = 1 << 16
            if 0 < hold and received < hold:
                want = min(want, hold - received)
            data = connection.recv(want)
            if not data:
                break
            out.write(data)
            received += len(data)
            if hold > 0 and received == hold:
                out.flush()
                open(os.path.join(directory, name + ".held"), "w").close()
                go = os.path.join(directory, name + ".go")
                while not os.path.exists(go):
                    time.sleep(0.05)
    connection.close()
    open(os.path.join(directory, name + ".done"), "w").close()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    threads = []
    for arg in sys.argv[2:]:
        name, hold = arg.split(":")
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        with open(os.path.join(directory, name + ".port"), "w") as f:
            f.write("%d\n" % listener.getsockname()[1])
        threads.append(threading.Thread(target=serve, args=(directory, name, int(hold), listener)))
    for t in threads:
        t.start()
    open(os.path.join(directory, "ready"), "w").close()
    for t in threads:
        t.join()


if __name__ == "__main__":
    main()
