// One tab of the settings dialog that edits the trigger set in place: a filterable, reorderable
// list on the left and the selected item's form on the right. The Triggers tab (triggers and
// timers) and the Aliases tab are two instances over the same set.

import {
  defaultItem,
  displayName,
  newItemId,
  validateItem,
  type AliasItem,
  type ItemKind,
  type PatternItem,
  type TimerItem,
  type TriggerItem,
  type TriggerScope,
  type TriggerSet,
  type TriggerSetItem,
} from "../controller/triggers";
import { colourPicker } from "./colourPicker";
import { checkbox, chooser, el, field, uid } from "./dom";
import { addKnownCharacter, type KnownCharacter } from "./settings";
import {
  fitsMode,
  formatCountdown,
  moveItem,
  passesFilter,
  scopeLabel,
  tryLine,
  type EditorMode,
  type WorldRef,
} from "./triggerEditorRules";

/** The countdowns are redrawn this often. */
const TICK_MS = 1000;

/** What the editor asks of the controller's timer scheduler. */
export interface TimerHooks {
  /** Next due time (wall-clock ms) of a scheduled timer, or null. */
  dueAt(id: string): number | null;
  /** Runs a timer's actions now (the timer may be unsaved). */
  fire(timer: TimerItem): void;
  /** Starts one timer's count over from now. */
  reset(id: string): void;
}

export interface EditorPlaces {
  /** The dialog's worlds, as they stand. */
  worlds: WorldRef[];
  /** Known characters per world; grows when the player adds a name. */
  characters: KnownCharacter[];
  /** Where the controller is now. */
  here: TriggerScope;
}

export interface EditorServices {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  now?(): number;
}

const ADD_CHARACTER = "__add";

const HINT_EMPTY_ALIASES = "Nothing here yet. New adds an alias.";
const HINT_EMPTY_TRIGGERS = "Nothing here yet. New adds a trigger or a timer.";
const HINT_NOTHING_SELECTED =
  "Triggers watch the game's lines and act on the ones that match: send commands, hide or color the line, play a sound. Timers send commands or play a sound on a schedule.";

const SVG = "http://www.w3.org/2000/svg";

/** A small clock drawn as lines, so it needs no icon font. */
function clockIcon(): SVGSVGElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("class", "tle-clock");
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-label", "Timer");
  const circle = document.createElementNS(SVG, "circle");
  for (const [k, v] of [["cx", "8"], ["cy", "8"], ["r", "6.5"]]) circle.setAttribute(k, v);
  const hands = document.createElementNS(SVG, "path");
  hands.setAttribute("d", "M8 4.5V8l2.5 1.5");
  svg.append(circle, hands);
  return svg;
}

function fileName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

function parseTimeOfDay(text: string): number {
  const [h, m, s] = text.split(":").map((p) => Number(p) || 0);
  return Math.min(86_399, Math.max(0, (h ?? 0) * 3600 + (m ?? 0) * 60 + (s ?? 0)));
}

function timeOfDayText(seconds: number): string {
  const two = (n: number) => String(n).padStart(2, "0");
  const t = Math.max(0, Math.floor(seconds)) % 86_400;
  return `${two(Math.floor(t / 3600))}:${two(Math.floor((t % 3600) / 60))}:${two(t % 60)}`;
}

export class TriggerListEditor {
  readonly root: HTMLElement;
  onChange: () => void = () => undefined;
  selected: TriggerSetItem | null = null;
  readonly filter: HTMLInputElement;
  worldFilter: string | null = null;
  readonly worldChips: HTMLElement;
  readonly list: HTMLElement;
  readonly editor: HTMLElement;
  readonly duplicate: HTMLButtonElement;
  readonly remove: HTMLButtonElement;
  ticker: ReturnType<typeof setInterval> | null = null;

  private readonly newButton: HTMLButtonElement;
  private readonly newMenu: HTMLElement | null = null;
  private readonly countdowns = new Map<string, HTMLElement>();
  private live: () => void = () => undefined;
  private dragId: string | null = null;
  private audio: { ctx: AudioContext; source: AudioBufferSourceNode | null } | null = null;

