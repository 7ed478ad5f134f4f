// The demo world itself: two small areas of a village and a forest, a wizard's tower reached
// only through a one-way vortex, a dark sewer, a deadly chasm, and doors in every state. The
// forest path loops back onto the village's grid cells, so an automapper has to layer it.

import type { Dir } from "./directions.js";
import { KIT_ITEMS, KIT_MOBS, TRAINING_DUMMY } from "./kit.js";

export type DoorState = "open" | "closed" | "locked";

export interface DoorDef {
  /** Both sides of one door carry the same id, so they open and close together. */
  id: string;
  name: string;
  /** Portuguese agreement: "a porta está fechada", "o alçapão está fechado". */
  feminine?: boolean;
  state: DoorState;
  key?: number;
}

/** "a porta", "o alçapão". */
export function theDoor(door: DoorDef): string {
  return `${door.feminine ? "a" : "o"} ${door.name}`;
}

/** Makes a masculine adjective agree with the door: "fechado" becomes "fechada". */
export function agree(door: DoorDef, masculine: string): string {
  return door.feminine ? masculine.replace(/o$/, "a") : masculine;
}

export interface RoomDef {
  num: number;
  name: string;
  area: string;
  environment: string;
  desc: string;
  exits: Partial<Record<Dir, number>>;
  doors?: Partial<Record<Dir, DoorDef>>;
  dark?: boolean;
  deathtrap?: boolean;
  /** Entering the room whisks the character to this room at once, with no way back. */
  teleport?: number;
  items?: number[];
  mobs?: number[];
}

export interface ItemId {
  level?: number;
  remort?: number;
  weight?: number;
  cost?: number;
  damage?: { dice: number; sides: number; avg: number };
  ac?: number;
  capacity?: number;
  charges?: { left: number; max: number };
  applies?: { apply: string; modifier: number }[];
  spells?: string[];
  wear?: string[];
  abilities?: string[];
  extra?: string[];
  paralyzes?: string[];
}

export interface ItemDef {
  vnum: number;
  name: string;
  keywords: string;
  type: string;
  /** How the item shows lying in a room. */
  ground: string;
  desc: string;
  slot?: string;
  flags?: string[];
  /** Known to every character; items without it show as not identified. */
  id?: ItemId;
  container?: { closed?: boolean; locked?: boolean; key?: number; contents?: number[] };
  fixed?: boolean;
  engraved?: boolean;
  /** Only immortals and characters that detect invisibility see it. */
  invisible?: boolean;
  /** Money: picking it up adds this much gold and the item vanishes. */
  gold?: number;
  /** A potion, food or drink heals this many hit points when used. */
  heals?: number;
  light?: boolean;
}

export interface MobDef {
  vnum: number;
  name: string;
  keywords: string;
  /** Talker name with colour codes, as the game's channel data writes it. */
  talker?: string;
  ground: string;
  desc: string;
  maxhp: number;
  damage: [number, number];
  exp: number;
  /** Shopkeepers and guards cannot be attacked. */
  protected?: boolean;
  greet?: string;
  chatter?: string[];
  loot?: number[];
}

export const START_ROOM = 3001;
export const DEATH_RESPAWN_ROOM = 3001;

const VILA = "Vila de Pedravale";
const FLORESTA = "Floresta Sombria";
const TORRE = "Torre Arcana";

const shopDoor: DoorDef = { id: "ferraria", name: "porta", feminine: true, state: "closed" };
const tavernDoor: DoorDef = { id: "taverna", name: "porta", feminine: true, state: "open" };
const trapDoor: DoorDef = { id: "alcapao", name: "alçapão", state: "locked", key: 3107 };
const grate: DoorDef = { id: "grade", name: "grade", feminine: true, state: "open" };

