// The controller of a main window: start-up, the world selector, the one connection with its
// reconnect policy, routing of output events, the typing path, the status bar and title, the
// display options and fonts. The game's panels plug in through `Panels` as they arrive.

import { Channel, invoke, onCoreLost, requestAttention, setTitle, windowLabel } from "../shell";
import { ChatBridge, type ChatWindowPort } from "../chat/ChatBridge";
import { Alerts } from "./alerts";
import { chatWindowPort, openNewWindow, setAlwaysOnTopHere } from "./windows";
import { encodeColourCodes } from "./colourCodes";
import { installShortcuts } from "./windowShortcuts";
import { ToolbarMenu } from "./toolbarMenu";
import { CopyMenu } from "./copyMenu";
import { watchSidebar } from "./sidebar";
import { loadFontSet, TextView, type FontSet, type OutputEvent as TermEvent, type ViewOptions } from "../terminal";
import {
  addKnownCharacter,
  featureOn,
  findWorld,
  type Settings,
  type World,
} from "../settings/settings";
import { loadSettings, SettingsSaver } from "../settings/store";
import { CommandLine, type ScrollRequest } from "./commandLine";
import { commandLineFont, FIXEDSYS_FAMILY, registerFixedsys } from "./commandLineFont";
import { makeCompleter, type Thing } from "./completion";
import { GameState } from "./GameState";
import { GameStateHandler } from "./GameStateHandler";
import { mountGamePanels } from "../panels/gamePanels";
import { mountCharacterPanels } from "../panels/characterPanels";
import { confirmDialog } from "../panels/dialogs";
import { showToast } from "../panels/toast";
import { UpdateChecker } from "./updates";
import { trustQuestion, untrustedFingerprint } from "./tlsTrust";
import type { ConnEvent, OutputEvent, StyledRun } from "./events";
import { keyString, walkCommand } from "./keys";
import { ConnectionLifecycle, worldName, type EventChannel } from "./lifecycle";
import type { MapOwnership } from "./mapOwner";
import { mountAutomap } from "../map/automap";
import type { MapModel } from "../map/MapModel";
import { notice } from "./notice";
import { LineSender } from "./sender";
import { SettingsPlace, wireSettingsOpeners } from "./settingsPlace";
import { SinkRegistry } from "./sinks";
import { splitStacked, stackSeparator } from "./stacking";
import { loadStoredTriggers, saveStoredTriggers } from "./triggers/triggerStore";
import { TriggerRuntime, type ActionResult, type TriggerSet } from "./triggers";
import { version as packageVersion } from "../package.json";
import { ScreenReader, readerWanted } from "../a11y/ScreenReader";
import { badgeName, wireReader } from "../a11y/wire";

const APP_TITLE = "Veldrane Client";
const ADD_WORLD = "__add-world";

/** A panel of the page as the controller drives it; each arrives with its own issue. */
export interface PanelSlot {
  setVisible?(on: boolean): void;
  clear?(): void;
  /** Panes the player opens and closes (the character pane). */
  setOpen?(on: boolean): void;
}

/** The chat as the routing sees it: it receives the "comm" sink's events. */
export interface ChatSink {
  apply(event: OutputEvent): void;
  clear(): void;
  setVisible?(on: boolean): void;
}

export interface Panels {
  chat?: ChatSink;
  vitals?: PanelSlot;
  effects?: PanelSlot;
  character?: PanelSlot;
  room?: PanelSlot;
  automap?: PanelSlot;
  group?: PanelSlot;
  fight?: PanelSlot;
  floaters?: PanelSlot;
}

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`the page has no element #${id}`);
  return el as T;
}

function thingList(value: unknown): Thing[] {
  return Array.isArray(value) ? value.filter((v): v is Thing => typeof v === "object" && v !== null) : [];
}

function itemsAt(state: GameState, location: string): Thing[] {
  return thingList(state.get("items")[location]?.items);
}