  constructor(
    public set: TriggerSet,
    public timers: TimerHooks,
    public places: EditorPlaces,
    public readonly mode: EditorMode,
    private readonly services: EditorServices,
    root?: HTMLElement,
  ) {
    this.root = root ?? el("div");
    this.root.classList.add("tle");
    const what = mode === "aliases" ? "aliases" : "triggers and timers";

    this.newButton = el("button", { type: "button", class: "primary", text: "New" });
    const tools = el("div", { class: "tle-tools" });
    if (mode === "aliases") {
      this.newButton.title = "Add an alias";
      this.newButton.addEventListener("click", () => this.insert(defaultItem("alias")));
      tools.append(this.newButton);
    } else {
      this.newMenu = this.buildNewMenu();
      tools.append(el("span", { class: "menu-anchor" }, this.newButton, this.newMenu));
    }
    this.duplicate = el("button", { type: "button", text: "Duplicate" });
    this.remove = el("button", { type: "button", text: "Delete" });
    this.duplicate.addEventListener("click", () => this.duplicateSelected());
    this.remove.addEventListener("click", () => this.deleteSelected());
    tools.append(this.duplicate, this.remove);

    this.filter = el("input", {
      type: "search",
      placeholder: "Filter",
      class: "tle-filter",
      "aria-label": `Filter ${what}`,
    });
    this.filter.addEventListener("input", () => this.renderList());
    this.worldChips = el("div", { class: "tle-chips", role: "group", "aria-label": "Limit the list to one world" });
    this.list = el("ul", { class: "tle-list", "aria-label": mode === "aliases" ? "Aliases" : "Triggers and timers" });
    this.editor = el("div", { class: "tle-form" });
    this.root.replaceChildren(
      el("div", { class: "tle-side" }, tools, this.filter, this.worldChips, this.list),
      this.editor,
    );
    this.selected = this.items()[0] ?? null;
    this.render();
    this.ticker = setInterval(() => this.tick(), TICK_MS);
  }

  // ---- the public operations ----------------------------------------------------------------

  /** The items shown: those of this editor's kinds that pass the filter and the world chip. */
  items(): TriggerSetItem[] {
    const text = this.filter.value.trim().toLowerCase();
    return this.set.items.filter(
      (i) =>
        fitsMode(i, this.mode) &&
        (this.worldFilter === null || i.world === this.worldFilter) &&
        passesFilter(i, text, this.places.worlds),
    );
  }

  /** Re-selects when the selected item left the set, then renders everything again. */
  refresh(): void {
    if (!this.selected || !this.set.items.includes(this.selected)) this.selected = this.items()[0] ?? null;
    this.render();
  }

  /** The edited set, with the switched-off groups switched on again. */
  collect(): TriggerSet {
    this.set.disabledGroups = [];
    return structuredClone(this.set);
  }

  /** Puts a new item right after the selected one and opens it. */
  insert(item: TriggerSetItem): void {
    const at = this.selected ? this.set.items.indexOf(this.selected) : -1;
    if (at >= 0) this.set.items.splice(at + 1, 0, item);
    else this.set.items.push(item);
    this.selected = item;
    this.filter.value = "";
    this.render();
    this.changed();
    this.focusField(item.kind === "timer" ? "name" : "match");
  }

  scopeLabel(item: TriggerSetItem): string {
    return scopeLabel(item, this.places.worlds);
  }

  select(item: TriggerSetItem | null): void {
    this.selected = item;
    this.render();
  }

  // ---- rendering ------------------------------------------------------------------------------

  private render(): void {
    if (this.worldFilter !== null && !this.places.worlds.some((w) => w.id === this.worldFilter)) this.worldFilter = null;
    this.renderChips();
    this.renderList();
    this.renderForm();
    this.duplicate.disabled = this.selected === null;
    this.remove.disabled = this.selected === null;
  }

  private changed(): void {
    this.onChange();
  }

  private renderChips(): void {
    const worlds = this.places.worlds;
    this.worldChips.hidden = worlds.length < 2;
    this.worldChips.replaceChildren();
    if (worlds.length < 2) return;
    const chip = (label: string, id: string | null, title: string) => {
      const b = el("button", { type: "button", class: "chip", text: label, title, "aria-pressed": this.worldFilter === id ? "true" : "false" });
      b.addEventListener("click", () => {
        this.worldFilter = id;
        this.renderChips();
        this.renderList();
      });
      this.worldChips.append(b);
    };
    chip("All", null, "Everything, whatever world it applies to");
    for (const w of worlds) chip(w.name, w.id, `Only the ones limited to ${w.name}`);
  }

  private groupOff(item: TriggerSetItem): boolean {
    return item.group !== "" && this.set.disabledGroups.includes(item.group);
  }

