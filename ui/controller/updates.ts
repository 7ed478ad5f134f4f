// The update button of the main window: checks at start and hourly, asks before installing,
// and reports a failed install without losing the button.

/** How often the main window asks whether a newer release exists. */
export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

export interface UpdateCheckDeps {
  label: string;
  button: HTMLButtonElement;
  invoke: <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
  /** The confirmation dialog; resolves true for the confirming button. */
  confirm: (text: string, confirmLabel: string) => Promise<boolean>;
  toast: (text: string) => void;
  log: (message: string, error: unknown) => void;
  setInterval?: (fn: () => void, ms: number) => unknown;
}

/** "0.2.0" → "0.2", "1.0.0" → "1.0": one trailing ".0" goes. */
export function shownVersion(version: string): string {
  return version.replace(/\.0$/, "");
}

export function updatePrompt(update: UpdateInfo): string {
  const parts = [`Veldrane Client ${update.version} is available.`];
  const notes = update.notes?.trim();
  if (notes) parts.push(notes);
  parts.push("Updating closes the client, with every window and connection, and opens the new version.");
  return parts.join("\n\n");
}

export class UpdateChecker {
  private installing = false;
  private found: UpdateInfo | null = null;

  constructor(private readonly deps: UpdateCheckDeps) {}

  /** Only the main window checks; the others never show the button. */
  start(): void {
    if (this.deps.label !== "main") return;
    this.deps.button.addEventListener("click", () => void this.press());
    void this.check();
    (this.deps.setInterval ?? ((fn, ms) => window.setInterval(fn, ms)))(() => void this.check(), UPDATE_CHECK_INTERVAL_MS);
  }

  async check(): Promise<void> {
    if (this.installing) return;
    let update: UpdateInfo | null = null;
    try {
      update = await this.deps.invoke<UpdateInfo | null>("check_update");
    } catch (error) {
      this.deps.log("update check failed", error);
    }
    if (this.installing) return;
    this.found = update;
    const button = this.deps.button;
    button.hidden = update === null;
    if (update) {
      button.textContent = `Update to ${shownVersion(update.version)}`;
      button.title = `Veldrane Client ${update.version} is available`;
    }
  }

  async press(): Promise<void> {
    const update = this.found;
    if (!update || this.installing) return;
    if (!(await this.deps.confirm(updatePrompt(update), "Update now"))) return;
    if (this.installing) return;
    this.installing = true;
    const button = this.deps.button;
    button.disabled = true;
    button.textContent = "Updating…";
    try {
      // On success the client is replaced and this page goes with it.
      await this.deps.invoke("install_update");
    } catch (error) {
      this.deps.toast(`Update failed: ${String(error)}`);
      this.installing = false;
      button.disabled = false;
      await this.check();
    }
  }
}