export class ClientController {
  settings!: Settings;
  displayed: Settings | null = null;
  readonly sinks = new SinkRegistry<FontSet>();
  main!: TextView;
  input!: CommandLine;
  panels: Panels = {};
  life!: ConnectionLifecycle;
  triggers!: TriggerRuntime;
  maps!: MapOwnership<MapModel>;
  saver!: SettingsSaver;
  readonly sender = new LineSender(invoke);
  reader!: ScreenReader;
  desktopReader = false;
  settingsPlace!: SettingsPlace;
  /** The game as the panels see it, fed from GMCP by `game`. */
  readonly gameState = new GameState();
  readonly game = new GameStateHandler(this.gameState, {
    flashTaskbar: () => this.settings.flashTaskbar,
    charName: () => this.charName,
    attention: () => this.attention(),
    character: (name) => {
      this.setCharacter(name);
      void this.maps.loadMap(this.life.connWorldId, name);
    },
    roomInfo: (data) => {
      this.maps.lastRoomInfo = data;
    },
    expectGlow: (kind, text) => this.main.expectGlow(kind, text),
    bonusesChanged: () => this.main.setOptions(this.viewOptions(this.displayed ?? this.settings)),
    leaveNative: () => this.setVeldrane(false),
    immortalChanged: () => this.renderPanes(),
    veldrane: () => this.veldrane,
  });

  gmcpSeen = false;
  veldrane = true;
  charName: string | null = null;
  chatWorldId: string | null = null;
  commLine: OutputEvent[] = [];
  chat: ChatBridge | null = null;
  alerts!: Alerts;
  fontGeneration = 0;
  version = "";
  mac = false;