  private renderList(): void {
    const shown = this.items();
    const hadFocus = this.list.contains(document.activeElement);
    this.list.replaceChildren();
    this.countdowns.clear();
    if (shown.length === 0) {
      this.list.append(el("li", { class: "tle-empty hint", text: this.mode === "aliases" ? HINT_EMPTY_ALIASES : HINT_EMPTY_TRIGGERS }));
      return;
    }
    shown.forEach((item, index) => this.list.append(this.row(item, shown, index)));
    this.tick();
    if (hadFocus) this.focusRow(this.selected);
  }

  private row(item: TriggerSetItem, shown: TriggerSetItem[], index: number): HTMLLIElement {
    const invalid = validateItem(item);
    const li = el("li", {
      class: `tle-row${item === this.selected ? " selected" : ""}${!item.enabled || this.groupOff(item) ? " off" : ""}`,
      draggable: true,
      dataset: { id: item.id },
    });
    const enabled = el("input", { type: "checkbox", checked: item.enabled, "aria-label": `Enabled: ${displayName(item)}`, title: "Enabled" });
    enabled.addEventListener("change", () => {
      item.enabled = enabled.checked;
      this.render();
      this.changed();
      // The row was drawn again: the keyboard stays on its switch.
      const again = [...this.list.children].find((c) => (c as HTMLElement).dataset.id === item.id);
      again?.querySelector<HTMLInputElement>('input[type="checkbox"]')?.focus();
    });
    const name = el("span", { class: `tle-name${invalid ? " invalid" : ""}`, text: displayName(item), title: invalid ?? "" });
    const pick = el(
      "button",
      {
        type: "button",
        class: "tle-pick",
        "aria-current": item === this.selected ? "true" : undefined,
        "aria-keyshortcuts": "Alt+ArrowUp Alt+ArrowDown",
        title: "Alt+Up and Alt+Down move it; the list's order is the order in which they run",
      },
      item.kind === "timer" ? clockIcon() : null,
      name,
    );
    if (invalid) pick.setAttribute("aria-description", invalid);
    if (item.kind === "timer") {
      const count = el("span", { class: "tle-countdown", "aria-label": "Next firing in" });
      this.countdowns.set(item.id, count);
      pick.append(count);
    }
    if (item.world) {
      const world = this.places.worlds.find((w) => w.id === item.world)?.name ?? item.world;
      pick.append(el("span", { class: "badge scope", text: item.character || world, title: `Only ${this.scopeLabel(item)}` }));
    }
    if (item.group) pick.append(el("span", { class: "badge group", text: item.group, title: `Group ${item.group}` }));
    pick.addEventListener("click", () => this.select(item));
    pick.addEventListener("keydown", (e) => this.rowKey(e, item, shown, index));
    li.append(enabled, pick);

    li.addEventListener("dragstart", (e) => {
      this.dragId = item.id;
      e.dataTransfer?.setData("text/plain", item.id);
      if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
    });
    li.addEventListener("dragend", () => (this.dragId = null));
    li.addEventListener("dragover", (e) => {
      if (this.dragId === null) return;
      e.preventDefault();
      const after = this.lowerHalf(li, e);
      li.classList.toggle("drop-before", !after);
      li.classList.toggle("drop-after", after);
    });
    li.addEventListener("dragleave", () => li.classList.remove("drop-before", "drop-after"));
    li.addEventListener("drop", (e) => {
      e.preventDefault();
      const moving = this.dragId ?? e.dataTransfer?.getData("text/plain") ?? "";
      this.dragId = null;
      if (moveItem(this.set, moving, item.id, this.lowerHalf(li, e))) {
        this.renderList();
        this.changed();
      } else li.classList.remove("drop-before", "drop-after");
    });
    return li;
  }

  private lowerHalf(li: HTMLElement, e: DragEvent): boolean {
    const rect = li.getBoundingClientRect();
    return e.clientY > rect.top + rect.height / 2;
  }

  private rowKey(e: KeyboardEvent, item: TriggerSetItem, shown: TriggerSetItem[], index: number): void {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    const neighbour = shown[index + (e.key === "ArrowUp" ? -1 : 1)];
    if (!neighbour) return;
    if (e.altKey) {
      // Moving past the neighbour keeps the order of everything the filter hides.
      moveItem(this.set, item.id, neighbour.id, e.key === "ArrowDown");
      this.selected = item;
      this.renderList();
      this.focusRow(item);
      this.changed();
      return;
    }
    this.select(neighbour);
    this.focusRow(neighbour);
  }

  private focusRow(item: TriggerSetItem | null): void {
    if (!item) return;
    const li = [...this.list.children].find((c) => (c as HTMLElement).dataset.id === item.id);
    li?.querySelector<HTMLElement>(".tle-pick")?.focus();
  }