export const ROOMS: RoomDef[] = [
  {
    num: 3001, name: "Templo de Pedravale", area: VILA, environment: "Dentro",
    desc: "Colunas de mármore sustentam a abóbada do templo. Velas tremulam diante do altar, e uma escada em caracol sobe para a torre do sino.",
    exits: { s: 3002, u: 3003 }, mobs: [3201],
  },
  {
    num: 3002, name: "Praça Central", area: VILA, environment: "Cidade",
    desc: "A praça é o coração da vila. Uma fonte antiga jorra água cristalina; ruas partem em todas as direções e uma grade de ferro cobre a entrada dos esgotos.",
    exits: { n: 3001, e: 3004, s: 3006, w: 3010, d: 3008 }, doors: { d: grate }, items: [3118], mobs: [TRAINING_DUMMY],
  },
  {
    num: 3003, name: "Torre do Sino", area: VILA, environment: "Dentro",
    desc: "Um grande sino de bronze pende das vigas. Daqui se vê a vila inteira e, a oeste, a mancha escura da floresta.",
    exits: { d: 3001 }, items: [3119],
  },
  {
    num: 3004, name: "Rua do Mercado", area: VILA, environment: "Cidade",
    desc: "Barracas coloridas se enfileiram pela rua. Ao norte fica a Taverna do Javali; a leste, a porta da ferraria; a nordeste, um portãozinho dá para um jardim.",
    exits: { w: 3002, e: 3005, n: 3007, ne: 3009 }, doors: { e: shopDoor, n: tavernDoor },
  },
  {
    num: 3005, name: "Ferraria de Ulfric", area: VILA, environment: "Dentro",
    desc: "O calor da forja enche o ar. Ferramentas e armas pendem das paredes enegrecidas.",
    exits: { w: 3004 }, doors: { w: shopDoor }, mobs: [3202], items: [3101, 3102],
  },
  {
    num: 3006, name: "Portão Sul", area: VILA, environment: "Cidade",
    desc: "Um portão de madeira reforçada guarda a saída sul da vila. A estrada velha segue para o sul.",
    exits: { n: 3002, s: 3011 }, mobs: [3204],
  },
  {
    num: 3007, name: "Taverna do Javali", area: VILA, environment: "Dentro",
    desc: "Mesas de madeira, cheiro de cerveja e risadas. Um alçapão no teto leva ao quarto de hóspedes.",
    exits: { s: 3004, u: 3012 }, doors: { s: tavernDoor, u: trapDoor }, mobs: [3203], items: [3107, 3106],
  },
  {
    num: 3008, name: "Esgotos Escuros", area: VILA, environment: "Dentro", dark: true,
    desc: "Água imunda corre por um canal estreito. O cheiro é insuportável.",
    exits: { u: 3002, w: 3014 }, doors: { u: grate }, mobs: [3205],
  },
  {
    num: 3009, name: "Jardim das Rosas", area: VILA, environment: "Jardim",
    desc: "Roseiras floridas cercam um banco de pedra. Abelhas zumbem preguiçosas ao sol.",
    exits: { sw: 3004 }, items: [3111, 3120],
  },
  {
    num: 3010, name: "Orla da Floresta", area: FLORESTA, environment: "Floresta",
    desc: "As árvores começam aqui, altas e sombrias. Uma trilha estreita some entre os troncos ao norte.",
    exits: { e: 3002, n: 3017 }, mobs: [3206],
  },
  {
    num: 3011, name: "Estrada Velha", area: VILA, environment: "Campo",
    desc: "Uma estrada de terra batida atravessa campos de trigo. Ao sul se ouve o rumor de um rio.",
    exits: { n: 3006, s: 3015 },
  },
  {
    num: 3012, name: "Quarto de Hóspedes", area: VILA, environment: "Dentro",
    desc: "Uma cama estreita, um baú vazio e uma janela para a rua. Alguém esqueceu algo sobre o travesseiro.",
    exits: { d: 3007 }, doors: { d: trapDoor }, items: [3110],
  },
  {
    num: 3014, name: "Túnel Úmido", area: VILA, environment: "Dentro",
    desc: "O túnel termina numa parede de tijolos. Num nicho, um baú de carvalho resistiu à umidade.",
    exits: { e: 3008 }, items: [3108],
  },
  {
    num: 3015, name: "Ponte Quebrada", area: VILA, environment: "Campo",
    desc: "A ponte de cordas está rompida ao meio. Lá embaixo, o abismo parece não ter fundo.",
    exits: { n: 3011, d: 3016 },
  },
  {
    num: 3016, name: "Fundo do Abismo", area: VILA, environment: "Montanha", deathtrap: true,
    desc: "Pedras pontiagudas esperam lá embaixo.",
    exits: {},
  },
  {
    num: 3017, name: "Trilha Sinuosa", area: FLORESTA, environment: "Floresta",
    desc: "A trilha serpenteia entre raízes retorcidas. A névoa engana o senso de direção.",
    exits: { s: 3010, e: 3018 },
  },
  {
    num: 3018, name: "Clareira Enevoada", area: FLORESTA, environment: "Floresta",
    desc: "Uma clareira coberta de névoa. Você juraria que o templo da vila deveria estar exatamente aqui.",
    exits: { w: 3017, s: 3019 }, mobs: [3207],
  },
  {
    num: 3019, name: "Círculo de Pedras", area: FLORESTA, environment: "Floresta",
    desc: "Pedras antigas formam um círculo perfeito. No centro, o ar gira num redemoinho de luz violeta.",
    exits: { n: 3018, in: 3020 },
  },
  {
    num: 3020, name: "Redemoinho Arcano", area: FLORESTA, environment: "Floresta", teleport: 3021,
    desc: "Luz violeta por toda parte. O chão desaparece sob seus pés!",
    exits: {},
  },
  {
    num: 3021, name: "Biblioteca da Torre", area: TORRE, environment: "Dentro",
    desc: "Estantes repletas de tomos sobem até o teto. Uma porta estreita dá para fora, e uma escada sobe ao observatório.",
    exits: { out: 3006, u: 3022 }, mobs: [3208], items: [3116],
  },
  {
    num: 3022, name: "Observatório", area: TORRE, environment: "Dentro",
    desc: "Uma luneta de latão aponta para as estrelas através de uma cúpula aberta.",
    exits: { d: 3021 }, items: [3114],
  },
];