  /** Start-up, in order; a failure replaces the page with the reason. */
  async start(): Promise<void> {
    const platform = await invoke<string>("platform").catch(() => "linux");
    this.mac = platform === "macos";
    document.documentElement.dataset.platform = platform;

    const loaded = await loadSettings(invoke);
    this.settings = loaded.settings;
    this.saver = new SettingsSaver(invoke, loaded.unusable, {
      setAside: (reason, name) =>
        this.notice("**Settings file set aside:** it could not be used ({reason}). It was kept as {name}.", {
          reason,
          name: name ?? "a dated copy",
        }),
      setAsideFailed: (reason, error) =>
        this.notice("**Settings are not saved:** the settings file could not be used ({reason}) nor set aside: {error}", {
          reason,
          error,
        }),
      log: (message, err) => console.error(message, err),
    });

    this.alerts = new Alerts({
      invoke,
      requestAttention: () => requestAttention(true),
      hasFocus: () => document.hasFocus(),
      notice: (template, values) => this.notice(template, values),
      log: (message, err) => console.error(message, err),
    });
    this.triggers = new TriggerRuntime({
      where: () => ({ world: this.life?.connWorldId ?? null, character: this.charName }),
      connected: () => this.life?.state === "connected",
      masked: () => this.input?.masked ?? false,
      hasFocus: () => document.hasFocus(),
      note: (text) => this.main.note(text),
      notice: (template, values) => this.notice(template, values),
      sendGame: (line) =>
        this.life.connId === null ? Promise.reject("not connected") : this.sender.send(this.life.connId, line),
      submit: (line) => this.submit(line),
      setCommandLine: (text) => this.input.insert(text),
      beep: () => this.beep(),
      playSound: (file) => this.playSound(file),
      flash: () => this.attention(),
      saveTriggers: (set) => saveStoredTriggers(invoke, set),
    });
    this.triggers.setTriggers(await loadStoredTriggers(invoke));

    this.main = new TextView(byId("output"), this.viewOptions(this.settings));
    const main = this.main;
    this.sinks.register("main", {
      // The core's events are passed through as they came; the view ignores kinds it lacks.
      apply: (event) => main.apply(event as unknown as TermEvent),
      relayout: () => main.relayout(),
      setFonts: (fonts) => main.setFonts(fonts),
    });
    this.reader = new ScreenReader(document);
    wireReader(this, invoke);

    this.input = new CommandLine(
      byId("command"),
      byId("history-menu"),
      (line) => this.typed(line),
      (request) => this.scroll(request),
    );
    this.panels = { ...this.panels, ...mountGamePanels(this) };
    // After the effects overlay: the map sits below it in the corner.
    const automap = mountAutomap({
      invoke,
      parent: byId("corner"),
      gameState: this.gameState,
      settings: () => this.settings,
      saveSettings: () => this.saveSettings(),
      renderPanes: () => this.renderPanes(),
      focusInput: () => this.input.focus(),
      confirm: confirmDialog,
      log: (message, err) => console.error(message, err),
    });
    this.maps = automap.maps;
    this.panels.automap = automap.view;
    // After the map: the group panel sits below it in the corner.
    this.panels = { ...this.panels, ...mountCharacterPanels(this) };
    this.life = new ConnectionLifecycle(
      {
        invoke,
        openChannel: (onMessage) => new Channel<ConnEvent>(onMessage) as EventChannel,
        settings: () => this.settings,
        displayed: () => this.displayed ?? this.settings,
        selectedWorld: () => findWorld(this.settings, byId<HTMLSelectElement>("world").value),
        notice: (template, values) => this.notice(template, values),
        renderStatus: (text) => this.renderStatus(text),
        renderTitle: () => this.renderTitle(),
        beginConnection: () => this.beginConnection(),
        connected: () => {
          this.triggers.connected();
          this.input.focus();
        },
        output: (_world, events) => this.onEvents(events),
        ended: () => this.connectionEnded(),
        typing: () => {
          this.main.scrollToBottom();
          this.main.clearSelection();
        },
        log: (message, err) => console.error(message, err),
        failed: (world, reason) => void this.offerTrust(world, reason),
      },
      this.sender,
    );

    this.settingsPlace = new SettingsPlace({
      settings: () => this.settings,
      adoptSettings: (s) => (this.settings = s),
      triggers: this.triggers,
      version: () => this.version,
      mac: this.mac,
      where: () => this.where(),
      applyDisplay: (s) => this.applyDisplay(s),
      notice: (template, values) => this.notice(template, values),
      saveSettings: () => this.saveSettings(),
      fillWorlds: () => this.fillWorlds(),
      reconfigureConnection: () => this.reconfigureConnection(),
      setTriggers: (set) => this.setTriggers(set),
      saveTriggers: (set) => saveStoredTriggers(invoke, set),
      reloadMap: () => this.maps.reloadMap(),
      connectionState: () => this.life.state,
      connect: () => this.connect(),
      disconnectThenReconnect: () => {
        this.life.reconnectAfterClose = true;
        this.disconnect();
      },
      focusInput: () => this.input.focus(),
    });
    wireSettingsOpeners(this.settingsPlace, this.mac);
    this.startChat(await chatWindowPort((template, values) => this.notice(template, values)));
    onCoreLost(() => this.life.coreLost());
    this.wireStatusBar();
    this.wireOutput();
    this.wireKeys();
    this.watchPixelRatio();
    // Browsers start audio only after a gesture: the first press readies the fallback beep.
    const wake = () => this.alerts.wake();
    window.addEventListener("pointerdown", wake, { capture: true, once: true });
    window.addEventListener("keydown", wake, { capture: true, once: true });

    this.fillWorlds();
    this.renderStatus();
    this.displayed = null;
    this.applyDisplay(this.settings);

    this.version = packageVersion.replace(/\.0$/, "").trim();
    this.main.setSplash([
      { text: `${APP_TITLE} ${this.version}`.trim(), color: 0xffffff, bold: true },
      { text: "", color: 0x808080 },
      { text: "Pick a world at the bottom right and press Connect.", color: 0x808080 },
    ]);
    this.renderTitle();
    this.input.focus();
    this.startUpdateChecks();
  }

  private startUpdateChecks(): void {
    void windowLabel()
      .catch(() => "")
      .then((label) =>
        new UpdateChecker({
          label,
          button: byId<HTMLButtonElement>("update"),
          invoke,
          confirm: (text, action) => confirmDialog(text, { action }),
          toast: (text) => showToast(text, "error"),
          // Offline or no release server is normal, not a fault of the page.
          log: (message, error) => console.warn(message, error),
        }).start(),
      );
  }

  // --- settings ---

  saveSettings(): void {
    this.saver.saveSettingsSoon(this.settings);
  }