  private tick(): void {
    // The panel may be built before the dialog shows it; once shown and gone, the ticker ends.
    if (!this.root.isConnected) {
      if (this.everShown) this.dispose();
      return;
    }
    this.everShown = true;
    const now = this.services.now?.() ?? Date.now();
    for (const [id, span] of this.countdowns) {
      const due = this.timers.dueAt(id);
      span.textContent = due === null ? "" : formatCountdown(due - now);
    }
    this.live();
  }

  private everShown = false;

  /** Stops the countdowns; the dialog calls it when it closes. */
  dispose(): void {
    if (this.ticker !== null) clearInterval(this.ticker);
    this.ticker = null;
    this.audio?.source?.stop();
    void this.audio?.ctx.close().catch(() => undefined);
    this.audio = null;
  }

  // ---- tools ----------------------------------------------------------------------------------

  private buildNewMenu(): HTMLElement {
    const menuId = uid("new-menu");
    const button = this.newButton;
    button.setAttribute("aria-haspopup", "menu");
    button.setAttribute("aria-expanded", "false");
    button.setAttribute("aria-controls", menuId);
    const entry = (label: string, kind: ItemKind) => {
      const b = el("button", { type: "button", role: "menuitem", text: label, tabIndex: -1 });
      b.addEventListener("click", () => {
        close(false);
        this.insert(defaultItem(kind));
      });
      return b;
    };
    const entries = [entry("Trigger", "trigger"), entry("Timer", "timer")];
    const menu = el("div", { class: "menu", id: menuId, role: "menu", "aria-label": "New", hidden: true }, ...entries);
    const outside = (e: Event) => {
      if (!menu.contains(e.target as Node) && e.target !== button) close(false);
    };
    const close = (refocus: boolean) => {
      menu.hidden = true;
      button.setAttribute("aria-expanded", "false");
      document.removeEventListener("pointerdown", outside, true);
      if (refocus) button.focus();
    };
    button.addEventListener("click", () => {
      if (!menu.hidden) return close(false);
      menu.hidden = false;
      button.setAttribute("aria-expanded", "true");
      entries[0].focus();
      document.addEventListener("pointerdown", outside, true);
    });
    menu.addEventListener("keydown", (e) => {
      const at = entries.indexOf(document.activeElement as HTMLButtonElement);
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        entries[(at + (e.key === "ArrowDown" ? 1 : entries.length - 1)) % entries.length].focus();
      } else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        close(true);
      } else if (e.key === "Tab") close(false);
    });
    return menu;
  }

  private duplicateSelected(): void {
    if (!this.selected) return;
    this.insert({ ...structuredClone(this.selected), id: newItemId() });
  }

  private deleteSelected(): void {
    const item = this.selected;
    if (!item) return;
    const mine = this.set.items.filter((i) => fitsMode(i, this.mode));
    const position = mine.indexOf(item);
    this.set.items.splice(this.set.items.indexOf(item), 1);
    const left = this.set.items.filter((i) => fitsMode(i, this.mode));
    this.selected = left[position] ?? left[left.length - 1] ?? null;
    this.render();
    this.changed();
    if (this.selected) this.focusRow(this.selected);
    else this.newButton.focus();
  }

  // ---- the form -------------------------------------------------------------------------------

  private focusField(key: string): void {
    this.editor.querySelector<HTMLElement>(`[data-key="${key}"]`)?.focus();
  }

  /** Applies one edit of the selected item and re-checks what depends on it. */
  private edit(apply: () => void): void {
    apply();
    this.renderList();
    this.live();
    this.changed();
  }

  private renderForm(refocus?: string): void {
    const item = this.selected;
    this.live = () => undefined;
    if (!item) {
      this.editor.replaceChildren(el("p", { class: "hint tle-none", text: HINT_NOTHING_SELECTED }));
      return;
    }
    const heading = { trigger: "Trigger settings", timer: "Timer settings", alias: "Alias settings" }[item.kind];
    const form = el("div", { class: "tle-fields", role: "group", "aria-label": heading });
    form.append(el("h3", { text: heading }));
    form.append(this.nameField(item));
    if (item.kind !== "alias") form.append(this.groupField(item));
    form.append(this.scopeFields(item));
    form.append(this.switches(item));
    const checks: (() => void)[] = [];
    if (item.kind === "trigger") this.triggerFields(form, item, checks);
    else if (item.kind === "alias") this.aliasFields(form, item, checks);
    else this.timerFields(form, item, checks);
    this.live = () => checks.forEach((c) => c());
    this.editor.replaceChildren(form);
    this.live();
    if (refocus) this.focusField(refocus);
  }

  private text(key: string, value: string, placeholder: string, onInput: (v: string) => void): HTMLInputElement {
    const input = el("input", { type: "text", value, placeholder, spellcheck: false, dataset: { key } });
    input.addEventListener("input", () => this.edit(() => onInput(input.value)));
    return input;
  }

  private check(text: string, on: boolean, apply: (v: boolean) => void, hint?: string): HTMLElement {
    const { row, box } = checkbox(text, on, (v) => this.edit(() => apply(v)));
    if (!hint) return row;
    const hintId = uid("hint");
    box.setAttribute("aria-describedby", hintId);
    return el("div", { class: "check-with-hint" }, row, el("div", { class: "hint", id: hintId, text: hint }));
  }

  private nameField(item: TriggerSetItem): HTMLElement {
    return field("Name", this.text("name", item.name, "Optional", (v) => (item.name = v)));
  }

  private groupField(item: TriggerSetItem): HTMLElement {
    const listId = uid("groups");
    const groups = [...new Set(this.set.items.map((i) => i.group.trim()).filter((g) => g !== ""))];
    const input = el("input", { type: "text", value: item.group, placeholder: "None", list: listId, spellcheck: false, dataset: { key: "group" } });
    input.addEventListener("input", () => this.edit(() => (item.group = input.value.trim())));
    const row = field("Group", input);
    row.append(el("datalist", { id: listId }, ...groups.map((g) => el("option", { value: g }))));
    return row;
  }

  private scopeFields(item: TriggerSetItem): HTMLElement {
    const worlds = this.places.worlds;
    const worldChoices = [{ value: "", label: "All worlds" }, ...worlds.map((w) => ({ value: w.id, label: w.name }))];
    if (item.world && !worlds.some((w) => w.id === item.world)) worldChoices.push({ value: item.world, label: item.world });
    const world = chooser(worldChoices, item.world, (v) => {
      this.edit(() => {
        item.world = v;
        item.character = "";
      });
      this.renderForm("world");
    });
    world.dataset.key = "world";
    world.setAttribute("aria-label", "Applies to world");

    const character = this.characterChooser(item);
    const hintId = uid("hint");
    world.setAttribute("aria-describedby", hintId);
    return el(
      "div",
      { class: "field" },
      el("span", { class: "label", text: "Applies to" }),
      el("div", { class: "row" }, world, character),
      el("div", { class: "hint", id: hintId, text: "A character name is matched, ignoring case, once the server names who logged in." }),
    );
  }

  private characterChooser(item: TriggerSetItem): HTMLElement {
    const holder = el("span", { class: "character-chooser" });
    const names = this.places.characters.filter((k) => k.world === item.world).map((k) => k.name);
    if (item.character && !names.some((n) => n.toLowerCase() === item.character.toLowerCase())) names.push(item.character);
    names.sort((a, b) => a.localeCompare(b));
    const choices = [
      { value: "", label: "All characters" },
      ...names.map((n) => ({ value: n, label: n })),
      { value: ADD_CHARACTER, label: "Add…" },
    ];
    const select = chooser(choices, item.character, (v) => {
      if (v !== ADD_CHARACTER) return this.edit(() => (item.character = v));
      const input = el("input", { type: "text", placeholder: "Character name", "aria-label": "Character name", spellcheck: false });
      let done = false;
      const finish = (store: boolean) => {
        if (done) return;
        done = true;
        const name = input.value.trim();
        if (store && name) {
          this.edit(() => {
            item.character = name;
            const grown = addKnownCharacter(this.places.characters, item.world, name);
            if (grown) this.places.characters.splice(0, this.places.characters.length, ...grown);
          });
        }
        this.renderForm("character");
      };
      input.addEventListener("keydown", (e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finish(true);
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          finish(false);
        }
      });
      input.addEventListener("blur", () => finish(true));
      holder.replaceChildren(input);
      input.focus();
    });
    select.dataset.key = "character";
    select.setAttribute("aria-label", "Applies to character");
    if (!item.world) {
      select.disabled = true;
      select.title = "Pick a world first";
    }
    holder.append(select);
    return holder;
  }

  private switches(item: TriggerSetItem): HTMLElement {
    const row = el("div", { class: "checks" });
    row.append(this.check("Enabled", item.enabled, (v) => (item.enabled = v)));
    if (item.kind !== "timer") {
      const hint =
        item.kind === "alias"
          ? "Off: once this alias matches, aliases below it don't see the command."
          : "Off: once this trigger matches, triggers below it don't see the line.";
      row.append(this.check("Keep evaluating", item.keepEvaluating, (v) => (item.keepEvaluating = v), hint));
    }
    return row;
  }

  private matchFields(form: HTMLElement, item: PatternItem, checks: (() => void)[]): void {
    const hints =
      item.kind === "alias"
        ? [
            "Matches anywhere in the command unless anchored (^…$). Groups are %1, %2… in the send text; (?<name>…) is %<name>.",
            "Matches the whole command. * matches anything; the first * is %1 in the send text, the next %2…",
          ]
        : [
            "Matches anywhere in the line. Groups are %1, %2… in the send text; (?<name>…) is %<name>.",
            "Matches the whole line. * matches anything; the first * is %1 in the send text, the next %2…",
          ];
    form.append(el("h4", { text: "Match" }));
    const match = this.text("match", item.match, item.kind === "alias" ? "afk *" : "* diz a você '*'", (v) => (item.match = v));
    const row = field("Match", match, hints[item.regexp ? 0 : 1]);
    const hint = row.querySelector(".hint")!;
    const error = el("div", { class: "error", role: "status", "aria-live": "polite" });
    row.append(error);
    form.append(row);
    checks.push(() => {
      hint.textContent = hints[item.regexp ? 0 : 1];
      const message = item.match ? validateItem(item) : null;
      if (error.textContent !== (message ?? "")) error.textContent = message ?? "";
      match.setAttribute("aria-invalid", message ? "true" : "false");
    });
    form.append(
      el(
        "div",
        { class: "checks" },
        this.check("Regular expression", item.regexp, (v) => (item.regexp = v)),
        this.check("Ignore case", item.ignoreCase, (v) => (item.ignoreCase = v)),
      ),
    );
  }

  private colourRow(label: string, pickers: HTMLElement[]): HTMLElement {
    return el("div", { class: "field colours" }, el("span", { class: "label", text: label }), el("div", { class: "row" }, ...pickers));
  }

  private triggerFields(form: HTMLElement, item: TriggerItem, checks: (() => void)[]): void {
    this.matchFields(form, item, checks);
    const colour = (group: string, label: string, none: string, custom: boolean, get: () => number | null, set: (v: number | null) => void) =>
      colourPicker({ group, label, none, custom, value: get(), onChange: (v) => this.edit(() => set(v)) });
    form.append(
      this.colourRow("Only in color", [
        colour("Only in color", "Text", "Any", false, () => item.matchFg, (v) => (item.matchFg = v)),
        colour("Only in color", "Background", "Any", false, () => item.matchBg, (v) => (item.matchBg = v)),
      ]),
    );
    form.append(el("h4", { text: "Response" }));
    this.sendFields(form, item, "responder %1 Já volto.", "One command per line. %0 is the whole match, %% a percent sign.");
    form.append(el("div", { class: "checks" }, this.check("Hide the line", item.omit, (v) => (item.omit = v))));
    form.append(
      this.colourRow("Color", [
        colour("Color", "Text", "Unchanged", true, () => item.fg, (v) => (item.fg = v)),
        colour("Color", "Background", "Unchanged", true, () => item.bg, (v) => (item.bg = v)),
      ]),
    );
    form.append(
      el(
        "div",
        { class: "checks" },
        this.check("Bold", item.bold, (v) => (item.bold = v)),
        this.check("Italic", item.italic, (v) => (item.italic = v)),
        this.check("Underline", item.underline, (v) => (item.underline = v)),
      ),
    );
    const applyTo = chooser(
      [
        { value: "match", label: "The matched text" },
        { value: "line", label: "The whole line" },
      ],
      item.styleLine ? "line" : "match",
      (v) => this.edit(() => (item.styleLine = v === "line")),
    );
    form.append(field("Apply to", applyTo));
    this.alertFields(form, item);
    this.tryBox(form, item, checks);
  }

  private aliasFields(form: HTMLElement, item: AliasItem, checks: (() => void)[]): void {
    this.matchFields(form, item, checks);
    form.append(el("h4", { text: "Response" }));
    this.sendFields(
      form,
      item,
      "afk %1",
      "Sent instead of the command, one command per line; empty sends nothing. %0 is the whole match, %% a percent sign. These lines aren't run through aliases again.",
    );
  }

  private duration(label: string, seconds: number, onChange: (s: number) => void, key: string): HTMLElement {
    const parts: [string, number, number][] = [
      ["hours", Math.floor(seconds / 3600), 999],
      ["minutes", Math.floor((seconds % 3600) / 60), 59],
      ["seconds", Math.floor(seconds % 60), 59],
    ];
    const inputs = parts.map(([unit, value, max], i) =>
      el("input", { type: "number", min: 0, max, step: 1, value: String(value), "aria-label": `${label}: ${unit}`, class: "num", dataset: i === 0 ? { key } : {} }),
    );
    const read = () =>
      inputs.reduce((sum, input, i) => {
        const n = Math.floor(Number(input.value));
        return sum + (Number.isFinite(n) && n > 0 ? n : 0) * [3600, 60, 1][i];
      }, 0);
    for (const input of inputs) input.addEventListener("input", () => this.edit(() => onChange(read())));
    const units = ["h", "m", "s"];
    return el(
      "div",
      { class: "field" },
      el("span", { class: "label", text: label }),
      el("div", { class: "row duration" }, ...inputs.flatMap((input, i) => [input, el("span", { class: "unit", text: units[i], "aria-hidden": "true" })])),
    );
  }

  private timerFields(form: HTMLElement, item: TimerItem, checks: (() => void)[]): void {
    form.append(el("h4", { text: "When" }));
    const fires = chooser(
      [
        { value: "every", label: "Every so often" },
        { value: "at", label: "At a time of day" },
      ],
      item.when,
      (v) => {
        this.edit(() => (item.when = v));
        this.renderForm("when");
      },
    );
    fires.dataset.key = "when";
    form.append(field("Fires", fires));
    if (item.when === "every") {
      const every = this.duration("Every", item.interval, (s) => (item.interval = s), "interval");
      const error = el("div", { class: "error", role: "status", "aria-live": "polite" });
      every.append(error);
      checks.push(() => {
        const message = validateItem(item) ?? "";
        if (error.textContent !== message) error.textContent = message;
      });
      form.append(every);
      const offset = this.duration("Offset", item.offset, (s) => (item.offset = s), "offset");
      offset.append(
        el("div", {
          class: "hint",
          text: "Zero: the first firing is one interval after the timer starts. Otherwise it comes this long after, then every interval: two timers with different offsets take turns.",
        }),
      );
      form.append(offset);
    } else {
      const at = el("input", { type: "time", step: 1, value: timeOfDayText(item.at), dataset: { key: "at" } });
      at.addEventListener("input", () => this.edit(() => (item.at = parseTimeOfDay(at.value))));
      form.append(field("At", at, "Every day at this time, by this computer's clock."));
    }
    const hintId = uid("hint");
    const switches = el(
      "div",
      { class: "checks" },
      this.check("Only once", item.oneShot, (v) => (item.oneShot = v)),
      this.check("Also while disconnected", item.whileDisconnected, (v) => (item.whileDisconnected = v)),
    );
    switches.querySelectorAll("input").forEach((i) => i.setAttribute("aria-describedby", hintId));
    form.append(
      switches,
      el("div", {
        class: "hint",
        id: hintId,
        text: "Only once: the timer switches itself off after firing. Timers count from when you connect; while disconnected, only notes and sounds go out.",
      }),
    );
    form.append(el("h4", { text: "Response" }));
    this.sendFields(form, item, "salvar", "One command per line.");
    this.alertFields(form, item);

    form.append(el("h4", { text: "Try it" }));
    const fire = el("button", { type: "button", text: "Fire now" });
    fire.addEventListener("click", () => this.timers.fire(structuredClone(item)));
    const reset = el("button", { type: "button", text: "Reset", title: "Start the count over from now" });
    reset.addEventListener("click", () => {
      this.timers.reset(item.id);
      this.tick();
    });
    const status = el("div", { class: "hint tle-status", role: "status" });
    form.append(el("div", { class: "row" }, fire, reset), status);
    checks.push(() => {
      const due = this.timers.dueAt(item.id);
      reset.disabled = due === null;
      const text = this.timerStatus(item, due);
      if (status.textContent !== text) status.textContent = text;
    });
  }

  private timerStatus(item: TimerItem, due: number | null): string {
    if (due !== null) return `Next firing at ${new Date(due).toLocaleTimeString()}.`;
    if (!item.enabled || this.groupOff(item)) return "Switched off.";
    const here = this.places.here;
    const inScope =
      (!item.world || item.world === here.world) &&
      (!item.character || (here.character !== null && here.character.toLowerCase() === item.character.toLowerCase()));
    return inScope ? "Starts when you save." : `Runs only ${this.scopeLabel(item)}.`;
  }

  private sendFields(form: HTMLElement, item: TriggerSetItem, placeholder: string, hint: string): void {
    const send = el("textarea", { rows: 3, placeholder, value: item.send, spellcheck: false, dataset: { key: "send" } });
    send.addEventListener("input", () => this.edit(() => (item.send = send.value)));
    form.append(field("Send", send, hint));
    const to = chooser(
      [
        { value: "game", label: "The game" },
        { value: "command", label: "The command box" },
        { value: "note", label: "A note in the output" },
      ],
      item.sendTo,
      (v) => this.edit(() => (item.sendTo = v)),
    );
    form.append(field("Send to", to));
  }

  private alertFields(form: HTMLElement, item: TriggerItem | TimerItem): void {
    form.append(el("h4", { text: "Alerts" }));
    const sound = chooser(
      [
        { value: "none", label: "None" },
        { value: "beep", label: "System beep" },
        { value: "file", label: "A sound file" },
      ],
      item.sound,
      (v) => {
        this.edit(() => (item.sound = v));
        this.renderForm("sound");
      },
    );
    sound.dataset.key = "sound";
    form.append(field("Sound", sound));
    if (item.sound === "file") {
      const name = el("span", { class: "file-name", text: item.soundFile ? fileName(item.soundFile) : "No file chosen", title: item.soundFile });
      const choose = el("button", { type: "button", text: "Choose…", "aria-label": "Choose a sound file" });
      const play = el("button", { type: "button", text: "Play", disabled: !item.soundFile, "aria-label": "Play the sound file" });
      choose.addEventListener("click", () => {
        this.services
          .invoke("pick_sound")
          .then((path) => {
            if (typeof path !== "string" || path === "") return;
            this.edit(() => (item.soundFile = path));
            this.renderForm("sound");
          })
          .catch((err) => console.error("choosing a sound failed", err));
      });
      play.addEventListener("click", () => void this.play(item.soundFile));
      form.append(el("div", { class: "row sound-file" }, name, choose, play));
    }
    form.append(
      el(
        "div",
        { class: "checks" },
        this.check("Only when the window isn't focused", item.soundInactiveOnly, (v) => (item.soundInactiveOnly = v)),
        this.check("Flash the taskbar", item.flash, (v) => (item.flash = v)),
      ),
    );
  }

  /**
   * Plays a sound file once, stopping the one still playing from an earlier press. The bytes
   * are decoded in the page: the page's content policy allows no blob or data media addresses.
   */
  private async play(path: string): Promise<void> {
    try {
      const bytes = await this.services.invoke("read_sound", { path });
      const buffer = bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes as ArrayLike<number>).buffer;
      this.audio ??= { ctx: new AudioContext(), source: null };
      const audio = this.audio;
      const decoded = await audio.ctx.decodeAudioData(buffer.slice(0));
      audio.source?.stop();
      const source = audio.ctx.createBufferSource();
      source.buffer = decoded;
      source.connect(audio.ctx.destination);
      source.start();
      audio.source = source;
    } catch (err) {
      console.error("playing the sound failed", err);
    }
  }

  private tryBox(form: HTMLElement, item: TriggerItem, checks: (() => void)[]): void {
    form.append(el("h4", { text: "Try it" }));
    const line = el("input", {
      type: "text",
      placeholder: "Paste a line from the game to try it",
      "aria-label": "Test line",
      spellcheck: false,
      dataset: { key: "try" },
    });
    const result = el("div", { class: "tle-try", role: "status", "aria-live": "polite", "aria-label": "Test result" });
    let shown = "";
    const update = () => {
      const outcome = tryLine(item, line.value);
      // Live regions speak on every change: leave the result alone while it says the same.
      const signature = JSON.stringify(outcome);
      if (signature === shown) return;
      shown = signature;
      result.replaceChildren(...outcome.text.map((t) => el("div", { text: t })));
      if (outcome.look) {
        const look = el("div", { class: "tle-look", "aria-label": "How the line looks" });
        for (const run of outcome.look) {
          const span = el("span", { text: run.text });
          if (run.style.fg !== undefined) span.style.color = `#${run.style.fg.toString(16).padStart(6, "0")}`;
          if (run.style.bg !== undefined) span.style.background = `#${run.style.bg.toString(16).padStart(6, "0")}`;
          if (run.style.bold) span.style.fontWeight = "bold";
          if (run.style.italic) span.style.fontStyle = "italic";
          if (run.style.underline) span.style.textDecoration = "underline";
          look.append(span);
        }
        result.append(el("div", { class: "label", text: "Looks like:" }), look);
      }
    };
    line.addEventListener("input", update);
    checks.push(update);
    form.append(line, result);
  }
}
