// Rewrites typed command lines: the first alias whose pattern matches replaces the line by its
// sends (and, with keepEvaluating, later aliases add theirs).

import type { SendAction } from "./actionResult";
import { sendLines, substituteSend, tryCompilePattern } from "./pattern";
import { itemActive, type AliasItem, type TriggerScope, type TriggerSet } from "./triggerSet";

export interface AliasResult {
  sends: SendAction[];
  fired: AliasItem[];
}

interface CompiledAlias {
  item: AliasItem;
  re: RegExp;
}

export class AliasEngine {
  private readonly aliases: CompiledAlias[] = [];

  constructor(set: TriggerSet, scope: TriggerScope) {
    for (const item of set.items) {
      if (item.kind !== "alias" || !itemActive(item, set, scope)) continue;
      const re = tryCompilePattern(item);
      if (re) this.aliases.push({ item, re });
    }
  }

  /** Number of compiled aliases. */
  get size(): number {
    return this.aliases.length;
  }

  /** Matches one typed line; null when no alias matched. */
  process(line: string): AliasResult | null {
    let result: AliasResult | null = null;
    for (const { item, re } of this.aliases) {
      re.lastIndex = 0;
      const m = re.exec(line);
      re.lastIndex = 0;
      if (!m) continue;
      result ??= { sends: [], fired: [] };
      result.fired.push(item);
      if (item.send) {
        for (const text of sendLines(substituteSend(item.send, m))) {
          result.sends.push({ to: item.sendTo, text, item });
        }
      }
      if (!item.keepEvaluating) break;
    }
    return result;
  }
}
