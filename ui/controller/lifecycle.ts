// The one connection of a window: connect, disconnect, the automatic reconnect policy and the
// live switches of a running connection. The controller supplies what the lifecycle touches in
// the page through `LifecycleHooks`.

import {
  allowGmcpFor,
  commInMain,
  connectionConfig,
  findWorld,
  worldPort,
  type Settings,
  type World,
} from "../settings/settings";
import type { Invoke } from "../settings/store";
import type { ConnEvent, OutputEvent } from "./events";
import type { LineSender } from "./sender";

/** At most this many automatic reconnects in a row. */
export const MAX_RECONNECT_ATTEMPTS = 10;

/** A connection that lasted this long has proved itself: its loss starts a fresh series. */
export const STABLE_CONNECTION_MS = 60_000;

/** Lines that log the character out; sending one means the player wants to leave. */
const QUIT_LINES = new Set(["0", "quit", "sair"]);

export type ConnState = "idle" | "connecting" | "connected";

/** A page-side channel that the core posts the connection's messages to. */
export interface EventChannel {
  close(): void;
}

export interface LifecycleHooks {
  invoke: Invoke;
  openChannel(onMessage: (message: ConnEvent) => void): EventChannel;
  settings(): Settings;
  /** The settings whose display options are applied (differs from `settings` during a preview). */
  displayed(): Settings;
  /** The world chosen in the world selector. */
  selectedWorld(): World | undefined;
  notice(template: string, values?: Record<string, string | number>): void;
  renderStatus(text?: string): void;
  renderTitle(): void;
  /** A new connection begins: new scope, game state and map reset, command line focused. */
  beginConnection(world: World): void;
  connected(world: World): void;
  output(world: World, events: OutputEvent[]): void;
  /** The connection ended: map flushed, panels cleared, command line unmasked. */
  ended(): void;
  /** The player typed a line: follow the output and drop the selection. */
  typing(): void;
  log(message: string, err?: unknown): void;
}

