import { describe, expect, it } from "vitest";
import { Bridge, CORE_LOST } from "./Bridge";
import { Channel } from "./Channel";
import { socketUrl } from "./browser";
import { installDeliver, WebKitTransport } from "./webkit";
import type { OutgoingMessage, Transport } from "./wire";

class FakeTransport implements Transport {
  sent: OutgoingMessage[] = [];
  constructor(readonly knownLabel: string | null = null) {}
  send(message: OutgoingMessage): void {
    this.sent.push(JSON.parse(JSON.stringify(message)));
  }
}

describe("Bridge", () => {
  it("numbers commands and settles each by its id", async () => {
    const t = new FakeTransport();
    const b = new Bridge(t);
    const first = b.invoke("platform");
    const second = b.invoke("load_map", { world: "w" });
    expect(t.sent).toEqual([
      { id: 1, cmd: "platform", args: {} },
      { id: 2, cmd: "load_map", args: { world: "w" } },
    ]);
    b.deliver({ id: 2, err: "no such map" });
    b.deliver({ id: 1, ok: "linux" });
    await expect(first).resolves.toBe("linux");
    await expect(second).rejects.toBe("no such map");
  });

  it("turns a binary reply into an ArrayBuffer", async () => {
    const b = new Bridge(new FakeTransport());
    const reply = b.invoke<ArrayBuffer>("read_sound", { path: "x" });
    b.deliver({ id: 1, bytes: "AAH/" });
    expect([...new Uint8Array(await reply)]).toEqual([0, 1, 255]);
  });

  it("writes a channel as {__channel: n} and routes its messages in order", () => {
    const t = new FakeTransport();
    const b = new Bridge(t);
    const got: unknown[] = [];
    const channel = new Channel((m) => got.push(m));
    void b.invoke("connect", { onEvent: channel });
    expect(t.sent[0]).toMatchObject({ args: { onEvent: { __channel: channel.id } } });
    b.deliver({ channel: channel.id, message: { kind: "connecting" } });
    b.deliver({ channel: channel.id, message: { kind: "connected" } });
    b.deliver({ channel: channel.id + 1000, message: "nobody listens" });
    channel.close();
    b.deliver({ channel: channel.id, message: "after close" });
    expect(got).toEqual([{ kind: "connecting" }, { kind: "connected" }]);
  });

  it("delivers named events to listeners until they unsubscribe", () => {
    const b = new Bridge(new FakeTransport());
    const got: unknown[] = [];
    const stop = b.listen("chat-line", (p) => got.push(p));
    b.deliver({ event: "chat-line", payload: 1 });
    stop();
    b.deliver({ event: "chat-line", payload: 2 });
    expect(got).toEqual([1]);
  });

  it("answers a close request with prevent_close only when a listener prevented it", () => {
    const t = new FakeTransport();
    const b = new Bridge(t);
    let keep = true;
    b.listen("close-requested", () => keep && b.preventClose());
    b.deliver({ event: "close-requested", payload: null });
    keep = false;
    b.deliver({ event: "close-requested", payload: null });
    expect(t.sent.filter((m) => "win" in m)).toEqual([{ id: 1, win: "prevent_close", args: {} }]);
  });

  it("learns the window label from the hello message or the transport", async () => {
    const t = new FakeTransport();
    const b = new Bridge(t);
    b.deliver({ hello: { label: "main-2" } });
    await expect(b.windowCall("label")).resolves.toBe("main-2");
    await expect(new Bridge(new FakeTransport("chat")).windowCall("label")).resolves.toBe("chat");
    expect(t.sent).toEqual([]);
  });

  it("rejects outstanding requests when the transport fails", async () => {
    const b = new Bridge(new FakeTransport());
    const r = b.windowCall("inner_size");
    b.failAll("the connection to the core was closed");
    await expect(r).rejects.toBe("the connection to the core was closed");
  });

  it("tells the page once when the core is lost, after failing what was waiting", async () => {
    const b = new Bridge(new FakeTransport());
    const r = b.invoke("load_map", { world: "w" });
    const told: unknown[] = [];
    b.listen(CORE_LOST, (reason) => told.push(reason));
    b.lose("the connection to the core was closed");
    b.lose("again");
    await expect(r).rejects.toBe("the connection to the core was closed");
    expect(told).toEqual(["the connection to the core was closed"]);
  });
});

describe("transports", () => {
  it("builds the socket address from the page address and its token", () => {
    expect(socketUrl("http://127.0.0.1:4567/?token=a%2Bb")).toBe("ws://127.0.0.1:4567/ws?token=a%2Bb");
    expect(socketUrl("http://127.0.0.1:80/index.html")).toBe("ws://127.0.0.1/ws?token=");
  });

  it("posts JSON text to the WebKit handler and accepts delivered literals", () => {
    const posted: unknown[] = [];
    const win = {
      webkit: { messageHandlers: { veldrane: { postMessage: (m: unknown) => posted.push(m) } } },
      __veldrane_label: "main",
    };
    const t = new WebKitTransport(win);
    expect(t.knownLabel).toBe("main");
    const channel = new Channel();
    t.send({ id: 7, cmd: "connect", args: { onEvent: channel, skip: undefined } });
    expect(posted).toEqual([`{"id":7,"cmd":"connect","args":{"onEvent":{"__channel":${channel.id}}}}`]);

    const got: unknown[] = [];
    installDeliver(win, (m) => got.push(m));
    const deliver = (win as unknown as { __veldrane: { deliver(m: unknown): void } }).__veldrane.deliver;
    deliver({ id: 1, ok: null });
    deliver('{"event":"x","payload":[1]}');
    expect(got).toEqual([{ id: 1, ok: null }, { event: "x", payload: [1] }]);
  });
});
