// The small action menu of the panels (admin chips, items, players) and of the output's copy
// menu: a title and a list of actions, each sending a game command, putting one into the
// command line or running a local function, optionally after a confirmation.

import { confirmDialog, sureDialog, SURE_WORD } from "./dialogs";

/** The menu keeps this far from every window edge. */
const EDGE_PX = 8;
/** A menu opened above an anchor leaves this gap. */
const ABOVE_GAP_PX = 6;

export interface MenuAction {
  label: string;
  /** The game command, shown right-aligned as a key-like hint. */
  command?: string;
  /** A separator line before this action. */
  separated?: boolean;
  danger?: boolean;
  /** Marked as the current choice. */
  current?: boolean;
  /** A local function instead of a command. */
  run?: () => void;
  /** Put `command` into the command line instead of sending it. */
  insert?: boolean;
  /** A question the player confirms first. */
  confirm?: string;
  /** A question the player must answer by typing a word. */
  sure?: string;
}

/** Where the menu's actions go. */
export interface MenuHost {
  /** Send a game command now. */
  command(text: string): void;
  /** Put a text into the command line for the player to complete. */
  insert(text: string): void;
  /** Give the focus back to the command line. */
  focusInput(): void;
}

export class ItemMenu {
  readonly el: HTMLElement;
  private readonly list: HTMLElement;
  private readonly titleEl: HTMLElement;
  private actions: MenuAction[] = [];

  constructor(
    private readonly host: MenuHost,
    extraClass = "",
    parent: HTMLElement = document.body,
  ) {
    this.el = document.createElement("div");
    this.el.className = extraClass ? `menu item-menu ${extraClass}` : "menu item-menu";
    this.el.setAttribute("role", "menu");
    this.el.hidden = true;
    this.titleEl = document.createElement("div");
    this.titleEl.className = "item-menu-title";
    this.list = document.createElement("div");
    this.list.className = "item-menu-list";
    this.el.append(this.titleEl, this.list);
    parent.appendChild(this.el);

    this.el.addEventListener("contextmenu", (e) => e.preventDefault());
    this.el.addEventListener("keydown", (e) => this.key(e));
    const outside = (e: Event) => {
      if (this.isOpen && !this.el.contains(e.target as Node)) this.close();
    };
    document.addEventListener("mousedown", outside, true);
    window.addEventListener("blur", () => this.close());
    window.addEventListener("resize", () => this.close());
  }

  get isOpen(): boolean {
    return !this.el.hidden;
  }

  /** Opens at (x, y) in CSS pixels, kept inside the window, focusing the first action. */
  open(x: number, y: number, title: string | Node[], actions: MenuAction[]): void {
    this.fill(title, actions);
    this.el.hidden = false;
    this.place(x, y);
    this.buttons()[0]?.focus();
  }

  /** Opens above `anchor`, left edges aligned, its bottom 6 px above the anchor. */
  openAbove(anchor: HTMLElement, title: string | Node[], actions: MenuAction[]): void {
    const r = anchor.getBoundingClientRect();
    this.fill(title, actions);
    this.el.hidden = false;
    const h = this.el.offsetHeight;
    this.place(r.left, Math.max(EDGE_PX, r.top - ABOVE_GAP_PX - h));
    this.buttons()[0]?.focus();
  }

  close(): void {
    if (this.el.hidden) return;
    const hadFocus = this.el.contains(document.activeElement);
    this.el.hidden = true;
    if (hadFocus) this.host.focusInput();
  }

  /** Runs an action as a click on it does: confirmation first, then the command. */
  async run(action: MenuAction): Promise<void> {
    this.close();
    if (action.sure && !(await sureDialog(action.sure, { action: action.label, danger: action.danger }, SURE_WORD))) return;
    if (action.confirm && !(await confirmDialog(action.confirm, { action: action.label, danger: action.danger }))) return;
    if (action.run) action.run();
    else if (action.command !== undefined && action.insert) this.host.insert(action.command);
    else if (action.command !== undefined) this.host.command(action.command);
    else this.host.focusInput();
  }

  private fill(title: string | Node[], actions: MenuAction[]): void {
    this.actions = actions;
    if (typeof title === "string") this.titleEl.textContent = title;
    else this.titleEl.replaceChildren(...title);
    this.titleEl.hidden = typeof title === "string" ? title === "" : title.length === 0;
    this.list.replaceChildren();
    actions.forEach((action, i) => {
      if (action.separated && i > 0) {
        const sep = document.createElement("div");
        sep.className = "item-menu-sep";
        sep.setAttribute("role", "separator");
        this.list.appendChild(sep);
      }
      const b = document.createElement("button");
      b.type = "button";
      b.className = "item-menu-action";
      b.setAttribute("role", "menuitem");
      if (action.danger) b.classList.add("danger");
      if (action.current) {
        b.classList.add("current");
        b.setAttribute("aria-current", "true");
      }
      const label = document.createElement("span");
      label.className = "item-menu-label";
      label.textContent = action.label;
      b.appendChild(label);
      if (action.command && !action.run) {
        const hint = document.createElement("kbd");
        hint.className = "item-menu-hint";
        hint.textContent = action.command;
        b.appendChild(hint);
      }
      b.addEventListener("click", () => void this.run(action));
      this.list.appendChild(b);
    });
  }

  private place(x: number, y: number): void {
    const w = this.el.offsetWidth;
    const h = this.el.offsetHeight;
    const maxX = Math.max(EDGE_PX, window.innerWidth - EDGE_PX - w);
    const maxY = Math.max(EDGE_PX, window.innerHeight - EDGE_PX - h);
    this.el.style.left = `${Math.round(Math.min(Math.max(x, EDGE_PX), maxX))}px`;
    this.el.style.top = `${Math.round(Math.min(Math.max(y, EDGE_PX), maxY))}px`;
  }

  private buttons(): HTMLButtonElement[] {
    return [...this.list.querySelectorAll<HTMLButtonElement>("button.item-menu-action")];
  }

  private key(e: KeyboardEvent): void {
    const buttons = this.buttons();
    const i = buttons.indexOf(document.activeElement as HTMLButtonElement);
    switch (e.key) {
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        this.el.hidden = true;
        this.host.focusInput();
        return;
      case "ArrowDown":
      case "ArrowUp": {
        e.preventDefault();
        if (buttons.length === 0) return;
        const step = e.key === "ArrowDown" ? 1 : buttons.length - 1;
        buttons[i < 0 ? 0 : (i + step) % buttons.length]!.focus();
        return;
      }
      case "Home":
      case "End":
        e.preventDefault();
        buttons[e.key === "Home" ? 0 : buttons.length - 1]?.focus();
        return;
      case "Enter":
      case " ":
        if (i >= 0) {
          e.preventDefault();
          void this.run(this.actions[this.actionIndex(buttons[i]!)]!);
        }
        return;
      case "Tab":
        // The menu is a single stop: Tab moves like the arrows instead of leaving it.
        e.preventDefault();
        if (buttons.length > 0) buttons[(i + (e.shiftKey ? buttons.length - 1 : 1) + buttons.length) % buttons.length]!.focus();
        return;
    }
  }

  private actionIndex(button: HTMLButtonElement): number {
    return this.buttons().indexOf(button);
  }
}
