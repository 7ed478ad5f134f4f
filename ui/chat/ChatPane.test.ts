// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import type { OutputEvent } from "../controller/events";
import { defaultChatPane, type ChatPaneState } from "../settings/settings";
import { ChatPane } from "./ChatPane";

const text = (t: string, channel?: string): OutputEvent => ({ sink: "comm", t: "text", text: t, style: {}, channel });
const brk = (channel?: string): OutputEvent => ({ sink: "comm", t: "break", channel });

function makePane(state: Partial<ChatPaneState> = {}, stageSize = { width: 800, height: 500 }) {
  document.body.replaceChildren();
  const stage = document.createElement("div");
  document.body.appendChild(stage);
  Object.defineProperty(stage, "clientWidth", { value: stageSize.width });
  Object.defineProperty(stage, "clientHeight", { value: stageSize.height });
  const changes: ChatPaneState[] = [];
  const places: string[] = [];
  const pane = new ChatPane(stage, { ...defaultChatPane(), poppedOut: false, ...state }, {}, (s) => changes.push({ ...s }), {
    kind: "page",
    sidebar: null,
    place: (where) => places.push(where),
  });
  pane.setVisible(true);
  return { pane, stage, changes, places };
}

const line = (pane: ChatPane, words: string, channel?: string) => {
  pane.apply(text(words, channel));
  pane.apply(brk(channel));
};

const streamTexts = (pane: ChatPane, key: string) =>
  [...pane.streams.get(key)!.view.el.querySelectorAll(".chat-line")].map((l) => l.textContent);

describe("ChatPane", () => {
  beforeEach(() => document.body.replaceChildren());

  it("writes each line to 'all' and to its channel's stream, gemote to chat, none to other", () => {
    const { pane } = makePane();
    pane.setTimestamps(false);
    line(pane, "Ana conta a você, 'oi'", "tell");
    line(pane, "[Grupo] Ana dança", "gemote");
    line(pane, "sem canal");
    expect(streamTexts(pane, "all")).toEqual(["Ana conta a você, 'oi'", "[Grupo] Ana dança", "sem canal"]);
    expect(streamTexts(pane, "tell")).toEqual(["Ana conta a você, 'oi'"]);
    expect(streamTexts(pane, "chat")).toEqual(["[Grupo] Ana dança"]);
    expect(streamTexts(pane, "other")).toEqual(["sem canal"]);
  });

  it("orders tabs as the known channels, then the others as they appear", () => {
    const { pane } = makePane({ split: true });
    for (const channel of ["zeta", "say", "tell", "gossip", "wiznet"]) line(pane, "x", channel);
    const labels = [...pane.tabBar.querySelectorAll(".chat-tab")].map((t) => t.firstChild!.textContent);
    expect(labels).toEqual(["All", "Tells", "Say", "Wiznet", "Zeta", "Gossip"]);
  });

  describe("unread counts", () => {
    it.each<[string, Partial<ChatPaneState>, boolean, string, Record<string, number>]>([
      ["a tell while the window has no focus raises all and tell", {}, false, "tell", { all: 1, tell: 0 }],
      ["a tell while focused and at the bottom raises nothing", {}, true, "tell", { all: 0, tell: 0 }],
      ["with Tells shown, a chat line raises Chat but not all", { split: true, tab: "tell" }, true, "chat", { all: 0, tell: 0, chat: 1 }],
      ["with Tells shown and no focus, a tell raises Tells", { split: true, tab: "tell" }, false, "tell", { all: 1, tell: 1 }],
    ])("%s", (_name, state, focused, channel, expected) => {
      const { pane } = makePane(state);
      line(pane, "first", "tell"); // the tab exists before it is shown
      pane.setUnread({});
      pane.render();
      pane.setFocused(focused);
      line(pane, "Ana: oi", channel);
      expect(pane.unread()).toMatchObject(expected);
    });

    it("badges the tab, caps it at 99+, and clears the shown stream on markRead", () => {
      const { pane } = makePane({ split: true, tab: "all" });
      pane.setFocused(false);
      for (let i = 0; i < 120; i++) line(pane, `tell ${i}`, "tell");
      const badge = (key: string) => pane.tabBar.querySelector(`[data-key="${key}"] .chat-badge`)?.textContent ?? null;
      expect(badge("all")).toBe("99+");
      expect(pane.tabBar.querySelector('[data-key="tell"]')!.classList.contains("unread")).toBe(false);
      pane.markRead();
      expect(pane.unread().all).toBe(0);
      expect(badge("all")).toBe(null);
    });

    it("shows the count in the title without tabs and clears a stream when it is shown", () => {
      const { pane } = makePane();
      pane.setFocused(false);
      line(pane, "a", "tell");
      line(pane, "b", "tell");
      expect(pane.title.textContent).toBe("All channels (2)");
      pane.setState({ ...pane.state, split: true, tab: "tell" });
      pane.setUnread({ all: 2, tell: 3 });
      (pane.tabBar.querySelector('[data-key="all"]') as HTMLButtonElement).click();
      expect(pane.unread()).toMatchObject({ all: 0, tell: 3 });
    });
  });

  it("stamps new lines with the arrival time until stamps are switched off", () => {
    const { pane } = makePane();
    const at = new Date(2026, 0, 2, 7, 5).getTime();
    pane.apply(text("um", "chat"), at);
    pane.apply(text(" e mais", "chat"), at);
    pane.apply(brk("chat"), at);
    pane.setTimestamps(false);
    line(pane, "dois", "chat");
    expect(streamTexts(pane, "chat")).toEqual(["07:05 um e mais", "dois"]);
    const stamp = pane.streams.get("chat")!.view.el.querySelector(".chat-stamp") as HTMLElement;
    expect(stamp.style.color).toBe("#808080");
  });

  it("keeps the scrollback of each stream", () => {
    const { pane } = makePane();
    pane.setTimestamps(false);
    pane.setOptions({ scrollbackLines: 3 });
    for (let i = 1; i <= 5; i++) line(pane, `l${i}`, "say");
    expect(streamTexts(pane, "say")).toEqual(["l3", "l4", "l5"]);
  });

  it("fits a floating pane that is too wide into its stage without changing the state", () => {
    const { pane } = makePane({ width: 440, right: 18 }, { width: 300, height: 500 });
    expect(pane.el.style.width).toBe("292px");
    expect(pane.el.style.right).toBe("4px");
    expect(pane.state.width).toBe(440);
  });

  it("clears 'all' and removes every other stream", () => {
    const { pane } = makePane({ split: true });
    line(pane, "x", "tell");
    pane.clear();
    expect([...pane.streams.keys()]).toEqual(["all"]);
    expect(streamTexts(pane, "all")).toEqual([]);
  });

  it("toggles its options from the menu and asks the host to dock", () => {
    const { pane, changes, places } = makePane();
    const item = (label: string) =>
      [...pane.menu.el.querySelectorAll<HTMLButtonElement>(".chat-menu-item")].find((b) => b.textContent === label)!;
    pane.gear.click();
    item("Use tabs").click();
    expect(changes.at(-1)?.split).toBe(true);
    pane.gear.click();
    expect(item("Use tabs").getAttribute("aria-checked")).toBe("true");
    item("Dock in sidebar").click();
    expect(places).toEqual(["sidebar"]);
    pane.gear.click();
    item("Show messages in main window").click();
    expect(changes.at(-1)?.alsoInMain).toBe(false);
  });
});