  notice(template: string, values?: Record<string, string | number>): void {
    const event = notice(template, values);
    this.sinks.dispatch("main", event);
    this.reader?.notice(event.text);
  }

  /** The scope of the trigger engines: the connection's world and the character. */
  where(): { world: string | null; character: string | null } {
    return { world: this.life.connWorldId, character: this.charName };
  }

  setTriggers(set: TriggerSet): void {
    this.triggers.setTriggers(set);
  }

  runTriggers(result: ActionResult): void {
    this.triggers.runTriggers(result);
  }

  // --- world selector and status bar ---

  private wireStatusBar(): void {
    new ToolbarMenu(
      document,
      {
        newWindow: () => this.newWindow(),
        setAlwaysOnTop: (on) => setAlwaysOnTopHere(on),
        alwaysOnTopFailed: (error) => this.notice("**Could not change always on top:** {error}", { error }),
        settings: () => this.editSettings(),
        focusCommandLine: () => this.input.focus(),
      },
      this.mac,
    );
    byId("connect").addEventListener("click", () => void this.connect());
    byId("disconnect").addEventListener("click", () => this.disconnect());
    const select = byId<HTMLSelectElement>("world");
    select.addEventListener("change", () => {
      if (select.value === ADD_WORLD) {
        select.value = this.settings.lastWorldId ?? "";
        this.editSettings("Worlds");
        return;
      }
      this.settings.lastWorldId = select.value;
      this.saveSettings();
      select.classList.remove("placeholder");
      select.title = this.worldTooltip();
    });
  }

  fillWorlds(): void {
    const select = byId<HTMLSelectElement>("world");
    select.replaceChildren();
    const option = (label: string, value: string) => {
      const o = document.createElement("option");
      o.textContent = label;
      o.value = value;
      select.appendChild(o);
      return o;
    };
    const placeholder = option("Select a world", "");
    placeholder.disabled = true;
    placeholder.hidden = true;
    for (const world of this.settings.worlds) option(worldName(world), world.id);
    option("Add world…", ADD_WORLD);
    const known = findWorld(this.settings, this.settings.lastWorldId);
    select.value = known ? known.id : "";
    select.classList.toggle("placeholder", !known);
    select.title = this.worldTooltip();
  }

  private worldTooltip(): string {
    const world = findWorld(this.settings, byId<HTMLSelectElement>("world").value);
    return world ? `${world.host}:${world.port}` : "";
  }

  renderStatus(text?: string): void {
    const idle = this.life.state === "idle";
    const gone = this.life.coreGone;
    byId("connect-controls").hidden = !idle || gone;
    byId("disconnect").hidden = gone || (idle && !this.life.reconnectPending);
    // Every item of the menu asks the core for something.
    byId("menu-wrap").hidden = gone;
    if (text !== undefined) byId("status").textContent = text;
    else if (idle) byId("status").textContent = "Not connected";
    const flags = byId("flags");
    flags.replaceChildren();
    const add = (label: string, cls?: string) => {
      const span = document.createElement("span");
      span.className = cls ? `flag ${cls}` : "flag";
      span.textContent = label;
      span.setAttribute("role", "listitem");
      span.setAttribute("aria-label", badgeName(label));
      flags.appendChild(span);
    };
    const displayed = this.displayed ?? this.settings;
    if (displayed.mode === "veldranal" && this.life.flags.gmcp) add("Veldranal", "mode");
    if (!idle && this.life.connWorld?.tls === true) {
      add("\u{1F512} TLS", "tls");
      flags.lastElementChild!.setAttribute("title", "Encrypted connection (TLS)");
      flags.lastElementChild!.setAttribute("aria-label", "Encrypted connection");
    }
    if (this.life.flags.compressed) add("MCCP");
    if (this.life.flags.gmcp) add("GMCP");
  }

  /** An encrypted world refused an unknown certificate: the player may trust exactly that one. */
  private async offerTrust(world: World, reason: string): Promise<void> {
    const fingerprint = untrustedFingerprint(reason);
    if (!fingerprint || world.tls !== true || this.modalOpen()) return;
    const trusted = await confirmDialog(trustQuestion(worldName(world), fingerprint), { action: "Trust and connect" });
    const current = findWorld(this.settings, world.id);
    if (!trusted || !current) return;
    current.tlsPin = fingerprint;
    this.saveSettings();
    if (this.life.state === "idle") void this.connect(current);
  }

