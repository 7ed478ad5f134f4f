// The game's character vocabulary: class names folded into classes with their hue, the six
// attributes, and the texts of the who list's player flags.

export type ClassKey =
  | "mage" | "cleric" | "thief" | "warrior" | "ranger" | "alchemist" | "blacksmith" | "paladin"
  | "necromancer" | "druid" | "assassin";

/** Accents removed, lower case, trimmed: "Clérigo " reads "clerigo". */
export function foldName(text: unknown): string {
  return typeof text === "string" ? text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().trim() : "";
}

const CLASS_OF: Record<string, ClassKey> = {
  mago: "mage", maga: "mage",
  clerigo: "cleric", sacerdotisa: "cleric",
  ladrao: "thief", ladina: "thief",
  guerreiro: "warrior", guerreira: "warrior",
  ranger: "ranger",
  alquimista: "alchemist",
  ferreiro: "blacksmith", ferreira: "blacksmith",
  paladino: "paladin", paladina: "paladin",
  necromante: "necromancer",
  druida: "druid",
  assassino: "assassin", assassina: "assassin",
};

export const CLASS_HUE: Record<ClassKey, number> = {
  warrior: 0, blacksmith: 28, cleric: 50, druid: 88, ranger: 122, thief: 160, alchemist: 186,
  paladin: 208, mage: 236, necromancer: 276, assassin: 320,
};

export function classOf(text: unknown): ClassKey | null {
  return CLASS_OF[foldName(text)] ?? null;
}

export interface Attribute {
  key: "str" | "int" | "wis" | "dex" | "con" | "cha";
  abbrev: string;
  name: string;
}

export const ATTRIBUTES: Attribute[] = [
  { key: "str", abbrev: "FOR", name: "Força" },
  { key: "int", abbrev: "INT", name: "Inteligência" },
  { key: "wis", abbrev: "SAB", name: "Sabedoria" },
  { key: "dex", abbrev: "DES", name: "Destreza" },
  { key: "con", abbrev: "CON", name: "Constituição" },
  { key: "cha", abbrev: "CAR", name: "Carisma" },
];

const PLAYER_FLAGS: Record<string, string> = {
  afk: "AFK", notell: "Not taking tells", quest: "On a quest", killer: "Killer", mailing: "Writing mail",
  writing: "Writing", invisible: "Invisible", silenced: "Silenced", olc: "Building (OLC)",
};

export function playerFlagText(flag: string): string {
  return PLAYER_FLAGS[flag] ?? flag;
}

const GROUPING = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 2 });

/** Numbers in the pane read the Brazilian way (1.234.567); a missing one reads "?". */
export function ptNumber(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? GROUPING.format(value) : "?";
}
