// What a newcomer carries and wears, so the client's inventory and equipment tabs have every kind
// of row to show: each item category, containers open, closed, locked and nested, several worn
// slots; and a sturdy training dummy for fights that last a few rounds.

import type { Game } from "./game.js";
import type { Player } from "./player.js";
import type { ItemDef, MobDef } from "./world-data.js";

export const KIT_ITEMS: ItemDef[] = [
  {
    vnum: 3130, name: "uma bolsa de veludo", keywords: "bolsa veludo", type: "CONTAINER",
    ground: "Uma bolsa de veludo foi esquecida aqui.", desc: "Macia, com um cordão dourado.",
    container: { contents: [3131, 3132, 3133] },
    id: { level: 0, weight: 0.5, capacity: 5 },
  },
  {
    vnum: 3131, name: "um saquinho de ervas", keywords: "saquinho ervas", type: "CONTAINER",
    ground: "Um saquinho de ervas está aqui.", desc: "Cheira a hortelã.",
    container: { contents: [3134, 3134] },
    id: { level: 0, weight: 0.1, capacity: 1 },
  },
  {
    vnum: 3132, name: "um anel de prata", keywords: "anel prata", type: "ARMADURA", slot: "finger_l", flags: ["blessed"],
    ground: "Um anel de prata brilha aqui.", desc: "Simples e bem polido.",
    id: { level: 3, weight: 0.1, cost: 80, applies: [{ apply: "SABEDORIA", modifier: 1 }], wear: ["DEDO"] },
  },
  {
    vnum: 3133, name: "um rubi", keywords: "rubi gema", type: "TESOURO",
    ground: "Um rubi reluz no chão.", desc: "Vermelho como sangue.",
    id: { level: 0, weight: 0.1, cost: 500 },
  },
  {
    vnum: 3134, name: "um ramo de hortelã", keywords: "ramo hortela hortelã", type: "COMIDA", heals: 2,
    ground: "Um ramo de hortelã está aqui.", desc: "Fresco.",
    id: { level: 0, weight: 0.05, cost: 1 },
  },
  {
    vnum: 3135, name: "um estojo de couro", keywords: "estojo couro", type: "CONTAINER",
    ground: "Um estojo de couro está aqui.", desc: "Fechado por uma fivela.",
    container: { closed: true, contents: [3136] },
    id: { level: 0, weight: 0.5, capacity: 2 },
  },
  {
    vnum: 3136, name: "uma pena de escrever", keywords: "pena escrever", type: "CANETA",
    ground: "Uma pena de escrever está aqui.", desc: "Ponta de ganso.",
    id: { level: 0, weight: 0.05, cost: 3 },
  },
  {
    vnum: 3137, name: "uma caixinha de ferro", keywords: "caixinha ferro", type: "CONTAINER",
    ground: "Uma caixinha de ferro está aqui.", desc: "Um cadeado pesado a mantém fechada.",
    container: { closed: true, locked: true, contents: [3109] },
    id: { level: 0, weight: 2, capacity: 3 },
  },
  {
    vnum: 3138, name: "uma varinha de carvalho", keywords: "varinha carvalho", type: "VARINHA", slot: "hold", flags: ["hum"],
    ground: "Uma varinha de carvalho está aqui.", desc: "Entalhada com runas.",
    id: { level: 1, weight: 0.3, cost: 120, charges: { left: 3, max: 5 }, spells: ["MISSIL MAGICO"], wear: ["SEGURAR"] },
  },
  {
    vnum: 3139, name: "um par de botas de couro", keywords: "botas couro", type: "ARMADURA", slot: "feet",
    ground: "Um par de botas de couro está aqui.", desc: "Gastas mas confortáveis.",
    id: { level: 1, weight: 1, cost: 15, ac: 1, wear: ["PÉS"] },
  },
  {
    vnum: 3140, name: "um colar de contas", keywords: "colar contas", type: "ARMADURA", slot: "neck_1", flags: ["magic"],
    ground: "Um colar de contas está aqui.", desc: "Contas de vidro azul.",
    id: { level: 1, weight: 0.2, cost: 40, applies: [{ apply: "SAVING_SPELL", modifier: -1 }], wear: ["PESCOÇO"] },
  },
  {
    vnum: 3141, name: "um bilhete amassado", keywords: "bilhete amassado", type: "NOTA",
    ground: "Um bilhete amassado está aqui.", desc: "\"Não confie no goblin.\"",
  },
  {
    vnum: 3142, name: "um cantil", keywords: "cantil agua água", type: "CONT. LIQUIDO", heals: 2,
    ground: "Um cantil está aqui.", desc: "Cheio de água.",
    id: { level: 0, weight: 1, cost: 4 },
  },
];

export const TRAINING_DUMMY = 3209;

export const KIT_MOBS: MobDef[] = [
  {
    vnum: TRAINING_DUMMY, name: "um boneco de treino", keywords: "boneco treino",
    ground: "Um boneco de treino, cheio de palha, espera pancadas.", desc: "Remendado mil vezes.",
    maxhp: 600, damage: [0, 1], exp: 10,
  },
];

/** Everyone starts with the same kit, worn first and carried after. */
export function equipKit(p: Player, game: Game): void {
  for (const vnum of [3138, 3139, 3140]) {
    const item = game.world.makeItem(vnum);
    p.equipment.set(item.def.slot!, item);
  }
  for (const vnum of [3130, 3135, 3137, 3141, 3142]) p.inventory.push(game.world.makeItem(vnum));
}
