// The context menu over the main output while it has a selection: "Copy" and, while the game's
// own presentation is on, "Copy with color codes".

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
  constructor(output: HTMLElement, hooks: CopyMenuHooks) {
    output.addEventListener("contextmenu", (e) => {
      const items = copyMenuItems(hooks);
      if (items.length === 0) return;
      e.preventDefault();
      console.debug("copy menu", items, e.clientX, e.clientY);
    });
  }
}