  renderTitle(): void {
    const world = this.life.connWorld;
    let title = APP_TITLE;
    if (this.life.state === "connected" && world) {
      title += this.charName ? ` - ${this.charName} @ ${worldName(world)}` : ` - ${worldName(world)}`;
    }
    document.title = title;
    setTitle(title).catch((err) => console.error("setting the title failed", err));
  }

  // --- connection ---

  connect(world?: World, retry = false): Promise<void> {
    return this.life.connect(world, retry);
  }

  disconnect(): void {
    this.life.disconnect();
  }

  reconfigureConnection(): void {
    this.life.reconfigure();
  }

  /** Opens the settings dialog, on the named tab when given ("Worlds"). */
  editSettings(tab?: string): void {
    void this.settingsPlace.edit(tab);
  }

  private beginConnection(): void {
    this.charName = null;
    this.triggers.rebuild();
    this.gmcpSeen = false;
    for (const slot of [this.panels.effects, this.panels.group, this.panels.fight, this.panels.floaters, this.panels.character, this.panels.room]) {
      slot?.clear?.();
    }
    this.game.reset();
    this.veldrane = true;
    this.maps.reset();
    this.main.setOptions(this.viewOptions(this.displayed ?? this.settings));
    this.renderPanes();
    this.input.focus();
  }

  private connectionEnded(): void {
    this.maps.saveMap(true);
    this.triggers.disconnected();
    for (const slot of [this.panels.vitals, this.panels.effects, this.panels.group, this.panels.fight, this.panels.floaters, this.panels.room]) {
      slot?.clear?.();
    }
    this.input.setMasked(false);
    this.renderPanes();
  }

  /** A character name learned from the game: new scope, title and known characters. */
  setCharacter(name: string): void {
    const world = this.life.connWorldId;
    if (!world || !name || (this.charName && this.charName.toLowerCase() === name.toLowerCase())) return;
    this.charName = name;
    this.triggers.rebuild();
    this.renderTitle();
    const grown = addKnownCharacter(this.settings.knownCharacters, world, name);
    if (grown) {
      this.settings.knownCharacters = grown;
      this.saveSettings();
    }
  }

  // --- typing path ---

  /** A line from the command line: stacking, then aliases, then the game. */
  typed(line: string): void {
    const s = this.settings;
    if (s.commandStacking && !this.input.masked) {
      for (const piece of splitStacked(line, stackSeparator(s.stackChar))) this.typedOne(piece);
    } else {
      this.typedOne(line);
    }
  }

  private typedOne(line: string): void {
    if (!this.triggers.typedLine(line)) this.submit(line);
  }

  /** Sends one line to the game now (buttons, walking keys, aliases and timers use it). */
  submit(line: string): void {
    this.life.submit(line);
  }

  private scroll(request: ScrollRequest): void {
    if (request === "bottom") this.main.scrollToBottom();
    else this.main.scrollBy(request === "pageUp" ? -this.main.pageRows() : this.main.pageRows());
  }

  // --- output routing ---

  private onEvents(events: OutputEvent[]): void {
    let text = false;
    for (const event of events) {
      if (event.t === "text") text = true;
      this.onOutput(event);
    }
    if (text && this.settings.flashTaskbar === "any") this.attention();
    if (this.reader.on) this.reader.prompt(this.main.line(this.main.lastLineId)?.text() ?? "");
  }

  onOutput(event: OutputEvent): void {
    switch (event.t) {
      case "inputMasked":
        this.input.setMasked(event.masked === true);
        return;
      case "status":
        this.onStatus(event.compressed === true, event.gmcp === true);
        return;
      case "alert":
        if (this.settings.bell) this.beep();
        return;
      case "gmcp":
        if ((this.displayed ?? this.settings).mode === "veldranal") this.onGmcp(String(event.package ?? ""), event.data);
        return;
    }
    if (event.sink === "comm") {
      this.commOutput(event);
      return;
    }
    const result = event.t === "break" && this.triggers.triggerEngine.size > 0 ? this.matchOpenLine() : null;
    if (!result?.omit) {
      // The finished line as the player sees it: after gags and restyling, before it scrolls.
      if (this.reader.on && event.t === "break") this.reader.line(this.main.line(this.main.lastLineId)?.text() ?? "");
      this.sinks.dispatch(event.sink, event);
    }
    if (result) this.triggers.runTriggers(result);
  }

