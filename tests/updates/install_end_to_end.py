#!/usr/bin/env python3
"""An installed release replaces itself: package the test build twice (the installed version and
a newer one), install the first into a temporary prefix, offer the second from a local HTTPS
server whose certificate only this test trusts, and drive the installed probe through
check_update and install_update. The newer release must be in place and running in the same
process afterwards; a tampered package must change nothing and say why."""
import argparse
import base64
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


class Probe:
    def __init__(self, exe, env):
        self.proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, text=True, bufsize=1)
        self.next_id = 0

    def call(self, cmd, args=None):
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args or {}}) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError(f"the probe ended while answering {cmd}")
            reply = json.loads(line)
            if reply.get("id") == self.next_id:
                return reply

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=20)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    package = os.path.join(args.source, "scripts", "package-release")

    with tempfile.TemporaryDirectory(prefix="veldrane-update-e2e-") as tmp:
        www = os.path.join(tmp, "www")
        prefix = os.path.join(tmp, "prefix")
        os.makedirs(www)
        run(package, args.build, os.path.join(tmp, "old"), "0.1.12")
        run(package, args.build, www, "9.9.9")
        newer = os.path.join(www, "veldrane-9.9.9-linux-x86_64.tar.gz")

        # Install the older release as a player would.
        run("tar", "-xzf", os.path.join(tmp, "old", "veldrane-0.1.12-linux-x86_64.tar.gz"), "-C", tmp)
        run(os.path.join(tmp, "veldrane-0.1.12-linux-x86_64", "install"), "--prefix", prefix)
        lib = os.path.join(prefix, "lib", "veldrane-client")
        desktop = os.path.join(prefix, "share", "applications", "org.veldrane.client.desktop")
        assert f"Exec={lib}/bin/veldrane" in open(desktop).read(), "menu entry does not start the installed client"
        assert os.path.isfile(os.path.join(prefix, "share", "icons", "hicolor", "128x128", "apps", "org.veldrane.client.png"))
        assert os.path.realpath(os.path.join(prefix, "bin", "veldrane")) == os.path.join(lib, "bin", "veldrane")

        run("minisign", "-G", "-W", "-p", os.path.join(tmp, "k.pub"), "-s", os.path.join(tmp, "k.key"))
        run("minisign", "-S", "-s", os.path.join(tmp, "k.key"), "-m", newer)
        signature = open(newer + ".minisig").read()
        cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert)
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "https_server.py"), "--dir", www,
                                   "--cert", cert, "--key", key], stdout=subprocess.PIPE, text=True)
        try:
            port = server.stdout.readline().strip()
            base = f"https://127.0.0.1:{port}"

            def offer(package_name, sig):
                manifest = {"version": "9.9.9", "notes": "Novidades",
                            "platforms": {"linux-x86_64": {"url": f"{base}/{package_name}",
                                                           "signature": base64.b64encode(sig.encode()).decode()}}}
                with open(os.path.join(www, "latest.json"), "w") as f:
                    json.dump(manifest, f)

            env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=tmp,
                       VELDRANE_TEST_UPDATE_ENDPOINT=f"{base}/latest.json",
                       VELDRANE_TEST_UPDATE_PUBLIC_KEY=open(os.path.join(tmp, "k.pub")).read(),
                       VELDRANE_TEST_UPDATE_CA_FILE=cert, VELDRANE_TEST_UPDATE_VERSION="0.1.12")
            probe_exe = os.path.join(prefix, "bin", "veldrane-probe")

            # A tampered package: refused, the installation untouched, the reason given.
            with open(newer, "rb") as f:
                data = bytearray(f.read())
            data[len(data) // 2] ^= 0xFF
            with open(os.path.join(www, "tampered.tar.gz"), "wb") as f:
                f.write(data)
            offer("tampered.tar.gz", signature)
            probe = Probe(probe_exe, env)
            assert probe.call("install_update") == {"id": 1, "err": "no update to install"}
            reply = probe.call("check_update")
            assert reply == {"id": 2, "ok": {"version": "9.9.9", "notes": "Novidades"}}, reply
            reply = probe.call("install_update")
            assert reply == {"id": 3, "err": "Signature verification failed"}, reply
            assert open(os.path.join(lib, "VERSION")).read().strip() == "0.1.12"
            assert sorted(os.listdir(os.path.join(prefix, "lib"))) == ["veldrane-client"], os.listdir(os.path.join(prefix, "lib"))
            probe.close()

            # The signed package: installed, and the process goes on as the new release.
            offer("veldrane-9.9.9-linux-x86_64.tar.gz", signature)
            probe = Probe(probe_exe, env)
            old_inode = os.stat(os.path.join(lib, "bin", "veldrane-probe")).st_ino
            reply = probe.call("check_update")
            assert reply["ok"]["version"] == "9.9.9", reply
            probe.proc.stdin.write(json.dumps({"id": 99, "cmd": "install_update", "args": {}}) + "\n")
            probe.proc.stdin.flush()
            deadline = time.time() + 60
            while open(os.path.join(lib, "VERSION")).read().strip() != "9.9.9":
                assert time.time() < deadline, "the new release was not put in place"
                time.sleep(0.05)
            # The same process now runs the new executable and still answers.
            deadline = time.time() + 30
            while os.stat(f"/proc/{probe.proc.pid}/exe").st_ino == old_inode:
                assert time.time() < deadline, "the client did not restart from the new release"
                time.sleep(0.05)
            assert os.stat(f"/proc/{probe.proc.pid}/exe").st_ino == os.stat(os.path.join(lib, "bin", "veldrane-probe")).st_ino
            probe.next_id = 100
            assert probe.call("platform") == {"id": 101, "ok": "linux"}
            probe.close()
            assert sorted(os.listdir(os.path.join(prefix, "lib"))) == ["veldrane-client"]
        finally:
            server.terminate()
            server.wait()
    print("updates end to end: passed")


if __name__ == "__main__":
    main()
