// How commands read their arguments and find what a player names: the first match of a
// keyword prefix, or "2.espada" for the second one.

import type { Game } from "./game.js";
import type { Player } from "./player.js";
import { type Mob, fold } from "./world.js";

export interface Command {
  names: string[];
  immortal?: boolean;
  help: string;
  run(game: Game, p: Player, args: string): void | Promise<void>;
}

export function words(args: string): string[] {
  return args.trim().split(/\s+/).filter((w) => w.length > 0);
}

/** "2.espada" picks the second item whose keyword starts with "espada". */
export function pick<T extends { matches(word: string): boolean }>(list: Iterable<T>, word: string): T | undefined {
  const m = /^(\d+)\.(.+)$/.exec(word);
  let n = m ? Number(m[1]) : 1;
  const key = m ? m[2] : word;
  for (const x of list) if (x.matches(key) && --n === 0) return x;
  return undefined;
}

/** A mob in the player's room; none in the dark. */
export function findMob(p: Player, word: string): Mob | undefined {
  return p.canSee() ? pick(p.room.mobs, word) : undefined;
}

export function findPlayerHere(game: Game, p: Player, word: string): Player | undefined {
  const w = fold(word);
  for (const o of p.room.players) {
    if (o !== p && fold(o.name).startsWith(w) && game.canSeePlayer(p, o)) return o;
  }
  return undefined;
}
