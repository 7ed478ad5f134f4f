// The context menu over the main output while it has a selection: "Copy" and, while the game's
// own presentation is on, "Copy with color codes".

import { ItemMenu } from "../panels/ItemMenu";

export interface CopyMenuHooks {
  hasSelection(): boolean;
  /** Whether copying with the game's colour codes is offered. */
  withCodes(): boolean;
  copy(withCodes: boolean): void;
}

export interface CopyMenuItem {
  label: string;
  key: string;
  run(): void;
}

/** The items offered for the current state; none without a selection. */
export function copyMenuItems(hooks: CopyMenuHooks): CopyMenuItem[] {
  if (!hooks.hasSelection()) return [];
  const items: CopyMenuItem[] = [{ label: "Copy", key: "Ctrl+C", run: () => hooks.copy(false) }];
  if (hooks.withCodes()) items.push({ label: "Copy with color codes", key: "Ctrl+Shift+C", run: () => hooks.copy(true) });
  return items;
}

export class CopyMenu {
  readonly menu: ItemMenu;

  constructor(output: HTMLElement, hooks: CopyMenuHooks, focusInput: () => void) {
    // Each item's shown key travels as the menu's "command", which is how the menu shows a key
    // beside an action; the host turns it back into the copy it stands for.
    let items: CopyMenuItem[] = [];
    const runKey = (key: string) => items.find((item) => item.key === key)?.run();
    this.menu = new ItemMenu({ command: runKey, insert: runKey, focusInput }, "copy-menu");
    output.addEventListener("contextmenu", (e) => {
      items = copyMenuItems(hooks);
      if (items.length === 0) return;
      e.preventDefault();
      this.menu.open(e.clientX, e.clientY, "", items.map((item) => ({ label: item.label, command: item.key })));
    });
  }
}
