import { describe, expect, it } from "vitest";
import { defaultSettings, normaliseSettings } from "../settings/settings";
import { normaliseFingerprint, trustQuestion, untrustedFingerprint } from "./tlsTrust";

const FP = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";

describe("certificate trust", () => {
  it("reads the fingerprint only from a refusal the player may overrule", () => {
    const untrusted = `the game's certificate is not trusted (self-signed certificate). Its SHA-256 fingerprint is ${FP}; trust it for this world only if the game publishes the same fingerprint`;
    expect(untrustedFingerprint(untrusted)).toBe(FP);
    // A pinned certificate that changed is never offered for trust.
    expect(
      untrustedFingerprint(`the game's certificate is not the one trusted for this world (its SHA-256 fingerprint is ${FP}); refused.`),
    ).toBeNull();
    expect(untrustedFingerprint("Connection refused (os error 111)")).toBeNull();
    expect(untrustedFingerprint(null)).toBeNull();
  });

  it.each([
    [FP, FP],
    [FP.toLowerCase(), FP],
    [FP.replace(/:/g, ""), FP],
    ["AB:CD", null],
    [FP.replace("AB", "XY"), null],
    [42, null],
    [null, null],
  ])("normalises the pin %s", (input, expected) => expect(normaliseFingerprint(input)).toBe(expected));

  it("names the world and the fingerprint in the question", () => {
    const q = trustQuestion("Demo", FP);
    expect(q).toContain("Demo");
    expect(q).toContain(`SHA-256 ${FP}`);
  });
});

describe("the world record's TLS fields", () => {
  it("keeps a boolean tls and a valid pin, and drops anything else", () => {
    const raw = {
      version: 1,
      seededWorlds: ["veldrane3"],
      worlds: [
        { id: "a", host: "a.example", port: 4000, tls: true, tlsPin: FP.toLowerCase() },
        { id: "b", host: "b.example", port: 4000, tls: "yes", tlsPin: "nonsense" },
        { id: "c", host: "c.example", port: 4000 },
      ],
    };
    const s = normaliseSettings(raw, false)!;
    expect(s.worlds.map((w) => [w.id, w.tls, w.tlsPin])).toEqual([
      ["a", true, FP],
      ["b", false, null],
      ["c", false, null],
    ]);
  });

  it("offers the local world's encrypted port in development builds only", () => {
    expect(defaultSettings(true).worlds.find((w) => w.tls)?.port).toBe(4443);
    expect(defaultSettings(false).worlds.some((w) => w.tls)).toBe(false);
  });
});
