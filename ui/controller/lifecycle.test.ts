import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultSettings, type Settings, type World } from "../settings/settings";
import type { ConnEvent } from "./events";
import { ConnectionLifecycle, type LifecycleHooks } from "./lifecycle";
import { LineSender } from "./sender";

/**
 * A lifecycle wired to a scripted core. Each `connect` call opens a channel that the test
 * drives; `refuse` makes the next connections end before they were established.
 */
function harness(autoReconnect = 10) {
  const settings: Settings = { ...defaultSettings(false), autoReconnect };
  const world: World = { ...settings.worlds[0], host: "127.0.0.1", port: 4000 };
  settings.worlds = [world];
  const notices: string[] = [];
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const channels: ((m: ConnEvent) => void)[] = [];
  let nextId = 1;
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    if (cmd === "connect") return nextId++;
    return null;
  });
  const hooks: LifecycleHooks = {
    invoke,
    openChannel: (onMessage) => {
      channels.push(onMessage);
      return { close: () => undefined };
    },
    settings: () => settings,
    displayed: () => settings,
    selectedWorld: () => settings.worlds[0],
    notice: (template, values = {}) =>
      notices.push(template.replace(/\{(\w+)\}/g, (_w, k: string) => String(values[k]))),
    renderStatus: vi.fn(),
    renderTitle: vi.fn(),
    beginConnection: vi.fn(),
    connected: vi.fn(),
    output: vi.fn(),
    ended: vi.fn(),
    typing: vi.fn(),
    log: vi.fn(),
  };
  const life = new ConnectionLifecycle(hooks, new LineSender(invoke));
  const last = (m: ConnEvent) => channels[channels.length - 1](m);
  return {
    settings,
    world,
    life,
    notices,
    calls,
    hooks,
    connectCalls: () => calls.filter(([c]) => c === "connect").length,
    established: async () => {
      last({ kind: "connecting" });
      last({ kind: "connected" });
    },
    drop: (reason: string | null = null) => last({ kind: "disconnected", reason }),
  };
}

const strip = (s: string) => s.replace(/\*\*/g, "");

describe("reconnect policy", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function connectAndLose(h: ReturnType<typeof harness>, lastedMs: number) {
    await h.life.connect();
    await h.established();
    await vi.advanceTimersByTimeAsync(lastedMs);
    h.drop("Connection reset by peer");
  }

  it("a connection lost after 59 s continues the series; after 60 s it starts again", async () => {
    const h = harness();
    await connectAndLose(h, 1000);
    expect(h.life.reconnectAttempts).toBe(1);
    await vi.advanceTimersByTimeAsync(10_000);
    await h.established();
    await vi.advanceTimersByTimeAsync(59_000);
    h.drop("gone");
    expect(h.life.reconnectAttempts).toBe(2);
    await vi.advanceTimersByTimeAsync(10_000);
    await h.established();
    await vi.advanceTimersByTimeAsync(60_000);
    h.drop("gone");
    expect(h.life.reconnectAttempts).toBe(1);
    expect(strip(h.notices[h.notices.length - 1])).toBe(
      "Reconnecting in 10 seconds (attempt 1 of 10). Press Enter to reconnect now.",
    );
  });

  it("gives up after ten attempts against a server that refuses", async () => {
    const h = harness();
    await connectAndLose(h, 5000);
    for (let i = 0; i < 10; i++) {
      await vi.advanceTimersByTimeAsync(10_000);
      h.drop("Connection refused");
    }
    const reconnecting = h.notices.filter((n) => n.startsWith("**Reconnecting**"));
    expect(reconnecting.map(strip)).toEqual(
      Array.from({ length: 10 }, (_, i) => `Reconnecting in 10 seconds (attempt ${i + 1} of 10). Press Enter to reconnect now.`),
    );
    expect(h.notices.slice(-2).map(strip)).toEqual([
      "Gave up reconnecting after 10 attempts.",
      "Connection lost: Connection refused Press Enter to reconnect.",
    ]);
    expect(h.connectCalls()).toBe(11);
    expect(h.life.reconnectAttempts).toBe(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.connectCalls()).toBe(11);
  });

  it("does not retry a first connection that never came up", async () => {
    const h = harness();
    await h.life.connect();
    h.drop("Connection refused");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.connectCalls()).toBe(1);
    expect(strip(h.notices[h.notices.length - 1])).toBe("Connection lost: Connection refused Press Enter to reconnect.");
  });

  it("treats a failing connect command as a lost connection", async () => {
    const h = harness();
    (h.hooks.invoke as ReturnType<typeof vi.fn>).mockRejectedValueOnce("connect: invalid port");
    await h.life.connect();
    expect(h.life.state).toBe("idle");
    expect(strip(h.notices[h.notices.length - 1])).toBe("Connection lost: connect: invalid port Press Enter to reconnect.");
  });

  it("does not reconnect after quit; a later command re-arms it", async () => {
    const h = harness();
    await h.life.connect();
    await h.established();
    h.life.submit("  QUIT ");
    h.drop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.connectCalls()).toBe(1);
    expect(strip(h.notices[h.notices.length - 1])).toBe("Disconnected. Press Enter to reconnect.");

    await h.life.connect();
    await h.established();
    h.life.submit("quit");
    h.life.submit("look");
    h.drop();
    expect(h.life.reconnectPending).toBe(true);
  });

  it("Disconnect while a reconnect is pending cancels it and sends nothing to the core", async () => {
    const h = harness();
    await connectAndLose(h, 1000);
    expect(h.life.reconnectPending).toBe(true);
    h.life.disconnect();
    expect(strip(h.notices[h.notices.length - 1])).toBe("Reconnect canceled.");
    expect(h.life.reconnectAttempts).toBe(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.connectCalls()).toBe(1);
    expect(h.calls.some(([c]) => c === "disconnect")).toBe(false);
  });

  it("Disconnect while connected ends the connection without reconnecting", async () => {
    const h = harness();
    await h.life.connect();
    await h.established();
    h.life.disconnect();
    expect(h.calls[h.calls.length - 1]).toEqual(["disconnect", { id: 1 }]);
    h.drop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.connectCalls()).toBe(1);
  });

  it("with reconnecting off a lost connection only says so", async () => {
    const h = harness(0);
    await connectAndLose(h, 1000);
    expect(h.life.reconnectPending).toBe(false);
    expect(strip(h.notices[h.notices.length - 1])).toBe(
      "Connection lost: Connection reset by peer Press Enter to reconnect.",
    );
  });

  it("Enter on an empty line reconnects now and starts a fresh series", async () => {
    const h = harness();
    await connectAndLose(h, 1000);
    h.life.submit("");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.connectCalls()).toBe(2);
    expect(h.life.reconnectPending).toBe(false);
    expect(h.life.reconnectAttempts).toBe(0);
  });

  it("a reconnect to a world deleted meanwhile does not happen", async () => {
    const h = harness();
    await connectAndLose(h, 1000);
    h.settings.worlds = [];
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.connectCalls()).toBe(1);
  });
});

