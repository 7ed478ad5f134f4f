// The settings dialog's content: six tabs over copies of the settings record and the trigger
// set. It never saves anything itself; the runner (`openSettings`) decides what its result is.

import type { TriggerScope, TriggerSet } from "../controller/triggers";
import { keyLabel } from "../controller/keys";
import { loadFontSet, TextView, type FontSet } from "../terminal";
import { collectSettings, type DialogValues, type MacroRowValues, type WorldCardValues } from "./collect";
import { checkbox, chooser, el, field, uid } from "./dom";
import { antialiasFor, fontOptions, nearestSize, pixelSizes, sizeOptions, type FontFamily } from "./fonts";
import { capturePress, recheckKey } from "./macroKeys";
import type { PasswordChanges } from "./passwords";
import {
  FEATURE_FLAGS,
  newMacroId,
  newWorld,
  type Antialias,
  type Background,
  type Charset,
  type Feature,
  type FlashTaskbar,
  type Settings,
  type WalkKeys,
  type World,
} from "./settings";
import { TriggerListEditor, type TimerHooks } from "./TriggerListEditor";

export const TABS = ["General", "Veldranal Mode", "Worlds", "Triggers", "Aliases", "Macros"] as const;
export type TabName = (typeof TABS)[number];

/** Loads the fonts the General tab's preview is drawn with. */
export type PreviewFonts = (family: string, sizePt: number, antialias: Antialias) => Promise<FontSet>;

export interface SettingsDialogOptions {
  settings: Settings;
  triggers: TriggerSet;
  families: FontFamily[];
  version: string;
  timers: TimerHooks;
  scope: TriggerScope;
  /** World ids that have a stored password. */
  stored: ReadonlySet<string>;
  passwords: PasswordChanges;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  mac?: boolean;
  /** The keyboard layout's characters by key code, for key labels. */
  layout?: ReadonlyMap<string, string>;
  previewFonts?: PreviewFonts;
}

const FEATURE_LABELS: Record<Feature, string> = {
  automap: "Show mini-map (Ctrl+M)",
  groupPane: "Show group members' health below the mini-map",
  fightPanel: "Show the fight panel",
  combatNumbers: "Show floating damage and healing numbers",
  vitalsBars: "Use hitbars for stats",
  chatPane: "Show chat messages in a floating pane",
  chatTimestamps: "Show timestamp before each chat line",
  bonusGlow: "Pulsing glow on special announcements",
  characterPane: "Show inventory, equipments, stats and online players (Ctrl+I)",
  tabComplete: "Auto-complete items and exits with the Tab key",
  roomHeader: "Show the room name, area and exits above the output",
  vnums: "Show vnums beside room and item names (immortals only)",
  effectsOverlay: "Show spell effects and bonus timers as icons",
};

const WALK_HINTS: Record<WalkKeys, string> = {
  off: "",
  "ctrl-wasd": "W/A/S/D: north, west, south, east. Q: down, E: up. Ctrl+A no longer selects all in the command box.",
  numpad: "8/4/2/6: north, west, south, east. 9 (PgUp): up, 3 (PgDn): down.",
};

/** Lines the font preview shows: the game's colours, bold text and accented Portuguese. */
const PREVIEW_LINES: { text: string; fg?: number; bold?: boolean }[][] = [
  [{ text: "Praça Central", fg: 0x00ffff, bold: true }],
  [{ text: "Joao diz a você '", fg: 0xc0c0c0 }, { text: "Olá! Já viu a fonte nova?", fg: 0xffff00 }, { text: "'" }],
  [{ text: "<", fg: 0x808080 }, { text: "120hp", fg: 0x00ff00 }, { text: " 80m", fg: 0x0000ff }, { text: " 95mv", fg: 0xc0c000 }, { text: ">", fg: 0x808080 }],
];

/** The screen reader chooser's values as the setting stores them. */
const READER_CHOICES = { auto: null, on: true, off: false } as const;

interface WorldCard {
  source: World;
  root: HTMLElement;
  name: HTMLInputElement;
  host: HTMLInputElement;
  port: HTMLInputElement;
  charset: HTMLSelectElement;
  username: HTMLInputElement;
  tls: HTMLInputElement;
  /** The certificate trusted for this world; forgetting it sets null. */
  tlsPin: string | null;
}

