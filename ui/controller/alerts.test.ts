import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Alerts, type AlertDeps } from "./alerts";

/** A recording stand-in for the page's AudioContext. */
function fakeAudio() {
  const tones: number[] = [];
  const played: unknown[] = [];
  const ctx = {
    currentTime: 0,
    state: "running",
    destination: {},
    resume: () => Promise.resolve(),
    createOscillator: () => {
      const osc = { frequency: { value: 0 }, connect: (n: unknown) => n, start: () => tones.push(osc.frequency.value), stop: () => undefined };
      return osc;
    },
    createGain: () => {
      const gain = { gain: { setValueAtTime: () => undefined, exponentialRampToValueAtTime: () => undefined }, connect: (n: unknown) => n };
      return gain;
    },
    createBufferSource: () => {
      const src = { buffer: null as unknown, connect: () => undefined, start: () => played.push(src.buffer) };
      return src;
    },
    decodeAudioData: (bytes: ArrayBuffer) =>
      bytes.byteLength > 0 ? Promise.resolve({ duration: bytes.byteLength / 8 }) : Promise.reject(new Error("empty")),
  };
  return { ctx: ctx as unknown as AudioContext, tones, played };
}

function alertsWith(answers: Record<string, (args?: Record<string, unknown>) => unknown>) {
  const audio = fakeAudio();
  const calls: string[] = [];
  const notices: string[] = [];
  const deps: AlertDeps = {
    invoke: <T,>(cmd: string, args?: Record<string, unknown>) => {
      calls.push(cmd);
      try {
        return Promise.resolve(answers[cmd]?.(args) as T);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    requestAttention: () => Promise.resolve(null),
    hasFocus: () => false,
    notice: (template, values) => notices.push(template.replace(/\{(\w+)\}/g, (_m, k: string) => values[k])),
    log: () => undefined,
    makeAudio: () => audio.ctx,
  };
  return { alerts: new Alerts(deps), calls, notices, audio };
}

describe("Alerts", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["performance", "setTimeout", "Date"] }));
  afterEach(() => vi.useRealTimers());

  it("beeps at most once in two seconds", async () => {
    const { alerts, calls } = alertsWith({ system_beep: () => true });
    alerts.beep();
    vi.advanceTimersByTime(1500);
    alerts.beep();
    vi.advanceTimersByTime(600);
    alerts.beep();
    await Promise.resolve();
    expect(calls).toEqual(["system_beep", "system_beep"]);
  });

  it.each([
    ["reports no beep", () => false],
    ["fails", () => {
      throw "no display";
    }],
  ])("plays the 880 Hz tone when the system beep %s", async (_name, answer) => {
    const { alerts, audio } = alertsWith({ system_beep: answer });
    alerts.beep();
    await vi.runAllTimersAsync();
    expect(audio.tones).toEqual([880]);
  });

  it("decodes a sound file once and plays it each time", async () => {
    const { alerts, calls, audio } = alertsWith({ read_sound: () => new ArrayBuffer(8) });
    await alerts.playSound("/s/ding.wav");
    await alerts.playSound("/s/ding.wav");
    expect(calls).toEqual(["read_sound"]);
    expect(audio.played).toHaveLength(2);
  });

  it("reports a sound that cannot be played every time and tries the file again", async () => {
    const { alerts, calls, notices } = alertsWith({
      read_sound: ({ path } = {}) => {
        throw `cannot read ${String(path)}`;
      },
    });
    await alerts.playSound("/missing.wav");
    await alerts.playSound("/missing.wav");
    expect(calls).toEqual(["read_sound", "read_sound"]);
    expect(notices).toEqual([
      "**Could not play** /missing.wav: cannot read /missing.wav",
      "**Could not play** /missing.wav: cannot read /missing.wav",
    ]);
  });

  it("asks for the taskbar's attention once until the window is focused", () => {
    const { alerts } = alertsWith({});
    const asked = vi.fn(() => Promise.resolve(null));
    (alerts as unknown as { deps: AlertDeps }).deps.requestAttention = asked;
    alerts.attention();
    alerts.attention();
    alerts.focused();
    alerts.attention();
    expect(asked).toHaveBeenCalledTimes(2);
  });
});
