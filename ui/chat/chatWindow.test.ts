// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultChatPane } from "../settings/settings";
import type { ChatInit } from "./ChatBridge";
import { BOUNDS_DELAY_MS, ChatWindowPage, type ChatWindowShell } from "./chatWindow";

function makePage() {
  document.body.replaceChildren();
  const sent: [string, string, unknown][] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  let closeHandler: ((prevent: () => void) => void) | null = null;
  const shell: ChatWindowShell = {
    label: () => Promise.resolve("window-2-chat"),
    emitTo: (label, event, payload) => (sent.push([label, event, payload]), Promise.resolve(null)),
    listen: (event, cb) => (listeners.set(event, cb), () => listeners.delete(event)),
    startDragging: () => Promise.resolve(null),
    startResizeDragging: () => Promise.resolve(null),
    outerPosition: () => Promise.resolve({ x: 200, y: 120 }),
    innerSize: () => Promise.resolve({ width: 880, height: 400 }),
    scaleFactor: () => Promise.resolve(2),
    watchMoves: () => Promise.resolve(null),
    onCloseRequested: (h) => (closeHandler = h),
    setTranslucent: () => Promise.resolve(null),
  };
  const page = new ChatWindowPage(document, shell);
  const fromOwner = (event: string, payload: unknown) => listeners.get(event)!(payload);
  return { page, sent, fromOwner, close: () => closeHandler!(() => undefined) };
}

const init = (): ChatInit => ({
  state: { ...defaultChatPane(), split: true, tab: "all" },
  options: { scrollbackLines: 100 },
  timestamps: false,
  lines: [
    { ev: { sink: "comm", t: "text", text: "Ana: oi", style: {}, channel: "tell" }, at: 0 },
    { ev: { sink: "comm", t: "break", channel: "tell" }, at: 0 },
  ],
  unread: { all: 0, tell: 4 },
  focused: true,
});

describe("ChatWindowPage", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  it("announces itself to its owner and shows the history and counts it is sent", async () => {
    const { page, sent, fromOwner } = makePage();
    await page.start();
    expect(sent).toEqual([["window-2", "chat:ready", null]]);
    fromOwner("chat:init", init());
    expect(page.pane!.streams.get("tell")!.view.el.textContent).toBe("Ana: oi");
    expect(page.pane!.unread()).toMatchObject({ tell: 4 });
    fromOwner("chat:batch", [{ k: "clear" }]);
    expect([...page.pane!.streams.keys()]).toEqual(["all"]);
  });

  it("reports its bounds once it has been still for a while", async () => {
    const { page, sent, fromOwner } = makePage();
    await page.start();
    fromOwner("chat:init", init());
    fromOwner("moved", { x: 1, y: 1 });
    vi.advanceTimersByTime(BOUNDS_DELAY_MS - 50);
    fromOwner("moved", { x: 2, y: 2 });
    vi.advanceTimersByTime(BOUNDS_DELAY_MS - 50);
    expect(sent.filter(([, e]) => e === "chat:bounds")).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(sent.filter(([, e]) => e === "chat:bounds")).toEqual([["window-2", "chat:bounds", { x: 200, y: 120, width: 440, height: 200 }]]);
  });

  it("turns a close request into docking, and typed letters into the main command line", async () => {
    const { page, sent, fromOwner, close } = makePage();
    await page.start();
    fromOwner("chat:init", init());
    close();
    const key = (init: KeyboardEventInit) => window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
    key({ key: "a", code: "KeyA" });
    key({ key: "F5", code: "F5" });
    key({ key: "c", code: "KeyC", ctrlKey: true });
    expect(sent.slice(1).map(([, e, p]) => [e, p])).toEqual([
      ["chat:dock", null],
      ["chat:key", "a"],
    ]);
  });
});