export const worldName = (world: World): string => world.name || world.host;

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export class ConnectionLifecycle {
  state: ConnState = "idle";
  connId: number | null = null;
  connWorldId: string | null = null;
  leaving = false;
  reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  reconnectAttempts = 0;
  reconnectAfterClose = false;
  connectedAt = 0;
  commInMainSent: boolean | null = null;
  allowGmcpSent: boolean | null = null;
  flags = { compressed: false, gmcp: false };
  /** The page lost the core for good: nothing can connect or send until the page reloads. */
  coreGone = false;
  private channel: EventChannel | null = null;

  constructor(
    private readonly hooks: LifecycleHooks,
    private readonly sender: LineSender,
  ) {}

  get reconnectPending(): boolean {
    return this.reconnectTimer !== null;
  }

  get connWorld(): World | undefined {
    return findWorld(this.hooks.settings(), this.connWorldId);
  }

  /** Connects to `world` (the selected one by default); `retry` continues a reconnect series. */
  async connect(world: World | undefined = this.hooks.selectedWorld(), retry = false): Promise<void> {
    if (!world) return;
    if (this.coreGone) {
      this.noticeCoreLost();
      return;
    }
    this.cancelReconnect();
    if (!retry) this.reconnectAttempts = 0;
    this.leaving = false;
    this.connWorldId = world.id;
    this.hooks.beginConnection(world);

    const host = world.host;
    const port = worldPort(world);
    this.state = "connecting";
    this.hooks.renderStatus(`Connecting to ${host}:${port}...`);
    this.hooks.notice("**Connecting** to {name} ({host}:{port})...", { name: worldName(world), host, port });

    const config = connectionConfig(world, this.hooks.settings());
    this.commInMainSent = config.commInMain;
    this.allowGmcpSent = config.allowGmcp;
    this.channel?.close();
    const channel = this.hooks.openChannel((message) => {
      // A channel that was replaced has nothing more to say about this window's connection.
      if (this.channel === channel) this.onConnEvent(world, message);
    });
    this.channel = channel;
    try {
      const id = await this.hooks.invoke("connect", {
        worldId: world.id,
        host,
        port,
        username: world.username ? world.username : null,
        config,
        onEvent: channel,
      });
      if (this.channel === channel && (this.state as ConnState) !== "idle") {
        this.connId = Number(id);
        // Disconnect was pressed before the core told us the connection's id.
        if (this.leaving) this.disconnect();
      }
    } catch (err) {
      if (this.channel === channel) this.onConnEvent(world, { kind: "disconnected", reason: errorText(err) });
    }
  }

  /** The player asked to leave: cancels a pending reconnect and ends the connection. */
  disconnect(): void {
    if (this.reconnectPending) {
      this.cancelReconnect();
      this.reconnectAttempts = 0;
      this.hooks.notice("**Reconnect canceled.**");
      this.hooks.renderStatus();
    }
    this.leaving = true;
    if (this.connId !== null) {
      this.hooks.invoke("disconnect", { id: this.connId }).catch((err) => this.hooks.log("disconnect failed", err));
    }
  }

  onConnEvent(world: World, event: ConnEvent): void {
    switch (event.kind) {
      case "connecting":
        return;
      case "connected":
        this.state = "connected";
        this.connectedAt = Date.now();
        this.hooks.notice("**Connected** to {name}.", { name: worldName(world) });
        this.hooks.renderStatus(`Connected to ${worldName(world)}`);
        this.hooks.renderTitle();
        this.hooks.connected(world);
        return;
      case "events":
        this.hooks.output(world, event.events);
        return;
      case "disconnected":
        this.ended(event.reason ?? null);
        return;
    }
  }

  private ended(reason: string | null): void {
    const wasConnected = this.state === "connected";
    if (wasConnected && Date.now() - this.connectedAt >= STABLE_CONNECTION_MS) this.reconnectAttempts = 0;

    this.channel?.close();
    this.channel = null;
    this.state = "idle";
    this.connId = null;
    this.flags = { compressed: false, gmcp: false };
    this.hooks.renderTitle();
    this.hooks.ended();

    if (this.reconnectAfterClose) {
      this.reconnectAfterClose = false;
      this.hooks.notice("**Disconnected.**");
      this.hooks.renderStatus();
      void this.connect();
      return;
    }
    const delay = this.hooks.settings().autoReconnect;
    if ((wasConnected || this.reconnectAttempts > 0) && !this.leaving && delay !== 0) {
      if (this.reconnectAttempts < MAX_RECONNECT_ATTEMPTS) {
        if (reason) this.hooks.notice("**Connection lost:** {reason}", { reason });
        else this.hooks.notice("**Disconnected.**");
        this.scheduleReconnect(delay);
        this.hooks.renderStatus();
        return;
      }
      this.hooks.notice("**Gave up reconnecting** after {max} attempts.", { max: MAX_RECONNECT_ATTEMPTS });
    }
    this.reconnectAttempts = 0;
    if (reason) this.hooks.notice("**Connection lost:** {reason} Press **Enter** to reconnect.", { reason });
    else this.hooks.notice("**Disconnected.** Press **Enter** to reconnect.");
    this.hooks.renderStatus();
  }

  private scheduleReconnect(delaySeconds: number): void {
    this.reconnectAttempts++;
    this.hooks.notice(
      "**Reconnecting** in {delay} seconds (attempt {attempt} of {max}). Press **Enter** to reconnect now.",
      { delay: delaySeconds, attempt: this.reconnectAttempts, max: MAX_RECONNECT_ATTEMPTS },
    );
    const worldId = this.connWorldId;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      // The world may have been edited or deleted while we waited.
      const world = findWorld(this.hooks.settings(), worldId);
      if (world) void this.connect(world, true);
      else this.hooks.renderStatus();
    }, delaySeconds * 1000);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  /**
   * The core went away (the browser mode's server stopped): the connection it ran is gone with
   * it, so the window says so at once instead of waiting for the next send to fail.
   */
  coreLost(): void {
    if (this.coreGone) return;
    this.coreGone = true;
    this.cancelReconnect();
    this.reconnectAttempts = 0;
    this.reconnectAfterClose = false;
    this.channel?.close();
    this.channel = null;
    const wasActive = this.state !== "idle";
    this.state = "idle";
    this.connId = null;
    this.flags = { compressed: false, gmcp: false };
    this.hooks.renderTitle();
    if (wasActive) this.hooks.ended();
    this.noticeCoreLost();
    this.hooks.renderStatus();
  }

  private noticeCoreLost(): void {
    this.hooks.notice("**Lost the connection to the client core.** Reload the page after restarting it.");
  }

  /** One line for the game, typed or from a panel. */
  submit(line: string): void {
    this.hooks.typing();
    if (this.coreGone) {
      this.noticeCoreLost();
      return;
    }
    if (this.state !== "connected" || this.connId === null) {
      if (this.state !== "idle") return;
      if (line.trim() !== "") this.hooks.notice("**Not connected.** Press **Enter** on an empty line to connect.");
      else void this.connect();
      return;
    }
    this.leaving = QUIT_LINES.has(line.trim().toLowerCase());
    this.send(line);
  }

  /** Sends a line to the running connection without touching `leaving` (triggers, timers). */
  send(line: string): void {
    if (this.connId === null) return;
    this.sender.send(this.connId, line).catch((err) => this.hooks.notice("**Send failed:** {error}", { error: errorText(err) }));
  }

  /** After the settings changed: the running connection takes the new configuration. */
  reconfigure(): void {
    const world = this.connWorld;
    if (this.state !== "connected" || this.connId === null || !world) return;
    this.hooks
      .invoke("reconfigure", {
        id: this.connId,
        config: connectionConfig(world, this.hooks.settings()),
        worldId: world.id,
        username: world.username ? world.username : null,
      })
      .catch((err) => this.hooks.log("reconfigure failed", err));
  }

  /** Sends the two live switches when the displayed settings changed them. */
  syncSwitches(): void {
    if (this.state !== "connected" || this.connId === null) return;
    const displayed = this.hooks.displayed();
    const comm = commInMain(displayed);
    if (comm !== this.commInMainSent) {
      this.commInMainSent = comm;
      this.hooks
        .invoke("set_comm_in_main", { id: this.connId, enabled: comm })
        .catch((err) => this.hooks.log("setCommInMain failed", err));
    }
    const world = this.connWorld;
    if (!world) return;
    const gmcp = allowGmcpFor(world, displayed);
    if (gmcp !== this.allowGmcpSent) {
      this.allowGmcpSent = gmcp;
      this.hooks
        .invoke("set_allow_gmcp", { id: this.connId, allowed: gmcp })
        .catch((err) => this.hooks.log("setAllowGmcp failed", err));
    }
  }
}
