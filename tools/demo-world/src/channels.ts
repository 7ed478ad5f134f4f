// The channels beyond say, tell, chat and gossip: group talk and emotes, the clan, shouts,
// congratulations, the auction, prayers and the immortals' wiznet. Each line goes out as the
// game's channel data (for the client's chat pane) and as the coloured line itself.

import type { Game } from "./game.js";
import type { Player } from "./player.js";
import type { Command } from "./targets.js";

interface ChannelDef {
  names: string[];
  channel: string;
  help: string;
  immortal?: boolean;
  /** Who hears the talk of `p`; `p` is always among them. */
  audience(game: Game, p: Player): Player[] | string;
  /** The line one listener reads; `self` when it is the talker. */
  line(talker: string, self: boolean, text: string): string;
}

const sameClan = (a: Player, b: Player) => !!a.record.clan && a.record.clan.name === b.record.clan?.name;

const DEFS: ChannelDef[] = [
  {
    names: ["gtell", "gt", "grupofalar"],
    channel: "group",
    help: "gtell <mensagem>: fala com o seu grupo",
    audience: (game, p) => (game.groupOf(p).length < 2 ? "&wVocê não está em um grupo.&n" : game.groupOf(p)),
    line: (t, self, text) => `&M[Grupo] &W${self ? "Você" : t}&M: &w${text}&n`,
  },
  {
    names: ["gemote", "gem"],
    channel: "gemote",
    help: "gemote <ação>: uma ação para o seu grupo",
    audience: (game, p) => (game.groupOf(p).length < 2 ? "&wVocê não está em um grupo.&n" : game.groupOf(p)),
    line: (t, _self, text) => `&M[Grupo] &W${t} &w${text}&n`,
  },
  {
    names: ["cla", "clã", "clan"],
    channel: "clan",
    help: "cla <mensagem>: fala com o seu clã",
    audience: (game, p) => (p.record.clan ? game.online().filter((o) => sameClan(o, p)) : "&wVocê não tem clã.&n"),
    line: (t, self, text) => `&B[Clã] &W${self ? "Você" : t}&B: &C${text}&n`,
  },
  {
    names: ["gritar", "shout"],
    channel: "shout",
    help: "gritar <mensagem>: todos no mundo ouvem",
    audience: (game) => game.online(),
    line: (t, self, text) => (self ? `&YVocê grita, '${text}'&n` : `&Y${t} grita, '${text}'&n`),
  },
  {
    names: ["parabens", "parabéns", "grats"],
    channel: "grats",
    help: "parabens <mensagem>: felicita alguém",
    audience: (game) => game.online(),
    line: (t, self, text) => `&G[Parabéns] &W${self ? "Você" : t}&G: &w${text}&n`,
  },
  {
    names: ["leilao", "leilão", "auction"],
    channel: "auction",
    help: "leilao <mensagem>: canal de leilão",
    audience: (game) => game.online(),
    line: (t, self, text) => `&y[Leilão] &W${self ? "Você" : t}&y: &w${text}&n`,
  },
  {
    names: ["prece", "prayer"],
    channel: "pray",
    help: "prece <texto>: uma prece que os imortais ouvem no canal",
    audience: (game, p) => game.online().filter((o) => o === p || o.immortal),
    line: (t, self, text) => (self ? `&CVocê ora, '${text}'&n` : `&C${t} ora, '${text}'&n`),
  },
  {
    names: ["wiznet", "wiz"],
    channel: "wiznet",
    immortal: true,
    help: "wiznet <mensagem>: canal dos imortais",
    audience: (game) => game.online().filter((o) => o.immortal),
    line: (t, _self, text) => `&r[Wiznet] &W${t}&r: &w${text}&n`,
  },
];

export const CHANNEL_COMMANDS: Command[] = DEFS.map((def) => ({
  names: def.names,
  help: def.help,
  immortal: def.immortal,
  run: (game: Game, p: Player, args: string) => {
    const message = args.trim();
    if (!message) return p.send("&wDizer o quê?&n\r\n");
    const audience = def.audience(game, p);
    if (typeof audience === "string") return p.send(`${audience}\r\n`);
    const text = message.replace(/&/g, "&&");
    for (const o of audience) game.deliver(o, def.channel, p.name, def.line(p.name, o === p, text));
  },
}));