export const ITEMS: ItemDef[] = [
  {
    vnum: 3101, name: "uma espada curta", keywords: "espada curta", type: "ARMA", slot: "wield",
    ground: "Uma espada curta foi deixada aqui.", desc: "Uma lâmina simples, bem equilibrada.",
    id: { level: 1, weight: 2, cost: 50, damage: { dice: 1, sides: 6, avg: 3.5 }, applies: [{ apply: "HITROLL", modifier: 1 }], wear: ["EMPUNHAR"] },
  },
  {
    vnum: 3102, name: "um escudo de madeira", keywords: "escudo madeira", type: "ARMADURA", slot: "shield",
    ground: "Um escudo de madeira está encostado aqui.", desc: "Tábuas de carvalho presas por cintas de ferro.",
    id: { level: 1, weight: 4, cost: 30, ac: 3, wear: ["ESCUDO"] },
  },
  {
    vnum: 3103, name: "uma tocha", keywords: "tocha", type: "LUZ", slot: "light", light: true,
    ground: "Uma tocha apagada está no chão.", desc: "Um pedaço de madeira com trapos embebidos em óleo.",
    id: { level: 0, weight: 1, cost: 5, charges: { left: 24, max: 24 } },
  },
  {
    vnum: 3104, name: "uma poção vermelha", keywords: "pocao vermelha poção", type: "POÇÃO", heals: 25,
    ground: "Um frasco com um líquido vermelho está aqui.", desc: "O líquido brilha suavemente.",
    id: { level: 1, weight: 0.5, cost: 40, spells: ["CURAR FERIMENTOS"] },
  },
  {
    vnum: 3105, name: "um pão", keywords: "pao pão", type: "COMIDA", heals: 5,
    ground: "Um pão está aqui.", desc: "Ainda morno.",
    id: { level: 0, weight: 0.3, cost: 2 },
  },
  {
    vnum: 3106, name: "uma caneca de cerveja", keywords: "caneca cerveja", type: "CONT. LIQUIDO", heals: 3,
    ground: "Uma caneca de cerveja espumante está sobre a mesa.", desc: "Espuma até a borda.",
    id: { level: 0, weight: 0.5, cost: 3 },
  },
  {
    vnum: 3107, name: "uma chave de latão", keywords: "chave latao latão", type: "CHAVE",
    ground: "Uma chave de latão brilha sobre o balcão.", desc: "Uma chave pequena e gasta.",
    id: { level: 0, weight: 0.1, cost: 1 },
  },
  {
    vnum: 3108, name: "um baú de carvalho", keywords: "bau baú carvalho", type: "CONTAINER", fixed: true,
    ground: "Um baú de carvalho repousa num nicho da parede.", desc: "Pesado demais para carregar.",
    container: { closed: true, contents: [3109, 3104] },
    id: { level: 0, weight: 40, capacity: 50 },
  },
  {
    vnum: 3109, name: "um punhado de moedas", keywords: "moedas ouro", type: "DINHEIRO", gold: 25,
    ground: "Algumas moedas de ouro brilham aqui.", desc: "Vinte e cinco moedas de ouro.",
  },
  {
    vnum: 3110, name: "um anel misterioso", keywords: "anel misterioso", type: "ARMADURA", slot: "finger_r",
    flags: ["glow", "magic"], ground: "Um anel misterioso cintila aqui.", desc: "Runas que você não sabe ler.",
  },
  {
    vnum: 3111, name: "uma rosa vermelha", keywords: "rosa vermelha", type: "LIXO",
    ground: "Uma rosa vermelha desabrocha aqui.", desc: "Tem espinhos.",
    id: { level: 0, weight: 0.1, cost: 0 },
  },
  {
    vnum: 3120, name: "uma adaga de vidro", keywords: "adaga vidro", type: "ARMA", slot: "wield", invisible: true,
    flags: ["invisible"], ground: "Uma adaga de vidro, quase invisível, brilha entre as rosas.", desc: "Transparente como água.",
    id: { level: 5, weight: 0.5, cost: 200, damage: { dice: 2, sides: 4, avg: 5 }, wear: ["EMPUNHAR"] },
  },
  {
    vnum: 3112, name: "uma capa de viajante", keywords: "capa viajante", type: "ARMADURA", slot: "about",
    ground: "Uma capa de viajante está dobrada aqui.", desc: "Lã grossa, remendada nos cotovelos.",
    id: { level: 1, weight: 1.5, cost: 20, ac: 1, wear: ["SOBRE O CORPO"] },
  },
  {
    vnum: 3113, name: "um elmo de ferro", keywords: "elmo ferro", type: "ARMADURA", slot: "head",
    ground: "Um elmo de ferro está aqui.", desc: "Amassado de muitas batalhas.",
    id: { level: 5, weight: 3, cost: 60, ac: 2, wear: ["CABEÇA"] },
  },
  {
    vnum: 3114, name: "a Lâmina Lendária", keywords: "lamina lendaria lâmina", type: "ARMA", slot: "wield",
    flags: ["glow", "hum", "magic"], engraved: true,
    ground: "Uma lâmina lendária flutua, pulsando com poder.", desc: "Forjada nas estrelas.",
    id: {
      level: 90, remort: 2, weight: 3, cost: 100000, damage: { dice: 8, sides: 8, avg: 36 },
      applies: [{ apply: "DAMROLL", modifier: 10 }, { apply: "ARMADURA", modifier: -10 }],
      abilities: ["VAMPIRISMO"], extra: ["MAGIC", "ANTI_EVIL"], paralyzes: ["ORCS"],
    },
  },
  {
    vnum: 3115, name: "uma mochila de couro", keywords: "mochila couro", type: "CONTAINER",
    ground: "Uma mochila de couro foi largada aqui.", desc: "Cheia de bolsos.",
    container: { contents: [3105, 3105] },
    id: { level: 0, weight: 1, capacity: 20 },
  },
  {
    vnum: 3116, name: "um pergaminho de retorno", keywords: "pergaminho retorno", type: "PERGAMINHO",
    ground: "Um pergaminho enrolado está sobre uma estante.", desc: "Recite-o para voltar ao templo.",
    id: { level: 1, weight: 0.1, cost: 15, spells: ["RETORNO"] },
  },
  {
    vnum: 3117, name: "um cadáver", keywords: "cadaver cadáver corpo", type: "CONTAINER", fixed: true,
    ground: "Um cadáver jaz aqui.", desc: "Não cheira bem.",
  },
  {
    vnum: 3118, name: "uma fonte antiga", keywords: "fonte", type: "FONTE", fixed: true, heals: 2,
    ground: "Uma fonte antiga jorra água cristalina.", desc: "A água é fresca e limpa.",
  },
  {
    vnum: 3119, name: "um sino de bronze", keywords: "sino bronze", type: "TESOURO", fixed: true,
    ground: "Um enorme sino de bronze pende das vigas.", desc: "Tocá-lo faria a vila inteira ouvir.",
  },
  ...KIT_ITEMS,
];

