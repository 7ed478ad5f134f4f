// The main page's entry point.
import { invoke } from "./shell";

async function start(): Promise<void> {
  const platform = await invoke<string>("platform");
  document.documentElement.dataset.platform = platform;
}

start().catch((error: unknown) => console.error("start-up failed", error));
