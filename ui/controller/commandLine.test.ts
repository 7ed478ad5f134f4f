// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { CommandLine, HISTORY_LIMIT, textValue } from "./commandLine";
import { makeCompleter } from "./completion";

function setup() {
  document.body.innerHTML = `<div id="bar"><div id="command"></div><div id="history-menu" hidden></div></div>`;
  const sent: string[] = [];
  const scrolls: string[] = [];
  const line = new CommandLine(
    document.getElementById("command")!,
    document.getElementById("history-menu")!,
    (l) => sent.push(l),
    (s) => scrolls.push(s),
  );
  const key = (key: string, mods: KeyboardEventInit = {}) =>
    line.el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods }));
  return { line, sent, scrolls, key };
}

describe("CommandLine history", () => {
  let t: ReturnType<typeof setup>;
  beforeEach(() => (t = setup()));

  it("stores a repeated command once and a blank line not at all, but sends both", () => {
    t.line.send("look");
    t.line.send("look");
    t.line.send("  ");
    expect(t.sent).toEqual(["look", "look", "  "]);
    expect(t.line.history).toEqual(["look"]);
  });

  it("sends a multi-line text as lines and keeps it as one entry", () => {
    t.line.send("a\r\nb\nc");
    expect(t.sent).toEqual(["a", "b", "c"]);
    expect(t.line.history).toEqual(["a\r\nb\nc"]);
    t.line.openMenu(10);
    expect(t.line.menu.querySelector("button")!.textContent).toBe("a ↵ b ↵ c");
  });

  it("keeps the newest 500 entries", () => {
    for (let i = 0; i <= HISTORY_LIMIT; i++) t.line.send(`cmd ${i}`);
    expect(t.line.history).toHaveLength(HISTORY_LIMIT);
    expect(t.line.history[0]).toBe("cmd 1");
  });

  it("lists at most 20 distinct recent entries, oldest first", () => {
    for (let i = 0; i < 30; i++) t.line.send(`cmd ${i % 25}`);
    t.line.send("cmd 29");
    const recent = t.line.recent();
    expect(recent).toHaveLength(20);
    expect(recent[recent.length - 1]).toBe("cmd 29");
    expect(new Set(recent).size).toBe(20);
  });

  it("recalls with the arrows and restores the draft", () => {
    t.line.send("one");
    t.line.send("two");
    t.line.setValue("draft");
    t.key("ArrowUp");
    expect(t.line.value).toBe("two");
    t.key("ArrowUp");
    t.key("ArrowUp");
    expect(t.line.value).toBe("one");
    t.key("ArrowDown");
    expect(t.line.value).toBe("two");
    t.key("ArrowDown");
    expect(t.line.value).toBe("draft");
  });

  it("does not recall over a text of several lines", () => {
    t.line.send("one");
    t.line.setValue("a\nb");
    t.key("ArrowUp");
    expect(t.line.value).toBe("a\nb");
  });

  it("in password mode remembers nothing, recalls nothing and does not repeat", () => {
    t.line.send("look");
    t.line.setMasked(true);
    t.line.setValue("secret");
    t.key("Enter");
    expect(t.sent).toEqual(["look", "secret"]);
    expect(t.line.history).toEqual(["look"]);
    t.key("ArrowUp");
    expect(t.line.value).toBe("");
    expect(t.line.repeat()).toBe(false);
    t.line.setMasked(false);
    expect(t.line.repeat()).toBe(true);
    expect(t.sent).toEqual(["look", "secret", "look"]);
  });

  it("Enter submits and empties the box; page keys scroll the output", () => {
    t.line.setValue("say hi");
    t.key("Enter");
    expect(t.sent).toEqual(["say hi"]);
    expect(t.line.value).toBe("");
    t.key("PageUp");
    t.key("PageDown");
    t.key("End", { ctrlKey: true });
    expect(t.scrolls).toEqual(["pageUp", "pageDown", "bottom"]);
  });

  it("shows 'No commands yet' in an empty menu", () => {
    t.line.openMenu(0);
    expect(t.line.menu.hidden).toBe(false);
    expect(t.line.menu.textContent).toBe("No commands yet");
  });
});

describe("CommandLine completion", () => {
  const lists = {
    inventory: [],
    worn: [],
    roomItems: [
      { name: "uma espada curta", keywords: "espada", at: [2] },
      { name: "uma espada longa", keywords: "espada", at: [1] },
      { name: "uma espada velha", keywords: "espada", at: [3] },
    ],
    roomChars: [],
    exits: ["n"],
  };

  function typed(t: ReturnType<typeof setup>, text: string) {
    t.line.el.textContent = text;
    const node = t.line.el.firstChild!;
    const sel = document.getSelection()!;
    const range = document.createRange();
    range.setStart(node, text.length);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  it("replaces the whole token and rotates through numbered chips", () => {
    const t = setup();
    t.line.setCompleter(makeCompleter(() => lists));
    typed(t, "get 2.esp");
    t.key("Tab");
    expect(t.line.value).toBe("get espada");
    expect(t.line.el.querySelector(".chip")!.textContent).toBe("uma espada longa");
    t.key("Tab");
    expect(t.line.value).toBe("get 2.espada");
    expect(t.line.el.querySelector(".chip-badge")!.textContent).toBe("2");
    t.key("Tab");
    t.key("Tab");
    expect(t.line.value).toBe("get espada");
    t.key("Tab", { shiftKey: true });
    expect(t.line.value).toBe("get 3.espada");
  });

  it("adds a blank after a single candidate", () => {
    const t = setup();
    t.line.setCompleter(makeCompleter(() => lists));
    typed(t, "nor");
    t.key("Tab");
    expect(t.line.value).toBe("norte ");
    expect(t.line.cycle).toBeNull();
  });

  it("leaves Tab alone without a completer or in password mode", () => {
    const t = setup();
    typed(t, "nor");
    t.key("Tab");
    expect(t.line.value).toBe("nor");
    t.line.setCompleter(makeCompleter(() => lists));
    t.line.setMasked(true);
    t.key("Tab");
    expect(t.line.value).toBe("nor");
  });
});

describe("textValue", () => {
  it("reads chips, breaks, blocks and no-break spaces", () => {
    const div = document.createElement("div");
    div.innerHTML = `get <span class="chip" data-value="2.espada">x</span>\u00a0now<br>next<div>block</div><br>`;
    expect(textValue(div)).toBe("get 2.espada now\nnext\nblock");
  });
});