export const MOBS: MobDef[] = [
  {
    vnum: 3201, name: "o sacerdote Aldo", keywords: "sacerdote aldo", talker: "&Wo sacerdote Aldo",
    ground: "O sacerdote Aldo reza em silêncio diante do altar.", desc: "Um velho de barba branca e olhar bondoso.",
    maxhp: 500, damage: [5, 10], exp: 0, protected: true,
    greet: "Que a luz guie os seus passos, viajante.",
    chatter: ["Os esgotos andam infestados de ratos.", "Cuidado com a ponte quebrada ao sul."],
  },
  {
    vnum: 3202, name: "o ferreiro Ulfric", keywords: "ferreiro ulfric", talker: "o ferreiro Ulfric",
    ground: "O ferreiro Ulfric martela uma lâmina incandescente.", desc: "Braços como troncos de carvalho.",
    maxhp: 400, damage: [5, 12], exp: 0, protected: true,
    greet: "Procurando aço de qualidade? Veio ao lugar certo.",
  },
  {
    vnum: 3203, name: "o taverneiro Bruno", keywords: "taverneiro bruno", talker: "&yo taverneiro Bruno",
    ground: "O taverneiro Bruno enxuga canecas atrás do balcão.", desc: "Gordo, careca e sorridente.",
    maxhp: 300, damage: [2, 6], exp: 0, protected: true,
    greet: "Bem-vindo à Taverna do Javali! A chave do quarto está no balcão.",
  },
  {
    vnum: 3204, name: "um guarda da vila", keywords: "guarda", talker: "um guarda da vila",
    ground: "Um guarda da vila vigia o portão, lança em punho.", desc: "Cansado, mas atento.",
    maxhp: 350, damage: [4, 10], exp: 0, protected: true,
  },
  {
    vnum: 3205, name: "um rato gigante", keywords: "rato gigante", ground: "Um rato gigante fareja o lixo aqui.",
    desc: "Do tamanho de um cão, com dentes amarelados.", maxhp: 30, damage: [1, 4], exp: 50, loot: [3109],
  },
  {
    vnum: 3206, name: "um lobo cinzento", keywords: "lobo cinzento", ground: "Um lobo cinzento rosna baixinho.",
    desc: "Magro e faminto.", maxhp: 60, damage: [2, 6], exp: 120, loot: [3113],
  },
  {
    vnum: 3207, name: "um goblin", keywords: "goblin", talker: "&gum goblin", ground: "Um goblin resmunga sozinho.",
    desc: "Verde, baixinho e mal-humorado.", maxhp: 45, damage: [2, 5], exp: 90, loot: [3104],
    chatter: ["Humanos fedorentos!", "Ouro! Goblin quer ouro!"],
  },
  {
    vnum: 3208, name: "a aprendiz Lira", keywords: "aprendiz lira", talker: "a aprendiz Lira",
    ground: "A aprendiz Lira folheia um grimório.", desc: "Jovem, de óculos redondos e dedos manchados de tinta.",
    maxhp: 200, damage: [3, 8], exp: 0, protected: true,
    greet: "Você atravessou o redemoinho? Não há caminho de volta por ali; use a porta.",
  },
  ...KIT_MOBS,
];