interface MacroRow {
  id: string;
  key: string;
  root: HTMLElement;
  keyButton: HTMLButtonElement;
  command: HTMLTextAreaElement;
  error: HTMLElement;
}

export class SettingsDialog {
  readonly root: HTMLElement;
  readonly discard: HTMLButtonElement;
  readonly save: HTMLButtonElement;
  onChange: (preview: boolean) => void = () => undefined;
  onConnect: (worldId: string) => void = () => undefined;
  onExport: (() => void) | null = null;
  onImport: (() => void) | null = null;
  onListExport: (() => void) | null = null;
  onListImport: (() => void) | null = null;
  readonly features = new Map<Feature, HTMLInputElement>();
  readonly worldList: HTMLElement;
  readonly macroList: HTMLElement;
  triggers: TriggerListEditor;
  aliasTab: TriggerListEditor;
  /** The "Import / Export" button, shown once one of the transfer hooks is set. */
  readonly transfer: HTMLButtonElement;

  private readonly base: Settings;
  private readonly tabs = new Map<TabName, { tab: HTMLButtonElement; panel: HTMLElement }>();
  private readonly cards: WorldCard[] = [];
  private readonly rows: MacroRow[] = [];
  private readonly c = {} as {
    mode: HTMLInputElement;
    family: HTMLSelectElement;
    size: HTMLSelectElement;
    antialias: HTMLSelectElement;
    background: HTMLSelectElement;
    modernUi: HTMLInputElement;
    localEcho: HTMLInputElement;
    commandStacking: HTMLInputElement;
    stackChar: HTMLInputElement;
    bell: HTMLInputElement;
    flashTaskbar: HTMLSelectElement;
    walkKeys: HTMLSelectElement;
    walkHint: HTMLElement;
    autoReconnect: HTMLSelectElement;
    effectsShown: HTMLInputElement;
    featureList: HTMLElement;
  };
  private preview: TextView | null = null;
  private previewGeneration = 0;

  constructor(private readonly o: SettingsDialogOptions) {
    this.base = structuredClone(o.settings);
    const titleId = uid("settings-title");
    this.root = el("div", { class: "settings" });
    this.discard = el("button", { type: "button", text: "Cancel" });
    this.save = el("button", { type: "button", class: "primary", text: "Save and close" });
    this.transfer = el("button", { type: "button", text: "Import / Export", hidden: true, "aria-haspopup": "menu", "aria-expanded": "false" });
    this.worldList = el("div", { class: "world-list" });
    this.macroList = el("div", { class: "macro-list", role: "list", "aria-label": "Macros" });

    const tablist = el("div", { class: "settings-tabs", role: "tablist", "aria-label": "Settings sections" });
    const panels = el("div", { class: "settings-panels" });
    for (const name of TABS) {
      const tabId = uid("tab");
      const panelId = uid("panel");
      const tab = el("button", { type: "button", role: "tab", id: tabId, text: name, "aria-controls": panelId, "aria-selected": "false", tabIndex: -1 });
      const panel = el("section", { role: "tabpanel", id: panelId, "aria-labelledby": tabId, class: "settings-panel", hidden: true, tabIndex: -1 });
      tab.addEventListener("click", () => this.showTab(name));
      tab.addEventListener("keydown", (e) => this.tabKey(e, name));
      tablist.append(tab);
      panels.append(panel);
      this.tabs.set(name, { tab, panel });
    }

    this.buildGeneral(this.panel("General"));
    this.buildVeldranal(this.panel("Veldranal Mode"));
    this.buildWorlds(this.panel("Worlds"));
    const places = { worlds: this.worldRefs(), characters: this.base.knownCharacters, here: o.scope };
    const services = { invoke: o.invoke };
    this.triggers = new TriggerListEditor(o.triggers, o.timers, places, "triggers", services, this.panel("Triggers"));
    this.aliasTab = new TriggerListEditor(o.triggers, o.timers, places, "aliases", services, this.panel("Aliases"));
    for (const editor of [this.triggers, this.aliasTab]) editor.onChange = () => this.onChange(false);
    this.buildMacros(this.panel("Macros"));

    this.discard.title = "Close without saving (Escape)";
    const transferMenu = this.buildTransferMenu();
    this.root.append(
      el("header", { class: "settings-head" }, el("h2", { id: titleId, text: "Settings" }), el("span", { class: "menu-anchor" }, this.transfer, transferMenu)),
      tablist,
      panels,
      el("footer", { class: "settings-foot" }, el("span", { class: "spacer" }), this.discard, this.save),
    );
    this.root.setAttribute("aria-labelledby", titleId);
    this.showTab("General");
    this.loadPreviewFonts();
  }

