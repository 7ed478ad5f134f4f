#!/usr/bin/env python3
"""A game server behind TLS for the connection tests: greets, echoes each line as
"ouvi: <line>", and with --mccp compresses its greeting with MCCP v2 inside the TLS stream.
With --stall it accepts connections and never starts the handshake. Prints its port."""
import argparse
import socket
import ssl
import sys
import threading
import zlib

IAC, SB, SE, WILL, DO = 255, 250, 240, 251, 253
COMPRESS2 = 86


def serve(conn, mccp):
    try:
        if mccp:
            conn.sendall(bytes([IAC, WILL, COMPRESS2]))
            got = b""
            while bytes([IAC, DO, COMPRESS2]) not in got:
                chunk = conn.recv(64)
                if not chunk:
                    return
                got += chunk
            conn.sendall(bytes([IAC, SB, COMPRESS2, IAC, SE]))
            z = zlib.compressobj()
            conn.sendall(z.compress(b"Texto comprimido dentro do TLS\r\n" * 50) + z.flush(zlib.Z_SYNC_FLUSH))
        else:
            conn.sendall(b"Bem-vindo ao jogo seguro\r\n")
        buffered = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                return
            buffered += chunk
            while b"\r\n" in buffered:
                line, buffered = buffered.split(b"\r\n", 1)
                conn.sendall(b"ouvi: " + line + b"\r\n")
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--mccp", action="store_true")
    parser.add_argument("--stall", action="store_true")
    args = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    context = None
    if not args.stall:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    held = []
    while True:
        conn, _ = listener.accept()
        if args.stall:
            held.append(conn)  # never answers the client's hello
            continue
        try:
            tls = context.wrap_socket(conn, server_side=True)
        except (OSError, ssl.SSLError):
            conn.close()
            continue
        threading.Thread(target=serve, args=(tls, args.mccp), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
