// The practice characters of the demo world live in the server's own configuration file
// (characters.json beside package.json). Passwords are kept only as salted scrypt hashes and
// compared in constant time; `npm run set-password` writes a new one.

import { randomBytes, scryptSync, timingSafeEqual } from "node:crypto";
import { readFileSync, renameSync, writeFileSync } from "node:fs";

/** The highest mortal level; 101 and up are the game's administrators. */
export const MAX_MORTAL_LEVEL = 100;

export interface CharacterRecord {
  name: string;
  /** "scrypt$<salt hex>$<hash hex>" */
  password: string;
  level: number;
  remort: number;
  race: string;
  class: string;
  sex?: "m" | "f";
  pretitle?: string;
  title?: string;
  alignment?: number;
  clan?: { abbrev: string; name: string; color: string };
  stats?: Partial<Record<"str" | "stradd" | "int" | "wis" | "dex" | "con" | "cha", number>>;
}

export interface CharacterFile {
  characters: CharacterRecord[];
}

const KEY_LENGTH = 32;
const NAME_PATTERN = /^[A-Za-zÀ-ÿ]{2,20}$/;

export function hashPassword(password: string): string {
  const salt = randomBytes(16);
  const hash = scryptSync(password, salt, KEY_LENGTH);
  return `scrypt$${salt.toString("hex")}$${hash.toString("hex")}`;
}

export function verifyPassword(password: string, stored: string): boolean {
  const [scheme, saltHex, hashHex] = stored.split("$");
  if (scheme !== "scrypt" || !saltHex || !hashHex) return false;
  const expected = Buffer.from(hashHex, "hex");
  if (expected.length !== KEY_LENGTH) return false;
  const actual = scryptSync(password, Buffer.from(saltHex, "hex"), KEY_LENGTH);
  return timingSafeEqual(actual, expected);
}

export function isImmortal(record: { level: number }): boolean {
  return record.level > MAX_MORTAL_LEVEL;
}

/** Reads and checks the file; a broken file is an error naming what is wrong, never a crash. */
export function loadCharacters(path: string): CharacterRecord[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(readFileSync(path, "utf8"));
  } catch (e) {
    throw new Error(`cannot read the character file ${path}: ${(e as Error).message}`);
  }
  const list = (parsed as CharacterFile | null)?.characters;
  if (!Array.isArray(list)) throw new Error(`${path}: "characters" must be a list`);
  const seen = new Set<string>();
  for (const [i, c] of list.entries()) {
    const where = `${path}: character ${i + 1}`;
    if (typeof c?.name !== "string" || !NAME_PATTERN.test(c.name)) throw new Error(`${where}: bad name`);
    if (seen.has(c.name.toLowerCase())) throw new Error(`${where}: ${c.name} appears twice`);
    seen.add(c.name.toLowerCase());
    if (typeof c.password !== "string" || !c.password.startsWith("scrypt$"))
      throw new Error(`${where}: password must be a scrypt hash (use npm run set-password)`);
    if (!Number.isInteger(c.level) || c.level < 1 || c.level > 110) throw new Error(`${where}: bad level`);
    if (!Number.isInteger(c.remort) || c.remort < 0 || c.remort > 255) throw new Error(`${where}: bad remort`);
    if (typeof c.race !== "string" || typeof c.class !== "string") throw new Error(`${where}: race and class needed`);
  }
  return list;
}

export function findCharacter(list: CharacterRecord[], name: string): CharacterRecord | undefined {
  const wanted = name.trim().toLowerCase();
  return list.find((c) => c.name.toLowerCase() === wanted);
}

/** Replaces one character's password hash, writing the file whole through a temporary file. */
export function setPassword(path: string, name: string, password: string): void {
  const file = JSON.parse(readFileSync(path, "utf8")) as CharacterFile;
  const record = findCharacter(file.characters, name);
  if (!record) throw new Error(`no character named ${name} in ${path}`);
  record.password = hashPassword(password);
  const tmp = `${path}.tmp`;
  writeFileSync(tmp, JSON.stringify(file, null, 2) + "\n");
  renameSync(tmp, path);
}
