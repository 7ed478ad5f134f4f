import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  defaultAlias,
  defaultTimer,
  defaultTrigger,
  emptyTriggerSet,
  type TimerItem,
  type TriggerItem,
  type TriggerSetItem,
} from "../controller/triggers/triggerSet";
import {
  countItems,
  decodeListBytes,
  fileNameSlug,
  listFileName,
  mergeTriggerList,
  readTriggerList,
  writeTriggerList,
} from "./triggerList";

const fixture = (name: string) => new Uint8Array(readFileSync(join(__dirname, "fixtures", name)));
const NOW = new Date(Date.UTC(2026, 11, 14, 9, 5, 7));

function smallSet(): TriggerSetItem[] {
  return [
    {
      ...defaultTrigger(),
      id: "tgold0001",
      name: "gold",
      group: "Loot",
      match: "You get * gold & \"more\" <coins>",
      matchFg: 0xffff00,
      matchBg: 0x123456,
      fg: 0x00ff00,
      bold: true,
      omit: true,
      sound: "file",
      soundFile: "/snd/coin.wav",
      soundInactiveOnly: true,
      send: "say rich!\nsplit %1 & <all>",
      sendTo: "note",
      world: "veldrane3",
      character: "Ana",
    },
    { ...defaultAlias(), id: "talias001", match: "k *", send: "kill %1", sendTo: "command", enabled: false },
    { ...defaultTimer(), id: "ttimer001", interval: 3725, offset: 90, send: "save", whileDisconnected: true },
    { ...defaultTimer(), id: "ttimer002", when: "at", at: 3600 * 7 + 30, sound: "beep", oneShot: true },
  ];
}