  private panel(name: TabName): HTMLElement {
    return this.tabs.get(name)!.panel;
  }

  // ---- tabs -----------------------------------------------------------------------------------

  /** Shows the named tab's panel; entering a list editor refreshes it. */
  showTab(name: string): void {
    const wanted = TABS.find((t) => t.toLowerCase() === name.toLowerCase()) ?? "General";
    for (const [tabName, { tab, panel }] of this.tabs) {
      const on = tabName === wanted;
      tab.setAttribute("aria-selected", on ? "true" : "false");
      tab.tabIndex = on ? 0 : -1;
      panel.hidden = !on;
    }
    if (wanted === "Triggers" || wanted === "Aliases") {
      const editor = wanted === "Triggers" ? this.triggers : this.aliasTab;
      editor.places.worlds = this.worldRefs();
      editor.refresh();
    }
    if (wanted === "General") this.preview?.resize();
  }

  selectedTab(): TabName {
    for (const [name, { tab }] of this.tabs) if (tab.getAttribute("aria-selected") === "true") return name;
    return "General";
  }

  /** Arrow keys move between the tabs, Home and End to the ends. */
  private tabKey(e: KeyboardEvent, name: TabName): void {
    const at = TABS.indexOf(name);
    const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: TABS.length - 1 }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    const next = TABS[(to + TABS.length) % TABS.length];
    this.showTab(next);
    this.tabs.get(next)!.tab.focus();
  }

  /** Puts an imported trigger set into both editors. */
  replaceTriggers(set: TriggerSet): void {
    for (const editor of [this.triggers, this.aliasTab]) {
      editor.set = set;
      editor.refresh();
    }
    this.onChange(false);
  }

  /** The collected trigger set (both editors edit the same one). */
  collectTriggers(): TriggerSet {
    return this.triggers.collect();
  }

  // ---- collecting -----------------------------------------------------------------------------

  values(): DialogValues {
    const c = this.c;
    const features = {} as Record<Feature, boolean>;
    for (const flag of FEATURE_FLAGS) features[flag] = this.features.get(flag)!.checked;
    return {
      veldranalMode: c.mode.checked,
      features,
      effectsShown: c.effectsShown.value,
      fontFamily: c.family.value,
      fontSize: Number(c.size.value),
      antialias: c.antialias.value as Antialias,
      background: c.background.value as Background,
      localEcho: c.localEcho.checked,
      flashTaskbar: c.flashTaskbar.value as FlashTaskbar,
      commandStacking: c.commandStacking.checked,
      stackChar: c.stackChar.value,
      bell: c.bell.checked,
      modernUi: c.modernUi.checked,
      walkKeys: c.walkKeys.value as WalkKeys,
      autoReconnect: Number(c.autoReconnect.value),
      worlds: this.cards.map(
        (card): WorldCardValues => ({
          source: card.source,
          name: card.name.value,
          host: card.host.value,
          port: card.port.value,
          charset: card.charset.value as Charset,
          username: card.username.value,
          tls: card.tls.checked,
          tlsPin: card.tlsPin,
        }),
      ),
      macros: this.rows.map((r): MacroRowValues => ({ id: r.id, key: r.key, command: r.command.value })),
      extra: {
        ...Object.fromEntries([...this.switches].map(([key, box]) => [key, box.checked])),
        ...(this.screenReader ? { screenReader: READER_CHOICES[this.screenReader.value as keyof typeof READER_CHOICES] ?? null } : {}),
      },
    };
  }

  /** The settings record the dialog stands for now. */
  collect(): Settings {
    return collectSettings(this.base, this.values());
  }

  private changed(preview: boolean): void {
    this.onChange(preview);
  }

  // ---- General --------------------------------------------------------------------------------

  private buildGeneral(panel: HTMLElement): void {
    const s = this.base;
    const c = this.c;
    const families = this.o.families;
    const preview = () => this.changed(true);

    c.family = chooser(
      fontOptions(families, s.fixedFont.family).map((f) => ({ value: f.family, label: f.label })),
      s.fixedFont.family,
      (family) => {
        c.antialias.value = antialiasFor(family, families);
        this.fillSizes(family, Number(c.size.value));
        this.syncAntialias();
        this.loadPreviewFonts();
        preview();
      },
    );
    c.size = el("select", { "aria-label": "Font size" });
    c.size.addEventListener("change", () => {
      this.loadPreviewFonts();
      preview();
    });
    this.fillSizes(s.fixedFont.family, s.fixedFont.sizePt);
    c.antialias = chooser(
      [
        { value: "off", label: "Off (crisp)" },
        { value: "lcd", label: "ClearType" },
      ],
      s.antialias,
      () => {
        this.loadPreviewFonts();
        preview();
      },
    );
    c.background = chooser(
      [
        { value: "solid", label: "Solid" },
        { value: "translucent", label: "Translucent" },
      ],
      s.background,
      preview,
    );
    this.syncAntialias();

    const previewHost = el("div", { class: "font-preview", role: "img", "aria-label": "Preview of the output font" });
    const fontRow = field("Font", c.family);
    fontRow.append(el("div", { class: "row" }, c.size), previewHost);
    fontRow.classList.add("font-field");
    panel.append(
      el("div", { class: "general-top" }, fontRow, el("div", { class: "stack" }, field("Anti-aliasing", c.antialias), field("Background", c.background))),
    );
    this.previewHost = previewHost;

    const box = (text: string, on: boolean) => {
      const { row, box: input } = checkbox(text, on, preview);
      return { row, input };
    };
    const modern = box("Use modern UI", s.modernUi);
    const echo = box("Echo my commands in the output", s.localEcho);
    const stacking = box("Command stacking using:", s.commandStacking);
    const bell = box("Beep when the game rings the bell", s.bell);
    const split = this.settingSwitch("splitScrollback", "Keep the newest lines in view while scrolled back");
    c.modernUi = modern.input;
    c.localEcho = echo.input;
    c.commandStacking = stacking.input;
    c.bell = bell.input;
    c.stackChar = el("input", { type: "text", value: s.stackChar, maxLength: 1, class: "char", "aria-label": "Command stacking separator", spellcheck: false });
    c.stackChar.addEventListener("input", preview);
    stacking.row.append(c.stackChar);

    c.flashTaskbar = chooser(
      [
        { value: "any", label: "Any content" },
        { value: "messages", label: "Only messages (Veldranal Mode only)" },
        { value: "off", label: "Off" },
      ],
      s.flashTaskbar,
      preview,
    );
    c.walkHint = el("div", { class: "hint", id: uid("hint") });
    c.walkKeys = chooser(
      [
        { value: "off", label: "Off" },
        { value: "ctrl-wasd", label: "Ctrl+WASD / QE" },
        { value: "numpad", label: "Numpad (Num Lock off)" },
      ],
      s.walkKeys,
      (v) => {
        c.walkHint.textContent = WALK_HINTS[v];
        this.recheckMacros();
        preview();
      },
    );
    c.walkKeys.setAttribute("aria-describedby", c.walkHint.id);
    c.walkHint.textContent = WALK_HINTS[s.walkKeys];
    c.autoReconnect = chooser(
      [
        { value: "0", label: "Off" },
        { value: "10", label: "10 seconds" },
        { value: "30", label: "30 seconds" },
      ],
      String(s.autoReconnect),
      preview,
    );
    const walk = field("Walking keys", c.walkKeys);
    walk.append(c.walkHint);
    // Null follows what the desktop reports (a screen reader running or not).
    const reader = s.screenReader === true ? "on" : s.screenReader === false ? "off" : "auto";
    this.screenReader = chooser(
      [
        { value: "auto", label: "When the desktop has one running" },
        { value: "on", label: "On" },
        { value: "off", label: "Off" },
      ],
      reader,
      () => this.changed(true),
    );
    panel.append(
      el("h3", { text: "Behavior" }),
      el("div", { class: "grid2" }, modern.row, echo.row, stacking.row, bell.row, split),
      el("div", { class: "grid2" }, field("Taskbar blinking", c.flashTaskbar), field("Automatically reconnect", c.autoReconnect)),
      el("div", { class: "grid2" }, field("Screen reader support", this.screenReader)),
      walk,
      el("p", { class: "credit", text: `Veldrane Client ${this.o.version} - a client for Veldrane3 and every telnet MUD.` }),
    );
  }

  private previewHost: HTMLElement | null = null;
  private screenReader: HTMLSelectElement | null = null;
  /** Checkboxes bound to boolean settings keys that the collecting rules do not name. */
  private readonly switches = new Map<string, HTMLInputElement>();

  /**
   * A checkbox for a boolean key of the record, collected as it is and previewed like the rest
   * of the tab; the way to add a simple switch. Nothing is shown for a key the record lacks.
   */
  private settingSwitch(key: string, label: string): HTMLElement | null {
    const value = this.base[key];
    if (typeof value !== "boolean") return null;
    const { row, box } = checkbox(label, value, () => this.changed(true));
    this.switches.set(key, box);
    return row;
  }

  private fillSizes(family: string, current: number): void {
    const sizes = sizeOptions(family, this.o.families);
    const chosen = nearestSize(sizes, current);
    this.c.size.replaceChildren(...sizes.map((n) => el("option", { value: String(n), text: `${n} pt` })));
    this.c.size.value = String(chosen);
  }

  private syncAntialias(): void {
    const pixel = pixelSizes(this.c.family.value, this.o.families) !== null;
    if (pixel) this.c.antialias.value = "off";
    this.c.antialias.disabled = pixel;
    this.c.antialias.title = pixel ? "Pixel fonts are always drawn crisp" : "";
  }

  /** Draws the sample lines with the chosen font in a terminal view of their own. */
  private loadPreviewFonts(): void {
    const host = this.previewHost;
    if (!host) return;
    if (!this.preview) {
      this.preview = new TextView(host, { scrollbackLines: 20, translucent: false, bonusGlow: false });
      for (const line of PREVIEW_LINES) {
        for (const run of line) this.preview.apply({ t: "text", text: run.text, style: { fg: run.fg, bold: run.bold } });
        this.preview.apply({ t: "break" });
      }
    }
    const generation = ++this.previewGeneration;
    const family = this.c.family.value;
    const size = Number(this.c.size.value);
    const antialias = this.c.antialias.value as Antialias;
    const load: PreviewFonts =
      this.o.previewFonts ?? ((f, s, aa) => loadFontSet(f, s, aa, () => this.preview?.relayout()));
    load(family, size, antialias)
      .then((fonts) => {
        if (generation === this.previewGeneration) this.preview?.setFonts(fonts);
      })
      .catch((err) => console.error("loading the preview font failed", err));
  }

  // ---- Veldranal Mode -------------------------------------------------------------------------

  private buildVeldranal(panel: HTMLElement): void {
    const s = this.base;
    const c = this.c;
    const mode = checkbox("Veldranal Mode", s.mode === "veldranal", () => {
      this.syncFeatures();
      this.changed(true);
    });
    c.mode = mode.box;
    const hintId = uid("hint");
    mode.box.setAttribute("aria-describedby", hintId);
    c.featureList = el("div", { class: "features", role: "group", "aria-label": "Features" });
    for (const flag of FEATURE_FLAGS) {
      const { row, box } = checkbox(FEATURE_LABELS[flag], s.veldranal[flag] === true, () => {
        this.syncFeatures();
        this.changed(true);
      });
      this.features.set(flag, box);
      if (flag === "chatTimestamps") row.classList.add("indent");
      c.featureList.append(row);
      if (flag === "effectsOverlay") c.featureList.append(this.effectsShownField());
    }
    panel.append(
      el("div", { class: "mode-switch" }, mode.row),
      el("div", { class: "hint", id: hintId, text: "Off: Just a plain MUD client. On: GMCP and Veldrane-exclusive features." }),
      el("h3", { text: "Features" }),
      c.featureList,
    );
    this.syncFeatures();
  }

  private effectsShownField(): HTMLElement {
    const input = el("input", { type: "number", min: 0, max: 10, step: 1, value: String(this.base.effectsShown), class: "num" });
    input.addEventListener("change", () => {
      const n = Number(input.value);
      input.value = String(Number.isFinite(n) && input.value.trim() !== "" ? Math.min(10, Math.max(0, Math.round(n))) : 3);
      this.changed(true);
    });
    this.c.effectsShown = input;
    const row = field("Buffs shown", input, "The ones closest to running out. Bonus hours, harmful effects, stoneskin and bug shield always show; the rest fold into a +N icon.");
    input.after(el("span", { class: "unit", text: "Max: 10" }));
    row.classList.add("indent", "buffs");
    return row;
  }

  private syncFeatures(): void {
    const on = this.c.mode.checked;
    this.c.featureList.classList.toggle("off", !on);
    for (const [flag, box] of this.features) {
      let enabled = on;
      if (flag === "chatTimestamps") enabled &&= this.features.get("chatPane")!.checked;
      box.disabled = !enabled;
    }
    if (this.c.effectsShown) this.c.effectsShown.disabled = !on || !this.features.get("effectsOverlay")!.checked;
  }

  // ---- Worlds ---------------------------------------------------------------------------------

  private buildWorlds(panel: HTMLElement): void {
    for (const world of this.base.worlds) this.addCard(world);
    const add = el("button", { type: "button", text: "Add world" });
    add.addEventListener("click", () => {
      const card = this.addCard(newWorld());
      card.name.focus();
    });
    panel.append(this.worldList, el("div", { class: "row" }, add));
  }

  private worldRefs(): { id: string; name: string }[] {
    if (this.cards.length === 0) return this.base.worlds.map((w) => ({ id: w.id, name: w.name || w.host }));
    return this.cards.map((card) => ({
      id: card.source.id,
      name: card.name.value.trim() || card.host.value.trim() || "(new world)",
    }));
  }

  private addCard(world: World): WorldCard {
    const stored = this.o.stored.has(world.id);
    const passwords = this.o.passwords;
    const headingId = uid("world");
    const heading = el("h3", { id: headingId, text: world.name || world.host || "New world" });
    const root = el("div", { class: "world-card", role: "group", "aria-labelledby": headingId });
    const input = (value: string, placeholder: string, extra: Record<string, unknown> = {}) =>
      el("input", { type: "text", value, placeholder, spellcheck: false, ...extra });
    const card: WorldCard = {
      source: world,
      root,
      name: input(world.name, "My MUD"),
      host: input(world.host, "mud.example.org", { autocapitalize: "off" }),
      port: el("input", { type: "number", min: 1, max: 65535, value: String(world.port ?? ""), class: "port" }),
      charset: chooser(
        [
          { value: "auto", label: "Auto (detect)" },
          { value: "cp1252", label: "Latin-1 (cp1252)" },
          { value: "utf8", label: "UTF-8" },
        ],
        world.charset,
        () => undefined,
      ),
      username: input(world.username ?? "", "Optional", { autocomplete: "off" }),
      tls: el("input", { type: "checkbox", checked: world.tls === true }),
      tlsPin: typeof world.tlsPin === "string" ? world.tlsPin : null,
    };
    const tlsRow = el("label", { class: "check" }, card.tls, el("span", { text: "Use TLS" }));
    // A certificate the player trusted for this world: shown so it can be compared with what
    // the game publishes, and forgotten when the game really changed it.
    const pinRow = el("div", { class: "row tls-pin", hidden: card.tlsPin === null });
    if (card.tlsPin !== null) {
      const forgetPin = el("button", { type: "button", class: "link", text: "Forget the trusted certificate" });
      forgetPin.addEventListener("click", () => {
        card.tlsPin = null;
        pinRow.hidden = true;
        this.changed(false);
        card.tls.focus();
      });
      pinRow.append(
        el("span", { class: "hint", text: "Trusted certificate, SHA-256:" }),
        el("code", { class: "fingerprint", text: card.tlsPin }),
        forgetPin,
      );
    }
    const retitle = () => (heading.textContent = card.name.value.trim() || card.host.value.trim() || "New world");
    card.name.addEventListener("input", retitle);
    card.host.addEventListener("input", retitle);
    for (const c of [card.name, card.host, card.port, card.charset, card.username, card.tls]) {
      c.addEventListener("change", () => this.changed(false));
    }

    const password = el("input", {
      type: "password",
      placeholder: stored ? "Saved — type to replace" : "Not saved",
      autocomplete: "new-password",
    });
    const forget = el("button", { type: "button", class: "link", text: "Forget the saved password", hidden: !stored });
    password.addEventListener("input", () => passwords.typed(world.id, password.value));
    forget.addEventListener("click", () => {
      passwords.forget(world.id);
      password.value = "";
      password.placeholder = "Will be forgotten";
      forget.hidden = true;
      password.focus();
    });
    const remove = el("button", { type: "button", text: "Remove" });
    const connect = el("button", { type: "button", class: "primary", text: "Connect" });
    remove.addEventListener("click", () => {
      passwords.removed(world.id);
      const at = this.cards.indexOf(card);
      this.cards.splice(at, 1);
      root.remove();
      this.changed(false);
      const next = this.cards[at] ?? this.cards[at - 1];
      (next?.name ?? this.panel("Worlds").querySelector<HTMLElement>("button"))?.focus();
    });
    connect.addEventListener("click", () => this.onConnect(world.id));

    const label = (control: HTMLElement, text: string) => field(text, control);
    const passField = label(password, "Password");
    passField.append(forget);
    root.append(
      heading,
      el(
        "div",
        { class: "world-grid" },
        label(card.name, "Name"),
        label(card.host, "Host"),
        label(card.port, "Port"),
        label(card.charset, "Encoding"),
        label(card.username, "Username"),
        passField,
      ),
      pinRow,
      el("div", { class: "row actions" }, remove, tlsRow, el("span", { class: "spacer" }), connect),
    );
    const name = () => card.name.value.trim() || card.host.value.trim() || "new world";
    for (const [b, text] of [[remove, "Remove"], [connect, "Connect to"]] as const) {
      b.addEventListener("focus", () => b.setAttribute("aria-label", `${text} ${name()}`));
    }
    this.cards.push(card);
    this.worldList.append(root);
    return card;
  }

  // ---- Macros ---------------------------------------------------------------------------------

  private buildMacros(panel: HTMLElement): void {
    for (const macro of this.base.macros) this.addMacro(macro.id, macro.key, macro.command);
    const add = el("button", { type: "button", text: "Add macro" });
    add.addEventListener("click", () => {
      const row = this.addMacro(newMacroId(), "", "");
      row.keyButton.focus();
      this.startCapture(row);
    });
    panel.append(
      el("p", {
        class: "hint",
        text: "A key, alone or with Ctrl, Alt and Shift, sends its commands at once, whatever is typed in the command line. One command per line; aliases apply.",
      }),
      this.macroList,
      el("div", { class: "row" }, add),
    );
    this.recheckMacros();
  }

  private label(key: string): string {
    return keyLabel(key, this.o.mac ?? false, this.o.layout);
  }

  private showKey(row: MacroRow): void {
    row.keyButton.textContent = row.key ? this.label(row.key) : "Set key";
    row.keyButton.setAttribute("aria-label", row.key ? `Macro key: ${this.label(row.key)}. Press Enter to change it` : "Set the macro's key");
  }

  private addMacro(id: string, key: string, command: string): MacroRow {
    const keyButton = el("button", { type: "button", class: "key", title: "Click, then press the key to use" });
    const commandBox = el("textarea", { rows: 1, value: command, placeholder: "Commands, one per line", "aria-label": "Commands", spellcheck: false });
    const remove = el("button", { type: "button", class: "icon", text: "✕", title: "Remove this macro", "aria-label": "Remove this macro" });
    const error = el("div", { class: "error", role: "status", "aria-live": "polite" });
    const root = el("div", { class: "macro-row", role: "listitem" }, keyButton, commandBox, remove, error);
    const row: MacroRow = { id, key, root, keyButton, command: commandBox, error };
    const grow = () => (commandBox.rows = Math.min(8, Math.max(1, commandBox.value.split("\n").length)));
    commandBox.addEventListener("input", () => {
      grow();
      this.changed(false);
    });
    grow();
    keyButton.addEventListener("click", () => this.startCapture(row));
    remove.addEventListener("click", () => {
      const at = this.rows.indexOf(row);
      this.rows.splice(at, 1);
      root.remove();
      this.changed(false);
      (this.rows[at] ?? this.rows[at - 1])?.keyButton.focus();
    });
    this.showKey(row);
    this.rows.push(row);
    this.macroList.append(root);
    return row;
  }

  private startCapture(row: MacroRow): void {
    const button = row.keyButton;
    if (button.classList.contains("capturing")) return;
    button.classList.add("capturing");
    button.textContent = "Press a key…";
    button.setAttribute("aria-label", "Press the key for this macro, or Escape to cancel");
    row.error.textContent = "";
    const end = () => {
      button.classList.remove("capturing");
      button.removeEventListener("keydown", onKey, true);
      button.removeEventListener("blur", end);
      this.showKey(row);
    };
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.repeat) return;
      const outcome = capturePress(e, {
        walkKeys: this.c.walkKeys.value as WalkKeys,
        mac: this.o.mac ?? false,
        layout: this.o.layout,
        otherKeys: this.rows.filter((r) => r !== row).map((r) => r.key),
      });
      if (outcome.kind === "wait") return;
      if (outcome.kind === "error") {
        row.error.textContent = outcome.message;
        return;
      }
      if (outcome.kind === "take") {
        row.key = outcome.key;
        row.error.textContent = "";
        this.changed(false);
      }
      end();
      if (outcome.kind === "take") row.command.focus();
    };
    button.addEventListener("keydown", onKey, true);
    button.addEventListener("blur", end);
  }

  /** After the walking keys changed, marks the macros whose key they now take. */
  private recheckMacros(): void {
    const walkKeys = (this.c.walkKeys?.value ?? this.base.walkKeys) as WalkKeys;
    for (const row of this.rows) {
      row.error.textContent = recheckKey(row.key, { walkKeys, mac: this.o.mac ?? false, layout: this.o.layout }) ?? "";
    }
  }

  // ---- Import / Export ------------------------------------------------------------------------

  private buildTransferMenu(): HTMLElement {
    const menuId = uid("transfer");
    const button = this.transfer;
    button.setAttribute("aria-controls", menuId);
    const item = (label: string, run: () => (() => void) | null) => {
      const b = el("button", { type: "button", role: "menuitem", text: label, tabIndex: -1 });
      b.addEventListener("click", () => {
        close(false);
        run()?.();
      });
      return b;
    };
    const items = [
      item("Export all settings", () => this.onExport),
      item("Import settings from file", () => this.onImport),
      item("Export triggers and aliases", () => this.onListExport),
      item("Import triggers and aliases", () => this.onListImport),
    ];
    const menu = el(
      "div",
      { class: "menu", id: menuId, role: "menu", "aria-label": "Import / Export", hidden: true },
      items[0],
      items[1],
      el("div", { role: "separator", class: "separator" }),
      items[2],
      items[3],
    );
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
      const hooks = [this.onExport, this.onImport, this.onListExport, this.onListImport];
      items.forEach((b, i) => (b.disabled = hooks[i] === null));
      menu.hidden = false;
      button.setAttribute("aria-expanded", "true");
      items.find((b) => !b.disabled)?.focus();
      document.addEventListener("pointerdown", outside, true);
    });
    menu.addEventListener("keydown", (e) => {
      const live = items.filter((b) => !b.disabled);
      const at = live.indexOf(document.activeElement as HTMLButtonElement);
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        live[(at + (e.key === "ArrowDown" ? 1 : live.length - 1)) % live.length]?.focus();
      } else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        close(true);
      } else if (e.key === "Tab") close(false);
    });
    return menu;
  }

  /** Shows "Import / Export" once something can be imported or exported. */
  syncTransfer(): void {
    this.transfer.hidden = [this.onExport, this.onImport, this.onListExport, this.onListImport].every((h) => h === null);
  }

  /** Stops what the dialog runs in the background (countdowns, the preview's view, sounds). */
  dispose(): void {
    this.triggers.dispose();
    this.aliasTab.dispose();
    this.preview?.destroy();
    this.previewGeneration++;
  }

}
