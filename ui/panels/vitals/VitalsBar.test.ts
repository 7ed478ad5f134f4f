// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { VitalsBar } from "./VitalsBar";
import {
  barText,
  duration,
  fraction,
  invisMenu,
  prayersMenu,
  rememberedSyslog,
  shortNumber,
  syslogCommand,
  unsavedMenu,
  xpBar,
} from "./vitalsModel";

describe("vitals arithmetic and labels", () => {
  it.each([
    [50, 0, 0, "50/0"],
    [50, 100, 0.5, "50/100"],
    [150, 100, 1, "150/100"],
    [-5, 100, 0, "-5/100"],
    [50, undefined, 0, "50/?"],
    [undefined, 100, 0, ""],
  ])("value %j of %j fills %j and reads %j", (value, max, f, text) => {
    expect(fraction(value, max)).toBe(f);
    expect(barText(value, max)).toBe(text);
  });

  it.each([
    [9999, "9999"],
    [12_345, "12.3k"],
    [123_456, "123k"],
    [1_234_567, "1.2M"],
  ])("short form of %i is %s", (n, text) => {
    expect(shortNumber(n)).toBe(text);
  });

  it.each([
    [59 * 60, "59m"],
    [3600 + 5 * 60, "1h 5m"],
    [2 * 86400 + 4 * 3600 + 59, "2d 4h"],
  ])("duration of %i s is %s", (s, text) => {
    expect(duration(s)).toBe(text);
  });

  it.each([
    ["level 100 remort 255", { level: 100, remort: 255, exp: 1, exptolevel: 1 }, false],
    ["level 100 remort 3", { level: 100, remort: 3, canremort: true }, true],
    ["an immortal", { level: 101, exp: 1, exptolevel: 1 }, false],
    ["no experience numbers", { level: 5 }, false],
  ])("experience bar for %s shown: %s", (_n, status, shown) => {
    expect(xpBar(status).shown).toBe(shown);
  });

  it("works out the experience fraction and texts", () => {
    expect(xpBar({ level: 5, exp: 1500, exptolevel: 500, levelstart: 1000 })).toEqual({
      shown: true,
      fraction: 0.5,
      text: "500",
      title: "Próximo nível: 500 de experiência",
      canRemort: false,
    });
    expect(xpBar({ level: 5, exp: 0, exptolevel: 12_345 })).toMatchObject({ text: "12.3k", title: "Próximo nível: 12.345 de experiência" });
    expect(xpBar({ level: 100, remort: 3, canremort: true })).toMatchObject({ fraction: 1, text: "", title: "Você já pode remortar" });
  });

  it("offers Admins in the invisibility menu only above level 101", () => {
    expect(invisMenu(101, 0).map((a) => a.label)).toEqual(["Visible (30 min)", "Visible", "Max"]);
    const high = invisMenu(110, 101);
    expect(high.map((a) => [a.label, a.command, a.current])).toEqual([
      ["Visible (30 min)", "invis 0", false],
      ["Visible", "invis 1", false],
      ["Admins", "invis 101", true],
      ["Max", "invis 110", false],
    ]);
  });

  it("builds the unsaved menu per editor", () => {
    expect(unsavedMenu([{ type: "room", zone: 30 }, { type: "help" }, { type: "object" }, { type: "weird" }, 5]).map((a) => [a.label, a.command])).toEqual([
      ["Rooms, zone 30", "redit save 30"],
      ["Help", "hedit save"],
      ["Objects", "oedit save"],
      ["weird", undefined],
      ["Other", undefined],
    ]);
  });

  it("labels prayers with their age and offers Dismiss", () => {
    const { title, actions } = prayersMenu([{ name: "Bob", at: 1000, text: "help" }, { text: "x" }], 1000 + 3 * 60, () => undefined);
    expect(title).toBe("Waiting for an answer: click to answer");
    expect(actions.map((a) => [a.label, a.command, a.insert ?? false, a.separated ?? false])).toEqual([
      ["Bob (3m ago): help", "atender Bob ", true, false],
      ["?: x", "atender ? ", true, false],
      ["Dismiss", undefined, false, true],
    ]);
    expect(prayersMenu([], 0, () => undefined)).toEqual({ title: "No prayers waiting", actions: [] });
  });

  it("toggles the system log with the remembered level", () => {
    expect(syslogCommand(0, rememberedSyslog("Tester", { getItem: () => null }))).toBe("syslog normal");
    expect(syslogCommand(0, rememberedSyslog("Tester", { getItem: () => "3" }))).toBe("syslog completo");
    expect(syslogCommand(2, 2)).toBe("syslog desligado");
    expect(rememberedSyslog("Tester", { getItem: () => { throw new Error("denied"); } })).toBe(2);
  });
});

