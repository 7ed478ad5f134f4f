// Pattern compiling and send-text substitution shared by the trigger and alias engines.
// Matching uses the page's own RegExp engine without the Unicode flag, so match positions are
// UTF-16 code units, the same units the styled runs are measured in.

import type { PatternItem, TriggerSetItem } from "./triggerSet";

const REGEXP_SPECIALS = /[.*+?^${}()|[\]\\\/]/g;

/** The regular-expression source of a pattern item's `match`. */
export function patternSource(match: string, regexp: boolean): string {
  if (regexp) return match;
  // A wildcard pattern: each "*" is any text, everything else is literal, and the pattern
  // has to cover the whole line.
  const literal = match.split("*").map((piece) => piece.replace(REGEXP_SPECIALS, "\\$&"));
  return `^${literal.join("(.*?)")}$`;
}

/** Compiles an item's pattern for global matching; throws the compiler's error. */
export function compilePattern(item: Pick<PatternItem, "match" | "regexp" | "ignoreCase">): RegExp {
  return new RegExp(patternSource(item.match, item.regexp), item.ignoreCase ? "gi" : "g");
}

/** Compiles, or null when the pattern is empty or does not compile. */
export function tryCompilePattern(item: PatternItem): RegExp | null {
  if (!item.match) return null;
  try {
    return compilePattern(item);
  } catch {
    return null;
  }
}

/**
 * Replaces capture references in a send text: "%%" is "%", "%<name>" a named group, "%N" (one
 * digit) group N when the match has that many entries. Anything else stays as written.
 */
export function substituteSend(text: string, match: RegExpExecArray): string {
  if (!text.includes("%")) return text;
  let out = "";
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c !== "%" || i + 1 >= text.length) {
      out += c;
      i++;
      continue;
    }
    const next = text[i + 1];
    if (next === "%") {
      out += "%";
      i += 2;
    } else if (next >= "0" && next <= "9") {
      const n = next.charCodeAt(0) - 48;
      out += match.length >= n + 1 ? (match[n] ?? "") : `%${next}`;
      i += 2;
    } else if (next === "<") {
      const close = text.indexOf(">", i + 2);
      const name = close < 0 ? "" : text.slice(i + 2, close);
      if (close >= 0 && match.groups && Object.hasOwn(match.groups, name)) {
        out += match.groups[name] ?? "";
        i = close + 1;
      } else {
        out += "%";
        i++;
      }
    } else {
      out += "%";
      i++;
    }
  }
  return out;
}

/** Splits a send text into lines; a carriage return before a line feed belongs to the break. */
export function sendLines(text: string): string[] {
  return text.split(/\r?\n/);
}

/** The editor's message for an item that cannot work as written, or null when it can. */
export function validateItem(item: TriggerSetItem): string | null {
  if (item.kind === "timer") {
    if (item.when === "every" && !(item.interval >= 1)) {
      return "The interval must be at least 1 second.";
    }
    return null;
  }
  if (!item.match) return "The match text is empty.";
  try {
    compilePattern(item);
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  return null;
}
