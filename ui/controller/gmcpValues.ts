// The coercions every read of GMCP data goes through: game data is outside input, so a missing
// or mistyped field becomes an absent value, an empty object or an empty list, never an error.

export type Obj = Record<string, unknown>;

const NUMBER_TEXT = /^-?\d+(\.\d+)?$/;

/** A JSON object that is not an array as it is; anything else an empty object. */
export function objectOrEmpty(value: unknown): Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Obj) : {};
}

/** Whether `value` is a JSON object that is not an array. */
export function isObject(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** An array with each element coerced to an object; anything else an empty list. */
export function listOfObjects(value: unknown): Obj[] {
  return Array.isArray(value) ? value.map(objectOrEmpty) : [];
}

/** A finite number, or a text that is one once trimmed ("12", "-3.5"); else undefined. */
export function numberOrAbsent(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string") {
    const t = value.trim();
    if (NUMBER_TEXT.test(t)) return Number(t);
  }
  return undefined;
}

export function textOrAbsent(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** Each value replaced by its number form when it has one, else kept. */
export function numify(obj: Obj): Obj {
  const out: Obj = {};
  for (const [k, v] of Object.entries(obj)) {
    const n = numberOrAbsent(v);
    out[k] = n === undefined ? v : n;
  }
  return out;
}

/** A number field that must be a real number (not a numeric text) or the fallback. */
export function num(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}
