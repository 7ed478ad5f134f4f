import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { hashPassword, loadCharacters, setPassword, verifyPassword } from "../src/characters.js";
import { decodeText, encodeText } from "../src/charset.js";
import { stripCodes, toAnsi } from "../src/colour.js";
import { escapeIac, frameSubnegotiation } from "../src/telnet.js";

describe("game colour codes", () => {
  const rows: [string, string, string][] = [
    ["a dim colour", "&rx", "\x1b[0;31mx"],
    ["a bright colour through bold", "&Rx", "\x1b[0;1;31mx"],
    ["a background", "&4x", "\x1b[44mx"],
    ["underline and back to plain", "&ux&n", "\x1b[4mx\x1b[0m"],
    ["a literal ampersand", "a&&b", "a&b"],
    ["an unknown code stays", "&zx", "&zx"],
    ["a final lone ampersand", "x&", "x&"],
  ];
  for (const [name, input, ansi] of rows) {
    it(`turns ${name} into ANSI`, () => assert.equal(toAnsi(input), ansi));
  }
  it("strips codes for plain text", () => assert.equal(stripCodes("&Yo &&goblin&n"), "o &goblin"));
});

describe("text encodings", () => {
  it("encodes Windows-1252 with ? for what it lacks", () => {
    assert.deepEqual([...encodeText("ação€一😀—", "cp1252")], [0x61, 0xe7, 0xe3, 0x6f, 0x80, 0x3f, 0x3f, 0x97]);
  });
  it("decodes Windows-1252 and UTF-8", () => {
    assert.equal(decodeText(Uint8Array.from([0x80, 0xe7]), "cp1252"), "€ç");
    assert.equal(decodeText(Buffer.from("coração"), "utf8"), "coração");
  });
  it("doubles IAC in data and in subnegotiations", () => {
    assert.deepEqual([...escapeIac(Buffer.from([1, 255, 2]))], [1, 255, 255, 2]);
    assert.deepEqual([...frameSubnegotiation(201, Buffer.from([255]))], [255, 250, 201, 255, 255, 255, 240]);
  });
});

describe("character file", () => {
  const dir = mkdtempSync(join(tmpdir(), "demo-world-"));
  const good = { name: "Ana", password: hashPassword("segredo"), level: 5, remort: 0, race: "Humana", class: "Maga" };

  it("verifies passwords against their hash", () => {
    assert.equal(verifyPassword("segredo", good.password), true);
    assert.equal(verifyPassword("Segredo", good.password), false);
    assert.equal(verifyPassword("segredo", "plain text"), false);
  });

  const broken: [string, string, RegExp][] = [
    ["not JSON", "{", /cannot read the character file/],
    ["no list", "{}", /"characters" must be a list/],
    ["a clear-text password", JSON.stringify({ characters: [{ ...good, password: "segredo" }] }), /scrypt hash/],
    ["a name twice", JSON.stringify({ characters: [good, { ...good, name: "ana" }] }), /appears twice/],
    ["a bad level", JSON.stringify({ characters: [{ ...good, level: 0 }] }), /bad level/],
  ];
  for (const [name, content, error] of broken) {
    it(`refuses a file with ${name}`, () => {
      const path = join(dir, "broken.json");
      writeFileSync(path, content);
      assert.throws(() => loadCharacters(path), error);
    });
  }

  it("changes one password and keeps the rest of the file", () => {
    const path = join(dir, "characters.json");
    writeFileSync(path, JSON.stringify({ characters: [good] }));
    setPassword(path, "ana", "outra");
    const [ana] = loadCharacters(path);
    assert.equal(verifyPassword("outra", ana.password), true);
    assert.equal(ana.class, "Maga");
    assert.doesNotMatch(readFileSync(path, "utf8"), /outra/);
  });

  it("ships the practice characters", () => {
    const list = loadCharacters(new URL("../../characters.json", import.meta.url).pathname);
    const tester = list.find((c) => c.name === "Tester")!;
    const visitante = list.find((c) => c.name === "Visitante")!;
    assert.equal(tester.level, 105);
    assert.ok(verifyPassword("tester", tester.password));
    assert.ok(visitante.level <= 100);
    assert.ok(verifyPassword("visitante", visitante.password));
  });
});