  /**
   * Runs the triggers over the line that the coming break ends. A gagged line is emptied and
   * its break withheld, so the next text goes into the same row: no empty row is left behind.
   */
  private matchOpenLine(): ActionResult | null {
    const result = this.triggers.matchText(this.main.openLineText(), () => this.main.openLine());
    if (result?.omit) this.main.replaceOpenLine([]);
    else if (result?.runs) this.main.replaceOpenLine(result.runs);
    return result;
  }

  private commOutput(event: OutputEvent): void {
    const chat = this.panels.chat;
    if (event.t === "text") {
      this.commLine.push(event);
      return;
    }
    if (event.t !== "break") {
      chat?.apply(event);
      return;
    }
    const buffered = this.commLine;
    this.commLine = [];
    const runs: StyledRun[] = buffered.map((e) => ({ text: String(e.text ?? ""), style: e.style ?? {} }));
    const result = this.triggers.triggerEngine.size > 0 ? this.triggers.matchLine(runs) : null;
    if (!result?.omit) {
      const { t: _t, ...rest } = event;
      const events = result?.runs ? result.runs.map((run) => ({ ...rest, t: "text", text: run.text, style: run.style })) : buffered;
      for (const e of events) chat?.apply(e);
      chat?.apply(event);
    }
    // With the game's copy kept in the main output the actions already ran on that line.
    if (result && this.life.commInMainSent === false) this.triggers.runTriggers(result);
  }

  private onStatus(compressed: boolean, gmcp: boolean): void {
    this.life.flags = { compressed, gmcp };
    if (gmcp) {
      this.gmcpSeen = true;
      if (!this.settings.characterPaneIntroduced && featureOn(this.settings, "characterPane")) {
        this.settings.characterPaneIntroduced = true;
        this.settings.characterPaneOpen = true;
        this.saveSettings();
        this.panels.character?.setOpen?.(true);
      }
      this.main.setOptions(this.viewOptions(this.displayed ?? this.settings));
      if (this.chatWorldId !== this.life.connWorldId) {
        this.panels.chat?.clear();
        this.chatWorldId = this.life.connWorldId;
      }
    } else {
      this.gmcpSeen = false;
    }
    this.renderStatus();
    this.renderPanes();
  }

  /** GMCP goes through the dialect translator into the game state the panels watch. */
  private onGmcp(pkgName: string, data: unknown): void {
    this.game.receive(pkgName, data);
  }

  // --- panes and display ---

  renderPanes(): void {
    const s = this.displayed ?? this.settings;
    const gmcpOn = this.life.flags.gmcp;
    const show = (slot: PanelSlot | ChatSink | undefined, on: boolean) => slot?.setVisible?.(on);
    show(this.panels.chat, featureOn(s, "chatPane") && this.gmcpSeen);
    show(this.panels.vitals, featureOn(s, "vitalsBars") && gmcpOn);
    show(this.panels.effects, featureOn(s, "effectsOverlay") && gmcpOn);
    show(this.panels.room, featureOn(s, "roomHeader") && gmcpOn);
    show(this.panels.automap, featureOn(s, "automap") && this.gmcpSeen && s.automapOpen);
    show(this.panels.group, featureOn(s, "groupPane") && gmcpOn);
    show(this.panels.fight, featureOn(s, "fightPanel") && gmcpOn);
    show(this.panels.floaters, featureOn(s, "combatNumbers") && gmcpOn);
    show(this.panels.character, featureOn(s, "characterPane") && this.gmcpSeen);
    document.body.classList.toggle("show-vnums", featureOn(s, "vnums") && this.gameState.get("presentation").immortal);
    const completing = featureOn(s, "tabComplete") && this.gmcpSeen && this.veldrane;
    this.input.setCompleter(
      completing
        ? makeCompleter(() => ({
            inventory: itemsAt(this.gameState, "inv"),
            worn: itemsAt(this.gameState, "eq"),
            roomItems: itemsAt(this.gameState, "room"),
            roomChars: this.gameState.get("roomChars") as Thing[],
            exits: this.gameState.get("exits"),
          }))
        : null,
    );
    this.life.syncSwitches();
  }