describe("writing trigger lists", () => {
  it("writes the exact text of a small set, CR LF, no byte-order mark", () => {
    const bytes = writeTriggerList(smallSet(), NOW);
    expect(Buffer.from(bytes).equals(Buffer.from(fixture("small.triggers")))).toBe(true);
    expect([...bytes.slice(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(bytes).replace(/\r\n/g, "")).not.toMatch(/[\r\n]/);
  });

  it("reads its own file back to the same items", () => {
    const read = readTriggerList(decodeListBytes(writeTriggerList(smallSet(), NOW)));
    expect(read.ours).toBe(true);
    expect(read.worlds).toEqual(["veldrane3"]);
    expect(read.switchedOff).toEqual([]);
    // The match background is not one of the named colours, so it does not survive the file.
    const expected = smallSet();
    (expected[0] as TriggerItem).matchBg = null;
    expect(read.items).toEqual(expected);
  });

  it("writes only the kinds that have items", () => {
    const text = new TextDecoder().decode(writeTriggerList([{ ...defaultTimer(), id: "tx" }], NOW));
    expect(text).toContain("<timers");
    expect(text).not.toContain("<triggers");
    expect(text.endsWith("</muclient>\r\n")).toBe(true);
  });
});

describe("reading lists from other clients", () => {
  const read = readTriggerList(decodeListBytes(fixture("mushclient.mct")));
  const triggers = read.items.filter((i): i is TriggerItem => i.kind === "trigger");
  const byMatch = (m: string) => triggers.find((t) => t.match.startsWith(m))!;

  it("orders by sequence, then file order, and is not ours", () => {
    expect(read.ours).toBe(false);
    expect(triggers.map((t) => t.match.split(" ")[0])).toEqual([
      "Café", "Advertisement:", "^You", "*", "gold:", "You", "a", "level",
    ]);
    expect(read.items.map((i) => i.kind)).toEqual([...Array(8).fill("trigger"), "alias", "timer", "timer", "timer"]);
    expect(read.items.every((i) => i.world === "" && i.character === "" && /^t[0-9a-z]{8}$/.test(i.id))).toBe(true);
  });

  it("switches off what cannot run here, with the reason", () => {
    expect(read.switchedOff.map((s) => [(s.item as TriggerItem).match, s.reason])).toEqual([
      ["^You are hit by (\\w+)!$", "sends to a script"],
      ["gold: *", "sends somewhere this client can't"],
      ["You feel @target near", "uses @variables"],
      ["a line that spans", "matches several lines"],
      ["level up", "only runs a script"],
    ]);
    expect(read.switchedOff.every((s) => s.item.enabled === false)).toBe(true);
    expect(byMatch("^You").sendTo).toBe("game");
  });

  it("reads groups, regular expressions, omit, colours and sounds", () => {
    const hit = byMatch("^You");
    expect([hit.group, hit.regexp, hit.ignoreCase]).toEqual(["Combat", true, true]);
    expect(byMatch("Advertisement").omit).toBe(true);
    const tell = byMatch("*");
    expect([tell.fg, tell.bg, tell.matchFg, tell.bold, tell.enabled]).toEqual([0xff00ff, null, 0xff0000, true, true]);
    const cafe = byMatch("Café");
    // A lone Windows-1252 byte and an entity; an unknown entity stays as written.
    expect(cafe.match).toBe("Café & bar \u263a &nbsp;");
    expect([cafe.sound, cafe.enabled]).toEqual(["beep", false]);
    expect(cafe.send).toBe("sit\norder <tea>");
  });

  it("reads aliases and timers with hours, minutes and seconds", () => {
    const alias = read.items.find((i) => i.kind === "alias")!;
    expect(alias).toMatchObject({ name: "heal", group: "Curé", match: "hh *", sendTo: "note", ignoreCase: false, send: "cast 'heal' %1\nrest" });
    const timers = read.items.filter((i): i is TimerItem => i.kind === "timer");
    expect(timers.map((t) => [t.when, t.interval, t.offset, t.at, t.oneShot, t.whileDisconnected, t.sendTo])).toEqual([
      ["every", 3724, 0, 0, false, false, "game"],
      ["at", 60, 0, 3600, true, true, "game"],
      ["every", 300, 90, 0, false, false, "command"],
    ]);
  });

  it("refuses text without a list, and tolerates broken markup", () => {
    expect(() => readTriggerList("<muclient><world/></muclient>")).toThrow("This file has no triggers, aliases or timers.");
    expect(() => readTriggerList("{\"not\": \"xml\"}")).toThrow("This file has no triggers, aliases or timers.");
    const broken = readTriggerList("<triggers><trigger match='a &#10;b' enabled=1><send>x</trigger></bogus>");
    expect(broken.items).toHaveLength(1);
    expect(broken.items[0]).toMatchObject({ match: "a \nb", enabled: true, send: "x" });
  });
});

describe("decoding list bytes", () => {
  it.each([
    ["UTF-8 with a byte-order mark", [0xef, 0xbb, 0xbf, 0x43, 0xc3, 0xa9], "Cé"],
    ["Windows-1252 and UTF-8 mixed", [0xe9, 0x20, 0xc3, 0xa9, 0x20, 0x80], "é é €"],
    ["a truncated sequence", [0x61, 0xe2, 0x82], "aâ‚"],
    ["a four-byte sequence", [0xf0, 0x9f, 0x98, 0x80], "😀"],
    ["an overlong lead byte", [0xc0, 0xaf], "À¯"],
  ])("%s", (_, bytes, text) => {
    expect(decodeListBytes(Uint8Array.from(bytes))).toBe(text);
  });
});

describe("merging a list into the current set", () => {
  const own = (items: TriggerSetItem[]) => readTriggerList(decodeListBytes(writeTriggerList(items, NOW)));

  it("importing the same own export twice replaces every item the second time", () => {
    const first = mergeTriggerList(emptyTriggerSet(), own(smallSet()), "veldrane3");
    expect([first.added, first.replaced]).toEqual([4, 0]);
    const second = mergeTriggerList(first.set, own(smallSet()), "veldrane3");
    expect([second.added, second.replaced]).toEqual([0, 4]);
    expect(second.set.items.map((i) => i.id)).toEqual(first.set.items.map((i) => i.id));
  });

  it("places items in the target world, keeps all-worlds items of own files, replaces by match", () => {
    const current = emptyTriggerSet();
    current.items.push({ ...defaultTrigger(), id: "tmine0001", match: "* tells you, '*'", world: "w2", send: "old" });
    current.items.push({ ...defaultTrigger(), id: "ttaken001", match: "other" });
    const foreign = readTriggerList(decodeListBytes(fixture("mushclient.mct")));
    const merged = mergeTriggerList(current, foreign, "w2");
    expect(merged.replaced).toBe(1);
    expect(merged.added).toBe(foreign.items.length - 1);
    expect(merged.set.items[0]).toMatchObject({ id: "tmine0001", send: "say thanks, %1", world: "w2" });
    expect(merged.set.items.slice(2).every((i) => i.world === "w2")).toBe(true);

    // An own file's all-worlds item stays for all worlds; a world's item goes to the target,
    // and an id already taken in another scope gets a new one.
    const mine = own([
      { ...defaultAlias(), id: "tnew00001", match: "zz" },
      { ...defaultAlias(), id: "ttaken001", match: "yy", world: "w9", character: "Bo" },
    ]);
    const again = mergeTriggerList(current, mine, "w2");
    expect(again.set.items.slice(2).map((i) => [i.world, i.character, i.id === "ttaken001"])).toEqual([
      ["", "", false],
      ["w2", "Bo", false],
    ]);
  });
});

describe("wording", () => {
  it.each([
    [[], "nothing"],
    [["trigger"], "1 trigger"],
    [["trigger", "trigger", "alias"], "2 triggers and 1 alias"],
    [["trigger", "trigger", "alias", "timer", "timer", "timer"], "2 triggers, 1 alias and 3 timers"],
  ])("countItems %j", (kinds, text) => {
    const items = (kinds as string[]).map((k) => (k === "alias" ? defaultAlias() : k === "timer" ? defaultTimer() : defaultTrigger()));
    expect(countItems(items)).toBe(text);
  });

  it("names files by a slug of the world", () => {
    expect(listFileName("Veldrane3 (Local dév)  world")).toBe("veldrane.veldrane3-local-dev-world.triggers");
    expect(listFileName("!!!")).toBe("veldrane.all.triggers");
    expect(listFileName(null)).toBe("veldrane.all.triggers");
    expect(fileNameSlug("Veldrane.My-World.TRIGGERS")).toBe("my-world");
    expect(fileNameSlug("other.mct")).toBeNull();
  });
});
