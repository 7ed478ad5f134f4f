// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { installShortcuts, shortcutOf, type ShortcutActions } from "./windowShortcuts";

const chord = (code: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean } = {}) => ({
  code,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
});

describe("window shortcuts", () => {
  it.each([
    ["Ctrl+Shift+U", chord("KeyU", { ctrl: true, shift: true }), "modernUi"],
    ["Ctrl+U", chord("KeyU", { ctrl: true }), null],
    ["Ctrl+N", chord("KeyN", { ctrl: true }), "newWindow"],
    ["Command+N", chord("KeyN", { meta: true }), "newWindow"],
    ["Ctrl+Shift+N", chord("KeyN", { ctrl: true, shift: true }), null],
    ["Ctrl+Alt+N", chord("KeyN", { ctrl: true, alt: true }), null],
    ["Ctrl+I", chord("KeyI", { ctrl: true }), "characterPane"],
    ["Ctrl+M", chord("KeyM", { ctrl: true }), "automap"],
    ["Ctrl+C", chord("KeyC", { ctrl: true }), "copy"],
    ["Ctrl+Shift+C", chord("KeyC", { ctrl: true, shift: true }), "copyWithCodes"],
    ["N alone", chord("KeyN"), null],
  ])("%s", (_name, e, expected) => {
    expect(shortcutOf(e)).toBe(expected);
  });

  it("leaves Ctrl+C to the command line's own selection and sends stray letters to it", () => {
    const done: string[] = [];
    let lineCopying = true;
    const actions: ShortcutActions = {
      toggleModernUi: () => done.push("ui"),
      newWindow: () => done.push("new"),
      toggleCharacterPane: () => done.push("char"),
      toggleAutomap: () => done.push("map"),
      canCopy: () => true,
      commandLineCopying: () => lineCopying,
      copy: (codes) => done.push(codes ? "copy codes" : "copy"),
      focusCommandLine: () => done.push("focus"),
    };
    installShortcuts(window, actions);
    const press = (init: KeyboardEventInit) => document.body.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
    press({ code: "KeyC", key: "c", ctrlKey: true });
    lineCopying = false;
    press({ code: "KeyC", key: "C", ctrlKey: true, shiftKey: true });
    press({ code: "KeyN", key: "n", ctrlKey: true });
    press({ code: "KeyN", key: "n", ctrlKey: true, repeat: true });
    press({ code: "KeyX", key: "x" });
    press({ code: "F2", key: "F2" });
    expect(done).toEqual(["copy codes", "new", "focus"]);
  });
});