  /** Switches between the game's own presentation and the generic one. */
  setVeldrane(on: boolean): void {
    this.veldrane = on;
    this.renderPanes();
  }

  viewOptions(s: Settings): ViewOptions {
    return {
      scrollbackLines: s.scrollbackLines,
      splitScrollback: s.splitScrollback,
      translucent: s.background === "translucent",
      bonusGlow: featureOn(s, "bonusGlow"),
      bonusActive: this.gmcpSeen ? this.game.bonusActive() : undefined,
    };
  }

  /** Applies the display options of `s` (also the settings dialog's live preview). */
  applyDisplay(s: Settings): void {
    const before = this.displayed;
    this.displayed = s;
    this.main.setOptions(this.viewOptions(s));
    this.reader.setEnabled(readerWanted(s.screenReader, this.desktopReader));
    this.chat?.setOptions({ scrollbackLines: s.scrollbackLines });
    this.chat?.setTimestamps(featureOn(s, "chatTimestamps"));
    this.renderStatus();
    this.renderPanes();
    document.body.classList.toggle("panels", s.modernUi);
    if (before ? before.background !== s.background : s.background === "translucent") {
      const on = s.background === "translucent";
      document.body.classList.toggle("translucent", on);
      invoke("set_translucent", { enabled: on }).catch((err) => console.error("translucency unavailable", err));
    }
    const fontChanged =
      !before ||
      before.fixedFont.family !== s.fixedFont.family ||
      before.fixedFont.sizePt !== s.fixedFont.sizePt ||
      before.antialias !== s.antialias ||
      before.background !== s.background;
    if (fontChanged) void this.applyFonts(s);
  }

  async applyFonts(s: Settings): Promise<void> {
    const generation = ++this.fontGeneration;
    const antialias = s.antialias === "lcd" && s.background === "translucent" ? "gray" : s.antialias;
    const { family, sizePt } = s.fixedFont;
    try {
      const fonts = await loadFontSet(family, sizePt, antialias, () => this.sinks.all().forEach((sink) => sink.relayout()));
      if (generation !== this.fontGeneration) return;
      for (const sink of this.sinks.all()) sink.setFonts(fonts);
      if (family === FIXEDSYS_FAMILY) void registerFixedsys(document);
      this.input.setFont(commandLineFont(family, sizePt, fonts.regular.metrics.lineHeight, devicePixelRatio || 1));
    } catch (err) {
      console.error("loading the fonts failed", err);
    }
  }

  /** A media query matches one ratio only, so each change watches for the next one. */
  private watchPixelRatio(): void {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
    query.addEventListener?.(
      "change",
      () => {
        void this.applyFonts(this.displayed ?? this.settings);
        this.watchPixelRatio();
      },
      { once: true },
    );
  }

  // --- output view and keys ---

  private wireOutput(): void {
    const output = byId("output");
    output.addEventListener("mouseup", () => {
      if (!this.main.hasSelection()) this.input.focus();
    });
    document.addEventListener("contextmenu", (e) => e.preventDefault());
    new CopyMenu(output, {
      hasSelection: () => this.main.hasSelection(),
      withCodes: () => this.veldrane,
      copy: (withCodes) => this.copySelection(withCodes),
    }, () => this.input.focus());
    window.addEventListener("focus", () => {
      this.alerts.focused();
      this.chat?.setFocused(true);
    });
    window.addEventListener("blur", () => this.chat?.setFocused(false));
  }

  private modalOpen(): boolean {
    return document.querySelector("dialog[open], .modal") !== null;
  }

