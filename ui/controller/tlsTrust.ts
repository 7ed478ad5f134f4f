// Encrypted worlds: the certificate a game presents is either trusted by the system or pinned
// by the player for that world. When the core refuses an unknown certificate it says so with
// the certificate's fingerprint, and the player may trust exactly that one.

export { normaliseFingerprint } from "../settings/settings";

/** The core's refusal of a certificate nobody vouched for (not of a changed pinned one). */
const UNTRUSTED = /the game's certificate is not trusted \(.*\)\. Its SHA-256 fingerprint is ((?:[0-9A-F]{2}:){31}[0-9A-F]{2})/;

/** The fingerprint the player may choose to trust, when `reason` is that kind of refusal. */
export function untrustedFingerprint(reason: string | null | undefined): string | null {
  const m = reason ? UNTRUSTED.exec(reason) : null;
  return m ? m[1] : null;
}

export function trustQuestion(worldName: string, fingerprint: string): string {
  return (
    `The certificate of ${worldName} is not signed by an authority this system trusts. ` +
    `Games often use such certificates; trust it only if the game publishes this fingerprint:\n\n` +
    `SHA-256 ${fingerprint}\n\n` +
    `Once trusted, only this certificate is accepted for ${worldName}; a different one is refused.`
  );
}
