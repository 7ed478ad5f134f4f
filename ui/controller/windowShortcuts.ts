// The main window's own shortcuts (the command line has its keys elsewhere): a table of key
// chords to actions, handled in the bubbling phase so that the command line and dialogs see
// the press first.

export interface ShortcutActions {
  toggleModernUi(): void;
  newWindow(): void;
  toggleCharacterPane(): void;
  toggleAutomap(): void;
  /** The main view or the chat has a selection. */
  canCopy(): boolean;
  /** The command line has focus and a selection of its own (its copy wins). */
  commandLineCopying(): boolean;
  copy(withCodes: boolean): void;
  focusCommandLine(): void;
}

interface Chord {
  key: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

export type Shortcut = "modernUi" | "newWindow" | "characterPane" | "automap" | "copy" | "copyWithCodes";

/** The action a key press asks for; "Ctrl" also accepts the Command key. */
export function shortcutOf(e: { code: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): Shortcut | null {
  const c: Chord = { key: e.code, ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey, alt: e.altKey };
  if (!c.ctrl || c.alt) return null;
  switch (c.key) {
    case "KeyU":
      return c.shift ? "modernUi" : null;
    case "KeyN":
      return c.shift ? null : "newWindow";
    case "KeyI":
      return c.shift ? null : "characterPane";
    case "KeyM":
      return c.shift ? null : "automap";
    case "KeyC":
      return c.shift ? "copyWithCodes" : "copy";
  }
  return null;
}

export function installShortcuts(win: Window, actions: ShortcutActions): void {
  const doc = win.document;
  win.addEventListener("keydown", (e) => {
    if (e.defaultPrevented) return;
    const shortcut = shortcutOf(e);
    if (shortcut === "copy" || shortcut === "copyWithCodes") {
      if (!actions.canCopy() || actions.commandLineCopying()) return;
      e.preventDefault();
      actions.copy(shortcut === "copyWithCodes");
      return;
    }
    if (shortcut) {
      e.preventDefault();
      if (e.repeat) return;
      if (shortcut === "modernUi") actions.toggleModernUi();
      else if (shortcut === "newWindow") actions.newWindow();
      else if (shortcut === "characterPane") actions.toggleCharacterPane();
      else if (shortcut === "automap") actions.toggleAutomap();
      return;
    }
    // A printable key while nothing has focus goes to the command line.
    if (e.ctrlKey || e.altKey || e.metaKey || [...e.key].length !== 1) return;
    const active = doc.activeElement;
    if (active === null || active === doc.body) actions.focusCommandLine();
  });
}