describe("VitalsBar", () => {
  afterEach(() => {
    document.body.replaceChildren();
    vi.useRealTimers();
  });

  function make(now = 1_000_000_000) {
    const root = document.createElement("div");
    document.body.appendChild(root);
    const actions = { command: vi.fn(), insert: vi.fn(), focusInput: vi.fn() };
    const store = new Map<string, string>();
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    } as unknown as Storage;
    const bar = new VitalsBar(root, actions, storage, () => now);
    bar.setVisible(true);
    return { root, bar, actions, store };
  }
  const visible = (root: HTMLElement, sel: string) => {
    const el = root.querySelector<HTMLElement>(sel);
    return el !== null && !el.closest("[hidden]");
  };
  const text = (root: HTMLElement, sel: string) => root.querySelector(sel)!.textContent;

  it("shows nothing until hit points are known, then the three bars", () => {
    const { root, bar } = make();
    bar.update({ mana: 5 });
    bar.render();
    expect(root.hidden).toBe(true);
    bar.update({ hp: 50, maxhp: 0 });
    bar.render();
    expect(root.hidden).toBe(false);
    expect(text(root, ".vbar-hp .vbar-value")).toBe("50/0");
    expect(root.querySelector<HTMLElement>(".vbar-hp .vbar-fill")!.style.transform).toBe("translateX(-100.00%)");
    expect(text(root, ".vbar-mana .vbar-value")).toBe("5/?");
    bar.update({ hp: 25 });
    bar.update({ maxhp: 100 });
    bar.render();
    expect(root.querySelector<HTMLElement>(".vbar-hp .vbar-fill")!.style.transform).toBe("translateX(-75.00%)");
  });

  it("lets the bars slide when they change now and then, and jump when they change many times a second", () => {
    let now = 5_000;
    const root = document.createElement("div");
    const bar = new VitalsBar(root, { command: vi.fn(), insert: vi.fn(), focusInput: vi.fn() }, null, () => now);
    bar.setVisible(true);
    const rapid = () => root.classList.contains("rapid");
    const steps: [number, boolean][] = [
      [0, false],
      [2_000, false],
      [2_100, true],
      [2_150, true],
      [2_500, false],
    ];
    for (const [at, expected] of steps) {
      now = 5_000 + at;
      bar.update({ hp: at % 100, maxhp: 100 });
      bar.render();
      expect(rapid(), `render at +${at} ms`).toBe(expected);
    }
  });

  it("adds an extra bar only for a vital with a maximum", () => {
    const { root, bar } = make();
    bar.update({ hp: 1, maxhp: 1, ep: 30, maxep: 60, wp: 3 });
    bar.render();
    expect(text(root, ".vbar-ep .vbar-label")).toBe("En");
    expect(root.querySelector(".vbar-wp")).toBeNull();
    expect(root.querySelector(".vbar-ep")!.nextElementSibling!.classList.contains("vbar-xp")).toBe(true);
  });

  it("shows a switched administrator the body's bars and the switched chip only", () => {
    const { root, bar, actions } = make();
    bar.update({ hp: 80, maxhp: 100 });
    bar.setStatus({ name: "Tester", level: 105, remort: 3 });
    bar.setAdmin({ boot: 1000, uptime: 10, switched: "um rato", prayers: [{ name: "Bob", at: 5 }], unsaved: [{ type: "room" }] });
    bar.render();
    expect(visible(root, ".vbar-hp")).toBe(true);
    expect(visible(root, ".vchips")).toBe(false);
    expect(visible(root, ".achip-switched")).toBe(true);
    expect(text(root, ".achip-switched .achip-text")).toBe("Switch: um rato");
    for (const chip of ["prayers", "unsaved", "nohassle", "syslog", "uptime"]) expect(visible(root, `.achip-${chip}`)).toBe(false);
    root.querySelector<HTMLButtonElement>(".achip-switched .achip-action")!.click();
    expect(actions.command).toHaveBeenCalledWith("retornar");
  });

  it("shows an administrator the admin row instead of the bars", () => {
    const now = 2_000_000 * 1000;
    const { root, bar, actions, store } = make(now);
    bar.update({ hp: 80, maxhp: 100 });
    bar.setStatus({ name: "Tester", level: 105, remort: 3 });
    // The server's clock runs 100 s ahead of ours.
    bar.setAdmin({ boot: 2_000_000 - 7200, uptime: 7300, invis: 101, syslog: 3, nohassle: true, prayers: [] });
    bar.render();
    expect(visible(root, ".vbar-hp")).toBe(false);
    expect(bar.hpTrack()).toBeNull();
    expect(bar.clockOffset).toBe(100);
    expect(visible(root, ".vchip-level")).toBe(false);
    expect(text(root, ".vchip-invis")).toBe("Invisibility: Admins");
    expect(text(root, ".achip-uptime .achip-text")).toBe("Uptime: 2h 1m");
    expect(root.querySelector(".achip-syslog")!.getAttribute("title")).toBe("Syslog: complete (click to turn off)");
    expect(root.querySelector(".achip-nohassle")!.classList.contains("on")).toBe(true);
    expect(store.get("veldrane.syslog.tester")).toBe("3");
    root.querySelector<HTMLButtonElement>(".achip-nohassle")!.click();
    expect(actions.command).toHaveBeenLastCalledWith("sembriga");
    root.querySelector<HTMLButtonElement>(".achip-syslog")!.click();
    expect(actions.command).toHaveBeenLastCalledWith("syslog desligado");
  });

  it("dismissed prayers hide until a new one arrives", () => {
    const { root, bar } = make();
    bar.update({ hp: 1, maxhp: 1 });
    bar.setStatus({ name: "Tester", level: 105 });
    const two = [{ name: "Bob", at: 5, text: "a" }, { name: "Ann", at: 6, text: "b" }];
    bar.setAdmin({ prayers: two });
    bar.render();
    expect(text(root, ".achip-prayers .achip-text")).toBe("Pray: 2");
    root.querySelector<HTMLButtonElement>(".achip-prayers")!.click();
    const dismiss = [...document.querySelectorAll<HTMLButtonElement>(".admin-menu .item-menu-action")].find((b) => b.textContent === "Dismiss")!;
    dismiss.click();
    bar.render();
    expect(text(root, ".achip-prayers .achip-text")).toBe("Pray: 0");
    expect(root.querySelector(".achip-prayers")!.classList.contains("warn")).toBe(false);
    bar.setAdmin({ prayers: [...two, { name: "Bob", at: 9, text: "again" }] });
    bar.render();
    expect(text(root, ".achip-prayers .achip-text")).toBe("Pray: 1");
    bar.setAdmin({ prayers: [{ name: "Bob", at: 9, text: "again" }] });
    expect(bar.dismissed.size).toBe(0);
  });

  it("clear forgets everything and hides the bar", () => {
    const { root, bar } = make();
    bar.update({ hp: 1, maxhp: 1, ep: 1, maxep: 2 });
    bar.setStatus({ level: 5 });
    bar.render();
    bar.clear();
    expect(root.hidden).toBe(true);
    expect(root.querySelector(".vbar-ep")).toBeNull();
    expect(bar.values).toEqual({});
    bar.update({ hp: 3 });
    bar.render();
    expect(text(root, ".vbar-hp .vbar-value")).toBe("3/?");
    expect(visible(root, ".vchips")).toBe(false);
  });
});
