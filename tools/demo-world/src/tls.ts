// The demo world's encrypted port: the same game behind TLS, with a self-signed certificate as
// many games use. The certificate is made with the system's openssl on first use and kept
// where --tls-cert/--tls-key point, so a player trusts it once; without those it lives in a
// temporary folder for this run only.

import { spawnSync } from "node:child_process";
import { X509Certificate } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export interface TlsFiles {
  cert: Buffer;
  key: Buffer;
  fingerprint: string;
}

export function loadOrMakeCertificate(certPath?: string, keyPath?: string): TlsFiles {
  let cert = certPath;
  let key = keyPath;
  if (!cert || !key) {
    const dir = mkdtempSync(join(tmpdir(), "demo-world-tls-"));
    cert = join(dir, "cert.pem");
    key = join(dir, "key.pem");
  }
  if (!existsSync(cert) || !existsSync(key)) {
    mkdirSync(dirname(cert), { recursive: true });
    mkdirSync(dirname(key), { recursive: true });
    const made = spawnSync(
      "openssl",
      ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-subj", "/CN=localhost",
        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    if (made.status !== 0) throw new Error(`could not make a certificate with openssl: ${made.stderr?.toString().trim()}`);
  }
  const certPem = readFileSync(cert);
  return { cert: certPem, key: readFileSync(key), fingerprint: new X509Certificate(certPem).fingerprint256 };
}
