// @vitest-environment happy-dom
// The controller on the real page markup, the real bridge and output view, against a scripted
// core: what the player sees for a few whole flows.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Bridge, useBridge } from "../shell";
import type { OutgoingMessage } from "../shell/wire";
import { metrics } from "../terminal/testFonts";
import { ClientController } from "./ClientController";

const page = readFileSync(resolve(__dirname, "..", "index.html"), "utf8");

interface Core {
  sent: OutgoingMessage[];
  commands: (name: string) => Record<string, unknown>[];
  post(message: unknown): void;
  bridge: Bridge;
}

/** A scripted core: answers the start-up commands and records everything else. */
function scriptedCore(answers: Record<string, unknown> = {}): Core {
  const sent: OutgoingMessage[] = [];
  let channel = 0;
  const defaults: Record<string, unknown> = {
    platform: "linux",
    is_dev_build: true,
    load_settings: null,
    load_triggers: null,
    font_metrics: metrics(),
    rasterize: [],
    connect: 1,
    ...answers,
  };
  const bridge: Bridge = new Bridge({
    knownLabel: "main",
    send(message) {
      sent.push(message);
      if ("cmd" in message && message.cmd === "connect") {
        // The channel crosses the wire as {"__channel": n}.
        channel = JSON.parse(JSON.stringify((message.args as Record<string, unknown>).onEvent)).__channel;
      }
      const reply = "cmd" in message ? (defaults[message.cmd] ?? null) : null;
      queueMicrotask(() => bridge.deliver({ id: message.id, ok: reply }));
    },
  });
  const json = (m: unknown) => JSON.parse(JSON.stringify(m));
  return {
    sent,
    bridge,
    commands: (name) =>
      sent.filter((m) => "cmd" in m && m.cmd === name).map((m) => json((m as { args: Record<string, unknown> }).args)),
    post: (message) => bridge.deliver({ channel, message }),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

async function startController(core: Core) {
  document.documentElement.innerHTML = page.replace(/<script[^>]*><\/script>/, "");
  useBridge(core.bridge);
  const c = new ClientController();
  await c.start();
  await settle();
  return c;
}

const lineTexts = (c: ClientController) => {
  const out: string[] = [];
  for (let i = 0; i < c.main.lines.length; i++) out.push(c.main.lines.get(i).runs.map((r) => r.text).join(""));
  return out;
};

const text = (t: string) => ({ sink: "main", t: "text", text: t, style: {} });
const brk = { sink: "main", t: "break" };

describe("ClientController", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  it("starts with the splash, the worlds of a development build with the local one selected, and the title", async () => {
    const c = await startController(scriptedCore());
    expect(c.main.splash?.[0]).toMatchObject({ text: expect.stringMatching(/^Veldrane Client \d/), color: 0xffffff, bold: true });
    expect(c.main.splash?.[2].text).toBe("Pick a world at the bottom right and press Connect.");
    const select = document.getElementById("world") as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(["", "veldrane3", "veldrane3-local", "__add-world"]);
    expect(select.value).toBe("veldrane3-local");
    expect(document.getElementById("status")!.textContent).toBe("Not connected");
    expect(document.title).toBe("Veldrane Client");
  });

  it("connects, shows the game's text, follows the connection in the status bar and title", async () => {
    const core = scriptedCore();
    const c = await startController(core);
    (document.getElementById("world") as HTMLSelectElement).value = "veldrane3-local";
    document.getElementById("connect")!.click();
    await settle();
    expect(core.commands("connect")[0]).toMatchObject({ worldId: "veldrane3-local", host: "127.0.0.1", port: 4000, username: null });
    expect(document.getElementById("connect-controls")!.hidden).toBe(true);
    expect(document.getElementById("status")!.textContent).toBe("Connecting to 127.0.0.1:4000...");

    core.post({ kind: "connecting" });
    core.post({ kind: "connected" });
    core.post({ kind: "events", events: [text("Bem-vindo!"), brk, { sink: "main", t: "status", compressed: true, gmcp: true }] });
    expect(document.title).toBe("Veldrane Client - Veldrane3 (local dev)");
    expect(document.getElementById("status")!.textContent).toBe("Connected to Veldrane3 (local dev)");
    expect(document.getElementById("flags")!.textContent).toBe("VeldranalMCCPGMCP");
    expect(lineTexts(c)).toContain("Bem-vindo!");

    c.input.setValue("look");
    c.input.submit();
    await settle();
    expect(core.commands("send_lines")).toEqual([{ id: 1, lines: ["look"] }]);

    core.post({ kind: "disconnected", reason: null });
    expect(document.title).toBe("Veldrane Client");
    expect(document.getElementById("status")!.textContent).toBe("Not connected");
    expect(document.getElementById("flags")!.textContent).toBe("");
    expect(lineTexts(c)).toContain("Disconnected. Press Enter to reconnect.");
  });

  it("says at once when the page loses the core, and stops offering what needs it", async () => {
    const core = scriptedCore();
    const c = await startController(core);
    await c.connect(c.settings.worlds[1]);
    core.post({ kind: "connected" });
    core.post({ kind: "events", events: [{ sink: "main", t: "status", compressed: true, gmcp: true }] });
    core.bridge.lose("the connection to the core was closed");

    const lost = "Lost the connection to the client core. Reload the page after restarting it.";
    expect(lineTexts(c).filter((t) => t === lost)).toHaveLength(1);
    const row = c.main.lines.get(c.main.lines.length - 2).runs;
    expect(row.map((r) => [r.text, r.style.bold === true])).toEqual([
      ["Lost the connection to the client core.", true],
      [" Reload the page after restarting it.", false],
    ]);
    const shown = (id: string) => !document.getElementById(id)!.hidden;
    expect(document.getElementById("status")!.textContent).toBe("Not connected");
    expect(document.getElementById("flags")!.textContent).toBe("");
    expect([shown("connect-controls"), shown("disconnect"), shown("menu-wrap")]).toEqual([false, false, false]);
    expect(document.title).toBe("Veldrane Client");

    c.input.setValue("look");
    c.input.submit();
    c.input.submit();
    await settle();
    expect(lineTexts(c).filter((t) => t === lost)).toHaveLength(3);
    expect(core.commands("send_lines")).toEqual([]);
    expect(core.commands("connect")).toHaveLength(1);
  });

  it("masks the command line for a password and keeps it out of the history", async () => {
    const core = scriptedCore();
    const c = await startController(core);
    await c.connect(c.settings.worlds[1]);
    core.post({ kind: "connected" });
    core.post({ kind: "events", events: [text("Senha: "), { sink: "main", t: "inputMasked", masked: true }] });
    expect(c.input.masked).toBe(true);
    c.input.setValue("tester");
    c.input.submit();
    await settle();
    expect(core.commands("send_lines")).toEqual([{ id: 1, lines: ["tester"] }]);
    expect(c.input.history).toEqual([]);
    core.post({ kind: "disconnected", reason: "reset" });
    expect(c.input.masked).toBe(false);
  });

  it("leaves no empty row for a gagged line and restyles a matched one", async () => {
    const triggers = {
      version: 2,
      items: [
        { kind: "trigger", id: "t1", match: "SPAM*", omit: true },
        { kind: "trigger", id: "t2", match: "*ouro*", fg: 0xffff00 },
      ],
    };
    const core = scriptedCore({ load_triggers: triggers });
    const c = await startController(core);
    await c.connect(c.settings.worlds[1]);
    core.post({ kind: "connected" });
    const before = c.main.lines.length;
    core.post({
      kind: "events",
      events: [text("one"), brk, text("SPAM "), text("buy now"), brk, text("two"), brk, text("muito ouro aqui"), brk],
    });
    const texts = lineTexts(c).slice(before - 1);
    expect(texts).toEqual(["one", "two", "muito ouro aqui", ""]);
    const gold = c.main.lines.get(c.main.lines.length - 2).runs;
    expect(gold.map((r) => [r.text, r.style.fg])).toEqual([["muito ouro aqui", 0xffff00]]);
  });

  it("tells how to connect when typing while idle, and connects on an empty line", async () => {
    const core = scriptedCore();
    const c = await startController(core);
    c.input.setValue("look");
    c.input.submit();
    expect(lineTexts(c)).toContain("Not connected. Press Enter on an empty line to connect.");
    c.input.submit();
    await settle();
    expect(core.commands("connect")).toHaveLength(1);
  });

  it("splits stacked commands when stacking is on", async () => {
    const core = scriptedCore({ load_settings: { version: 1, commandStacking: true } });
    const c = await startController(core);
    await c.connect(c.settings.worlds[0]);
    core.post({ kind: "connected" });
    c.input.setValue("look;score;;x");
    c.input.submit();
    await settle();
    expect(core.commands("send_lines")).toEqual([{ id: 1, lines: ["look", "score;x"] }]);
  });

  it("stores a character once per world when the game names it", async () => {
    const core = scriptedCore();
    const c = await startController(core);
    await c.connect(c.settings.worlds[1]);
    core.post({ kind: "connected" });
    core.post({ kind: "events", events: [{ sink: "main", t: "gmcp", package: "Char.Status", data: { name: "Tester" } }] });
    core.post({ kind: "events", events: [{ sink: "main", t: "gmcp", package: "Char.Status", data: { name: "TESTER" } }] });
    expect(c.settings.knownCharacters).toEqual([{ world: "veldrane3-local", name: "Tester" }]);
    expect(document.title).toBe("Veldrane Client - Tester @ Veldrane3 (local dev)");
    expect(core.commands("load_map")).toEqual([{ world: "veldrane3-local", character: "tester" }]);
  });

  it("walks with the keypad and runs macros, but not while a modal dialog is open", async () => {
    const core = scriptedCore({
      load_settings: { version: 1, macros: [{ id: "m00000001", key: "F9", command: "look\n\nscore" }] },
    });
    const c = await startController(core);
    await c.connect(c.settings.worlds[0]);
    core.post({ kind: "connected" });
    const press = (init: KeyboardEventInit) =>
      window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
    press({ code: "Numpad8", key: "ArrowUp" });
    press({ code: "Numpad8", key: "8" });
    press({ code: "F9", key: "F9" });
    press({ code: "F9", key: "F9", repeat: true });
    const dialog = document.createElement("dialog");
    dialog.setAttribute("open", "");
    document.body.append(dialog);
    press({ code: "Numpad2", key: "ArrowDown" });
    await settle();
    expect(core.commands("send_lines")).toEqual([{ id: 1, lines: ["norte", "look", "score"] }]);
  });

  it("feeds GMCP into the game state: vitals bar, highlight glow, bonus glow, generic presentation", async () => {
    const core = scriptedCore();
    const c = await startController(core);
    (document.getElementById("world") as HTMLSelectElement).value = "veldrane3-local";
    document.getElementById("connect")!.click();
    await settle();
    core.post({ kind: "connected" });
    const gmcp = (pkg: string, data: unknown) => ({ sink: "main", t: "gmcp", package: pkg, data });
    const glow = vi.spyOn(c.main, "expectGlow");
    core.post({
      kind: "events",
      events: [
        { sink: "main", t: "status", compressed: false, gmcp: true },
        gmcp("Char.Vitals", { hp: 30, maxhp: 60, mana: 1, maxmana: 2, moves: 3, maxmoves: 4 }),
        gmcp("Veldrane.Highlight", { kind: "notable", text: "Brilha!" }),
        gmcp("Veldrane.Bonus.Start", { type: "exp", multiplier: 2, duration: 60 }),
        gmcp("Room.Info", { num: 1, exits: { n: 2, s: 3 } }),
      ],
    });
    c.gameState.flush();
    expect(document.querySelector(".vbar-hp .vbar-value")!.textContent).toBe("30/60");
    expect(document.getElementById("vitals")!.hidden).toBe(false);
    expect(glow).toHaveBeenCalledWith("notable", "Brilha!");
    expect(c.main.options.bonusActive).toBe(true);
    expect(c.gameState.get("exits")).toEqual(["n", "s"]);
    expect(document.querySelector('.effect[data-key="bonus:exp"]')).not.toBeNull();

    core.post({ kind: "events", events: [gmcp("char.vitals", { hp: "7", maxhp: 9 })] });
    c.gameState.flush();
    expect(c.veldrane).toBe(false);
    expect(document.body.classList.contains("generic-gmcp")).toBe(true);
    expect(document.querySelector(".vbar-hp .vbar-value")!.textContent).toBe("7/9");

    core.post({ kind: "disconnected", reason: null });
    expect(document.getElementById("vitals")!.hidden).toBe(true);
    c.connect();
    await settle();
    c.gameState.flush();
    expect(c.veldrane).toBe(true);
    expect(document.body.classList.contains("generic-gmcp")).toBe(false);
    expect(c.game.bonusActive()).toBe(false);
  });

  describe("channel talk and copying", () => {
    const comm = (t: string, channel: string) => [
      { sink: "comm", t: "text", text: t, style: { fg: 0xc000c0 }, channel },
      { sink: "comm", t: "break", channel },
    ];
    const docked = { load_settings: { version: 1, chatPane: { docked: true, alsoInMain: false } } };

    async function connectedWithChat(core: Core) {
      const c = await startController(core);
      await c.connect(c.settings.worlds[1]);
      core.post({ kind: "connected" });
      core.post({ kind: "events", events: [{ sink: "main", t: "status", compressed: false, gmcp: true }] });
      return c;
    }

    it("routes channel lines to the chat pane only, and tells the core to keep them out of the main output", async () => {
      const core = scriptedCore(docked);
      const c = await connectedWithChat(core);
      await settle();
      core.post({ kind: "events", events: comm("Visitante conta a você, 'oi'", "tell") });
      expect(lineTexts(c).join("\n")).not.toContain("Visitante");
      const pane = c.chat!.pane;
      expect(pane.visible).toBe(true);
      expect(pane.el.parentElement!.id).toBe("sidebar");
      expect(pane.streams.get("tell")!.view.el.textContent).toContain("Visitante conta a você, 'oi'");
      expect(c.life.commInMainSent).toBe(false);
    });

    it.each([
      ["the main view's selection, with colour codes", true, true, "&Ralerta&n"],
      ["the main view's selection, plain", true, false, "alerta"],
      ["the chat's selection when the main view has none", false, true, "Visitante conta"],
    ])("copies %s", async (_name, fromMain, withCodes, expected) => {
      const core = scriptedCore(docked);
      const c = await connectedWithChat(core);
      const written: string[] = [];
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: (t: string) => (written.push(t), Promise.resolve()) },
        configurable: true,
      });
      core.post({ kind: "events", events: comm("Visitante conta", "tell") });
      core.post({ kind: "events", events: [{ sink: "main", t: "text", text: "alerta", style: { fg: 0xff0000 } }, brk] });
      if (fromMain) {
        const id = c.main.lastLineId - 1;
        c.main.selectLineAt({ line: id, idx: 0 });
      } else {
        const span = c.chat!.pane.streams.get("tell")!.view.el.querySelector(".chat-line span:last-child")!;
        const range = document.createRange();
        range.selectNodeContents(span);
        document.getSelection()!.removeAllRanges();
        document.getSelection()!.addRange(range);
      }
      window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyC", key: withCodes ? "C" : "c", ctrlKey: true, shiftKey: withCodes, bubbles: true, cancelable: true }));
      expect(written).toEqual([expected]);
      expect(c.main.hasSelection() || c.chat!.hasSelection()).toBe(false);
    });
  });
});
