// The verbs that only get rid of things (donate, junk), which the client's item menu offers.

import type { Game } from "./game.js";
import type { Player } from "./player.js";
import { type Command, pick, words } from "./targets.js";

/** Gives up an item for good: the game has no shop to take donations, so both just remove it. */
function giveUp(verb: "doa" | "joga fora") {
  return (_game: Game, p: Player, args: string): void => {
    const [what] = words(args);
    const item = what ? pick(p.inventory, what) : undefined;
    if (!item) return p.send("&wVocê não tem isso.&n\r\n");
    if (item.def.engraved && verb === "doa") return p.send(`&wVocê não pode doar ${item.name}: está gravado com o seu nome.&n\r\n`);
    p.inventory.splice(p.inventory.indexOf(item), 1);
    p.send(`&wVocê ${verb} ${item.name}.&n\r\n`);
    p.mark("inv", "stats");
  };
}

export const KIT_COMMANDS: Command[] = [
  { names: ["doar", "donate"], help: "doar <item>: o item deixa o seu inventário", run: giveUp("doa") },
  { names: ["descartar", "junk"], help: "descartar <item>: destrói o item", run: giveUp("joga fora") },
];
