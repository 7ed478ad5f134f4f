// Which containers the player unfolded, per character, kept in the page's local storage so the
// inventory looks the same after reconnecting or restarting.

export const OPEN_CONTAINERS_KEY = "veldrane.openContainers";

/** A key-value store with the two calls this needs (the page's `localStorage`). */
export interface SmallStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/**
 * A container's key: where it lies ("inv", "eq.<slot>" or the enclosing container's key), its
 * vnum and name, and its ordinal among the list's items of the same vnum and name.
 */
export function containerKey(prefix: string, item: { vnum?: unknown; name?: unknown }, list: readonly { vnum?: unknown; name?: unknown }[]): string {
  let ordinal = 0;
  for (const other of list) {
    if (other.vnum === item.vnum && other.name === item.name) ordinal++;
    if (other === item) break;
  }
  return `${prefix}/${String(item.vnum ?? "")}:${String(item.name ?? "")}#${ordinal}`;
}

export class OpenContainers {
  private map: Record<string, string[]>;

  constructor(private readonly store: SmallStore | null) {
    this.map = OpenContainers.read(store);
  }

  private static read(store: SmallStore | null): Record<string, string[]> {
    try {
      const parsed: unknown = JSON.parse(store?.getItem(OPEN_CONTAINERS_KEY) ?? "{}");
      if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return {};
      const out: Record<string, string[]> = {};
      for (const [owner, keys] of Object.entries(parsed)) {
        if (Array.isArray(keys)) out[owner] = keys.filter((k): k is string => typeof k === "string");
      }
      return out;
    } catch {
      return {};
    }
  }

  isOpen(owner: string, key: string): boolean {
    return this.map[owner]?.includes(key) ?? false;
  }

  /** Flips a container of `owner` and saves; a failed save leaves the change in memory only. */
  toggle(owner: string, key: string): void {
    const keys = this.map[owner] ?? [];
    this.map[owner] = keys.includes(key) ? keys.filter((k) => k !== key) : [...keys, key];
    try {
      this.store?.setItem(OPEN_CONTAINERS_KEY, JSON.stringify(this.map));
    } catch {
      // Storage full or refused: the container stays open for this page only.
    }
  }
}
