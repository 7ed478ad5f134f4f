import { describe, expect, it } from "vitest";
import { keyLabel, keyString, reservedReason, walkCommand, type KeyPress } from "./keys";

const press = (code: string, mods: Partial<KeyPress> = {}, key = "x"): KeyPress => ({
  code,
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("key strings", () => {
  it.each([
    ["Ctrl+Shift+K", press("KeyK", { ctrlKey: true, shiftKey: true }), false, "Ctrl+Shift+KeyK"],
    ["F9", press("F9"), false, "F9"],
    ["Numpad5", press("Numpad5"), false, "Numpad5"],
    ["all modifiers in order", press("F2", { shiftKey: true, altKey: true, ctrlKey: true }), false, "Ctrl+Alt+Shift+F2"],
    ["Command is Ctrl on macOS", press("KeyJ", { metaKey: true }), true, "Ctrl+KeyJ"],
    ["Command alone elsewhere", press("KeyJ", { metaKey: true }), false, null],
    ["no code", press(""), false, null],
    ["a modifier itself", press("ShiftLeft", { shiftKey: true }), false, null],
    ["a lock key", press("NumLock"), false, null],
    ["a dead key", press("BracketLeft", {}, "Dead"), false, null],
    ["composing", press("KeyA", { isComposing: true }), false, null],
    ["AltGr", press("KeyQ", { ctrlKey: true, altKey: true, getModifierState: (k) => k === "AltGraph" }), false, null],
  ])("%s", (_name, p, mac, expected) => {
    expect(keyString(p, mac)).toBe(expected);
  });

  it.each([
    ["Ctrl+Shift+KeyK", false, undefined, "Ctrl+Shift+K"],
    ["Ctrl+Alt+KeyK", true, undefined, "Cmd+Option+K"],
    ["Digit7", false, undefined, "7"],
    ["Numpad4", false, undefined, "Num 4"],
    ["Ctrl+NumpadAdd", false, undefined, "Ctrl+Num +"],
    ["Backslash", false, undefined, "\\"],
    ["PageDown", false, undefined, "PgDn"],
    ["F12", false, undefined, "F12"],
    ["Semicolon", false, new Map([["Semicolon", "ç"]]), "Ç"],
    ["Space", false, new Map([["Space", " "]]), "Space"],
  ])("%s is shown as …", (key, mac, layout, expected) => {
    expect(keyLabel(key, mac, layout)).toBe(expected);
  });
});

describe("reserved keys", () => {
  it.each([
    ["Ctrl+Shift+F5", "numpad", false, "it would reload the window"],
    ["Ctrl+Enter", "numpad", false, "it edits the command line, sends it or scrolls the output"],
    ["Alt+ArrowUp", "numpad", false, null],
    ["Shift+KeyA", "numpad", false, "it types text"],
    ["Alt+KeyA", "numpad", true, "it types accents and symbols"],
    ["Alt+KeyA", "numpad", false, null],
    ["Alt+F4", "numpad", false, "it closes the window"],
    ["Ctrl+KeyW", "ctrl-wasd", false, "it walks (Walking keys in General)"],
    ["Ctrl+KeyW", "numpad", false, null],
    ["Ctrl+Shift+KeyC", "numpad", false, "it copies with color codes"],
    ["Ctrl+Shift+KeyU", "numpad", false, "it switches the modern UI"],
    ["Ctrl+Shift+KeyZ", "numpad", false, "it redoes"],
    ["Ctrl+KeyR", "numpad", false, "it sends the last command again"],
    ["Ctrl+Shift+KeyR", "numpad", false, "it sends the last command again"],
    ["Ctrl+KeyV", "numpad", false, "it pastes"],
    ["Ctrl+KeyM", "numpad", false, "it shows the mini-map"],
    ["Ctrl+KeyA", "ctrl-wasd", false, "it walks (Walking keys in General)"],
    ["Ctrl+KeyA", "numpad", false, "it selects all"],
    ["Numpad8", "numpad", false, "it walks with Num Lock off (Walking keys in General)"],
    ["Numpad8", "off", false, null],
    ["Numpad5", "numpad", false, null],
    ["Ctrl+KeyK", "numpad", false, null],
    ["F9", "numpad", false, null],
  ])("%s (walking keys %s)", (key, walk, mac, expected) => {
    expect(reservedReason(key, walk as "numpad", mac)).toBe(expected);
  });
});

describe("walking keys", () => {
  it.each([
    ["Ctrl+W", press("KeyW", { ctrlKey: true }), "ctrl-wasd", true, "norte"],
    ["Ctrl+Q", press("KeyQ", { ctrlKey: true }), "ctrl-wasd", true, "baixo"],
    ["Ctrl+E short", press("KeyE", { ctrlKey: true }), "ctrl-wasd", false, "u"],
    ["W without Ctrl", press("KeyW"), "ctrl-wasd", true, null],
    ["Ctrl+Shift+W", press("KeyW", { ctrlKey: true, shiftKey: true }), "ctrl-wasd", true, null],
    ["keypad 8, Num Lock off", press("Numpad8", {}, "ArrowUp"), "numpad", true, "norte"],
    ["keypad 3, Num Lock off", press("Numpad3", {}, "PageDown"), "numpad", true, "baixo"],
    ["keypad 6 short", press("Numpad6", {}, "ArrowRight"), "numpad", false, "e"],
    ["keypad 8, Num Lock on", press("Numpad8", {}, "8"), "numpad", true, null],
    ["keypad 8 with Ctrl", press("Numpad8", { ctrlKey: true }, "ArrowUp"), "numpad", true, null],
    ["walking off", press("Numpad8", {}, "ArrowUp"), "off", true, null],
    ["arrow key itself", press("ArrowUp", {}, "ArrowUp"), "numpad", true, null],
  ])("%s", (_name, p, walk, native, expected) => {
    expect(walkCommand(p, walk as "numpad", native)).toBe(expected);
  });
});
