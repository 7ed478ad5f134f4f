// The page's ways of getting the player's attention: the beep (the server's bell, triggers and
// timers), sound files chosen by the player, and the taskbar attention request.
//
// Sound files are decoded with Web Audio from the bytes `read_sound` returns rather than played
// from a blob: address, so the pages' content security policy (media from the page's own origin
// only) needs no exception for them.

/** At most one beep in this many ms: a server ringing the bell in a loop must not drone. */
export const BEEP_INTERVAL_MS = 2000;
/** The synthesised beep for systems without one of their own. */
const TONE_HZ = 880;
const TONE_GAIN = 0.15;
const TONE_SECONDS = 0.15;

export interface AlertDeps {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  requestAttention(): Promise<unknown>;
  hasFocus(): boolean;
  notice(template: string, values: Record<string, string>): void;
  log(message: string, error?: unknown): void;
  /** Monotonic ms. */
  now?(): number;
  /** The page's audio context; created lazily. */
  makeAudio?(): AudioContext | null;
}

export class Alerts {
  lastAlert = -Infinity;
  flashing = false;
  audio: AudioContext | null = null;
  readonly sounds = new Map<string, Promise<AudioBuffer>>();
  private readonly now: () => number;
  private readonly makeAudio: () => AudioContext | null;

  constructor(private readonly deps: AlertDeps) {
    this.now = deps.now ?? (() => performance.now());
    this.makeAudio = deps.makeAudio ?? (() => (typeof AudioContext === "undefined" ? null : new AudioContext()));
  }

  /** Browsers start audio only after a gesture: the first press in the page readies it. */
  wake(): void {
    this.audio ??= this.makeAudio();
    void this.audio?.resume().catch(() => undefined);
  }

  beep(): void {
    const now = this.now();
    if (now - this.lastAlert < BEEP_INTERVAL_MS) return;
    this.lastAlert = now;
    this.deps
      .invoke<boolean>("system_beep")
      .then((ok) => {
        if (!ok) this.tone();
      })
      .catch(() => this.tone());
  }

  /** The 880 Hz fallback: a short sine that fades out. */
  tone(): void {
    try {
      this.audio ??= this.makeAudio();
      const ctx = this.audio;
      if (!ctx) throw new Error("this page has no audio");
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.frequency.value = TONE_HZ;
      gain.gain.setValueAtTime(TONE_GAIN, ctx.currentTime);
      gain.gain.exponentialRampToValueAtTime(0.001, ctx.currentTime + TONE_SECONDS);
      osc.connect(gain).connect(ctx.destination);
      osc.start();
      osc.stop(ctx.currentTime + TONE_SECONDS);
    } catch (error) {
      this.deps.log("no audio for the beep", error);
    }
  }

  /** Plays a sound file; the decoded sound is kept per path, a failure is reported and
   * forgotten so the next attempt reads the file again. */
  playSound(path: string): Promise<void> {
    let sound = this.sounds.get(path);
    if (!sound) {
      sound = this.decode(path);
      this.sounds.set(path, sound);
    }
    return sound
      .then((buffer) => {
        const ctx = this.audio!;
        const source = ctx.createBufferSource();
        source.buffer = buffer;
        source.connect(ctx.destination);
        source.start();
        if (ctx.state === "suspended") void ctx.resume().catch(() => undefined);
        console.debug("sound started", path, `${buffer.duration.toFixed(2)} s`, ctx.state);
      })
      .catch((error: unknown) => {
        this.sounds.delete(path);
        this.deps.log(`could not play ${path}`, error);
        this.deps.notice("**Could not play** {path}: {error}", {
          path,
          error: error instanceof Error ? error.message : String(error),
        });
      });
  }

  private async decode(path: string): Promise<AudioBuffer> {
    const bytes = await this.deps.invoke<ArrayBuffer>("read_sound", { path });
    this.audio ??= this.makeAudio();
    if (!this.audio) throw new Error("this page has no audio");
    try {
      return await this.audio.decodeAudioData(bytes);
    } catch (error) {
      throw new Error(`not a sound the page can play (${error instanceof Error ? error.message : String(error)})`);
    }
  }

  /** Asks the taskbar for attention once until the window is focused again. */
  attention(): void {
    if (this.flashing || this.deps.hasFocus()) return;
    this.flashing = true;
    this.deps.requestAttention().catch((error) => this.deps.log("taskbar flash unavailable", error));
  }

  focused(): void {
    this.flashing = false;
  }
}
