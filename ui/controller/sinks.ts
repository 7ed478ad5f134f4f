// Where output events go by their `sink` name. Only "main" is registered by the controller; an
// unknown sink name lands in the main output rather than being lost.

import type { OutputEvent } from "./events";

export interface OutputSink<F = unknown> {
  apply(event: OutputEvent): void;
  relayout(): void;
  setFonts(fonts: F): void;
}

export class SinkRegistry<F = unknown> {
  private readonly sinks = new Map<string, OutputSink<F>>();

  register(name: string, sink: OutputSink<F>): void {
    this.sinks.set(name, sink);
  }

  /** Removes a sink; "main" always stays. */
  unregister(name: string): void {
    if (name !== "main") this.sinks.delete(name);
  }

  /** The named sink, or "main" when the name is absent or unknown. */
  get(name?: string | null): OutputSink<F> {
    const sink = (name != null && this.sinks.get(name)) || this.sinks.get("main");
    if (!sink) throw new Error("no main output registered");
    return sink;
  }

  all(): OutputSink<F>[] {
    return [...this.sinks.values()];
  }

  dispatch(name: string | null | undefined, event: OutputEvent): void {
    this.get(name).apply(event);
  }
}
