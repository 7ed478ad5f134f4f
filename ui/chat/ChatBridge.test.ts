// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { OutputEvent } from "../controller/events";
import { defaultChatPane, type ChatPaneState } from "../settings/settings";
import { ChatBridge, type ChatInit, type ChatWindowPort } from "./ChatBridge";

const text = (t: string): OutputEvent => ({ sink: "comm", t: "text", text: t, style: {}, channel: "chat" });
const brk: OutputEvent = { sink: "comm", t: "break", channel: "chat" };
const settle = () => new Promise((r) => setTimeout(r, 0));

function makeBridge(state: Partial<ChatPaneState> = {}, openFails = false, label = "main") {
  document.body.replaceChildren();
  const stage = document.createElement("div");
  const sidebar = document.createElement("aside");
  document.body.append(stage, sidebar);
  const listeners = new Map<string, (payload: unknown) => void>();
  const calls: [string, unknown?][] = [];
  const emitted: [string, unknown][] = [];
  const changes: ChatPaneState[] = [];
  const port: ChatWindowPort = {
    label,
    open: (bounds) => {
      calls.push(["open", bounds]);
      return openFails ? Promise.reject("no display") : Promise.resolve(null);
    },
    close: () => {
      calls.push(["close"]);
      return Promise.resolve(null);
    },
    emit: (event, payload) => {
      emitted.push([event, JSON.parse(JSON.stringify(payload))]);
      return Promise.resolve(null);
    },
    listen: (event, cb) => {
      listeners.set(event, cb);
      return () => listeners.delete(event);
    },
    focusMain: () => Promise.resolve(null),
    origin: () => Promise.resolve({ x: 100, y: 50, scale: 1 }),
    hasFocus: () => true,
    log: () => undefined,
  };
  const bridge = new ChatBridge(stage, sidebar, { ...defaultChatPane(), ...state }, { scrollbackLines: 100 }, {
    onChange: (s) => changes.push({ ...s }),
    onFocus: () => calls.push(["focus"]),
    onKey: (k) => calls.push(["key", k]),
  }, port);
  const fromChat = (event: string, payload: unknown = null) => listeners.get(event)!(payload);
  return { bridge, calls, emitted, changes, fromChat, sidebar };
}

describe("ChatBridge", () => {
  it("opens the window at the stored bounds and sends the history once it is ready", async () => {
    const stored = { x: 1300, y: 40, width: 400, height: 300 };
    const { bridge, calls, emitted, fromChat } = makeBridge({ window: stored });
    bridge.apply(text("antes"));
    bridge.apply(brk);
    bridge.setVisible(true);
    await settle();
    expect(calls).toEqual([["close"], ["open", stored]]);
    expect(bridge.pane.visible).toBe(false);
    fromChat("chat:ready");
    const [event, init] = emitted[0] as [string, ChatInit];
    expect(event).toBe("chat:init");
    expect(init.lines.map((l) => l.ev.text ?? l.ev.t)).toEqual(["antes", "break"]);
    expect(init).toMatchObject({ timestamps: true, focused: true, options: { scrollbackLines: 100 } });

    // One batch per processing step, with the lines' own times.
    bridge.apply(text("depois"));
    bridge.apply(brk);
    await settle();
    expect(emitted.slice(1).map(([e, p]) => [e, (p as { k: string }[]).map((m) => m.k)])).toEqual([["chat:batch", ["line", "line"]]]);
  });

  it("a window other than the first opens its chat at the pane's place", async () => {
    const { bridge, calls } = makeBridge({ window: { x: 1300, y: 40, width: 400, height: 300 }, right: 18, top: 10, width: 440, height: 190 }, false, "window-1");
    bridge.setVisible(true);
    await settle();
    const bounds = calls.find((c) => c[0] === "open")![1] as { x: number; y: number; width: number; height: number };
    expect(bounds).toEqual({ x: 100 + window.innerWidth - 18 - 440, y: 60, width: 440, height: 190 });
  });

  it("keeps at most scrollbackLines lines of history", () => {
    const { bridge } = makeBridge({ poppedOut: false });
    for (let i = 0; i < 105; i++) {
      bridge.apply(text(`l${i}`));
      bridge.apply(brk);
    }
    expect(bridge.breaks).toBe(100);
    expect(bridge.lines[0].ev.text).toBe("l5");
  });

  it("falls back to a floating pane when the window cannot be opened", async () => {
    const { bridge, changes } = makeBridge({}, true);
    bridge.setVisible(true);
    await settle();
    expect(bridge.win).toBe("closed");
    expect(changes.at(-1)).toMatchObject({ poppedOut: false, docked: false });
    expect(bridge.pane.visible).toBe(true);
    expect(bridge.pane.el.parentElement).not.toBe(null);
  }, 10_000);

  it("docks when the chat window closes and passes keys and focus to the main window", async () => {
    const { bridge, calls, changes, fromChat, sidebar } = makeBridge();
    bridge.setVisible(true);
    await settle();
    fromChat("chat:ready");
    fromChat("chat:key", "k");
    fromChat("chat:focus");
    fromChat("chat:state", { split: true, tab: "tell", poppedOut: false });
    expect(changes.at(-1)).toMatchObject({ split: true, tab: "tell", poppedOut: true });
    fromChat("chat:dock");
    expect(changes.at(-1)).toMatchObject({ poppedOut: false, docked: true });
    expect(calls.slice(-3)).toEqual([["key", "k"], ["focus"], ["close"]]);
    expect(bridge.win).toBe("closed");
    expect(bridge.pane.el.parentElement).toBe(sidebar);
  });
});
