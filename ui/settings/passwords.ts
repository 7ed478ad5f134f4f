// The world passwords the dialog will change on save: world id → new password, or null to
// forget the stored one. The page never sees a stored password; it only knows whether one
// exists.

export type PasswordMap = Record<string, string | null>;

export class PasswordChanges {
  private readonly changes = new Map<string, string | null>();
  private readonly forgotten = new Set<string>();

  /** The password box of a world was edited: a text replaces, an empty box changes nothing. */
  typed(worldId: string, text: string): void {
    if (text !== "") this.changes.set(worldId, text);
    // Clearing the box after "forget" must not bring the stored password back silently.
    else if (this.forgotten.has(worldId)) this.changes.set(worldId, null);
    else this.changes.delete(worldId);
  }

  /** The stored password is to be removed. */
  forget(worldId: string): void {
    this.forgotten.add(worldId);
    this.changes.set(worldId, null);
  }

  /** The world itself was removed: its password goes with it. */
  removed(worldId: string): void {
    this.forget(worldId);
  }

  has(worldId: string): boolean {
    return this.changes.has(worldId);
  }

  /**
   * The changes to carry out once the dialog saved `worldIds` (the worlds that remain) out of
   * `storedIds` (those that had a password when it opened). A world that is gone keeps no
   * password: a new password for it is not stored, a stored one is forgotten.
   */
  result(worldIds: readonly string[], storedIds: readonly string[]): PasswordMap {
    const remaining = new Set(worldIds);
    const out: PasswordMap = {};
    for (const [id, value] of this.changes) out[id] = remaining.has(id) ? value : null;
    for (const id of storedIds) if (!remaining.has(id)) out[id] = null;
    return out;
  }
}
