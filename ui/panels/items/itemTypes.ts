// The game's item vocabulary: type texts folded into categories with their icon hue, flag tags,
// the worn slots in their three sections, and the verb each type is used with.

export type Category =
  | "weapon" | "armor" | "light" | "scroll" | "wand" | "potion" | "container" | "drink" | "food"
  | "money" | "key" | "treasure" | "note" | "boat" | "junk" | "other";

/** Accents removed, upper case, trimmed: "Poção " and "POCAO" are the same type. */
export function foldType(text: unknown): string {
  return typeof text === "string" ? text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toUpperCase().trim() : "";
}

const CATEGORY_OF: Record<string, Category> = {
  "ARMA": "weapon", "ARMA DE FOGO": "weapon", "MISSIL": "weapon",
  "ARMADURA": "armor",
  "LUZ": "light",
  "PERGAMINHO": "scroll",
  "VARINHA": "wand", "BASTAO": "wand", "CARGA MAGICA": "wand",
  "POCAO": "potion",
  "CONTAINER": "container",
  "CONT. LIQUIDO": "drink", "FONTE": "drink",
  "COMIDA": "food",
  "DINHEIRO": "money",
  "CHAVE": "key",
  "TESOURO": "treasure",
  "NOTA": "note", "CANETA": "note", "FORUM": "note", "CLANTELL": "note",
  "BARCO": "boat",
  "LIXO": "junk",
};

/** Icon hue per category; junk and other are drawn without colour. */
export const CATEGORY_HUE: Record<Category, number | null> = {
  weapon: 0, armor: 214, light: 44, scroll: 32, wand: 270, potion: 186, container: 24, drink: 200,
  food: 96, money: 50, key: 40, treasure: 300, note: 220, boat: 190, junk: null, other: null,
};

export function categoryOf(item: { type?: unknown; unseen?: unknown }): Category {
  if (item.unseen === true) return "other";
  return CATEGORY_OF[foldType(item.type)] ?? "other";
}

const FLAG_TAGS: Record<string, string> = {
  stolen: "roubado", invisible: "invisível", glow: "aura", hum: "zunindo", blessed: "azul", magic: "amarelo",
};

export function flagTag(flag: string): string {
  return FLAG_TAGS[flag] ?? flag;
}

export interface SlotSection {
  title: string;
  slots: [key: string, label: string][];
}

export const SLOT_SECTIONS: SlotSection[] = [
  {
    title: "Segurando",
    slots: [["wield", "Empunhando"], ["dwield", "Secundária"], ["shield", "Escudo"], ["hold", "Segurando"], ["light", "Luz"]],
  },
  {
    title: "Vestindo",
    slots: [
      ["head", "Cabeça"], ["body", "Corpo"], ["about", "Sobre o corpo"], ["arms", "Braços"], ["wrist_r", "Punho"],
      ["wrist_l", "Punho"], ["hands", "Mãos"], ["waist", "Cintura"], ["legs", "Pernas"], ["feet", "Pés"],
    ],
  },
  {
    title: "Acessórios",
    slots: [
      ["neck_1", "Pescoço"], ["neck_2", "Pescoço"], ["ear_r", "Brinco"], ["ear_l", "Brinco"], ["finger_r", "Dedo"],
      ["finger_l", "Dedo"], ["clan", "Símbolo"],
    ],
  },
];

export function slotLabel(slot: string): string | undefined {
  for (const section of SLOT_SECTIONS) for (const [key, label] of section.slots) if (key === slot) return label;
  return undefined;
}

const TYPE_ACTIONS: Record<string, [label: string, verb: string]> = {
  "ARMA": ["Wield", "wield"], "ARMA DE FOGO": ["Wield", "wield"],
  "LUZ": ["Hold", "hold"], "VARINHA": ["Hold", "hold"], "BASTAO": ["Hold", "hold"],
  "PERGAMINHO": ["Recite", "recite"],
  "POCAO": ["Quaff", "quaff"],
  "CONT. LIQUIDO": ["Drink", "drink"], "FONTE": ["Drink", "drink"],
  "COMIDA": ["Eat", "eat"],
};

/** The first action of a carried item: how its type is used, or wearing it; none otherwise. */
export function typeAction(item: { type?: unknown; wearable?: unknown }): [label: string, verb: string] | null {
  return TYPE_ACTIONS[foldType(item.type)] ?? (item.wearable === true ? ["Wear", "wear"] : null);
}

/** "ARMA DE FOGO" reads "Arma de fogo". */
export function typeLabel(type: unknown): string {
  if (typeof type !== "string" || type === "") return "";
  const lower = type.toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}
