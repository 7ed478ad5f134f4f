// Command stacking: several commands typed on one line, split at a separator character.

/** The separator: the first character of the trimmed setting, ";" when there is none. */
export function stackSeparator(setting: string): string {
  return [...setting.trim()][0] ?? ";";
}

/**
 * Splits a typed line at `sep`. A doubled separator is one literal separator; a line without
 * the separator, or one that starts with it, stays whole (so a line such as ";)" can still be
 * sent as it is). Empty pieces are kept: "look;" sends "look" and then an empty line.
 */
export function splitStacked(line: string, sep: string): string[] {
  if (!line.includes(sep) || line.startsWith(sep)) return [line];
  const pieces: string[] = [];
  let current = "";
  for (let i = 0; i < line.length; ) {
    if (line.startsWith(sep, i)) {
      if (line.startsWith(sep, i + sep.length)) {
        current += sep;
        i += 2 * sep.length;
      } else {
        pieces.push(current);
        current = "";
        i += sep.length;
      }
    } else {
      current += line[i];
      i++;
    }
  }
  pieces.push(current);
  return pieces;
}
