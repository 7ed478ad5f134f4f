// The status bar's menu: New window, Always on top, Settings. The button toggles the list;
// opening focuses the first item; a press outside, Escape or choosing an item closes it.

export interface ToolbarActions {
  newWindow(): void;
  /** Sets the window's always-on-top state; rejects with the reason. */
  setAlwaysOnTop(on: boolean): Promise<unknown>;
  alwaysOnTopFailed(error: string): void;
  settings(): void;
  focusCommandLine(): void;
}

export class ToolbarMenu {
  private onTop = false;

  constructor(
    private readonly doc: Document,
    private readonly actions: ToolbarActions,
    mac: boolean,
  ) {
    const button = this.el("menu");
    const newWindow = this.el("new-window");
    const onTop = this.el("always-on-top");
    this.el("menu-list").setAttribute("role", "menu");
    for (const item of [newWindow, onTop, this.el("settings")]) item.setAttribute("role", "menuitem");
    onTop.setAttribute("role", "menuitemcheckbox");
    onTop.setAttribute("aria-checked", "false");
    button.setAttribute("aria-expanded", "false");
    const hint = doc.createElement("span");
    hint.className = "menu-key";
    hint.textContent = mac ? "⌘N" : "Ctrl+N";
    newWindow.appendChild(hint);

    button.addEventListener("click", () => (this.isOpen ? this.close() : this.open()));
    newWindow.addEventListener("click", () => {
      this.close();
      actions.newWindow();
    });
    onTop.addEventListener("click", () => {
      this.close();
      const wanted = !this.onTop;
      actions
        .setAlwaysOnTop(wanted)
        .then(() => {
          this.onTop = wanted;
          onTop.setAttribute("aria-checked", String(wanted));
          onTop.classList.toggle("checked", wanted);
        })
        .catch((error: unknown) => actions.alwaysOnTopFailed(error instanceof Error ? error.message : String(error)));
    });
    this.el("settings").addEventListener("click", () => {
      this.close();
      actions.settings();
    });
    doc.addEventListener(
      "pointerdown",
      (e) => {
        if (this.isOpen && !this.el("menu-wrap").contains(e.target as Node)) this.close();
      },
      true,
    );
    this.el("menu-list").addEventListener("keydown", (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        this.close();
        actions.focusCommandLine();
      } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const items = [...this.el("menu-list").querySelectorAll<HTMLElement>("button")];
        const at = items.indexOf(doc.activeElement as HTMLElement);
        items[(at + (e.key === "ArrowDown" ? 1 : -1) + items.length) % items.length]?.focus();
      }
    });
  }

  get isOpen(): boolean {
    return !this.el("menu-list").hidden;
  }

  open(): void {
    // Fixed to the viewport above the button: the status bar clips what overflows it.
    const list = this.el("menu-list");
    const button = this.el("menu").getBoundingClientRect();
    const view = this.doc.defaultView!;
    list.style.right = `${Math.max(4, view.innerWidth - button.right)}px`;
    list.style.bottom = `${Math.max(4, view.innerHeight - button.top + 4)}px`;
    this.el("menu-list").hidden = false;
    this.el("menu").setAttribute("aria-expanded", "true");
    this.el("menu-list").querySelector<HTMLElement>("button")?.focus();
  }

  close(): void {
    this.el("menu-list").hidden = true;
    this.el("menu").setAttribute("aria-expanded", "false");
  }

  private el(id: string): HTMLElement {
    const e = this.doc.getElementById(id);
    if (!e) throw new Error(`the page has no element #${id}`);
    return e;
  }
}
