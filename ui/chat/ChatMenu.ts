// The chat pane's options menu under its gear button: check items rebuilt on every opening,
// so they always show the current state. Closed by Escape, a press outside, the window losing
// focus or being resized; Arrow Up and Down move through the items cyclically.

export interface ChatMenuItem {
  label: string;
  checked: boolean;
  run(): void;
}

/** The menu keeps this many px inside the window. */
const WINDOW_MARGIN = 4;

export class ChatMenu {
  readonly el: HTMLElement;
  private readonly win: Window;
  private readonly closers: [EventTarget, string, EventListener, boolean][] = [];

  constructor(
    private readonly doc: Document,
    private readonly gear: HTMLButtonElement,
    private readonly items: () => (ChatMenuItem | null)[],
  ) {
    this.win = doc.defaultView ?? window;
    this.el = doc.createElement("div");
    this.el.className = "chat-menu";
    this.el.setAttribute("role", "menu");
    this.el.hidden = true;
    gear.addEventListener("click", () => (this.isOpen ? this.close() : this.open()));
    this.el.addEventListener("keydown", (e) => this.onKey(e));
    this.el.addEventListener("pointerdown", (e) => e.stopPropagation());
  }

  get isOpen(): boolean {
    return !this.el.hidden;
  }

  open(): void {
    this.el.replaceChildren();
    for (const item of this.items()) {
      if (!item) {
        const sep = this.doc.createElement("hr");
        sep.className = "chat-menu-sep";
        this.el.appendChild(sep);
        continue;
      }
      const b = this.doc.createElement("button");
      b.type = "button";
      b.className = "chat-menu-item";
      b.setAttribute("role", "menuitemcheckbox");
      b.setAttribute("aria-checked", String(item.checked));
      b.textContent = item.label;
      b.addEventListener("click", () => {
        this.close();
        item.run();
      });
      this.el.appendChild(b);
    }
    this.el.hidden = false;
    this.gear.setAttribute("aria-expanded", "true");
    this.place();
    this.buttons()[0]?.focus();
    const outside = (e: Event) => {
      if (!this.el.contains(e.target as Node) && !this.gear.contains(e.target as Node)) this.close();
    };
    const close = () => this.close();
    this.listen(this.doc, "pointerdown", outside, true);
    this.listen(this.win, "blur", close, false);
    this.listen(this.win, "resize", close, false);
  }

  close(): void {
    if (this.el.hidden) return;
    this.el.hidden = true;
    this.gear.setAttribute("aria-expanded", "false");
    for (const [target, type, fn, capture] of this.closers.splice(0)) target.removeEventListener(type, fn, capture);
  }

  private listen(target: EventTarget, type: string, fn: EventListener, capture: boolean): void {
    target.addEventListener(type, fn, capture);
    this.closers.push([target, type, fn, capture]);
  }

  /** Under the gear, right-aligned with it, kept inside the window (the menu is fixed to the
   * viewport so the pane's rounded, clipped frame does not cut it off). */
  private place(): void {
    const g = this.gear.getBoundingClientRect();
    const width = this.el.offsetWidth;
    const height = this.el.offsetHeight;
    const vw = this.win.innerWidth;
    const vh = this.win.innerHeight;
    const left = Math.max(WINDOW_MARGIN, Math.min(g.right - width, vw - width - WINDOW_MARGIN));
    const top = Math.max(WINDOW_MARGIN, Math.min(g.bottom, vh - height - WINDOW_MARGIN));
    this.el.style.left = `${left}px`;
    this.el.style.top = `${top}px`;
  }

  private buttons(): HTMLButtonElement[] {
    return [...this.el.querySelectorAll<HTMLButtonElement>("button")];
  }

  private onKey(e: KeyboardEvent): void {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      this.close();
      this.gear.focus();
      return;
    }
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const list = this.buttons();
    const at = list.indexOf(this.doc.activeElement as HTMLButtonElement);
    const step = e.key === "ArrowDown" ? 1 : -1;
    list[(at + step + list.length) % list.length]?.focus();
  }
}
