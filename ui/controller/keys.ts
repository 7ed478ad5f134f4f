// Key strings for macros ("Ctrl+Shift+KeyK", "F9", "Numpad5"), their labels for people, the
// keys a macro may not take, and the walking keys.

import type { WalkKeys } from "../settings/settings";

/** The parts of a key press these rules read (a KeyboardEvent has them all). */
export interface KeyPress {
  code: string;
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  getModifierState?(key: string): boolean;
}

const NO_STRING_CODES = new Set([
  "ControlLeft", "ControlRight", "AltLeft", "AltRight", "ShiftLeft", "ShiftRight",
  "MetaLeft", "MetaRight", "OSLeft", "OSRight",
  "CapsLock", "NumLock", "ScrollLock", "Fn", "FnLock",
]);

/** The key string of a press, or null when the press cannot be a macro key. */
export function keyString(press: KeyPress, mac: boolean): string | null {
  if (!press.code || NO_STRING_CODES.has(press.code)) return null;
  if (press.key === "Dead" || press.isComposing) return null;
  if (press.getModifierState?.("AltGraph")) return null;
  const ctrl = press.ctrlKey || (mac && press.metaKey);
  if (!mac && press.metaKey && !press.ctrlKey) return null;
  const parts: string[] = [];
  if (ctrl) parts.push("Ctrl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  parts.push(press.code);
  return parts.join("+");
}

interface ParsedKey {
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  code: string;
}

function parseKeyString(key: string): ParsedKey {
  const parts = key.split("+");
  // A code never contains "+", so the last part is the code even for "Ctrl+NumpadAdd".
  const code = parts.pop() ?? "";
  return { ctrl: parts.includes("Ctrl"), alt: parts.includes("Alt"), shift: parts.includes("Shift"), code };
}

const CODE_LABELS: Record<string, string> = {
  Space: "Space", Minus: "-", Equal: "=", BracketLeft: "[", BracketRight: "]", Backslash: "\\",
  Semicolon: ";", Quote: "'", Backquote: "`", Comma: ",", Period: ".", Slash: "/",
  NumpadAdd: "Num +", NumpadSubtract: "Num -", NumpadMultiply: "Num *", NumpadDivide: "Num /",
  NumpadDecimal: "Num .", NumpadComma: "Num ,", NumpadEnter: "Num Enter",
  ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right",
  PageUp: "PgUp", PageDown: "PgDn", Delete: "Del", Insert: "Ins", Escape: "Esc",
  Backspace: "Backspace", ContextMenu: "Menu", Pause: "Pause", PrintScreen: "PrtSc",
};

/** What a key code is called: the layout's character when it has a visible one. */
export function codeLabel(code: string, layout?: ReadonlyMap<string, string>): string {
  const char = layout?.get(code);
  if (char && char.trim() !== "") return char.toUpperCase();
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit(\d)$/.exec(code);
  if (m) return m[1];
  m = /^Numpad(\d)$/.exec(code);
  if (m) return `Num ${m[1]}`;
  return CODE_LABELS[code] ?? code;
}

/** A key string for people: "Ctrl+Shift+K"; "Cmd" and "Option" on macOS. */
export function keyLabel(key: string, mac: boolean, layout?: ReadonlyMap<string, string>): string {
  const k = parseKeyString(key);
  const parts: string[] = [];
  if (k.ctrl) parts.push(mac ? "Cmd" : "Ctrl");
  if (k.alt) parts.push(mac ? "Option" : "Alt");
  if (k.shift) parts.push("Shift");
  parts.push(codeLabel(k.code, layout));
  return parts.join("+");
}

const EDITING_CODES = new Set([
  "Enter", "NumpadEnter", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageUp", "PageDown", "Escape",
]);

function isPrintable(code: string): boolean {
  return (
    /^Key[A-Z]$/.test(code) ||
    /^Digit\d$/.test(code) ||
    [
      "Space", "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
      "Backquote", "Comma", "Period", "Slash", "IntlBackslash", "IntlRo", "IntlYen",
    ].includes(code)
  );
}

const WALK_LETTERS = new Set(["KeyW", "KeyA", "KeyS", "KeyD", "KeyQ", "KeyE"]);
const NUMPAD_WALK_CODES = new Set(["Numpad8", "Numpad4", "Numpad2", "Numpad6", "Numpad9", "Numpad3"]);

const CTRL_SHORTCUTS: Record<string, string> = {
  KeyA: "selects all", KeyC: "copies", KeyV: "pastes", KeyX: "cuts", KeyZ: "undoes",
  KeyY: "redoes", KeyN: "opens a new window", KeyI: "opens the character pane", KeyM: "shows the mini-map",
};

/** Why a key string cannot be a macro key, or null when it is free. */
export function reservedReason(key: string, walkKeys: WalkKeys, mac: boolean): string | null {
  const { ctrl, alt, shift, code } = parseKeyString(key);
  if (code === "F5") return "it would reload the window";
  if (EDITING_CODES.has(code) && !alt) return "it edits the command line, sends it or scrolls the output";
  if (isPrintable(code) && !ctrl && !alt) return "it types text";
  if (mac && isPrintable(code) && alt && !ctrl) return "it types accents and symbols";
  if (alt && !ctrl && !shift && code === "F4") return "it closes the window";
  if (ctrl && !alt && !shift && WALK_LETTERS.has(code) && walkKeys === "ctrl-wasd") {
    return "it walks (Walking keys in General)";
  }
  if (ctrl && shift && !alt) {
    if (code === "KeyC") return "it copies with color codes";
    if (code === "KeyU") return "it switches the modern UI";
    if (code === "KeyZ") return "it redoes";
  }
  if (ctrl && !alt && code === "KeyR") return "it sends the last command again";
  if (ctrl && !alt && !shift && CTRL_SHORTCUTS[code]) return `it ${CTRL_SHORTCUTS[code]}`;
  if (!ctrl && !alt && !shift && NUMPAD_WALK_CODES.has(code) && walkKeys === "numpad") {
    return "it walks with Num Lock off (Walking keys in General)";
  }
  return null;
}

/** Directions in the game's words, and the short forms every MUD understands. */
const LONG = { n: "norte", w: "oeste", s: "sul", e: "leste", u: "cima", d: "baixo" } as const;
type Dir = keyof typeof LONG;

const WASD: Record<string, Dir> = { KeyW: "n", KeyA: "w", KeyS: "s", KeyD: "e", KeyQ: "d", KeyE: "u" };

// With Num Lock off the keypad reports navigation keys; with it on it types digits, which must
// keep working, so the key (not only the code) decides.
const NUMPAD: Record<string, [string, Dir]> = {
  Numpad8: ["ArrowUp", "n"],
  Numpad4: ["ArrowLeft", "w"],
  Numpad2: ["ArrowDown", "s"],
  Numpad6: ["ArrowRight", "e"],
  Numpad9: ["PageUp", "u"],
  Numpad3: ["PageDown", "d"],
};

/**
 * The command a walking key sends, or null when the press does not walk. `native` is whether
 * the game's own GMCP dialect is active (its directions are Portuguese words).
 */
export function walkCommand(press: KeyPress, walkKeys: WalkKeys, native: boolean): string | null {
  if (press.altKey || press.metaKey || press.shiftKey) return null;
  let dir: Dir | undefined;
  if (walkKeys === "ctrl-wasd" && press.ctrlKey) dir = WASD[press.code];
  if (walkKeys === "numpad" && !press.ctrlKey) {
    const entry = NUMPAD[press.code];
    if (entry && entry[0] === press.key) dir = entry[1];
  }
  if (!dir) return null;
  return native ? LONG[dir] : dir;
}