describe("losing the core", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("cancels a pending reconnect and never connects again", async () => {
    const h = harness(10);
    await h.life.connect();
    await h.established();
    h.drop("reset");
    expect(h.life.reconnectPending).toBe(true);
    h.life.coreLost();
    h.life.coreLost();
    vi.advanceTimersByTime(60_000);
    await h.life.connect();
    expect(h.connectCalls()).toBe(1);
    expect(h.life.reconnectPending).toBe(false);
    expect(h.notices.filter((n) => n.startsWith("**Lost the connection to the client core.**"))).toHaveLength(2);
  });
});

describe("typing while not connected", () => {
  it("a non-blank line tells how to connect; a line during a connect is dropped", async () => {
    const h = harness();
    h.life.submit("look");
    expect(strip(h.notices[0])).toBe("Not connected. Press Enter on an empty line to connect.");
    const pending = h.life.connect();
    h.life.submit("");
    h.life.submit("look");
    await pending;
    expect(h.connectCalls()).toBe(1);
    expect(h.calls.some(([c]) => c === "send_lines")).toBe(false);
  });

  it("sends the connection's configuration and the user name as null when empty", async () => {
    const h = harness();
    await h.life.connect();
    expect(h.calls[0]).toEqual([
      "connect",
      expect.objectContaining({ worldId: h.world.id, host: "127.0.0.1", port: 4000, username: null }),
    ]);
    expect(strip(h.notices[0])).toBe(`Connecting to ${h.world.name} (127.0.0.1:4000)...`);
  });
});

describe("live switches", () => {
  it("sends set_comm_in_main only when the value changed", async () => {
    const h = harness();
    await h.life.connect();
    await h.established();
    h.life.syncSwitches();
    expect(h.calls.filter(([c]) => c.startsWith("set_"))).toEqual([]);
    h.settings.chatPane.alsoInMain = false;
    h.life.syncSwitches();
    h.settings.veldranal.chatPane = false;
    h.life.syncSwitches();
    h.settings.mode = "simple";
    h.life.syncSwitches();
    expect(h.calls.filter(([c]) => c.startsWith("set_"))).toEqual([
      ["set_comm_in_main", { id: 1, enabled: false }],
      ["set_comm_in_main", { id: 1, enabled: true }],
      ["set_allow_gmcp", { id: 1, allowed: false }],
    ]);
  });
});