  /** The walking, macro and reload keys act before anything else sees the press. */
  private wireKeys(): void {
    window.addEventListener(
      "keydown",
      (e) => {
        if (e.key === "F5" || (e.ctrlKey && !e.altKey && e.code === "KeyR")) {
          e.preventDefault();
          e.stopPropagation();
          if (e.code === "KeyR" && !e.shiftKey && !e.repeat && this.life.state === "connected" && !this.modalOpen()) {
            this.input.repeat();
          }
          return;
        }
        const active = document.activeElement;
        const onBox = active === this.input.el || active === null || active === document.body;
        const ready = this.life.state === "connected" && !this.input.masked && onBox && !this.modalOpen();
        const walk = walkCommand(e, this.settings.walkKeys, this.veldrane);
        if (walk !== null && ready) {
          e.preventDefault();
          e.stopPropagation();
          if (!e.repeat) this.submit(walk);
          return;
        }
        const key = keyString(e, this.mac);
        const macro = key === null ? undefined : this.settings.macros.find((m) => m.key === key);
        if (macro && ready) {
          e.preventDefault();
          e.stopPropagation();
          if (!e.repeat) {
            for (const line of macro.command.split(/\r?\n/)) if (line.trim() !== "") this.typed(line);
          }
        }
      },
      true,
    );
    installShortcuts(window, {
      toggleModernUi: () => {
        this.settings.modernUi = !this.settings.modernUi;
        this.saveSettings();
        document.body.classList.toggle("panels", this.settings.modernUi);
      },
      newWindow: () => this.newWindow(),
      toggleCharacterPane: () => {
        this.settings.characterPaneOpen = !this.settings.characterPaneOpen;
        this.saveSettings();
        this.renderPanes();
        this.input.focus();
      },
      toggleAutomap: () => {
        this.settings.automapOpen = !this.settings.automapOpen;
        this.saveSettings();
        this.renderPanes();
        this.input.focus();
      },
      canCopy: () => this.main.hasSelection() || !!this.chat?.hasSelection(),
      commandLineCopying: () => document.activeElement === this.input.el && this.input.hasSelection(),
      copy: (withCodes) => this.copySelection(withCodes),
      focusCommandLine: () => this.input.focus(),
    });
  }

  // --- chat, windows, alerts and the clipboard ---

  private startChat(port: ChatWindowPort | null): void {
    if (!port) return;
    const chat = new ChatBridge(
      byId("stage"),
      byId("sidebar"),
      this.settings.chatPane,
      { scrollbackLines: this.settings.scrollbackLines },
      {
        onChange: (state) => {
          this.settings.chatPane = { ...state };
          this.saveSettings();
          this.renderPanes();
        },
        onFocus: () => this.input.focus(),
        onKey: (key) => this.input.type(key),
      },
      port,
    );
    watchSidebar(byId("sidebar"));
    chat.body.addEventListener("mouseup", () => {
      if (!chat.hasSelection()) this.input.focus();
    });
    this.chat = chat;
    this.panels.chat = chat;
  }

  /** Another client window, wide enough for 90 columns of the main view. */
  newWindow(): void {
    const width = Math.ceil(window.innerWidth + this.main.widthDeltaFor(90));
    openNewWindow(width).catch((error: unknown) =>
      this.notice("**Could not open a window:** {error}", { error: error instanceof Error ? error.message : String(error) }),
    );
  }

  /** Copies the main view's selection, else the chat's; in game colour codes when asked and
   * the game's own presentation is on. */
  copySelection(withCodes: boolean): void {
    let text: string;
    if (this.main.hasSelection()) {
      text = withCodes && this.veldrane ? encodeColourCodes(this.main.selectedRuns()) : this.main.selectedText();
      this.main.clearSelection();
    } else if (this.chat?.hasSelection()) {
      text = this.chat.selectedText();
      this.chat.clearSelection();
    } else {
      return;
    }
    navigator.clipboard.writeText(text).catch((err) => console.error("copying failed", err));
    this.input.focus();
  }

  beep(): void {
    this.alerts.beep();
  }

  playSound(path: string): void {
    void this.alerts.playSound(path);
  }

  attention(): void {
    this.alerts.attention();
  }
}
